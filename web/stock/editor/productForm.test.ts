import type { StockItem, Tile } from "../catalogue";
import {
  buildInventoryRow,
  categoryOptions,
  currentPlacement,
  digitsFilter,
  duplicateNameMatches,
  duplicateNamePrompt,
  formFromItem,
  newProductForm,
} from "./productForm";
import { buildTileRow, newTileForm, placementFolders } from "./productSave";

describe("product form", () => {
  it("stock and threshold fields keep digits only", () => expect(digitsFilter("1.5e3-")).toBe("153"));

  it("starts new products in the open folder, or beside an open item tile", () => {
    const tiles = [
      { id: "f", type: "folder", parent_id: null },
      { id: "i", type: "item", parent_id: "f" },
    ] as Tile[];
    expect([currentPlacement("f", tiles), currentPlacement("i", tiles), currentPlacement(null, tiles)]).toEqual(["f", "f", null]);
    expect(newProductForm(" 123 ", "f")).toMatchObject({
      barcode: "123",
      lowStock: "5",
      costIncludesVat: true,
      retailIncludesVat: true,
      commissionType: "fixed",
      placement: ["f"],
    });
  });

  it("builds commission columns and metadata, dropping the legacy flag", () => {
    const base = { ...newProductForm("", null), name: " Screen ", category: "Phone", condition: "New", lowStock: "" };
    const percent = buildInventoryRow(
      { ...base, commissionable: true, commissionType: "percent", commissionRate: "7.5", commissionFixed: "3" },
      "s",
      { stock_untracked: true, other: 1 },
    );
    expect(percent).toMatchObject({
      item_name: "Screen",
      commission_type: "percent",
      commission_rate: 7.5,
      commission_fixed_amount: 0,
      low_stock_threshold: 5,
      barcode: null,
    });
    expect(percent.custom_metadata).toEqual({
      other: 1,
      cost_price_includes_vat: true,
      retail_price_includes_vat: true,
      stock_tracking: "untracked",
    });
    const off = buildInventoryRow({ ...base, commissionType: "fixed", commissionFixed: "3", retailIncludesVat: false }, "s");
    expect(off).toMatchObject({
      commissionable: false,
      commission_type: "percent",
      commission_rate: 0,
      commission_fixed_amount: 0,
      tax_included: false,
    });
  });

  it("shows an untracked item's stock blank and its category as typed", () => {
    const item = {
      id: "x",
      shop_id: "shop",
      item_name: "Case",
      barcode: null,
      category: "Accessories",
      cost_price: 0,
      retail_price: 0,
      stock_level: 0,
      custom_metadata: { stock_tracking: "untracked", display_category: "accessory" },
    } as StockItem;
    expect(formFromItem(item, ["f"])).toMatchObject({ stock: "", category: "accessory", placement: ["f"] });
  });

  it("offers the built-in categories when the shop has none, with one Accessories", () => {
    expect(categoryOptions([])).toEqual(["Accessories", "Part", "Service", "Bundle", "Phone"]);
    expect(categoryOptions(["accessory", "Accessories", "Cases"])).toEqual(["Accessories", "Cases"]);
  });

  it("lists up to five duplicates and counts the rest", () => {
    const tiles = [
      { id: "f", type: "folder", name: "Cases", parent_id: null },
      ...Array.from({ length: 6 }, (_, i) => ({ id: `t${i}`, type: "item", name: "Clip", parent_id: "f", is_hidden: i === 1 })),
    ] as Tile[];
    const items = [{ id: "i", item_name: "CLIP" }] as StockItem[];
    const matches = duplicateNameMatches({ name: "clip ", items, tiles, excludeTileIds: ["t5"] });
    expect(matches.slice(0, 3)).toEqual(['Inventory: "CLIP"', "Till tile: Cases — Clip", "Till tile: Cases — Clip (hidden)"]);
    const prompt = duplicateNamePrompt("clip", matches)!.split("\n");
    expect(prompt.length).toBe(1 + 5 + 1 + 2);
    expect(prompt[6]).toBe("(+1 more)");
    expect(duplicateNamePrompt("clip", [])).toBeNull();
  });

  it("places products in the chosen folders, else the current one", () => {
    expect(placementFolders(["a", "a", "b"], "c", true)).toEqual(["a", "b"]);
    expect(placementFolders([], "c", true)).toEqual(["c"]);
    expect(placementFolders([], null, true)).toEqual([]);
    expect(placementFolders([], null, false)).toEqual([null]);
  });

  it("saves folder tiles without prices, and an icon instead of an image", () => {
    const row = buildTileRow(
      { ...newTileForm("p"), name: " Cases ", price: "5", imageUrl: "http://x/y.png", icon: "tag", borderColor: "ABC" },
      "s",
    );
    expect(row).toMatchObject({
      name: "Cases",
      type: "folder",
      price: null,
      cost_price: null,
      image_url: null,
      tile_icon: "tag",
      tile_border_color: "#aabbcc",
      tax_included: true,
      staff_commission_rate: 0,
    });
  });
});
