import "fake-indexeddb/auto";
import { db, generateUuid, WAITING_FOR_ACCOUNT } from "./db";
import { pullTablesFromServer, seedShopData } from "./syncPull";
import { pushSyncQueue } from "./syncPush";
import { queueSyncOperation } from "./syncQueue";
import { clearLocalDatabaseForNewUser, KEPT_UNSENT_MESSAGE } from "./userSwitch";
import { getSyncState, subscribeSyncState } from "./syncState";
import { backendFixture, backendRow, seedBackend, signIn } from "./testing/backendSession";

const fixture = backendFixture();
const shop = fixture.owner.shopId;

beforeEach(async () => {
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  await Promise.all(db.tables.map((t) => t.clear()));
  sessionStorage.clear();
  localStorage.removeItem(`halvorine-full-seed-${shop}`);
  await signIn(fixture.owner);
});
afterEach(() => vi.restoreAllMocks());

describe("pull against the local back-end", () => {
  it("receives all of 1,500 rows that share one updated_at across page boundaries", async () => {
    const stamp = new Date(Date.now() - 60_000).toISOString();
    const rows = Array.from({ length: 1500 }, (_, i) => ({ id: generateUuid(), shop_id: shop, name: `Same ${i}`, updated_at: stamp }));
    await seedBackend("customers", rows.slice(0, 800));
    await pullTablesFromServer(shop, "customers");
    await seedBackend("customers", rows.slice(800));
    await pullTablesFromServer(shop, "customers");
    const local = new Set((await db.customers.where("shop_id").equals(shop).toArray()).map((r) => r.id));
    expect(rows.filter((r) => !local.has(r.id))).toEqual([]);
  });

  it("seeds a shop without touching its pending rows", async () => {
    const id = generateUuid();
    await seedBackend("inventory", [{ id, shop_id: shop, item_name: "On server", stock_level: 4 }]);
    await db.inventory.put({
      id,
      shop_id: shop,
      item_name: "Edited here",
      stock_level: 4,
      _syncStatus: "pending",
      _modifiedAt: new Date().toISOString(),
    });
    await queueSyncOperation("inventory", "update", id, { item_name: "Edited here", shop_id: shop });
    const mine = generateUuid();
    await db.inventory.put({ id: mine, shop_id: shop, item_name: "Only here", _syncStatus: "pending", _localOnly: true });
    await seedShopData(shop, { force: true });
    expect(await db.inventory.get(id)).toMatchObject({ item_name: "Edited here", _syncStatus: "pending" });
    expect(await db.inventory.get(mine)).toBeDefined();
  });
});

describe("pull meeting a push that settled meanwhile", () => {
  it("stores a stock audit row whose insert was answered as synced: no row stays pending without its queued write", async () => {
    // The push stored the row and dropped its entry after the pull had read the row as pending.
    const id = generateUuid();
    const made = new Date(Date.now() - 3_600_000).toISOString();
    const row = { id, shop_id: shop, item_name: "Cable", previous_stock: 3, new_stock: 2, adjustment: -1, reason: "POS Sale - 1 sold" };
    await seedBackend("stock_audit_log", [{ ...row, created_at: made }]);
    await db.stockAuditLog.put({ ...row, created_at: made, _syncStatus: "pending", _localOnly: true, _modifiedAt: made });
    await pullTablesFromServer(shop, "stockAuditLog");
    expect(await db.stockAuditLog.get(id)).toMatchObject({ _syncStatus: "synced" });
    expect(await db.syncQueue.count()).toBe(0);
  });
});

describe("a different user signing in", () => {
  it("keeps unsent sales of the previous account, says so, shows them waiting, and pushes them when it returns", async () => {
    const sale = { id: generateUuid(), shop_id: shop, type: "sale", receipt_number: "RCP-SWITCH", total_amount: 12, items: [] };
    await db.transactions.put({ ...sale, created_at: new Date().toISOString(), _syncStatus: "pending", _localOnly: true });
    await queueSyncOperation("transactions", "insert", sale.id, sale);

    await signIn(fixture.stranger);
    const result = await clearLocalDatabaseForNewUser();
    expect(result).toMatchObject({ cleared: false, keptShops: [shop], message: KEPT_UNSENT_MESSAGE });
    const seen = vi.fn();
    const stop = subscribeSyncState(seen);
    expect(getSyncState().notice).toBe(KEPT_UNSENT_MESSAGE);
    expect(await db.transactions.get(sale.id)).toBeDefined();
    expect(await backendRow("transactions", sale.id)).toBeNull();

    // The new account's token cannot send it: it waits, and is not retried by every push.
    await pushSyncQueue(fixture.stranger.shopId);
    const [waiting] = await db.syncQueue.toArray();
    expect(waiting).toMatchObject({ recordId: sale.id, waiting: true, error: WAITING_FOR_ACCOUNT });
    await pushSyncQueue(fixture.stranger.shopId);
    expect((await db.syncQueue.get(waiting.id))?.attempts).toBe(waiting.attempts);
    await vi.waitFor(() => expect(getSyncState()).toMatchObject({ queued: 1, waiting: 1 }));

    await signIn(fixture.owner);
    await clearLocalDatabaseForNewUser();
    expect(await backendRow("transactions", sale.id)).toMatchObject({ receipt_number: "RCP-SWITCH", total_amount: 12 });
    await vi.waitFor(() => expect(getSyncState()).toMatchObject({ queued: 0, waiting: 0, notice: null }));
    stop();
  });
});
