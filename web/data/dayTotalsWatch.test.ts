// A kept day leaves this device's storage once a write of one of its sales has committed, and stays
// when that write is rolled back.
import "fake-indexeddb/auto";
import { db, durableDb } from "./testing/storage";
import { dayTotalsId } from "./dayTotalsWatch";
import { localDayKeys } from "../shared/localDays";

const SHOP = "shop-watch";
const created = "2026-07-14T11:00:00.000Z";
const day = localDayKeys()(Date.parse(created));
const keptOf = (d: string) => ({ id: dayTotalsId(SHOP, d), shop_id: SHOP, day: d, stamp: "s", readAt: 0, figures: {} });
const kept = keptOf(day);
const sale = { id: "tx-watch", shop_id: SHOP, created_at: created, receipt_number: "RCP-1", total_amount: 5 };

/** Until the kept row `id` has left this device's storage (the drop runs in its own transaction). */
const gone = (id: string) => vi.waitFor(async () => expect(await db.dayTotals.get(id)).toBeUndefined(), { timeout: 10_000 });

beforeEach(async () => {
  await db.open();
  await Promise.all([db.transactions.clear(), db.dayTotals.clear()]);
  await db.dayTotals.put(kept);
});

describe("kept days on this device", () => {
  it.each([
    { how: "a write", database: () => db },
    { how: "a durable write", database: () => durableDb() },
  ])("go once $how of one of their sales has committed", async ({ database }) => {
    await database().transaction("rw", database().table("transactions"), () => database().table("transactions").put(sale));
    await gone(kept.id);
  });

  it("stay when the write that touched them is rolled back", async () => {
    const failed = db.transaction("rw", db.transactions, async () => {
      await db.transactions.put(sale);
      throw new Error("rolled back");
    });
    await expect(failed).rejects.toThrow("rolled back");
    // A later committed write of another day: its drop comes after any the rolled-back write had asked for.
    const other = { ...sale, id: "tx-other", created_at: "2026-07-20T11:00:00.000Z" };
    const otherKept = keptOf(localDayKeys()(Date.parse(other.created_at)));
    await db.dayTotals.put(otherKept);
    await db.transactions.put(other);
    await gone(otherKept.id);
    expect(await db.transactions.get(sale.id)).toBeUndefined();
    expect(await db.dayTotals.get(kept.id)).toEqual(kept);
  });
});
