import { describe, expect, it } from "vitest";
import { storedTimeOf } from "./localDays";

describe("a stored time read", () => {
  it.each([
    "2026-07-14T09:30:00.000Z",
    "2026-07-14T23:59:59.999Z",
    "2026-07-14 09:30:00.123456+00:00",
    "2026-07-14T09:30:00.5Z",
    "2026-07-14T09:30:00Z",
    "2026-07-14T00:30:00.000+01:00",
    "2026-07-14 09:30:00.1234567-05:30",
    "2026-12-31T23:30:00-01:00",
    // A 31st of a short month, as the stores' reader rolls it over.
    "2026-02-31T00:00:00Z",
    // Forms read by Date.parse itself: no zone (local time), a date alone, odd zones, none at all.
    "2026-07-14T09:30:00",
    "2026-07-14",
    "2026-07-14T09:30:00+01",
    "2026-07-14T09:30:00+0100",
    "2026-07-14T24:00:00Z",
    "2026-07-14T09:30:60Z",
    "2026-13-14T09:30:00Z",
    "2026-07-14T09:30:00.Z",
    "2026-07-14T09:30:00.000Zx",
    "+002026-07-14T09:30:00Z",
    "not a time at all, nor near",
    "",
  ])("%j as Date.parse reads it", (text) => {
    expect(storedTimeOf(text)).toEqual(Date.parse(text));
  });

  it("reads times across days and back again as Date.parse does", () => {
    let t = Date.UTC(2025, 11, 30, 22, 59, 58, 7);
    for (let i = 0; i < 2000; i++, t += 3_599_123) {
      const iso = new Date(t).toISOString();
      expect(storedTimeOf(iso)).toBe(t);
      // An earlier day after a later one: the kept midnight is not reused.
      const back = new Date(t - 40 * 86_400_000).toISOString();
      expect(storedTimeOf(back)).toBe(Date.parse(back));
    }
  });
});
