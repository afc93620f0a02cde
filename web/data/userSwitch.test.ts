import "fake-indexeddb/auto";
import { db, generateUuid } from "./db";
import { pushSyncQueue } from "./syncPush";
import { queueSyncOperation } from "./syncQueue";
import { useFakeBackend } from "./testing/fakeBackend";
import { clearLocalDatabaseForNewUser, KEPT_UNSENT_MESSAGE } from "./userSwitch";

const env = useFakeBackend();

describe("a different user signing in", () => {
  it("keeps unsent sales and their shop's rows, and pushes them later", async () => {
    const id = generateUuid();
    await db.transactions.put({ id, shop_id: "old", type: "sale", _syncStatus: "pending", _localOnly: true });
    await db.customers.bulkPut([
      { id: "c-old", shop_id: "old", _syncStatus: "synced" },
      { id: "c-other", shop_id: "other", _syncStatus: "synced" },
    ]);
    await queueSyncOperation("transactions", "insert", id, { id, shop_id: "old", type: "sale" });
    // The new user's session cannot write the old shop's rows.
    env.fake.failWhen((r) => r.method === "POST", 403, { code: "42501", message: "permission denied" }, 100);

    const result = await clearLocalDatabaseForNewUser();
    expect(result).toEqual({ cleared: false, keptShops: ["old"], message: KEPT_UNSENT_MESSAGE });
    expect(await db.transactions.get(id)).toBeDefined();
    expect(await db.customers.get("c-old")).toBeDefined();
    expect(await db.customers.get("c-other")).toBeUndefined();
    expect(await db.syncQueue.count()).toBe(1);

    env.fake.clearFailures();
    await pushSyncQueue("old");
    expect(env.fake.row("transactions", id)).toMatchObject({ type: "sale" });
    expect(await db.syncQueue.count()).toBe(0);
  });

  it("clears everything when nothing is unsent", async () => {
    await db.customers.put({ id: "c1", shop_id: "s", _syncStatus: "synced" });
    expect(await clearLocalDatabaseForNewUser()).toEqual({ cleared: true, keptShops: [] });
    expect(await db.customers.count()).toBe(0);
  });
});
