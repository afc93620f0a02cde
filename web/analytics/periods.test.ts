import { describe, expect, it } from "vitest";
import { isWithinPeriod, salesPeriodLabel, salesPeriodRange, statsPeriodRange } from "./periods";

const local = (y: number, m: number, d: number, h = 0, min = 0, s = 0, ms = 0) => new Date(y, m - 1, d, h, min, s, ms);
const endOf = (y: number, m: number, d: number) => local(y, m, d, 23, 59, 59, 999);

describe("period ranges on a fixed clock", () => {
  // 31 March 2026 is a Tuesday; 29 March a Sunday; 30 March a Monday; 31 May a Sunday.
  it.each([
    ["stats", "today", local(2026, 3, 31, 15), local(2026, 3, 31), endOf(2026, 3, 31)],
    ["stats", "yesterday", local(2026, 3, 1, 9), local(2026, 2, 28), endOf(2026, 2, 28)],
    ["stats", "week", local(2026, 3, 31, 15), local(2026, 3, 29), endOf(2026, 3, 31)],
    ["stats", "week", local(2026, 3, 29, 8), local(2026, 3, 29), endOf(2026, 3, 29)],
    ["stats", "last_week", local(2026, 3, 29, 8), local(2026, 3, 22), endOf(2026, 3, 28)],
    ["stats", "month", local(2026, 3, 31, 15), local(2026, 3, 1), endOf(2026, 3, 31)],
    ["stats", "last_month", local(2026, 3, 31, 15), local(2026, 2, 1), endOf(2026, 2, 28)],
    ["stats", "last_month", local(2026, 1, 10), local(2025, 12, 1), endOf(2025, 12, 31)],
    ["stats", "quarter", local(2026, 5, 31), local(2026, 4, 1), endOf(2026, 5, 31)],
    ["stats", "year", local(2026, 5, 31), local(2026, 1, 1), endOf(2026, 5, 31)],
    ["stats", "all", local(2026, 5, 31), local(2000, 1, 1), endOf(2026, 5, 31)],
    ["sales", "week", local(2026, 3, 29, 8), local(2026, 3, 23), endOf(2026, 3, 29)],
    ["sales", "week", local(2026, 3, 30, 8), local(2026, 3, 30), endOf(2026, 3, 30)],
    ["sales", "quarter", local(2026, 5, 31), local(2026, 4, 1), endOf(2026, 5, 31)],
    ["sales", "all", local(2026, 5, 31), local(2020, 1, 1), endOf(2026, 5, 31)],
  ] as const)("%s %s at %s", (page, key, now, start, end) => {
    const range = (page === "stats" ? statsPeriodRange : salesPeriodRange)(key, "", "", now);
    expect([range.start, range.end]).toEqual([start, end]);
  });

  it.each([
    ["stats", "2026-03-01", "2026-03-10", local(2026, 3, 1), endOf(2026, 3, 10)],
    ["stats", "", "", local(2026, 3, 1), endOf(2026, 3, 31)],
    ["sales", "", "2026-03-10", local(2026, 3, 1), endOf(2026, 3, 10)],
    ["sales", "2026-03-05", "", local(2026, 3, 5), endOf(2026, 3, 31)],
    // A date that does not read as three numbers makes the whole range the last 30 days.
    ["sales", "2026-03-05", "10/03/2026", local(2026, 3, 1), endOf(2026, 3, 31)],
  ] as const)("custom %s from %j to %j", (page, from, to, start, end) => {
    const range = (page === "stats" ? statsPeriodRange : salesPeriodRange)("custom", from, to, local(2026, 3, 31, 15));
    expect([range.start, range.end]).toEqual([start, end]);
  });

  it("labels the sales records' printed period", () => {
    const now = local(2026, 3, 31, 15);
    expect(salesPeriodLabel("today", salesPeriodRange("today", "", "", now))).toBe("Today — Tue, 31 Mar 2026");
    expect(salesPeriodLabel("week", salesPeriodRange("week", "", "", now))).toBe("Week — Mon, 30 Mar 2026 to Tue, 31 Mar 2026");
    expect(salesPeriodLabel("all", salesPeriodRange("all", "", "", now))).toBe("All — to Tue, 31 Mar 2026");
  });

  it.each([
    [local(2026, 3, 1), true],
    [endOf(2026, 3, 31), true],
    [local(2026, 4, 1), false],
    [null, false],
    ["", false],
    ["not a date", false],
  ])("isWithinPeriod(%s) is %s", (time, inside) => {
    expect(isWithinPeriod(time instanceof Date ? time.toISOString() : time, local(2026, 3, 1), endOf(2026, 3, 31))).toBe(inside);
  });
});
