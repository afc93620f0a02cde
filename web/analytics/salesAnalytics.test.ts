import { describe, expect, it } from "vitest";
import { computeStatsInsights, linearFit, weekKey } from "./insights";
import { marginPercent } from "./rounding";
import {
  categorySales,
  computeSalesAnalytics,
  filterSoldLines,
  isRepairLabourLine,
  parseItemsArray,
  type CategoryNode,
  type SoldLineEntry,
} from "./salesAnalytics";
import { busyShop } from "./testing/busyShop";

const CASE_ID = "11111111-1111-4111-8111-111111111111";
const R1 = "22222222-2222-4222-8222-222222222222";
const start = new Date(2026, 2, 1);
const end = new Date(2026, 2, 31, 23, 59, 59, 999);
const at = (day: number) => `2026-03-${String(day).padStart(2, "0")}T12:00:00.000Z`;
const caseLine = (qty: number) => ({ id: CASE_ID, name: "Phone Case", qty, unit_price: 10, source: "inventory" });

const transactions = [
  {
    id: "a",
    type: "sale",
    receipt_number: "RCP-A",
    created_at: at(10),
    subtotal: 20,
    total_amount: 24,
    payment_method: "cash",
    items: [caseLine(2)],
  },
  // An older row under the same receipt number: only the later one counts.
  { id: "a-old", type: "sale", receipt_number: "RCP-A", created_at: at(9), subtotal: 500, total_amount: 500, items: [] },
  {
    id: "b",
    type: "repair_payment",
    receipt_number: "RCP-B",
    repair_id: R1,
    created_at: at(12),
    subtotal: 90,
    total_amount: 90,
    payment_method: "card",
    // The labour is split over two lines; the glass was sold with the repair.
    items: [
      { name: "Repair labour", unit_price: 50, qty: 1, source: "service" },
      { name: "Repair labour", unit_price: 20, qty: 1, source: "service" },
      { id: "glass", name: "Tempered Glass", unit_price: 20, qty: 1, cost_price: 5, category: "Accessories", source: "inventory" },
    ],
  },
  {
    id: "c",
    type: "sale",
    receipt_number: "RCP-C",
    created_at: at(14),
    subtotal: -20,
    total_amount: -20,
    payment_method: "cash",
    items: JSON.stringify([{ name: "Trade-in iPhone 11", line_kind: "trade_in", unit_price: -30, qty: 1 }, caseLine(1)]),
  },
  {
    id: "d0000000-refund",
    type: "refund",
    receipt_number: "RCP-D",
    created_at: at(15),
    total_amount: -15,
    payment_method: "cash",
    items: [],
  },
  { id: "e", type: "refund", receipt_number: "RCP-E", created_at: at(16), total_amount: -10, payment_method: "card", items: [caseLine(1)] },
  { id: "f", type: "warranty_claim", receipt_number: "RCP-F", created_at: at(17), subtotal: 40, total_amount: 40, items: [caseLine(4)] },
  {
    id: "h",
    type: "sale",
    receipt_number: "RCP-H",
    created_at: "2026-04-02T12:00:00.000Z",
    subtotal: 99,
    total_amount: 99,
    items: [caseLine(9)],
  },
];
const repairs = [
  { id: R1, ticket_number: "TKT-260312-ab12", device_make: "Apple", device_model: "iPhone 13", created_at: at(12) },
  { id: "r2", created_at: "2026-04-01T09:00:00.000Z" },
];
const inventory = [{ id: CASE_ID, item_name: "Phone Case", category: "Cases", cost_price: 4, barcode: "5012345678900" }];
const input = { transactions, repairs, inventory, start, end, configuredCategories: ["Cases", "Repair", "Screens"], posServices: [] };

describe("the analytics of a worked month", () => {
  const a = computeSalesAnalytics(input);

  it("adds up every total", () => {
    expect(a).toMatchObject({
      grossSales: 90,
      // The goods sold: the trade-in's 30 goes out beside the refunds.
      netSales: 124,
      // Less the case the refund of 16 March took back.
      totalCost: 13,
      grossProfit: 56,
      repairLabourGross: 70,
      repairLabourProfit: 70,
      repairAccessoriesGross: 20,
      repairAccessoriesProfit: 15,
      retailGross: 30,
      retailProfit: 18,
      refunds: 25,
      tradeInsOut: 30,
      netAfterOuts: 69,
      transactionCount: 3,
      repairCount: 1,
    });
    expect(a.dailyTrend).toEqual([
      { date: "2026-03-10", gross: 24, profit: 16 },
      { date: "2026-03-12", gross: 90, profit: 85 },
      { date: "2026-03-14", gross: -20, profit: -24 },
      { date: "2026-03-15", gross: -15, profit: -15 },
      { date: "2026-03-16", gross: -10, profit: -6 },
    ]);
    expect(a.paymentBreakdown.map((p) => [p.method, p.amount, p.transactionCount])).toEqual([
      ["cash", -11, 3],
      ["card", 80, 2],
    ]);
    expect(a.soldLines).toHaveLength(7);
  });

  it("builds the category tree: labour split over two lines is one repair, refunds and trade-ins apart", () => {
    const roots = a.categoryBreakdown;
    expect(roots.map((r) => [r.category, r.gross, r.units, r.transactionCount])).toEqual([
      ["Repair", 70, 1, 1],
      ["Cases", 20, 4, 3],
      ["Accessories", 20, 1, 1],
      ["Refunds (no category)", -15, 1, 1],
      ["Trade-In", -30, 1, 1],
    ]);
    expect(roots[0].children).toEqual([
      expect.objectContaining({ category: "TKT-260312-ab12 — Apple iPhone 13", units: 1, gross: 70, repairId: R1, receiptNumber: "RCP-B" }),
    ]);
    const cases = roots[1].children!;
    expect(cases.map((c) => [c.category, c.gross, c.isRefund ?? false])).toEqual([
      // Both last sold with the refund of 16 March: the order they were met in.
      ["Refund · Phone Case", -10, true],
      ["Phone Case", 20, false],
    ]);
    expect(cases[1].children!.map((s) => [s.category, s.receiptNumber, s.units])).toEqual([
      ["Phone Case", "RCP-C", 1],
      ["Phone Case", "RCP-A", 2],
    ]);
    expect(roots[3].children).toEqual([expect.objectContaining({ category: "RCP-D", gross: -15, profit: -15, units: 1 })]);
  });

  it.each([
    ["rows as they come", input],
    ["rows newest first", { ...input, transactions: [...transactions].sort((x, y) => y.created_at.localeCompare(x.created_at)) }],
    ["a busy shop", busyShop(400, end)],
  ])("leaves out the single sales and sold lines until asked, with the same figures (%s)", (_, given) => {
    const full = computeSalesAnalytics(given);
    const light = computeSalesAnalytics({ ...given, withSales: false, withSoldLines: false });
    expect(light.soldLines).toEqual([]);
    expect({ ...light, soldLines: full.soldLines }).toEqual({ ...full, categoryBreakdown: light.categoryBreakdown });
    // Each node keeps its figures and says how many single sales it has; they come one node at a time.
    const count = (n: CategoryNode) => ({ ...n, children: undefined, childCount: n.children?.length ?? 0 });
    expect(light.categoryBreakdown).toHaveLength(full.categoryBreakdown.length);
    full.categoryBreakdown.forEach((root, i) => {
      const lightRoot = light.categoryBreakdown[i];
      if (lightRoot.children) {
        expect({ ...lightRoot, children: undefined }).toEqual({ ...root, children: undefined });
        root.children!.forEach((child, k) => {
          expect({ ...lightRoot.children![k], children: undefined }).toEqual(count(child));
          expect(categorySales(light, root.category, child.category)).toEqual(child.children ?? []);
        });
      } else {
        expect({ ...lightRoot, children: undefined }).toEqual(count(root));
        expect(categorySales(light, root.category, "")).toEqual(root.children ?? []);
      }
    });
  });

  it("describes each sold line for the search", () => {
    const refund = a.soldLines.find((l) => l.isRefund)!;
    expect(refund).toMatchObject({ name: "Phone Case", category: "Cases", gross: -10, cost: -4, profit: -6, receiptNumber: "RCP-E" });
    const glass = a.soldLines.find((l) => l.name === "Tempered Glass")!;
    expect(glass).toMatchObject({ category: "Accessories", repairId: R1, key: "b:5" });
    const sold = a.soldLines.find((l) => l.receiptNumber === "RCP-A")!;
    expect(sold.searchText).toContain("5012345678900");
    expect(sold.searchText).toContain("RCP-A");
  });
});

describe("isRepairLabourLine", () => {
  it.each([
    [{ name: "Screen", item_kind: "repair" }, false, true],
    [{ name: "Repair labour", item_kind: "accessory" }, true, false],
    [{ name: "Repair labour" }, false, true],
    [{ name: "repair  balance" }, false, true],
    [{ name: "Deposit for repair TKT-1" }, false, true],
    [{ name: "Repair : screen" }, false, true],
    [{ name: "Repair — iPhone 13" }, false, true],
    [{ name: "Repairman's kit" }, false, false],
    [{ name: "Accessories > Case" }, false, false],
    [{ name: "Accessories > Case" }, true, true],
    [{ name: "Screen fitting" }, true, true],
    [{ name: "Screen fitting", category: "Services" }, false, true],
    [{ name: "Repair of hinge", source: "service", category: "" }, false, true],
    [{ name: "Repair of hinge", source: "inventory", category: "" }, false, false],
    [{ name: "Phone Case" }, false, false],
  ])("%j in a repair category %s → %s", (line, flag, labour) => {
    expect(isRepairLabourLine(line, flag)).toBe(labour);
  });
});

describe("parseItemsArray", () => {
  it.each([
    [[{ name: "x" }], 1],
    ['[{"name":"x"},{"name":"y"}]', 2],
    ['{"name":"x"}', 0],
    ["not json", 0],
    [null, 0],
  ])("%j → %i lines", (items, n) => expect(parseItemsArray(items)).toHaveLength(n));
});

describe("filterSoldLines", () => {
  const line = (name: string, soldAt: string, extra: Partial<SoldLineEntry> = {}): SoldLineEntry => ({
    key: name + soldAt,
    name,
    lineName: name,
    searchText: `${name} ${extra.catalogName ?? ""}`,
    category: "Tablets",
    soldAt,
    units: 1,
    gross: 1,
    cost: 0,
    profit: 1,
    receiptNumber: null,
    repairId: null,
    isRefund: false,
    ...extra,
  });
  const lines = [
    line("iPad case", at(3)),
    line("Cover", at(4), { catalogName: "iPad" }),
    line("ipad", at(1)),
    line("iPad Pro", at(5), { category: "Phones" }),
  ];
  it("lists a name equal to the query first, then names containing it, then catalogue names", () => {
    expect(filterSoldLines(lines, { query: "iPad" }).map((l) => l.name)).toEqual(["ipad", "iPad Pro", "iPad case", "Cover"]);
  });
  it("narrows by category and folder and sorts by the chosen key", () => {
    expect(filterSoldLines(lines, { category: " tablets", sort: "time", dir: "asc" }).map((l) => l.name)).toEqual([
      "ipad",
      "iPad case",
      "Cover",
    ]);
    expect(filterSoldLines(lines, { folder: "Nothing" })).toEqual([]);
  });
});

describe("insights", () => {
  const day = (d: number, gross: number, name = "Phone Case") => ({
    id: `t${d}-${name}`,
    type: "sale",
    receipt_number: `R${d}-${name}`,
    created_at: at(d),
    subtotal: gross,
    total_amount: gross,
    items: [{ name, qty: 1, unit_price: gross, category: name === "Phone Case" ? "Cases" : "Cables" }],
  });

  it("forecasts one day of sales flat at its total with no band", () => {
    const i = computeStatsInsights({ ...input, transactions: [day(10, 40)], currencySymbol: "€" });
    const future = i.forecast.filter((p) => p.actual === null);
    expect(future).toHaveLength(14);
    expect(future[0]).toEqual({ date: "2026-03-11", actual: null, forecast: 40, lower: 40, upper: 40 });
    expect([i.next7, i.next14, i.trend]).toEqual([280, 560, "flat"]);
  });

  it("grows a category that sold only in the second half by +100% and reports a rising trend in the shop's currency", () => {
    const rows = [2, 3, 4, 5, 6, 7, 8].map((d) => day(d, 10)).concat([24, 25, 26, 27, 28, 29, 30].map((d) => day(d, 40, "USB Cable")));
    const i = computeStatsInsights({ ...input, transactions: rows, currencySymbol: "€" });
    const cables = i.categories.find((c) => c.category === "Cables")!;
    expect(cables.growthPct).toBe(100);
    expect(i.categories.find((c) => c.category === "Cases")!.growthPct).toBe(-100);
    expect(i.trend).toBe("up");
    const up = i.insights.find((x) => x.id === "trend-up")!;
    expect(up.detail).toMatch(/^Recent daily average 300% above period start\. Next 7 days ~€\d+ projected\.$/);
    expect(i.insights.map((x) => x.id)).toEqual(["top-category", "high-margin", "fast-movers", "growing", "declining", "dow", "trend-up"]);
    expect(i.insights[0]).toMatchObject({
      title: "Cables leads revenue",
      detail: "80% of gross (7 units). Matches your Stats category breakdown.",
    });
  });

  it.each([
    [new Date(2026, 0, 1), "2026-W01"],
    [new Date(2026, 0, 3), "2026-W01"],
    [new Date(2026, 0, 4), "2026-W02"],
    [new Date(2023, 0, 1), "2023-W01"],
    [new Date(2023, 0, 7), "2023-W01"],
    [new Date(2023, 0, 8), "2023-W02"],
    [new Date(2026, 11, 31), "2026-W53"],
  ])("week key of %s is %s", (date, key) => expect(weekKey(date)).toBe(key));

  it.each([
    [[], 0, 0, 0],
    [[5], 0, 5, 0],
    [[1, 2, 3], 1, 1, 0],
    [[2, 2, 2, 2], 0, 2, 0],
  ])("fits %j with slope %d and intercept %d", (values, slope, intercept, spread) => {
    const fit = linearFit(values);
    expect([fit.slope, fit.intercept, fit.spread]).toEqual([slope, intercept, spread]);
  });
});

describe("margins", () => {
  it.each([
    // From the cost as it is, not rounded to pence first.
    [1, 0.9994, 0.1],
    [3, 2.995, 0.2],
    // Exactly a half in the last place, a hair low in binary: up.
    [8, 7.996, 0.1],
    [200, 199.9, 0.1],
    [99, 66, 33.3],
    [10, 12, -20],
    [0, 5, 0],
    [0.3, 0.1, 66.7],
  ])("revenue %d, cost %d → %d%", (revenue, cost, margin) => expect(marginPercent(revenue, cost)).toBe(margin));
});

describe("repair tickets", () => {
  // A ticket number of spaces (typed and never filled in) names the ticket by its device instead,
  // else by its line, and the period's figures still come.
  it.each([
    ["with a device", { device_make: "Apple", device_model: "iPhone 13" }, "Apple iPhone 13"],
    ["without one", {}, "Repair labour"],
  ])("a blank ticket number %s", (_, device, label) => {
    const a = computeSalesAnalytics({
      transactions: [
        {
          id: "t",
          type: "repair_payment",
          repair_id: R1,
          receipt_number: "RCP-T",
          created_at: at(5),
          subtotal: 45,
          total_amount: 45,
          items: [{ name: "Repair labour", qty: 1, unit_price: 45, repair_id: R1 }],
        },
      ],
      repairs: [{ id: R1, ticket_number: "   ", ...device }],
      start,
      end,
    });
    expect(a.categoryBreakdown.map((r) => [r.category, r.children?.map((c) => [c.category, c.gross])])).toEqual([
      ["Repair", [[label, 45]]],
    ]);
  });
});
