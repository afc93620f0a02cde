import { describe, expect, it } from "vitest";
import { periodRange, type PeriodKey } from "./periods";

const day = (d: Date) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
const sunday = new Date(2026, 2, 8, 15, 0); // Sunday 8 March 2026

describe("staff periods", () => {
  it.each<[string, PeriodKey, 0 | 1, [string, string]]>([
    ["on a Sunday the leaderboard's week is the six days before and the Sunday", "week", 1, ["2026-03-02", "2026-03-08"]],
    ["the leaderboard's last week runs Monday to Sunday", "last_week", 1, ["2026-02-23", "2026-03-01"]],
    ["commission weeks start on Sunday", "week", 0, ["2026-03-08", "2026-03-08"]],
    ["commission's last week runs Sunday to Saturday", "last_week", 0, ["2026-03-01", "2026-03-07"]],
  ])("%s", (_name, key, weekStart, [start, end]) => {
    const p = periodRange(key, sunday, { weekStart });
    expect([day(p.start), day(p.end)]).toEqual([start, end]);
  });

  it("a custom period takes whole days, 30 days back without a start", () => {
    const p = periodRange("custom", sunday, { customEnd: "2026-03-05" });
    expect([day(p.start), day(p.end), p.end.getHours(), p.end.getMinutes()]).toEqual(["2026-02-06", "2026-03-05", 23, 59]);
  });
});
