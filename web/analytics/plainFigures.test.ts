import { describe, expect, it } from "vitest";
import { useTimeZone } from "../shared/testing/timeZone";
import { computeSalesAnalytics } from "./salesAnalytics";
import { CASE, type Line, lineGross, saleRow as sale } from "./testing/saleLines";

// The engine's figures beside the same figures worked out the plain way, one sale and one line at
// a time with no shortcuts, over a small month that has a bit of everything.
useTimeZone("Europe/London");

type Sale = Record<string, unknown>;

const GLASS = "22222222-2222-4222-8222-222222222222";
const REPAIR = "33333333-3333-4333-8333-333333333333";
const inventory = [
  { id: CASE, item_name: "Phone Case", category: "Cases", cost_price: 8 },
  { id: GLASS, item_name: "Tempered Glass", category: "Screen Protectors", cost_price: 2.5 },
];
const repairs = [
  { id: REPAIR, ticket_number: "TKT-7", device_make: "Apple", device_model: "iPhone 13", created_at: "2026-07-03T09:00:00.000Z" },
];
const july = { start: new Date(2026, 6, 1), end: new Date(2026, 6, 31, 23, 59, 59, 999) };

const caseLine = (qty: number, over: Line = {}): Line => ({
  id: CASE,
  name: "Phone Case",
  qty,
  unit_price: 20,
  source: "inventory",
  ...over,
});
const glassLine = (qty: number, over: Line = {}): Line => ({
  id: GLASS,
  name: "Tempered Glass",
  qty,
  unit_price: 9.99,
  source: "inventory",
  ...over,
});
const cable: Line = { name: "USB cable", category: "Cables", qty: 2, line_total: 11.5, cost_price: 1.2 };
const rows: Sale[] = [
  // 00:30 on the 1st in London is still the 30th of June in UTC; 00:10 on 1 August is outside.
  sale("first", "2026-06-30T23:30:00.000Z", [caseLine(1)]),
  sale("after", "2026-07-31T23:10:00.000Z", [caseLine(5)]),
  sale("late", "2026-07-31T22:59:00.000Z", [glassLine(2), cable], { payment_method: "card" }),
  // The same receipt twice: the later row stands for it; a row without a number always counts.
  sale("again", "2026-07-02T10:00:00.000Z", [caseLine(3)], { receipt_number: " R-twice " }),
  sale("again-old", "2026-07-02T09:00:00.000Z", [caseLine(9)], { receipt_number: "R-twice" }),
  sale("nameless", "2026-07-02T11:00:00.000Z", [glassLine(1)], { receipt_number: null }),
  // Paid partly in cash and partly by card; its lines stored as text.
  {
    ...sale("split", "2026-07-03T12:00:00.000Z", [caseLine(2), glassLine(1)]),
    payment_method: "mixed",
    payment_details: {
      splits: [
        { method: "cash", amount: 20 },
        { method: "card", amount: 29.99 },
      ],
    },
    items: JSON.stringify([caseLine(2), glassLine(1)]),
  },
  // A phone taken in part exchange.
  sale("trade", "2026-07-04T15:00:00.000Z", [{ name: "Trade-in iPhone 11", line_kind: "trade_in", qty: 1, unit_price: -60 }, caseLine(1)]),
  // A case brought back for a glass and a cable.
  sale("swap", "2026-07-05T16:00:00.000Z", [caseLine(1, { line_kind: "exchange_return", line_total: -20 }), glassLine(1), cable], {
    type: "exchange",
  }),
  // A repair paid at the till, with a glass fitted.
  sale(
    "repair",
    "2026-07-06T17:00:00.000Z",
    [{ name: "Repair labour", qty: 1, unit_price: 45, source: "service", repair_id: REPAIR }, glassLine(1, { cost_price: 3 })],
    { type: "repair_payment", repair_id: REPAIR, payment_method: "card" },
  ),
  // A refund of two cases, and one given back without lines.
  sale("back", "2026-07-07T10:00:00.000Z", [caseLine(2)], { type: "refund", subtotal: -40, total_amount: -40 }),
  sale("back-bare", "2026-07-07T11:00:00.000Z", [], { type: "refund", subtotal: -15, total_amount: -15 }),
  // A warranty claim is no sale at all.
  sale("claim", "2026-07-08T10:00:00.000Z", [caseLine(1)], { type: "warranty_claim" }),
];

/** The figures the plain way: filter, keep one row a receipt, then add up every sale and line. */
function plainFigures(sales: Sale[]) {
  const time = (s: Sale) => Date.parse(String(s.created_at));
  const inside = sales.filter((s) => time(s) >= july.start.getTime() && time(s) <= july.end.getTime());
  const byReceipt = new Map<string, Sale>();
  const counted: Sale[] = [];
  for (const s of inside) {
    const receipt = String(s.receipt_number ?? "").trim();
    if (!receipt) counted.push(s);
    else if (!byReceipt.has(receipt) || time(s) > time(byReceipt.get(receipt)!)) byReceipt.set(receipt, s);
  }
  counted.push(...byReceipt.values());

  const f = { grossSales: 0, netSales: 0, totalCost: 0, refunds: 0, tradeInsOut: 0, labour: 0, accessories: 0, retail: 0, count: 0 };
  const days = new Map<string, { gross: number; cost: number }>();
  const roots = new Map<string, number>();
  const payments = new Map<string, number>();
  const toRoot = (name: string, gross: number) => roots.set(name, (roots.get(name) ?? 0) + gross);
  const pay = (method: string, amount: number) => payments.set(method, (payments.get(method) ?? 0) + amount);
  const stockCost = (l: Line) => inventory.find((i) => i.id === l.id)?.cost_price ?? 0;
  const rootOf = (l: Line) => inventory.find((i) => i.id === l.id)?.category ?? String(l.category);
  for (const s of counted) {
    if (s.type === "warranty_claim") continue;
    const d = new Date(time(s));
    const key = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
    const day = days.get(key) ?? { gross: 0, cost: 0 };
    days.set(key, day);
    const lines = (typeof s.items === "string" ? JSON.parse(s.items) : s.items) as Line[];
    const total = Number(s.total_amount);
    const details = s.payment_details as { splits?: { method: string; amount: number }[] } | undefined;
    if (details?.splits) for (const p of details.splits) pay(p.method, p.amount);
    else pay(String(s.payment_method), total);
    const lineCost = (l: Line) => (typeof l.cost_price === "number" ? l.cost_price : stockCost(l)) * Number(l.qty ?? 1);
    if (s.type === "refund") {
      f.refunds += Math.abs(total);
      day.gross -= Math.abs(total);
      for (const l of lines) {
        f.totalCost -= Math.abs(lineCost(l));
        day.cost -= Math.abs(lineCost(l));
        toRoot(rootOf(l), -Math.abs(lineGross(l)));
      }
      if (!lines.length) toRoot("Refunds (no category)", -Math.abs(total));
      continue;
    }
    f.count++;
    f.grossSales += Number(s.subtotal);
    f.netSales += total;
    day.gross += total;
    const forRepair = s.type === "repair_payment";
    for (const l of lines) {
      const back = l.line_kind === "exchange_return";
      const gross = back ? -Math.abs(lineGross(l)) : lineGross(l);
      const cost = back ? -Math.abs(lineCost(l)) : lineCost(l);
      f.totalCost += cost;
      day.cost += cost;
      if (!back && (l.line_kind === "trade_in" || gross < 0)) {
        f.tradeInsOut += Math.abs(gross);
        f.netSales += Math.abs(gross);
        toRoot("Trade-In", gross);
      } else if (forRepair && String(l.name).startsWith("Repair labour")) {
        f.labour += gross;
        toRoot("Repair", gross);
      } else {
        if (forRepair) f.accessories += gross;
        else f.retail += gross;
        toRoot(rootOf(l), gross);
      }
    }
  }
  const netAfterOuts = f.netSales - f.refunds - f.tradeInsOut;
  return {
    ...f,
    netAfterOuts,
    grossProfit: netAfterOuts - f.totalCost,
    days: [...days].sort(([a], [b]) => (a < b ? -1 : 1)).map(([date, d]) => ({ date, gross: d.gross, profit: d.gross - d.cost })),
    roots: Object.fromEntries(roots),
    payments: Object.fromEntries(payments),
  };
}

describe("the engine beside a plain count of the same sales", () => {
  it("gives the same totals, days, categories and payment methods", () => {
    const plain = plainFigures(rows);
    const a = computeSalesAnalytics({
      transactions: rows,
      repairs,
      inventory,
      ...july,
      configuredCategories: ["Cases", "Cables", "Repair"],
    });
    const close = (x: number) => expect.closeTo(x, 9);
    expect({
      grossSales: a.grossSales,
      netSales: a.netSales,
      totalCost: a.totalCost,
      refunds: a.refunds,
      tradeInsOut: a.tradeInsOut,
      labour: a.repairLabourGross,
      accessories: a.repairAccessoriesGross,
      retail: a.retailGross,
      count: a.transactionCount,
      netAfterOuts: a.netAfterOuts,
      grossProfit: a.grossProfit,
    }).toEqual({
      grossSales: close(plain.grossSales),
      netSales: close(plain.netSales),
      totalCost: close(plain.totalCost),
      refunds: close(plain.refunds),
      tradeInsOut: close(plain.tradeInsOut),
      labour: close(plain.labour),
      accessories: close(plain.accessories),
      retail: close(plain.retail),
      count: plain.count,
      netAfterOuts: close(plain.netAfterOuts),
      grossProfit: close(plain.grossProfit),
    });
    expect(a.dailyTrend).toEqual(plain.days.map((d) => ({ date: d.date, gross: close(d.gross), profit: close(d.profit) })));
    expect(Object.fromEntries(a.categoryBreakdown.map((r) => [r.category, r.gross]))).toEqual(
      Object.fromEntries(Object.entries(plain.roots).map(([k, v]) => [k, close(v)])),
    );
    expect(Object.fromEntries(a.paymentBreakdown.map((p) => [p.method, p.amount]))).toEqual(
      Object.fromEntries(Object.entries(plain.payments).map(([k, v]) => [k, close(v)])),
    );
    // The fixture reaches what it is meant to: both ends of the month, every kind of row.
    expect([a.dailyTrend[0].date, a.dailyTrend.at(-1)!.date, a.transactionCount, a.refunds, a.tradeInsOut]).toEqual([
      "2026-07-01",
      "2026-07-31",
      8,
      55,
      60,
    ]);
  });
});
