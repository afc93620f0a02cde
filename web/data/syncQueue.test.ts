import "fake-indexeddb/auto";
import { db, WAITING_FOR_ACCOUNT } from "./db";
import { mergeUpdatePayload, queueInsertsInto, queueSyncOperation } from "./syncQueue";
import { getSyncState, subscribeSyncState } from "./syncState";

beforeEach(async () => {
  await db.syncQueue.clear();
  vi.spyOn(console, "log").mockImplementation(() => undefined);
});

describe("queueSyncOperation", () => {
  it("merges updates of one record, adding relative stock changes", async () => {
    await queueSyncOperation("inventory", "update", "i1", { stock_delta: -1, item_name: "A", shop_id: "s1" });
    await db.syncQueue.toCollection().modify({ attempts: 2, error: "boom" });
    await queueSyncOperation("inventory", "update", "i1", { stock_delta: -2, item_name: "B" });
    await queueSyncOperation("inventory", "insert", "i1", { id: "i1" });
    const entries = await db.syncQueue.toArray();
    const update = entries.find((e) => e.operation === "update")!;
    expect(entries).toHaveLength(2);
    expect(update.payload).toEqual({ stock_delta: -3, item_name: "B", shop_id: "s1" });
    expect(update).toMatchObject({ attempts: 0, shop_id: "s1" });
    expect(update.error).toBeUndefined();
  });

  it.each([
    ["a count replaces a queued change", { stock_delta: -2 }, { stock_level: 4 }, { stock_level: 4 }],
    ["a change after a queued count moves the count", { stock_level: 4 }, { stock_delta: -1 }, { stock_level: 3 }],
    ["batch changes add up", { qty_delta: 2 }, { qty_delta: 3 }, { qty_delta: 5 }],
    ["a batch count replaces a queued change", { qty_delta: 2 }, { qty_remaining: 1 }, { qty_remaining: 1 }],
    ["promo uses add up", { uses_delta: 1 }, { uses_delta: 1 }, { uses_delta: 2 }],
  ])("%s", (_label, queued, next, merged) => {
    expect(mergeUpdatePayload(queued, next)).toEqual(merged);
  });

  it("keeps an entry waiting for another account waiting, and counted, when a newer write joins it", async () => {
    await queueSyncOperation("customers", "update", "c1", { name: "Kept", shop_id: "s1" });
    await queueSyncOperation("customers", "update", "c2", { name: "Failed", shop_id: "s1" });
    // As the push leaves them: one refused for the account signed in, one that failed to send.
    await db.syncQueue.where("recordId").equals("c1").modify({ attempts: 1, error: WAITING_FOR_ACCOUNT, waiting: true });
    await db.syncQueue.where("recordId").equals("c2").modify({ attempts: 1, error: "Network error" });
    await queueSyncOperation("customers", "update", "c1", { name: "Kept again" });
    await queueSyncOperation("customers", "update", "c2", { name: "Failed again" });
    const stop = subscribeSyncState(() => undefined);
    try {
      await vi.waitFor(() => expect(getSyncState()).toMatchObject({ queued: 2, waiting: 1 }));
    } finally {
      stop();
    }
    const [kept, failed] = await db.syncQueue.orderBy("recordId").toArray();
    expect(kept).toMatchObject({ waiting: true, error: WAITING_FOR_ACCOUNT, payload: { name: "Kept again" } });
    expect(failed.error).toBeUndefined();
  });

  it("stamps a record's writes in the order they were made, also within one millisecond", async () => {
    // The push sends entries by this stamp and tells a merged entry from the one it sent by it.
    vi.useFakeTimers({ toFake: ["Date"], now: Date.parse("2026-03-01T10:00:00.000Z") });
    await queueSyncOperation("customers", "insert", "c1", { id: "c1", name: "Created" });
    await queueSyncOperation("customers", "update", "c1", { name: "Edited" });
    const [insert, update] = await db.syncQueue.orderBy("createdAt").toArray();
    expect([insert.operation, update.operation]).toEqual(["insert", "update"]);
    await queueSyncOperation("customers", "update", "c1", { name: "Edited again" });
    const merged = (await db.syncQueue.get(update.id))!;
    expect(merged.createdAt > update.createdAt).toBe(true);
    // Another page's entry stamped ahead of this page's clock still comes first.
    await db.syncQueue.add({ ...insert, id: "other-page", recordId: "c2", createdAt: "2026-03-01T10:00:05.000Z" });
    await queueSyncOperation("customers", "update", "c2", { name: "After it" });
    const ofC2 = await db.syncQueue.where("recordId").equals("c2").sortBy("createdAt");
    expect(ofC2.map((e) => e.id)[0]).toBe("other-page");
    // So does the write of a record that page never touched: it is stamped after the queue's newest entry.
    await queueSyncOperation("customers", "insert", "c3", { id: "c3", name: "New" });
    const [c3] = await db.syncQueue.where("recordId").equals("c3").toArray();
    expect(c3.createdAt > "2026-03-01T10:00:05.000Z").toBe(true);
    expect(await db.syncQueue.count()).toBe(5);
    vi.useRealTimers();
  });

  it("never keeps the mail server password in a queued settings write", async () => {
    await queueSyncOperation("shopSettings", "update", "set1", { smtp_pass: "hunter2", smtp_host: "mail" });
    const [entry] = await db.syncQueue.toArray();
    expect(entry.payload).toEqual({ smtp_host: "mail" });
  });
});

describe("queueInsertsInto", () => {
  it("adds one entry per new record in one go, merges into a record's queued insert, and keeps write-only columns out", async () => {
    await queueSyncOperation("inventory", "insert", "i2", { id: "i2", item_name: "Old", shop_id: "s1" });
    await db.transaction("rw", db.syncQueue, () =>
      queueInsertsInto(db.syncQueue, "inventory", [
        { id: "i1", payload: { id: "i1", item_name: "One", shop_id: "s1" } },
        { id: "i2", payload: { id: "i2", item_name: "Two", shop_id: "s1" } },
        { id: "i3", payload: { id: "i3", item_name: "Three", shop_id: "s1" } },
      ]),
    );
    const entries = (await db.syncQueue.toArray()).sort((a, b) => a.recordId.localeCompare(b.recordId));
    expect(entries.map((e) => [e.recordId, e.operation, e.payload.item_name, e.shop_id])).toEqual([
      ["i1", "insert", "One", "s1"],
      ["i2", "insert", "Two", "s1"],
      ["i3", "insert", "Three", "s1"],
    ]);
    await db.transaction("rw", db.syncQueue, () =>
      queueInsertsInto(db.syncQueue, "shopSettings", [{ id: "set1", payload: { id: "set1", smtp_pass: "hunter2", smtp_host: "mail" } }]),
    );
    expect((await db.syncQueue.where("recordId").equals("set1").first())?.payload).toEqual({ id: "set1", smtp_host: "mail" });
  });
});

describe("the order of queued writes", () => {
  // The push reads the queue by its time index; entries of one millisecond must come out as written.
  const inPushOrder = async () => (await db.syncQueue.orderBy("createdAt").toArray()).map((e) => e.recordId);

  it.each([
    ["one page", false],
    ["this page and another page (or this one after a reload) with its own clock", true],
  ])("keeps two writes of one millisecond in order: %s", async (_name, otherPage) => {
    vi.spyOn(Date, "now").mockReturnValue(Date.parse("2026-12-16T09:00:00.000Z"));
    await queueSyncOperation("customers", "insert", "first", { id: "first", shop_id: "s1" });
    const second = otherPage ? (vi.resetModules(), await import("./syncQueue")).queueSyncOperation : queueSyncOperation;
    await second("customers", "insert", "second", { id: "second", shop_id: "s1" });
    expect(await inPushOrder()).toEqual(["first", "second"]);
    vi.restoreAllMocks();
  });

  it("keeps a batch of inserts stamped in one millisecond in the order given", async () => {
    vi.spyOn(Date, "now").mockReturnValue(Date.parse("2026-12-16T09:00:00.000Z"));
    const ids = Array.from({ length: 12 }, (_, i) => `row-${String(i).padStart(2, "0")}`).reverse();
    await db.transaction("rw", db.syncQueue, () =>
      queueInsertsInto(
        db.syncQueue,
        "customers",
        ids.map((id) => ({ id, payload: { id, shop_id: "s1" } })),
      ),
    );
    expect(await inPushOrder()).toEqual(ids);
    vi.restoreAllMocks();
  });
});
