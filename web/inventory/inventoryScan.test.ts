import type { StockItem } from "../stock/catalogue";
import { handleInventoryScan, type ScanSituation } from "./inventoryScan";

const item = (id: string, barcode: string): StockItem => ({
  id,
  shop_id: "s",
  item_name: `Item ${id}`,
  barcode,
  category: "Part",
  cost_price: 0,
  retail_price: 0,
  stock_level: 1,
});
const cable = item("cable", "05012345678900");
const glass = item("glass", "GL-1");
const remote = item("remote", "7777777");

const situation = (patch: Partial<ScanSituation> = {}): ScanSituation => ({
  scanFormat: "barcode",
  productEditorOpen: false,
  form: null,
  listed: [glass],
  all: [glass, cable],
  findOnServer: async (code) => (code === remote.barcode ? remote : null),
  ...patch,
});

describe("a scan on the inventory page", () => {
  it.each([
    ["an empty code", "  ", situation(), { kind: "ignore" }],
    ["a web address the barcode format ignores", "https://example.com/x", situation(), { kind: "ignore" }],
    ["any code while the product editor is open", "GL-1", situation({ productEditorOpen: true }), { kind: "ignore" }],
    // Found among every local item, not only the listed ones, by its code without the leading 0.
    [
      "an item outside the list",
      "5012345678900",
      situation(),
      { kind: "open", item: cable, search: "05012345678900", message: "Opened Item cable" },
    ],
    [
      "an item only the back-end has",
      "7777777",
      situation(),
      { kind: "open", item: remote, search: "7777777", message: "Opened Item remote" },
    ],
    ["an unknown code", "1111111", situation(), { kind: "unknown", code: "1111111", closeForm: false }],
    [
      "another item's code while one is open",
      "gl-1",
      situation({ form: { editing: cable } }),
      { kind: "open", item: glass, search: "GL-1", message: "Opened Item glass" },
    ],
    [
      "the open item's own code",
      "GL-1",
      situation({ form: { editing: glass } }),
      { kind: "capture", code: "GL-1", message: "Barcode captured: GL-1" },
    ],
    [
      "an unknown code while an item is open",
      "1111111",
      situation({ form: { editing: glass } }),
      { kind: "unknown", code: "1111111", closeForm: true },
    ],
    // A new item's form is never thrown away by a scan: the code becomes its barcode.
    [
      "an unknown code while adding",
      "1111111",
      situation({ form: { editing: null } }),
      { kind: "capture", code: "1111111", message: "Barcode captured: 1111111" },
    ],
  ] as const)("%s", async (_label, code, s, expected) => {
    expect(await handleInventoryScan(code, s)).toEqual(expected);
  });
});
