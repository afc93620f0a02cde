import "fake-indexeddb/auto";
import { db, generateUuid } from "./db";
import { ID_ALREADY_USED, pushSyncQueue, TOO_LARGE_TO_SEND } from "./syncPush";
import { queueSyncOperation } from "./syncQueue";
import { backendFixture, backendRow, seedBackend, signIn } from "./testing/backendSession";
import { PUSH_CASES } from "./testing/pushCases";
import { runPushCase, type PushBackend } from "./testing/pushHarness";
import { supabase } from "./supabase";

const fixture = backendFixture();
const backend: PushBackend = {
  shop: fixture.owner.shopId,
  otherShop: fixture.owner.otherShopId,
  // The shop has one settings row at most, and other files save theirs: a case that seeds one starts without it.
  seed: async (table, rows) => {
    if (table === "shop_settings") {
      const shops = [...new Set(rows.map((r) => String(r.shop_id)))];
      const { error } = await supabase.from("shop_settings").delete().in("shop_id", shops);
      if (error) throw new Error(`clear shop_settings: ${error.message}`);
    }
    await seedBackend(table, rows);
  },
  row: backendRow,
};

beforeAll(async () => {
  await signIn(fixture.owner);
});
beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe("push engine against the local back-end", () => {
  it.each(PUSH_CASES.map((c) => [c.name, c] as const))("%s", async (_name, testCase) => {
    await runPushCase(testCase, backend);
  });

  it("pushes entries the previous version queued: a relative change it had applied under the entry's id is not applied again", async () => {
    await Promise.all(db.tables.map((t) => t.clear()));
    const item = generateUuid();
    const customer = generateUuid();
    await seedBackend("inventory", [{ id: item, shop_id: backend.shop, item_name: "Cable", stock_level: 10 }]);
    await seedBackend("customers", [{ id: customer, shop_id: backend.shop, name: "Ada" }]);
    const sent = new Date().toISOString();
    // As stored before the batch push: a fixed relative change (sentAt) and an update without base.
    const entries = [
      {
        id: generateUuid(),
        table: "inventory",
        operation: "update" as const,
        recordId: item,
        payload: { stock_delta: -3, shop_id: backend.shop },
        createdAt: sent,
        attempts: 1,
        sentAt: sent,
      },
      {
        id: generateUuid(),
        table: "customers",
        operation: "update" as const,
        recordId: customer,
        payload: { name: "Ada L", shop_id: backend.shop },
        createdAt: sent,
        attempts: 0,
      },
    ];
    await db.syncQueue.bulkAdd(entries);
    await db.inventory.put({ id: item, shop_id: backend.shop, stock_level: 7, _syncStatus: "pending" });
    // The previous version's call reached the back-end under the entry's id; its answer was lost.
    const { error } = await supabase.rpc("adjust_inventory_stock", {
      p_id: item,
      p_shop_id: backend.shop,
      p_delta: -3,
      p_op_id: entries[0].id,
    });
    expect(error).toBeNull();
    await pushSyncQueue(backend.shop);
    expect(await backendRow("inventory", item)).toMatchObject({ stock_level: 7 });
    expect(await backendRow("customers", customer)).toMatchObject({ name: "Ada L" });
    expect(await db.inventory.get(item)).toMatchObject({ stock_level: 7, _syncStatus: "synced" });
    expect(await db.syncQueue.count()).toBe(0);
  });

  it("keeps a sale whose receipt number another sale of the shop holds on the back-end, saying why", async () => {
    await Promise.all(db.tables.map((t) => t.clear()));
    const receipt = `RCP-CLASH-${generateUuid().slice(0, 8)}`;
    await seedBackend("transactions", [
      { id: generateUuid(), shop_id: backend.shop, type: "sale", receipt_number: receipt, total_amount: 5, items: [] },
    ]);
    const id = generateUuid();
    const sale = { id, shop_id: backend.shop, type: "sale", receipt_number: receipt, total_amount: 7, items: [] };
    await db.transactions.put({ ...sale, _syncStatus: "pending", _localOnly: true });
    await queueSyncOperation("transactions", "insert", id, sale);
    await pushSyncQueue(backend.shop);
    expect(await backendRow("transactions", id)).toBeNull();
    const [entry] = await db.syncQueue.toArray();
    expect(entry.error).toBe(
      `Receipt ${receipt} is already used by another sale of this shop on the back-end, so this sale stays on this till. Ask your administrator to look at both sales before either is changed.`,
    );
  });

  it("applies a queued stock change once when two pushes overlap", async () => {
    await Promise.all(db.tables.map((t) => t.clear()));
    const id = generateUuid();
    await seedBackend("inventory", [{ id, shop_id: backend.shop, item_name: "Cable", stock_level: 10 }]);
    await db.inventory.put({ id, shop_id: backend.shop, stock_level: 9, _syncStatus: "pending" });
    await queueSyncOperation("inventory", "update", id, { stock_delta: -1, shop_id: backend.shop });
    await Promise.all([pushSyncQueue(backend.shop), pushSyncQueue(backend.shop), pushSyncQueue(backend.shop)]);
    expect(await backendRow("inventory", id)).toMatchObject({ stock_level: 9 });
    expect(await db.syncQueue.count()).toBe(0);
  });

  it.each([
    [
      "a stock change sent again under its id with another amount is refused as a conflict",
      async () => {
        const id = generateUuid();
        await seedBackend("inventory", [{ id, shop_id: backend.shop, item_name: "Cable", stock_level: 10 }]);
        await queueSyncOperation("inventory", "update", id, { stock_delta: -1, shop_id: backend.shop });
        const [sent] = await db.syncQueue.toArray();
        await pushSyncQueue(backend.shop);
        expect(await db.syncQueue.count()).toBe(0);
        // The same entry id comes again with another amount (a device that kept an old copy of its queue).
        await db.syncQueue.put({ ...sent, payload: { stock_delta: -3, shop_id: backend.shop }, attempts: 0 });
        return { id: sent.id, check: async () => expect(await backendRow("inventory", id)).toMatchObject({ stock_level: 9 }) };
      },
      ID_ALREADY_USED,
    ],
    [
      "a row larger than the back-end accepts is refused with 413",
      async () => {
        const id = generateUuid();
        await queueSyncOperation("customers", "insert", id, {
          id,
          shop_id: backend.shop,
          name: "Big",
          notes: "x".repeat(61 * 1024 * 1024),
        });
        const [entry] = await db.syncQueue.toArray();
        return { id: entry.id, check: async () => expect(await backendRow("customers", id)).toBeFalsy() };
      },
      TOO_LARGE_TO_SEND,
    ],
  ])("%s: the entry is kept and shown as failed, and not sent again", async (_name, arrange, error) => {
    await Promise.all(db.tables.map((t) => t.clear()));
    const { id, check } = await arrange();
    const sent = vi.spyOn(globalThis, "fetch");
    await pushSyncQueue(backend.shop);
    expect(await db.syncQueue.get(id)).toMatchObject({ final: true, attempts: 1, error });
    const calls = sent.mock.calls.length;
    await pushSyncQueue(backend.shop);
    expect(sent.mock.calls.length).toBe(calls);
    expect(await db.syncQueue.get(id)).toMatchObject({ final: true, attempts: 1 });
    await check();
  });

  it("cannot write into a shop the user does not belong to", async () => {
    await Promise.all(db.tables.map((t) => t.clear()));
    const id = generateUuid();
    await queueSyncOperation("customers", "insert", id, { id, shop_id: fixture.stranger.shopId, name: "Intruder" });
    await pushSyncQueue(backend.shop);
    const [entry] = await db.syncQueue.toArray();
    expect(entry).toMatchObject({ recordId: id, attempts: 1 });
    const { data } = await supabase.from("customers").select("id").eq("id", id);
    expect(data).toEqual([]);
  });
});
