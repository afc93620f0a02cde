import { describe, expect, it } from "vitest";
import { indexTiles, tileItemMap, type StockItem, type Tile } from "../stock/catalogue";
import { itemPassesKind, nameMatchesList, openPickerTile, pickerTopTiles, stockChoiceDetail } from "./itemPicker";

const T1 = "11111111-1111-4111-8111-111111111111";
const T2 = "22222222-2222-4222-8222-222222222222";

function tile(id: string, name: string, fields: Partial<Tile> = {}): Tile {
  return { id, shop_id: "s", parent_id: null, type: "folder", name, price: null, ...fields };
}
function item(id: string, category: string | null, fields: Partial<StockItem> = {}): StockItem {
  return { id, shop_id: "s", item_name: id, barcode: null, category, cost_price: 1, retail_price: 10, stock_level: 1, ...fields };
}

const tiles = [
  tile(T1, "Repairs"),
  tile("screens", "Screens", { parent_id: T1 }),
  tile("tile-x", "iPhone 13 screen", { parent_id: "screens", type: "item" }),
  tile(T2, "Cases"),
  tile("hidden", "Old stuff", { is_hidden: true }),
];
const index = indexTiles(tiles);

describe("the item picker", () => {
  it.each([
    ["Phones > Screens", ["Screens"], true],
    ["Screens", ["screens"], true],
    ["Accessory", ["Accessories"], true],
    ["Screens Large", ["Screens"], true],
    ["Phones", ["Screens"], false],
    ["", ["Screens"], false],
  ])("%j matches %j: %s", (name, list, match) => {
    expect(nameMatchesList(name, list)).toBe(match);
  });

  it.each<[string | null, "repair" | "accessory", boolean]>([
    ["Repair Labour", "repair", true],
    ["Service › Battery", "repair", true],
    ["Phone parts", "repair", true],
    ["Case parts", "repair", false],
    ["Tempered Glass", "accessory", true],
    ["Chargers", "accessory", true],
    ["Labour", "accessory", false],
  ])("a %j item passes the %s filter: %s", (category, kind, passes) => {
    expect(itemPassesKind(item("i", category), kind, null, index, new Map())).toBe(passes);
  });

  it("takes the chosen tiles' subtrees when the list names tiles", () => {
    const config = { repair: [T1] };
    const linked = new Map([["i2", ["tile-x"]]]);
    expect(itemPassesKind(item("i1", "Chargers"), "repair", config, index, linked)).toBe(false);
    expect(itemPassesKind(item("i2", "Chargers"), "repair", config, index, linked)).toBe(true);
    expect(pickerTopTiles(index, "repair", config, false).map((t) => t.id)).toEqual([T1]);
    expect(pickerTopTiles(index, "accessory", null, false).map((t) => t.id)).toEqual([T2]);
    expect(pickerTopTiles(index, "accessory", null, true).map((t) => t.id)).toEqual([T1, T2]);
  });

  it("opens a tile linked to two items as a list and one with none as a service, naming an item by its tile", () => {
    const a = item("a", "Screens", { pos_service_id: "tile-x" });
    const b = item("b", "Screens");
    const links = tileItemMap([a, b], [{ id: "l", shop_id: "s", inventory_id: "b", pos_service_id: "tile-x" }]);
    expect(openPickerTile(index.byId.get("tile-x")!, [a, b], links)).toEqual({ kind: "list", items: [a, b] });
    expect(openPickerTile(index.byId.get("screens")!, [a, b], links)).toEqual({ kind: "service" });
    expect(stockChoiceDetail({ ...a, is_variable_price: true }, "repair", index, ["Repairs"], index.byId.get("tile-x"))).toEqual({
      forcePriceEntry: true,
      listPrice: 0,
      displayName: "Repairs › Screens — iPhone 13 screen",
      category: "Repairs",
      itemKind: "repair",
    });
  });
});
