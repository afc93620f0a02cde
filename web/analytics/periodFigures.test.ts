import { describe, expect, it } from "vitest";
import { useTimeZone } from "../shared/testing/timeZone";
import { roundMoney } from "../shared/money";
import { computeStatsInsights } from "./insights";
import { statsPeriodRange } from "./periods";
import { computeSalesAnalytics } from "./salesAnalytics";
import { CASE, caseLine, line, saleRow as row, type Line } from "./testing/saleLines";

// A shop in the United Kingdom: its dates are London's, an hour ahead of UTC in summer.
useTimeZone("Europe/London");

const inventory = [{ id: CASE, item_name: "Phone Case", category: "Cases", cost_price: 8 }];
const july = { start: new Date(2026, 6, 1), end: new Date(2026, 6, 31, 23, 59, 59, 999) };
/** Local noon of a July day, as the till stores it (UTC). */
const noon = (day: number) => new Date(2026, 6, day, 12).toISOString();
const analyse = (transactions: Line[], period: { start: Date; end: Date } = july) =>
  computeSalesAnalytics({ transactions, inventory, ...period });
const insights = (transactions: Line[], period: { start: Date; end: Date } = july) =>
  computeStatsInsights({ transactions, inventory, ...period });
const sum = (values: number[]) => roundMoney(values.reduce((s, v) => s + v, 0));

// One day of everything: a sale, a trade-in, an exchange and a refund.
const day = [
  row("sale", noon(14), [caseLine(100)]),
  row("trade", noon(14), [line("Trade-in iPhone 11", "Phones", -120, { line_kind: "trade_in" }), caseLine()]),
  row("swap", noon(14), [caseLine(-15, { line_kind: "exchange_return" }), line("USB cable", "Cables", 20, { cost_price: 3 })], {
    type: "exchange",
  }),
  row("back", noon(14), [caseLine(30, { cost_price: 8 })], { type: "refund", total_amount: -30, subtotal: -30 }),
];

describe("the figures of a period", () => {
  it.each<[string, () => unknown, unknown]>([
    [
      "a sale at 00:30 in summer lands on its own day and weekday (stored as 23:30 UTC the day before)",
      () => {
        const i = insights([row("late", "2026-07-14T23:30:00.000Z", [caseLine(10)])]);
        const gross = (d: string) => i.dayOfWeek.find((w) => w.day === d)!.gross;
        return [i.dailyRevenue.map((d) => d.date), gross("Wed"), gross("Tue")];
      },
      [["2026-07-15"], 10, 0],
    ],
    ["an exchange's returned goods are not trade-ins: only the one trade-in goes out", () => analyse(day).tradeInsOut, 120],
    [
      "the custom end holds the whole of its last day, to 23:59:59.999",
      () => {
        const range = statsPeriodRange("custom", "2026-07-01", "2026-07-10", new Date(2026, 6, 20));
        return analyse([row("last", new Date(2026, 6, 10, 23, 59, 59, 999).toISOString(), [caseLine()])], range).transactionCount;
      },
      1,
    ],
    [
      "a category that skips a day has a point of 0 there, so its line is drawn",
      () =>
        Object.fromEntries(
          insights([
            row("a", noon(1), [caseLine(10)]),
            row("b", noon(2), [line("USB cable", "Cables", 5)]),
            row("c", noon(3), [caseLine(10)]),
          ]).categorySeries.map((c) => [c.category, c.series.map((p) => p.gross)]),
        ),
      { Cases: [10, 0, 10], Cables: [0, 5, 0] },
    ],
    [
      "All Time compares the halves of the span that has sales, not of the years since 2000",
      () => {
        const all = statsPeriodRange("all", null, null, new Date(2026, 6, 31, 18));
        const i = insights(
          [row("a", noon(1), [caseLine(10)]), row("b", noon(30), [caseLine(10)]), row("c", noon(29), [line("USB cable", "Cables", 5)])],
          all,
        );
        return Object.fromEntries(i.categories.map((c) => [c.category, c.growthPct]));
      },
      { Cases: 0, Cables: 100 },
    ],
    [
      "All Time with sales on its last day only has too little history for growth",
      () => {
        const all = statsPeriodRange("all", null, null, new Date(2026, 6, 31, 18));
        const i = insights([row("a", noon(31), [caseLine(10)])], all);
        return [i.categories.map((c) => c.growthPct), i.insights.some((x) => x.id === "growing")];
      },
      [[null], false],
    ],
    [
      "quick totals add up: net sales less refunds and trade-ins is what the days and the payment methods kept",
      () => {
        const a = analyse(day);
        return [
          a.netSales,
          a.refunds,
          a.tradeInsOut,
          a.netAfterOuts,
          roundMoney(a.netSales - a.refunds - a.tradeInsOut),
          sum(a.dailyTrend.map((d) => d.gross)),
          sum(a.paymentBreakdown.map((p) => p.amount)),
        ];
      },
      [125, 30, 120, -25, -25, -25, -25],
    ],
    [
      "gross profit is the daily trend's profit of the same days, refunds and returned goods included",
      () => {
        const a = analyse(day);
        return [roundMoney(a.grossProfit), sum(a.dailyTrend.map((d) => d.profit)), roundMoney(a.totalCost)];
      },
      // Cost: 8 + 8 (cases) + 3 (cable) − 8 (case exchanged back) − 8 (case refunded).
      [-28, -28, 3],
    ],
  ])("%s", (_name, run, expected) => {
    expect(run()).toEqual(expected);
  });
});
