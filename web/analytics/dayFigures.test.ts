import { describe, expect, it } from "vitest";
import { useTimeZone } from "../shared/testing/timeZone";
import { closedDaysWithin, spansOutside } from "./dayFigures";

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
