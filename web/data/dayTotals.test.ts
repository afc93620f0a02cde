// A span of kept days is read a month a request: every day of the span comes once, in day order,
// and nothing outside it or of another shop.
import "fake-indexeddb/auto";
import { db } from "./testing/storage";
import { dayTotalsId } from "./dayTotalsWatch";
import { readKeptDays } from "./dayTotals";

const SHOP = "shop-months";
const keptOf = (shop: string, day: string) => ({ id: dayTotalsId(shop, day), shop_id: shop, day, stamp: "s", readAt: 0, figures: {} });

beforeEach(async () => {
  await db.open();
  await db.dayTotals.clear();
});

it.each([
  { span: "within a month", from: "2026-03-05", to: "2026-03-20" },
  { span: "over a year's end and a leap day", from: "2023-12-30", to: "2024-03-01" },
  { span: "a single day", from: "2026-07-31", to: "2026-07-31" },
])("reads each kept day of the span once: $span", async ({ from, to }) => {
  const days: string[] = [];
  for (let t = Date.parse(`${from}T00:00:00Z`) - 2 * 86_400_000; t <= Date.parse(`${to}T00:00:00Z`) + 2 * 86_400_000; t += 86_400_000)
    days.push(new Date(t).toISOString().slice(0, 10));
  await db.dayTotals.bulkPut([...days.map((d) => keptOf(SHOP, d)), ...days.map((d) => keptOf("other-shop", d))]);
  const read = await readKeptDays(SHOP, from, to);
  expect(read.map((r) => r.day)).toEqual(days.filter((d) => d >= from && d <= to));
  expect(read.every((r) => r.shop_id === SHOP)).toBe(true);
});
