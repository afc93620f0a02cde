import { addRepairLine, intakeTotals, scannedIntakeItem, stockLine, tileLine, type PickedLine } from "./intakeItems";
import type { RepairItem } from "./repairRecord";
import type { Catalogue, StockItem, Tile } from "../stock/catalogue";

const staff = { id: "st1", name: "Ann" };
const ctx = { openTab: null, repairCategory: "Repair", staff, now: "2026-01-01T00:00:00.000Z" };
const item = (over: Partial<StockItem>): StockItem =>
  ({
    id: "i1",
    shop_id: "s",
    item_name: "Screen",
    barcode: null,
    category: "Parts",
    cost_price: 0,
    retail_price: 80,
    stock_level: 3,
    ...over,
  }) as StockItem;

describe("adding repair items", () => {
  const screen = stockLine(item({}), { listPrice: 80, itemKind: "repair" });
  it.each<[string, RepairItem[], PickedLine, Partial<RepairItem>[]]>([
    [
      "a first pick is a line with who added it",
      [],
      screen,
      [{ inventory_id: "i1", qty: 1, price: 80, list_price: 80, item_kind: "repair", added_by_staff_name: "Ann", category: "Parts" }],
    ],
    ["the same item at the same price gains the quantity", addRepairLine([], screen, ctx), { ...screen, qty: 2.7 }, [{ qty: 3 }]],
    [
      "another price is another line",
      addRepairLine([], screen, ctx),
      { ...screen, price: 60 },
      [{ price: 80 }, { price: 60, list_price: 80 }],
    ],
    [
      "another kind is another line",
      addRepairLine([], screen, ctx),
      { ...screen, kind: "accessory" },
      [{ item_kind: "repair" }, { item_kind: "accessory" }],
    ],
    ["a quantity under 1 counts as 1", [], { ...screen, qty: 0 }, [{ qty: 1 }]],
    [
      "a variable-price item lists at 0 and takes the typed price",
      [],
      { ...stockLine(item({ is_variable_price: true }), {}), price: 0 },
      [{ price: 0, list_price: null, item_kind: "repair" }],
    ],
    [
      "a tile becomes a pos: line at its price, in the shop's repair category without one",
      [],
      tileLine({ id: "t1", name: "Battery fit", price: 35 } as Tile, {}),
      [{ inventory_id: "pos:t1", price: 35, list_price: 35, category: "Repair" }],
    ],
  ])("%s", (_name, before, pick, expected) => {
    expect(addRepairLine(before, pick, ctx)).toEqual(expected.map((e) => expect.objectContaining(e)));
  });

  it.each([
    ["repair work only", [{ price: 12.5, item_kind: "repair" }], 40, { work: 12.5, customerTotal: 12.5, caption: "Repair work." }],
    [
      "the typed quote without repair work",
      [{ price: 5, qty: 2, item_kind: "accessory" }],
      40,
      { accessories: 10, combined: 10, customerTotal: 50, caption: "Repair quote + accessories £10.00." },
    ],
    ["nothing at all", [], 0, { work: 0, combined: 0, customerTotal: 0, caption: "Repair quote." }],
  ])("totals: %s", (_name, items, quote, expected) => {
    expect(intakeTotals(items, quote)).toMatchObject(expected);
  });
});

describe("scanning into the intake form", () => {
  const catalogue: Catalogue = {
    items: [
      item({ id: "p", barcode: "5012345678900", category: "Parts", item_name: "Battery" }),
      item({ id: "c", barcode: "ABC-123", category: "Cases", item_name: "Clear case" }),
      item({ id: "v", barcode: "V-777", category: "Repair", item_name: "Labour", is_variable_price: true }),
      item({ id: "f", barcode: "F-999", category: "Food", item_name: "Crisps" }),
    ],
    tiles: [],
    links: [],
  };
  const pickers = { repair: ["Repair", "Parts"], accessory: ["Cases"] };
  it.each([
    ["a ticket code is left to the ticket lookup", "TKT-240101ABCD", null, { kind: "ignored" }],
    ["a receipt code is left alone", "RCP-1234", null, { kind: "ignored" }],
    ["an unknown code says so", "5099999999999", null, { kind: "not-found", message: "Barcode not found: 5099999999999" }],
    ["an accessory's code matches whatever its case", "abc-123", null, { kind: "add", itemKind: "accessory" }],
    ["a part scanned on the accessory tab stays repair work", "5012345678900", "accessory", { kind: "add", itemKind: "repair" }],
    ["a variable-price item asks its price", "V-777", null, { kind: "prompt", itemKind: "repair" }],
  ] as const)("%s", (_name, code, openTab, expected) => {
    expect(scannedIntakeItem(code, catalogue, { scanFormat: "barcode", pickers, openTab })).toMatchObject(expected);
  });

  it("refuses an item that is neither repair work nor an accessory when the lists name tiles only", () => {
    const tileOnly = { repair: ["11111111-1111-4111-8111-111111111111"], accessory: ["22222222-2222-4222-8222-222222222222"] };
    expect(scannedIntakeItem("F-999", catalogue, { scanFormat: "barcode", pickers: tileOnly, openTab: null })).toEqual({
      kind: "refused",
      message: "This product is not in your repair work or accessory categories (Settings → Inventory).",
    });
  });
});
