import "fake-indexeddb/auto";
import { db } from "./testing/storage";
import { readKeptDays } from "./dayTotals";
import { dayTotalsId } from "./dayTotalsWatch";

describe("the kept days of a shop", () => {
  it("are read for a span of days a few at a time, all of them once and oldest first", async () => {
    const dayOf = (i: number) => new Date(Date.UTC(2026, 0, 1 + i)).toISOString().slice(0, 10);
    const keptOf = (shop: string, d: string) => ({ id: dayTotalsId(shop, d), shop_id: shop, day: d, stamp: "s", readAt: 0, figures: {} });
    const days = Array.from({ length: 200 }, (_, i) => dayOf(i));
    await db.dayTotals.bulkPut([...days.map((d) => keptOf("shop-a", d)), ...days.map((d) => keptOf("shop-b", d))]);
    expect((await readKeptDays("shop-a", days[0], days[199])).map((r) => r.day)).toEqual(days);
    expect((await readKeptDays("shop-b", days[10], days[138])).map((r) => r.day)).toEqual(days.slice(10, 139));
    expect(await readKeptDays("shop-a", "2027-01-01", "2027-12-31")).toEqual([]);
  });
});
