import "fake-indexeddb/auto";
import { describe, expect, it, vi } from "vitest";
import { useTimeZone } from "../shared/testing/timeZone";
import { addUpTrees, dayFiguresOf, figuresOfDays } from "../analytics/dayFigures";
import { computeSalesAnalytics, type SalesAnalytics } from "../analytics/salesAnalytics";
import { readKeptDays, repositories } from "../data/storage";
import { mergeServerRows } from "../data/testing/storage";
import { loadLocalSpans, loadTransactionsMerged } from "../transactions/transactionLoading";
import { createStatsEngine } from "../analytics/statsClient";
import { CASE, caseLine, line, saleRow, type Line } from "../analytics/testing/saleLines";
import { daysToKeep, firstFigures, keepDays, stampOf, type FigureInputs } from "./keptFigures";
import { keepShopDays, slicesOf, startKeptDaysUpkeep } from "./closedDaysUpkeep";

// A shop in the United Kingdom: its days are London's, an hour ahead of UTC in summer.
useTimeZone("Europe/London");

const SHOP = "shop-kept";
const inputs: FigureInputs = {
  repairs: [
    { id: "rep-1", shop_id: SHOP, created_at: new Date(2026, 6, 15, 9).toISOString(), ticket_number: "T-1" },
    { id: "rep-2", shop_id: SHOP, created_at: new Date(2026, 6, 20, 9).toISOString(), ticket_number: "T-2" },
  ],
  inventory: [{ id: CASE, item_name: "Phone Case", category: "Cases", cost_price: 8 }],
  posServices: [],
  configuredCategories: ["Cases", "Cables", "Repairs"],
};
// The month so far, on 20 July: the 1st to the 19th are closed, the 20th is today.
const now = new Date(2026, 6, 20, 15);
const month = { start: new Date(2026, 6, 1), end: new Date(2026, 6, 20, 23, 59, 59, 999) };
/** A local time of a July day, as the till stores it (UTC). */
const at = (day: number, hour = 12, minute = 0) => new Date(2026, 6, day, hour, minute).toISOString();
let n = 0;
const sale = (when: string, items: Line[], over: Line = {}) => {
  n++;
  return {
    shop_id: SHOP,
    ...saleRow(`tx-${n}`, when, items, { receipt_number: `R-${n}`, payment_method: n % 2 ? "cash" : "card", ...over }),
  };
};

const fixture = [
  // The 14th: a sale, a trade-in, an exchange and a refund, one just after midnight and one just before the next.
  sale(at(14, 0, 1), [caseLine(100)]),
  sale(at(14), [line("Trade-in iPhone 11", "Phones", -120, { line_kind: "trade_in" }), caseLine()]),
  sale(at(14, 16), [caseLine(-15, { line_kind: "exchange_return" }), line("USB cable", "Cables", 20, { cost_price: 3 })], {
    type: "exchange",
  }),
  sale(at(14, 23, 59), [caseLine(30, { cost_price: 8 })], { type: "refund", total_amount: -30, subtotal: -30 }),
  // The 15th: a repair's labour in two lines and a case sold with it, and a refund without lines.
  sale(at(15), [line("Repair: screen", "Repairs", 60, { repair_id: "rep-1" }), line("Repair labour", "Repairs", 20), caseLine()], {
    type: "repair_payment",
    repair_id: "rep-1",
    payment_method: "mixed",
    cash_amount: 50,
    card_amount: 50,
  }),
  sale(at(15, 13), [], { type: "refund", total_amount: -12.5, subtotal: -12.5 }),
  // Today.
  sale(at(20, 10), [caseLine(25), line("USB cable", "Cables", 9.99, { cost_price: 3.33 })]),
];

/** The figures as the page's full computation gives them over this device's rows of the period. */
async function full(shop = SHOP, range = month, all = inputs): Promise<SalesAnalytics> {
  const { transactions } = await loadTransactionsMerged(shop, range, { localOnly: true });
  return computeSalesAnalytics({ ...all, transactions, ...range, withSales: false, withSoldLines: false });
}

/** Keeps each closed day not kept yet, each from its own rows as read at `readAt`. */
async function keepMissing(readAt = Date.now()) {
  const stamp = stampOf(inputs);
  const days = await daysToKeep(SHOP, month, inputs, now);
  const transactions = (
    await Promise.all(days.map((d) => loadLocalSpans(SHOP, [{ start: new Date(d.start), end: new Date(d.end) }])))
  ).flat();
  await keepDays(SHOP, stamp, readAt, figuresOfDays({ ...inputs, transactions, ...month }, days));
}

/** The figures the first paint shows, the category tree with them, money to the thousandth of a penny. */
const shown = (a: SalesAnalytics) => {
  const { sums, dailyTrend, paymentBreakdown } = dayFiguresOf(a);
  const figures = { sums, dailyTrend, paymentBreakdown, categoryBreakdown: a.categoryBreakdown, repairCount: a.repairCount };
  return JSON.parse(JSON.stringify(figures), (_k, v: unknown) => (typeof v === "number" ? Math.round(v * 1e5) / 1e5 : v)) as typeof figures;
};

async function expectFirstFiguresAsFull(shop = SHOP, range = month, all = inputs) {
  const first = await firstFigures(shop, range, all, now);
  expect(first).not.toBeNull();
  // The tree added up in the statistics engine, as the page has it done.
  const categoryBreakdown = await createStatsEngine().addUpTrees(first!.trees);
  expect(shown({ ...first!.analytics, categoryBreakdown })).toEqual(shown(await full(shop, range, all)));
}

describe("the first figures from kept days", () => {
  it("add up to the full computation's as sales are kept, edited, pulled and written meanwhile", async () => {
    for (const row of fixture) expect((await repositories.transactions.insert(row)).ok).toBe(true);
    // Nothing kept yet: the first figures read the month's rows by time.
    await expectFirstFiguresAsFull();

    await keepMissing();
    // The 1st to the 13th, before the shop's oldest sale, hold none and need no keeping.
    expect((await readKeptDays(SHOP, "2026-07-01", "2026-07-31")).map((r) => r.day)).toHaveLength(6);
    const whole = await full();
    expect(whole.refunds).toBeGreaterThan(0);
    expect(whole.tradeInsOut).toBeGreaterThan(0);
    expect(whole.repairLabourGross).toBeGreaterThan(0);
    await expectFirstFiguresAsFull();

    // A kept day edited: its figures go, and the first figures read its rows instead.
    const edited = await repositories.transactions.update("tx-1", { total_amount: 80, subtotal: 80, items: [caseLine(80)] });
    expect(edited.ok).toBe(true);
    expect((await readKeptDays(SHOP, "2026-07-14", "2026-07-14")).length).toBe(0);
    await expectFirstFiguresAsFull();

    // A sale another till made on a kept day arrives by the pull.
    await keepMissing();
    expect(await mergeServerRows("transactions", [{ ...sale(at(16, 11), [caseLine(45)]), _syncStatus: "synced" }])).toBe(1);
    expect((await readKeptDays(SHOP, "2026-07-16", "2026-07-16")).length).toBe(0);
    await expectFirstFiguresAsFull();

    // A sale written on a day while its figures were being worked out from the rows before it.
    const readAt = Date.now() - 1;
    await repositories.transactions.insert(sale(at(17, 9), [caseLine(33)]));
    await keepMissing(readAt);
    expect((await readKeptDays(SHOP, "2026-07-17", "2026-07-17")).length).toBe(0);
    await expectFirstFiguresAsFull();

    // Stock costs changed: the days kept with the old ones are worked out again.
    const dearer: FigureInputs = { ...inputs, inventory: [{ ...inputs.inventory[0], cost_price: 9 }] };
    expect(await daysToKeep(SHOP, month, dearer, now)).toHaveLength(6);

    // A sale pulled on a day before the oldest one: the days from then on are worked out.
    expect(await mergeServerRows("transactions", [{ ...sale(at(10, 8), [caseLine(12)]), _syncStatus: "synced" }])).toBe(1);
    expect((await daysToKeep(SHOP, month, inputs, now)).map((d) => d.day)).toEqual([
      "2026-07-10",
      "2026-07-11",
      "2026-07-12",
      "2026-07-13",
      // Left out above: written while it was worked out.
      "2026-07-17",
    ]);
    await expectFirstFiguresAsFull();
  });

  it("are all kept in the background once the sales are down, and kept again after a write or a pull", async () => {
    const shop = "shop-upkeep";
    const own = (row: Record<string, unknown>) => ({ ...row, id: `${String(row.id)}-u`, shop_id: shop });
    for (const row of fixture) expect((await repositories.transactions.insert(own(row))).ok).toBe(true);
    const engine = createStatsEngine();
    // From the oldest sale, the 14th, to yesterday, the 19th.
    expect(await keepShopDays(shop, inputs, engine, { now })).toBe(6);
    expect(await daysToKeep(shop, month, inputs, now)).toEqual([]);
    await expectFirstFiguresAsFull(shop);
    expect(await keepShopDays(shop, inputs, engine, { now })).toBe(0);

    const stop = startKeptDaysUpkeep(
      shop,
      async () => inputs,
      () => ({ ...engine, dispose: () => undefined }),
      {
        start: 0,
        afterWrite: 0,
        afterStock: 0,
        now: () => now,
      },
    );
    try {
      const allKept = () => vi.waitFor(async () => expect(await daysToKeep(shop, month, inputs, now)).toEqual([]));
      // A refund written on a kept day, and from another till an exchange just after local midnight
      // (the evening before in UTC) and a sale on a day with none yet.
      await repositories.transactions.insert(own(sale(at(16, 9), [caseLine(20)], { type: "refund", total_amount: -20, subtotal: -20 })));
      const pulled = [
        sale(at(18, 0, 30), [caseLine(-20, { line_kind: "exchange_return" }), caseLine(25)], { type: "exchange" }),
        sale(at(17, 23, 50), [caseLine(40)]),
      ].map((r) => ({ ...own(r), _syncStatus: "synced" }));
      expect(await mergeServerRows("transactions", pulled)).toBe(2);
      await allKept();
      expect((await readKeptDays(shop, "2026-07-16", "2026-07-18")).map((r) => r.day)).toEqual(["2026-07-16", "2026-07-17", "2026-07-18"]);
      await expectFirstFiguresAsFull(shop);
      // A sale of today forgets no closed day and changes only the part read from rows.
      await repositories.transactions.insert(own(sale(at(20, 14), [caseLine(11)])));
      await expectFirstFiguresAsFull(shop);
    } finally {
      stop();
    }
  });

  it("count a receipt on two days once in a period holding both, and on its own day in one holding the older alone", async () => {
    const shop = "shop-twice";
    const copy = (when: string, total: number, id: string, receipt: string) => ({
      ...sale(when, [caseLine(total)]),
      id,
      shop_id: shop,
      receipt_number: receipt,
      _syncStatus: "synced",
    });
    const rows = [
      copy(at(14, 10), 15, "twice-a", "R-OTHER"),
      // The same receipt stored twice: the older copy on the 15th, the newer on the 16th.
      copy(at(15, 10), 50, "twice-old", "R-TWICE"),
      copy(at(15, 11), 12, "twice-b", "R-15"),
      copy(at(16, 23, 30), 70, "twice-new", "R-TWICE"),
      // And one whose newer copy is today's, read from its rows.
      copy(at(17, 0, 15), 33, "today-old", "R-TODAY"),
      copy(at(20, 9), 44, "today-new", "R-TODAY"),
    ];
    expect(await mergeServerRows("transactions", rows)).toBe(rows.length);
    expect(await keepShopDays(shop, inputs, createStatsEngine(), { now })).toBe(6);
    await expectFirstFiguresAsFull(shop);
    const whole = await full(shop);
    expect(whole.netSales).toBe(15 + 12 + 70 + 44);
    // Up to the 15th only, the older copy is the one the period holds.
    const toThe15th = { start: month.start, end: new Date(2026, 6, 15, 23, 59, 59, 999) };
    await expectFirstFiguresAsFull(shop, toThe15th);
    expect((await full(shop, toThe15th)).netSales).toBe(15 + 50 + 12);
    const toThe17th = { start: new Date(2026, 6, 15), end: new Date(2026, 6, 17, 23, 59, 59, 999) };
    await expectFirstFiguresAsFull(shop, toThe17th);

    // The stock's cases renamed: the days are worked out again, their trees under the new name.
    const renamed: FigureInputs = { ...inputs, inventory: [{ ...inputs.inventory[0], category: "Covers" }] };
    expect(await daysToKeep(shop, month, renamed, now)).toHaveLength(6);
    expect(await keepShopDays(shop, renamed, createStatsEngine(), { now })).toBe(6);
    await expectFirstFiguresAsFull(shop, month, renamed);
    expect(addUpTrees((await firstFigures(shop, month, renamed, now))!.trees).map((r) => r.category)).toEqual(["Covers"]);
  });

  it("work out the newest days first, a few near days a read", () => {
    const day = (d: number) => ({
      day: `2026-07-${String(d).padStart(2, "0")}`,
      start: new Date(2026, 6, d).getTime(),
      end: new Date(2026, 6, d + 1).getTime() - 1,
    });
    const days = [1, 2, 3, 4, 5, 9, 10, 20].map(day);
    expect(slicesOf(days, 4).map((s) => s.map((d) => d.day.slice(8)))).toEqual([["20"], ["09", "10"], ["02", "03", "04", "05"], ["01"]]);
  });
});
