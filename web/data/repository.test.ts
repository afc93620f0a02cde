import "fake-indexeddb/auto";
import { db, DB_UPDATED_EVENT, type DbUpdatedDetail } from "./db";
import { repositories, schedulePush, writeTogether } from "./repository";

const SHOP = "s1";

beforeEach(async () => {
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  await db.open();
  await Promise.all(db.tables.map((t) => t.clear()));
});
afterEach(() => vi.restoreAllMocks());

function heard(): DbUpdatedDetail[] {
  const seen: DbUpdatedDetail[] = [];
  window.addEventListener(DB_UPDATED_EVENT, (e) => seen.push((e as CustomEvent<DbUpdatedDetail>).detail));
  return seen;
}

describe("repositories", () => {
  it.each(Object.keys(repositories) as (keyof typeof repositories)[])(
    "%s: remove deletes the row here and queues its delete for the back-end",
    async (store) => {
      const repository = repositories[store];
      const id = `${store}-1`;
      await db.table(store).put({ id, shop_id: SHOP, _syncStatus: "synced", _localOnly: false, _modifiedAt: "" });
      const removed = await repository.remove(id);
      expect(removed.ok).toBe(true);
      expect(await repository.get(id)).toBeUndefined();
      const queued = (await db.syncQueue.toArray()).map((e) => [e.table, e.operation, e.recordId, e.payload.shop_id]);
      expect(queued).toEqual([[store, "delete", id, SHOP]]);
    },
  );

  it("write the row and its queue entry together, and announce the change once it is stored", async () => {
    const seen = heard();
    const written = await repositories.customers.insert({ id: "c1", shop_id: SHOP, name: "Ada" });
    expect(written).toMatchObject({ ok: true, value: { _syncStatus: "pending", _localOnly: true } });
    expect(await db.syncQueue.toArray()).toEqual([
      expect.objectContaining({ table: "customers", operation: "insert", recordId: "c1", shop_id: SHOP }),
    ]);
    expect(seen).toContainEqual({ table: "customers", shopId: SHOP, ids: ["c1"] });

    await repositories.customers.update("c1", { name: "Ada L." });
    await repositories.customers.update("c1", { mobile: "0700" });
    const update = (await db.syncQueue.toArray()).find((e) => e.operation === "update");
    expect(update?.payload).toEqual({ name: "Ada L.", mobile: "0700", shop_id: SHOP });
    // A row that is not here is neither created nor queued.
    expect(await repositories.customers.update("nobody", { name: "X" })).toEqual({ ok: true, value: undefined });
    expect(await db.customers.get("nobody")).toBeUndefined();
  });

  it("name the rows each store and shop of a write changed, so a page reads only those", async () => {
    await db.inventory.bulkPut([
      { id: "i1", shop_id: SHOP, stock_level: 4, _syncStatus: "synced" },
      { id: "i2", shop_id: "s2", stock_level: 4, _syncStatus: "synced" },
    ]);
    const seen = heard();
    await writeTogether(["transactions", "inventory"], async (w) => {
      await w.insert("transactions", { id: "t1", shop_id: SHOP, type: "sale" });
      await w.delta("inventory", "i1", "stock_delta", -1);
      await w.delta("inventory", "i2", "stock_delta", -1);
      await w.remove("inventory", "i1");
    });
    expect(seen).toEqual([
      { table: "transactions", shopId: SHOP, ids: ["t1"] },
      { table: "inventory", shopId: SHOP, ids: ["i1"] },
      { table: "inventory", shopId: "s2", ids: ["i2"] },
    ]);
  });

  it.each([
    { linked: "with its batch and tile link", rows: 1 },
    { linked: "with nothing linked", rows: 0 },
  ])("keep look-ups after several steps of a write inside its transaction, so it commits whole: $linked", async ({ rows }) => {
    await db.inventory.put({ id: "i1", shop_id: SHOP, _syncStatus: "synced" });
    if (rows) {
      await db.stockBatches.put({ id: "b1", shop_id: SHOP, inventory_id: "i1" } as never);
      await db.inventoryPosServices.put({ id: "l1", shop_id: SHOP, inventory_id: "i1", pos_service_id: "p1" } as never);
    }
    const result = await writeTogether(["inventory", "stockBatches", "inventoryPosServices"], async (w) => {
      await w.getMany("inventory", ["i1"]);
      await w.deleteLocal("inventory", ["i1"], SHOP);
      await w.deleteLocal(
        "stockBatches",
        (await w.whereAnyOf("stockBatches", "inventory_id", ["i1"])).map((b) => b.id),
      );
      await w.deleteLocal(
        "inventoryPosServices",
        (await w.whereAnyOf("inventoryPosServices", "inventory_id", ["i1"])).map((l) => l.id),
      );
      return 1;
    });
    expect(result).toEqual({ ok: true, value: 1 });
    expect([await db.inventory.count(), await db.stockBatches.count(), await db.inventoryPosServices.count()]).toEqual([0, 0, 0]);
  });

  it("store nothing of a write when any part of it fails, and say so", async () => {
    await db.inventory.put({ id: "i1", shop_id: SHOP, stock_level: 4, _syncStatus: "synced" });
    const seen = heard();
    const result = await writeTogether(["transactions", "inventory"], async (w) => {
      await w.insert("transactions", { id: "t1", shop_id: SHOP, type: "sale" });
      await w.delta("inventory", "i1", "stock_delta", -1);
      throw new Error("the disk is full");
    });
    expect(result).toEqual({ ok: false, error: "the disk is full" });
    expect(await db.transactions.count()).toBe(0);
    expect(await db.syncQueue.count()).toBe(0);
    expect(await db.inventory.get("i1")).toMatchObject({ stock_level: 4, _syncStatus: "synced" });
    expect(seen).toEqual([]);
  });

  it("move a level by queued deltas that add up, never below 0, and refuse a column that is not a delta", async () => {
    await db.inventory.put({ id: "i1", shop_id: SHOP, stock_level: 2, _syncStatus: "synced" });
    expect(await repositories.inventory.delta("i1", "stock_delta", -1)).toEqual({ ok: true, value: 1 });
    expect(await repositories.inventory.delta("i1", "stock_delta", -5)).toEqual({ ok: true, value: 0 });
    const [entry] = await db.syncQueue.toArray();
    expect(entry.payload).toEqual({ stock_delta: -6, shop_id: SHOP });
    expect(await repositories.inventory.delta("i1", "cost_price", 1)).toMatchObject({
      ok: false,
      error: "inventory.cost_price is not a delta column",
    });
  });

  it("schedule one push for a burst of writes, and none offline", async () => {
    vi.useFakeTimers();
    const push = vi.fn(async () => undefined);
    vi.doMock("./syncPush", () => ({ pushSyncQueue: push }));
    try {
      schedulePush(SHOP);
      await vi.advanceTimersByTimeAsync(5000);
      expect(push).not.toHaveBeenCalled();
      vi.spyOn(navigator, "onLine", "get").mockReturnValue(true);
      schedulePush(SHOP);
      schedulePush(SHOP);
      await vi.advanceTimersByTimeAsync(5000);
      // Loading the push engine is real work outside the fake clock.
      await vi.waitFor(() => expect(push).toHaveBeenCalledWith(SHOP));
      await vi.advanceTimersByTimeAsync(5000);
      expect(push).toHaveBeenCalledTimes(1);
    } finally {
      vi.doUnmock("./syncPush");
      vi.useRealTimers();
    }
  });
});
