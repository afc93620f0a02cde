import type { StockItem } from "../stock/catalogue";
import {
  lowStockPanel,
  markedOrdered,
  matchesStockFilter,
  orderQuantity,
  stockDeficit,
  stockStatus,
  STOCK_FILTERS,
  dismissed,
} from "./reorder";

const item = (name: string, level: number, threshold: number | null, metadata: Record<string, unknown> = {}): StockItem => ({
  id: name,
  shop_id: "s",
  item_name: name,
  barcode: null,
  category: null,
  cost_price: 0,
  retail_price: 0,
  stock_level: level,
  low_stock_threshold: threshold,
  custom_metadata: { stock_tracking: "counted", ...metadata },
});

const ITEMS = {
  plenty: item("plenty", 10, 5),
  low: item("low", 2, 5),
  out: item("out", 0, 5),
  ordered: item("ordered", 1, 5, { reorder: { on_order: true, ordered_qty: 4 } }),
  dropped: item("dropped", 3, 5, { reorder_dismissed: true }),
  uncounted: item("uncounted", 0, 5, { stock_tracking: "untracked" }),
  defaultThreshold: item("defaultThreshold", 4, null),
};

describe("low stock and reordering", () => {
  it.each([
    // name, status, deficit, filters it passes
    ["plenty", "OK", 0, ["OK"]],
    ["low", "Low", 3, ["Low Stock", "Needs reorder"]],
    ["out", "Out", 5, ["Needs reorder", "Out of Stock"]],
    ["ordered", "On order", 4, ["Low Stock", "On order"]],
    ["dropped", "Low", 2, ["Low Stock"]],
    ["uncounted", "Not counted", 5, ["OK"]],
    ["defaultThreshold", "Low", 1, ["Low Stock", "Needs reorder"]],
  ] as const)("%s: status %s, deficit %i, filters %j", (name, status, deficit, filters) => {
    const i = ITEMS[name];
    expect(stockStatus(i)).toBe(status);
    expect(stockDeficit(i)).toBe(deficit);
    expect(STOCK_FILTERS.filter((f) => matchesStockFilter(i, f))).toEqual(filters);
  });

  it("puts low items not dropped in the panel, split by whether they are on order, by supplier and then name", () => {
    const { needsOrder, onOrder } = lowStockPanel([
      ...Object.values(ITEMS),
      { ...item("Screen", 0, 2), shownSupplier: "Acme Parts" },
      { ...item("battery", 0, 2), shownSupplier: "acme parts" },
      { ...item("Case", 0, 2), supplier_name: "Zed Ltd" },
    ]);
    expect(needsOrder.map((i) => i.id)).toEqual(["battery", "Screen", "Case", "defaultThreshold", "low", "out"]);
    expect(onOrder.map((i) => i.id)).toEqual(["ordered"]);
  });

  it.each([
    ["typed 3.9", 3.9, 3],
    ["nothing typed: the deficit", undefined, 3],
    ["zero typed: the deficit", 0, 3],
  ])("orders %s", (_label, typed, expected) => {
    expect(orderQuantity(typed, ITEMS.low)).toBe(expected);
    expect(markedOrdered(ITEMS.low, typed, { id: "st", name: "Sam" }, "T").reorder).toEqual({
      on_order: true,
      ordered_at: "T",
      ordered_qty: expected,
      ordered_by_staff_id: "st",
      ordered_by_staff_name: "Sam",
      note: null,
    });
  });

  it("orders at least one of an item that is not short, and dropping an item clears its order", () => {
    expect(orderQuantity(undefined, ITEMS.plenty)).toBe(1);
    expect(dismissed(ITEMS.ordered, "T")).toEqual({ stock_tracking: "counted", reorder_dismissed: true, reorder_dismissed_at: "T" });
  });
});
