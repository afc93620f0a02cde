import type { StockItem } from "../stock/catalogue";
import {
  filterInventory,
  findItemByScannedCode,
  NO_FILTERS,
  sortInventory,
  suppliersOf,
  withRowsReplaced,
  withSupplierExtras,
} from "./inventoryList";

const item = (id: string, barcode: string | null, extra: Partial<StockItem> = {}): StockItem => ({
  id,
  shop_id: "s",
  item_name: id,
  barcode,
  category: "Part",
  cost_price: 0,
  retail_price: 0,
  stock_level: 3,
  ...extra,
});

describe("the stock list", () => {
  it.each([
    ["an exact barcode, any case", [item("a", "abc-1"), item("b", "x")], "ABC-1", "a"],
    ["13 digits inside the one 14-digit barcode", [item("a", "05012345678900"), item("b", "5012345678900999")], "5012345678900", "a"],
    ["13 digits matching two longer barcodes: none", [item("a", "05012345678900"), item("b", "15012345678900")], "5012345678900", null],
    ["fewer than 8 digits never match a longer barcode", [item("a", "01234567")], "1234567", null],
    ["the exact match wins over a longer one", [item("a", "012345678"), item("b", "12345678")], "12345678", "b"],
  ])("a scan finds %s", (_label, items, code, expected) => {
    expect(findItemByScannedCode(items, code)?.id ?? null).toBe(expected);
  });

  it("shows the suppliers of batches still holding stock, oldest first, and searches them with accents and punctuation ignored", () => {
    const rows = withSupplierExtras(
      [item("Écran iPhone-13", "1", { supplier_name: "Own" }), item("Cable", "2", { supplier_name: "Own" })],
      [
        { inventory_id: "Écran iPhone-13", qty_remaining: 1, received_at: "2026-02-01", supplier_name: "Beta" },
        { inventory_id: "Écran iPhone-13", qty_remaining: 2, received_at: "2026-01-01", supplier_name: "Alpha" },
        { inventory_id: "Écran iPhone-13", qty_remaining: 0, received_at: "2026-03-01", supplier_name: "Gone" },
      ],
    );
    expect(rows.map((r) => [r.shownSupplier, r.latestBatchSupplier])).toEqual([
      ["Alpha, Beta", "Beta"],
      ["Own", null],
    ]);
    expect(filterInventory(rows, { ...NO_FILTERS, search: "ecran iphone13 beta" }).map((r) => r.id)).toEqual([]);
    expect(filterInventory(rows, { ...NO_FILTERS, search: "ecran iphone 13 beta" }).map((r) => r.id)).toEqual(["Écran iPhone-13"]);
    expect(filterInventory(rows, { ...NO_FILTERS, supplier: "Own" }).map((r) => r.id)).toEqual(["Écran iPhone-13", "Cable"]);
    expect(sortInventory(rows, "supplier", false).map((r) => r.id)).toEqual(["Cable", "Écran iPhone-13"]);
  });

  it("lays rows read again over the list: changed ones in place, new ones at the end, gone ones out", () => {
    const list = withSupplierExtras([item("a", "1"), item("b", "2"), item("c", "3")], []);
    const changed = withSupplierExtras([item("b", "2", { stock_level: 9, supplier_name: "New Co" }), item("d", "4")], []);
    const out = withRowsReplaced(list, changed, ["c"]);
    expect(out.map((r) => [r.id, r.stock_level])).toEqual([
      ["a", 3],
      ["b", 9],
      ["d", 3],
    ]);
    expect(suppliersOf(changed, ["Zed", "Alpha"])).toEqual(["Alpha", "New Co", "Zed"]);
  });
});
