import "fake-indexeddb/auto";
import { db, isRepairTombstoned } from "./db";
import { createRepairLocal, deleteRepairLocal, reconcilePendingRepairs, toRepairCloudPayload, updateRepairLocal } from "./repairWrites";
import { pushSyncQueue } from "./syncPush";
import { pullTablesFromServer, syncRepairsFromServer } from "./syncPull";
import { useFakeBackend } from "./testing/fakeBackend";

const SHOP = "shop-a";
const env = useFakeBackend();

describe("repair writes", () => {
  it("sends every back-end column of a repair, a late addition too, and none the device keeps for itself", () => {
    const local = {
      id: "r1",
      shop_id: SHOP,
      device_model: "X",
      ready_at: null,
      extras: {},
      balance_due: 5,
      repair_contacts: [],
      _syncStatus: "pending",
    };
    expect(toRepairCloudPayload(local)).toEqual({
      id: "r1",
      shop_id: SHOP,
      device_model: "X",
      ready_at: null,
      extras: {},
      customer_first_name: "",
      customer_last_name: "",
    });
  });

  it("offline: keeps the repair pending and local-only with a ticket number from its id", async () => {
    const onLine = vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    const result = await createRepairLocal(SHOP, { device_make: "Pear", repair_contacts: [{}] }, "3f2a0000-0000-4000-8000-000000000000");
    onLine.mockRestore();
    expect(result.cloudSynced).toBe(false);
    expect(result.error).toBeTruthy();
    expect(result.repair).toMatchObject({ _syncStatus: "pending", _localOnly: true });
    expect(result.repair?.ticket_number).toMatch(/^TKT-\d{6}-3f2a$/);
    expect(result.repair).not.toHaveProperty("repair_contacts");
    const queued = await db.syncQueue.toArray();
    expect(queued.map((e) => e.operation)).toEqual(["insert"]);
    // An edit of a repair never pushed is still an insert.
    await updateRepairLocal(SHOP, result.repair!.id, { status: "ready" }, { awaitCloud: false });
    expect((await db.syncQueue.toArray()).map((e) => e.operation)).toEqual(["insert"]);
    await pushSyncQueue(SHOP);
    expect(env.fake.row("repairs", result.repair!.id)).toMatchObject({ status: "ready", device_make: "Pear" });
    expect(await db.repairs.get(result.repair!.id)).toMatchObject({ _syncStatus: "synced", _localOnly: false });
  });

  it("online: inserts, reads back, and a later update matching no row fails", async () => {
    const result = await createRepairLocal(SHOP, { device_make: "Pear" });
    expect(result.cloudSynced).toBe(true);
    expect(await db.syncQueue.count()).toBe(0);
    env.fake.tables.get("repairs")!.clear();
    const update = await updateRepairLocal(SHOP, result.repair!.id, { status: "ready" });
    expect(update).toEqual({ cloudSynced: false, error: `Update repairs/${result.repair!.id} matched no row` });
    expect((await db.syncQueue.toArray()).map((e) => e.operation)).toEqual(["update"]);
  });

  it("a deleted repair whose back-end delete fails is queued and does not come back", async () => {
    const { repair } = await createRepairLocal(SHOP, { device_make: "Pear" });
    env.fake.failWhen((r) => r.method === "DELETE", 500, { message: "boom" });
    await deleteRepairLocal(SHOP, repair!.id);
    await vi.waitFor(async () => expect(await db.syncQueue.count()).toBe(1), { timeout: 20_000 });
    expect(isRepairTombstoned(repair!.id)).toBe(true);
    await syncRepairsFromServer(SHOP);
    await pullTablesFromServer(SHOP);
    expect(await db.repairs.get(repair!.id)).toBeUndefined();
    await pushSyncQueue(SHOP);
    expect(env.fake.row("repairs", repair!.id)).toBeUndefined();
  });

  it.each([
    [1000, null, true],
    [3000, null, false],
    // A change still queued stays, sent before or not: the back-end's copy does not hold it.
    [1000, 0, false],
    [1000, 1, false],
  ])("a pending repair whose back-end copy is %i ms older (queued, tried %s times) is reconciled: %s", async (ms, attempts, reconciled) => {
    const local = new Date("2026-03-05T10:00:00Z");
    await db.repairs.put({
      id: "r1",
      shop_id: SHOP,
      status: "ready",
      updated_at: local.toISOString(),
      _syncStatus: "pending",
      _localOnly: false,
    });
    env.fake.seed("repairs", [{ id: "r1", shop_id: SHOP, status: "intake", updated_at: new Date(local.getTime() - ms).toISOString() }]);
    if (attempts !== null) {
      await db.syncQueue.add({
        id: "q1",
        table: "repairs",
        operation: "update",
        recordId: "r1",
        payload: { status: "ready" },
        createdAt: local.toISOString(),
        attempts,
      });
    }
    expect(await reconcilePendingRepairs(SHOP)).toBe(reconciled ? 1 : 0);
    expect((await db.repairs.get("r1"))?._syncStatus).toBe(reconciled ? "synced" : "pending");
  });
});
