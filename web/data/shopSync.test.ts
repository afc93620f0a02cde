import "fake-indexeddb/auto";
import { db } from "./db";
import { applyTransactionChange } from "./shopSync";
import { runSerialSyncTask, runSerialSyncTaskOnce, scheduleSyncTask } from "./syncChain";

beforeEach(async () => {
  await db.transactions.clear();
});

describe("realtime sales", () => {
  it("leaves a pending local sale alone, but a delete removes it", async () => {
    await db.transactions.put({ id: "t1", shop_id: "s", total_amount: 1, _syncStatus: "pending" });
    await applyTransactionChange("s", { eventType: "INSERT", new: { id: "t1", shop_id: "s", total_amount: 9 } });
    expect(await db.transactions.get("t1")).toMatchObject({ total_amount: 1, _syncStatus: "pending" });
    await applyTransactionChange("s", { eventType: "INSERT", new: { id: "t2", shop_id: "s", total_amount: 2 } });
    expect(await db.transactions.get("t2")).toMatchObject({ _syncStatus: "synced", _localOnly: false });
    await applyTransactionChange("s", { eventType: "DELETE", old: { id: "t1" } });
    expect(await db.transactions.get("t1")).toBeUndefined();
    // A late copy of the deleted sale does not bring it back.
    await applyTransactionChange("s", { eventType: "UPDATE", new: { id: "t1", shop_id: "s", total_amount: 1 } });
    expect(await db.transactions.get("t1")).toBeUndefined();
  });
});

describe("serial chain", () => {
  it("runs tasks one at a time in call order and survives a failure", async () => {
    const order: string[] = [];
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const slow = runSerialSyncTask("a", async () => {
      await new Promise((r) => setTimeout(r, 20));
      order.push("a");
    });
    const bad = runSerialSyncTask("b", () => {
      throw new Error("x");
    });
    const c = runSerialSyncTask("c", () => order.push("c"));
    await Promise.all([slow, bad, c]);
    expect(order).toEqual(["a", "c"]);
    expect(console.warn).toHaveBeenCalledWith("[Sync] b failed:", "x");
  });

  it("does not pile up copies of a waiting task with the same label", async () => {
    let runs = 0;
    let release!: () => void;
    const gate = runSerialSyncTask("gate", () => new Promise<void>((r) => (release = r)));
    const first = runSerialSyncTaskOnce("periodic:s", () => runs++);
    const second = runSerialSyncTaskOnce("periodic:s", () => runs++);
    const delayed = [scheduleSyncTask("online:s", () => runs++, 1), scheduleSyncTask("online:s", () => runs++, 1)];
    await new Promise((r) => setTimeout(r, 10));
    release();
    await Promise.all([gate, first, second, ...delayed]);
    expect(runs).toBe(2);
  });
});
