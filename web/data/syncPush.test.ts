import "fake-indexeddb/auto";
import { db, generateUuid } from "./db";
import { pushSyncQueue, pushSyncWithRetryNow } from "./syncPush";
import { queueSyncOperation } from "./syncQueue";
import { useFakeBackend } from "./testing/fakeBackend";
import { PUSH_CASES } from "./testing/pushCases";
import { runPushCase, type PushBackend } from "./testing/pushHarness";

const env = useFakeBackend((f) => f.table("shop_settings", { unique: [["shop_id"]] }));

function fakeBackend(): PushBackend {
  return {
    shop: "shop-a",
    otherShop: "shop-b",
    seed: async (table, rows) => void env.fake.seed(table, rows),
    row: async (table, id) => env.fake.row(table, id) ?? null,
    lackColumn: (table) => env.fake.table(table, { columns: ["id", "shop_id", "name", "mobile", "email", "updated_at", "created_at"] }),
  };
}

describe("push engine", () => {
  it.each(PUSH_CASES.map((c) => [c.name, c] as const))("%s", async (_name, testCase) => {
    await runPushCase(testCase, fakeBackend());
  });

  it("applies a queued stock change once when two pushes overlap", async () => {
    const id = generateUuid();
    env.fake.seed("inventory", [{ id, shop_id: "shop-a", stock_level: 10 }]).latency(5);
    await db.inventory.put({ id, shop_id: "shop-a", stock_level: 9, _syncStatus: "pending" });
    await queueSyncOperation("inventory", "update", id, { stock_delta: -1, shop_id: "shop-a" });
    await Promise.all([pushSyncQueue("shop-a"), pushSyncQueue("shop-a"), pushSyncQueue("shop-a")]);
    expect(env.fake.row("inventory", id)?.stock_level).toBe(9);
    expect(env.fake.rpcCalls).toHaveLength(1);
    expect(await db.syncQueue.count()).toBe(0);
  });

  it.each([
    ["stored in the run", true, 9, 0],
    ["refused", false, 10, 2],
  ])(
    "sends a record's stock change queued ahead of it only with the record, naming it: the record %s",
    async (_name, stored, level, left) => {
      const item = generateUuid();
      const sale = generateUuid();
      env.fake.seed("inventory", [{ id: item, shop_id: "shop-a", stock_level: 10 }]);
      if (!stored) {
        const refusal = { code: "P0001", message: 'Refund refused: "Cable" of sale R-1 — 5.00 asked, only 0.00 left' };
        env.fake.failWhen((r) => r.table === "transactions" && r.method === "POST", 400, refusal, 9);
      }
      await db.inventory.put({ id: item, shop_id: "shop-a", stock_level: 9, _syncStatus: "pending" });
      await db.syncQueue.add({
        id: generateUuid(),
        table: "inventory",
        operation: "update",
        recordId: item,
        payload: { stock_delta: -1, shop_id: "shop-a" },
        createdAt: new Date(Date.now() - 1000).toISOString(),
        attempts: 0,
        effectOf: sale,
      });
      const row = { id: sale, shop_id: "shop-a", type: "sale", total_amount: 5, items: [] };
      await db.transactions.put({ ...row, _syncStatus: "pending", _localOnly: true });
      await queueSyncOperation("transactions", "insert", sale, row);
      vi.spyOn(console, "warn").mockImplementation(() => undefined);
      await pushSyncQueue("shop-a");
      expect(env.fake.row("inventory", item)?.stock_level).toBe(level);
      expect(env.fake.rpcCalls.map((c) => c.args.p_transaction_id)).toEqual(stored ? [sale] : []);
      expect(await db.syncQueue.count()).toBe(left);
    },
  );

  it("keeps a stock change merged while the first one was on its way", async () => {
    const id = generateUuid();
    env.fake.seed("inventory", [{ id, shop_id: "shop-a", stock_level: 10 }]);
    await db.inventory.put({ id, shop_id: "shop-a", stock_level: 9, _syncStatus: "pending" });
    await queueSyncOperation("inventory", "update", id, { stock_delta: -1, shop_id: "shop-a" });
    env.fake.beforeAnswer = async (r) => {
      if (r.table !== "rpc/push_changes") return;
      env.fake.beforeAnswer = null;
      await queueSyncOperation("inventory", "update", id, { stock_delta: -2, shop_id: "shop-a" });
    };
    await pushSyncQueue("shop-a");
    expect(env.fake.row("inventory", id)?.stock_level).toBe(9);
    const left = await db.syncQueue.toArray();
    expect(left.map((e) => e.payload.stock_delta)).toEqual([-2]);
    await pushSyncQueue("shop-a");
    expect(env.fake.row("inventory", id)?.stock_level).toBe(7);
    expect(await db.syncQueue.count()).toBe(0);
  });

  it("sends one call at a time, a batch of each table in queue order, and settles every entry of a run", async () => {
    const items = Array.from({ length: 6 }, () => generateUuid());
    env.fake
      .seed(
        "inventory",
        items.map((id) => ({ id, shop_id: "shop-a", stock_level: 10 })),
      )
      .latency(2);
    const sales: string[] = [];
    for (const [i, id] of items.entries()) {
      const sale = generateUuid();
      sales.push(sale);
      await db.transactions.put({
        id: sale,
        shop_id: "shop-a",
        type: "sale",
        _syncStatus: "pending",
        _localOnly: true,
        _modifiedAt: `m${i}`,
      });
      await queueSyncOperation("transactions", "insert", sale, { id: sale, shop_id: "shop-a", type: "sale" });
      await queueSyncOperation("inventory", "update", id, { stock_delta: -1, shop_id: "shop-a" });
    }
    const fetchOfFake = globalThis.fetch;
    let open = 0;
    let most = 0;
    vi.spyOn(globalThis, "fetch").mockImplementation(async (input, init) => {
      open++;
      most = Math.max(most, open);
      try {
        return await fetchOfFake(input, init);
      } finally {
        open--;
      }
    });
    await pushSyncQueue("shop-a");
    expect(most).toBe(1);
    const calls = env.fake.pushCalls.map((c) => [c.table, c.changes.map((ch) => ch.id ?? (ch.row as { id: string }).id)]);
    expect(calls).toEqual([
      ["transactions", sales],
      ["inventory", items],
    ]);
    expect(await db.syncQueue.count()).toBe(0);
    expect((await db.transactions.toArray()).map((t) => t._syncStatus)).toEqual(Array(6).fill("synced"));
    expect(items.map((id) => env.fake.row("inventory", id)?.stock_level)).toEqual(Array(6).fill(9));
  });

  it("leaves out the columns the back-end lacks and stores the rest", async () => {
    env.fake.table("customers", { columns: ["id", "shop_id", "name"] });
    const id = generateUuid();
    const extra = Object.fromEntries(Array.from({ length: 7 }, (_, i) => [`x${i}`, i]));
    await db.customers.put({ id, shop_id: "shop-a", name: "Many", ...extra, _syncStatus: "pending", _localOnly: true });
    await queueSyncOperation("customers", "insert", id, { id, shop_id: "shop-a", name: "Many", ...extra });
    await pushSyncQueue("shop-a");
    expect(await db.syncQueue.count()).toBe(0);
    expect(env.fake.row("customers", id)).toEqual({ id, shop_id: "shop-a", name: "Many" });
    expect(await db.customers.get(id)).toMatchObject({ _syncStatus: "synced" });
  });

  it("reports false when the network is off and the rounds run out", async () => {
    await queueSyncOperation("customers", "insert", "c1", { id: "c1", shop_id: "shop-a" });
    const online = vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    expect(await pushSyncWithRetryNow(3, 5, "shop-a")).toBe(false);
    online.mockRestore();
    expect(env.fake.requests).toHaveLength(0);
  });
});
