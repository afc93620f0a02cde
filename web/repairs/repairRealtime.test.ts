import "fake-indexeddb/auto";
import { db } from "../data/testing/storage";
import { applyRepairChange } from "./repairRealtime";

const ID = "5e3d0000-0000-4000-8000-0000000000a1";
const T = "2026-03-05T10:00:00.000Z";
const later = (ms: number) => new Date(Date.parse(T) + ms).toISOString();

beforeEach(async () => {
  await db.open();
  await Promise.all(db.tables.map((t) => t.clear()));
  localStorage.clear();
});

describe("repair changes from other tills", () => {
  it.each([
    ["an insert of a repair this device lacks", undefined, "INSERT", T, "stored"],
    [
      "the echo of this device's own insert, edited since",
      { _syncStatus: "pending", _localOnly: true, updated_at: later(5000) },
      "INSERT",
      T,
      "ignored",
    ],
    ["an insert over a newer synced copy", { _syncStatus: "synced", updated_at: later(2001) }, "INSERT", T, "ignored"],
    ["an update over a pending copy", { _syncStatus: "pending", updated_at: T }, "UPDATE", later(9000), "ignored"],
    ["an update within two seconds of the copy", { _syncStatus: "synced", updated_at: later(2000) }, "UPDATE", T, "stored"],
    ["an update over an older synced copy", { _syncStatus: "synced", updated_at: T }, "UPDATE", later(1), "stored"],
  ] as const)("%s: %s", async (_name, local, type, incomingAt, expected) => {
    if (local) await db.repairs.put({ id: ID, shop_id: "s", status: "intake", ...local });
    const outcome = await applyRepairChange({ type, row: { id: ID, shop_id: "s", status: "ready", updated_at: incomingAt }, old: null });
    expect(outcome).toBe(expected);
    expect((await db.repairs.get(ID))?.status).toBe(expected === "stored" ? "ready" : "intake");
  });

  it("removes a deleted repair, and never brings back one deleted here", async () => {
    await db.repairs.put({ id: ID, shop_id: "s", status: "intake", _syncStatus: "synced" });
    expect(await applyRepairChange({ type: "DELETE", row: null, old: { id: ID } })).toBe("removed");
    expect(await db.repairs.get(ID)).toBeUndefined();
    localStorage.setItem("halvorine-repair-tombstones", JSON.stringify([ID]));
    expect(await applyRepairChange({ type: "INSERT", row: { id: ID, shop_id: "s", updated_at: T }, old: null })).toBe("ignored");
    expect(await db.repairs.get(ID)).toBeUndefined();
  });
});
