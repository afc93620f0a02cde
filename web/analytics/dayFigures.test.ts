import { describe, expect, it } from "vitest";
import { useTimeZone } from "../shared/testing/timeZone";
import { addUpTrees, closedDaysWithin, dayFiguresOf, figuresOfDays, repairLabelsHold, spansOutside } from "./dayFigures";
import { computeSalesAnalytics } from "./salesAnalytics";
import { CASE, caseLine, line, saleRow, type Line } from "./testing/saleLines";

const CABLE = "22222222-2222-4222-8222-222222222222";

// London: the clocks go back in the night to 25 October 2026, a day of 25 hours.
useTimeZone("Europe/London");

const day = (d: number, month = 9) => new Date(2026, month, d);
const endOf = (d: number, month = 9) => new Date(2026, month, d, 23, 59, 59, 999);

describe("the closed days of a period", () => {
  it.each<[string, { start: Date; end: Date }, Date, string[]]>([
    [
      "a week so far: the days before today",
      { start: day(18), end: endOf(21) },
      new Date(2026, 9, 21, 10),
      ["2026-10-18", "2026-10-19", "2026-10-20"],
    ],
    [
      "a custom end at 23:59:59 holds not all of its day",
      { start: day(18), end: new Date(2026, 9, 20, 23, 59, 59) },
      day(30),
      ["2026-10-18", "2026-10-19"],
    ],
    ["a start after midnight leaves its day out", { start: new Date(2026, 9, 18, 6), end: endOf(19) }, day(30), ["2026-10-19"]],
    ["the day of 25 hours is one day", { start: day(24), end: endOf(26) }, day(30), ["2026-10-24", "2026-10-25", "2026-10-26"]],
    ["today alone has none", { start: day(21), end: endOf(21) }, new Date(2026, 9, 21, 10), []],
  ])("%s", (_name, range, now, days) => {
    const found = closedDaysWithin(range, now);
    expect(found.map((d) => d.day)).toEqual(days);
    // Each day runs from its midnight to the last millisecond before the next.
    for (const d of found) expect(new Date(d.end + 1).getHours()).toBe(0);
  });

  it("leaves the rest of the period, at its edges and between the days given, to be read", () => {
    const range = { start: new Date(2026, 9, 18, 6), end: new Date(2026, 9, 26, 23, 59, 59) };
    const days = closedDaysWithin(range, day(30)).filter((d) => d.day !== "2026-10-22");
    const spans = spansOutside(range, days).map((s) => [s.start.getTime(), s.end.getTime()]);
    expect(spans).toEqual([
      [range.start.getTime(), day(19).getTime() - 1],
      [day(22).getTime(), day(23).getTime() - 1],
      [day(26).getTime(), range.end.getTime()],
    ]);
  });
});

describe("the category tree of kept days", () => {
  // Amounts in quarters add up exactly whatever the order, so the trees can be compared as they are.
  const inventory = [
    { id: CASE, item_name: "Phone Case", category: "Cases", cost_price: 8 },
    { id: CABLE, item_name: "USB-C cable", category: "Cables", cost_price: 2.25 },
  ];
  const repairs = [{ id: "rep-1", created_at: new Date(2026, 9, 19, 9).toISOString(), ticket_number: "T-1", device_model: "Pixel 8" }];
  const at = (d: number, hour = 12, minute = 0) => new Date(2026, 9, d, hour, minute).toISOString();
  let n = 0;
  const sale = (when: string, items: Line[], over: Line = {}) => saleRow(`t-${++n}`, when, items, over);
  const cable = (total: number, over: Line = {}) => line("USB-C cable", "Cables", total, { id: CABLE, source: "inventory", ...over });
  const rows = [
    sale(at(19, 9), [caseLine(20), cable(7.5), line("Charger", "Chargers", 20), line("Earbuds", "Audio", 10)]),
    // A repair's deposit on the 19th and the rest of its labour on the 21st: one repair under its ticket.
    sale(at(19, 10), [line("Repair: screen", "Repairs", 40, { repair_id: "rep-1" })], { type: "repair_payment", repair_id: "rep-1" }),
    sale(at(20, 11), [caseLine(22.25), line("Lead", "Cables", 3.5)]),
    // Two lines of one sale under roots met at the same moment, in the other order than on the 19th.
    sale(at(20, 15), [line("Earbuds", "Audio", 20), line("Charger", "Chargers", 10), line("Screen film", "Screen Protectors", 5.25)]),
    sale(at(21, 9), [line("Repair: screen", "Repairs", 60, { repair_id: "rep-1" }), caseLine(20)], {
      type: "repair_payment",
      repair_id: "rep-1",
    }),
    // The case of the 19th refunded on the 22nd.
    sale(at(22, 16), [caseLine(20)], { type: "refund", total_amount: -20, subtotal: -20 }),
    // The shop's cables renamed leads: the later lines say so.
    sale(at(22, 17), [line("Lead", "Leads", 4.75), cable(8.25, { category: "Leads" })]),
    // No sale on the 23rd; a trade-in and a refund without lines on the 24th.
    sale(at(24, 10), [line("Trade-in Pixel 6", "Phones", -80, { line_kind: "trade_in" }), caseLine(30)]),
    sale(at(24, 11), [], { type: "refund", total_amount: -12.5, subtotal: -12.5 }),
  ];
  const range = { start: day(19), end: endOf(24) };
  const input = { transactions: rows, inventory, repairs, start: range.start, end: range.end, withSales: false, withSoldLines: false };

  it("adds up to the engine's over the whole period, each day worked out from its own rows", () => {
    const days = closedDaysWithin(range, day(30));
    const kept = figuresOfDays(input, days);
    const whole = computeSalesAnalytics(input);
    expect(addUpTrees(kept.map((k) => k.figures.tree))).toEqual(whole.categoryBreakdown);
    // The fixture holds what tells the two apart: a repair over two days counted once, a refund's
    // child, a renamed category's two roots and two roots of equal gross.
    const root = (name: string) => whole.categoryBreakdown.find((r) => r.category === name);
    const ticket = root("Repair")?.children?.find((c) => c.repairId === "rep-1");
    expect([ticket?.category, ticket?.units, ticket?.transactionCount]).toEqual(["T-1 — Pixel 8", 1, 1]);
    expect(root("Cases")?.children?.some((c) => c.isRefund)).toBe(true);
    expect([root("Cables"), root("Leads")].every(Boolean)).toBe(true);
    expect([root("Audio")?.gross, root("Chargers")?.gross]).toEqual([30, 30]);
    // Today's part is worked out by the engine and added the same way.
    const rest = computeSalesAnalytics({ ...input, transactions: rows.slice(-2), start: day(24), end: range.end });
    const upTo23 = figuresOfDays(input, days.slice(0, -1)).map((k) => k.figures.tree);
    expect(addUpTrees([dayFiguresOf(rest).tree, ...upTo23])).toEqual(whole.categoryBreakdown);
  });

  it("names a day's repairs as they were, so a repair renamed since leaves the day to be worked out again", () => {
    const [k19] = figuresOfDays(input, closedDaysWithin({ start: day(19), end: endOf(19) }, day(30)));
    expect(k19.figures.repairLabels).toEqual([["rep-1", "T-1 — Pixel 8"]]);
    const byId = (list: Line[]) => new Map(list.map((r) => [String(r.id), r]));
    expect(repairLabelsHold(k19.figures, byId(repairs))).toBe(true);
    expect(repairLabelsHold(k19.figures, byId([{ ...repairs[0], ticket_number: "T-9" }]))).toBe(false);
    expect(repairLabelsHold(k19.figures, byId([]))).toBe(false);
  });
});
