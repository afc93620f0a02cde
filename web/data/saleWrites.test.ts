import "fake-indexeddb/auto";
import { db, generateUuid, type LocalRow } from "./db";
import { deleteSaleTransaction } from "./backendActions";
import { beginPosSale, endPosSale, forcePushPendingTransactions, recoverMissingTransactions, scheduleTransactionPush } from "./saleWrites";
import { pushSyncQueue } from "./syncPush";
import { useFakeBackend } from "./testing/fakeBackend";

const SHOP = "shop-a";
const env = useFakeBackend((f) => f.table("transactions", { references: { repair_id: "repairs" } }));

function sale(extra: Partial<LocalRow> = {}): LocalRow {
  return {
    id: generateUuid(),
    shop_id: SHOP,
    type: "sale",
    receipt_number: "RCP-260305-" + Math.random().toString(16).slice(2, 6),
    created_at: new Date().toISOString(),
    total_amount: 10,
    items: [],
    _syncStatus: "pending",
    _localOnly: true,
    _modifiedAt: new Date().toISOString(),
    ...extra,
  };
}

describe("sale push", () => {
  it("keeps a refused repair link locally and sends it once the repair exists", async () => {
    const s = sale({ repair_id: "rep-1" });
    await db.transactions.put(s);
    await forcePushPendingTransactions(SHOP);
    expect(env.fake.row("transactions", s.id)).toMatchObject({ repair_id: null });
    expect(await db.transactions.get(s.id)).toMatchObject({ repair_id: "rep-1", _syncStatus: "pending" });

    env.fake.seed("repairs", [{ id: "rep-1", shop_id: SHOP }]);
    await pushSyncQueue(SHOP);
    expect(env.fake.row("transactions", s.id)).toMatchObject({ repair_id: "rep-1" });
    expect(await db.transactions.get(s.id)).toMatchObject({ repair_id: "rep-1", _syncStatus: "synced" });
    expect(await db.syncQueue.count()).toBe(0);
  });

  it("pushes once, 400 ms after the last call, and never while a sale is being saved", async () => {
    const s = sale();
    await db.transactions.put(s);
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      beginPosSale();
      scheduleTransactionPush(SHOP);
      vi.advanceTimersByTime(200);
      scheduleTransactionPush(SHOP);
      vi.advanceTimersByTime(1000);
      expect(env.fake.requests).toHaveLength(0);
      endPosSale();
      endPosSale();
      vi.advanceTimersByTime(399);
      expect(env.fake.requests).toHaveLength(0);
      vi.advanceTimersByTime(1);
    } finally {
      vi.useRealTimers();
    }
    await vi.waitFor(async () => expect((await db.transactions.get(s.id))?._syncStatus).toBe("synced"), { timeout: 20_000 });
    expect(env.fake.requests.filter((r) => r.method === "POST")).toHaveLength(1);
  });
});

describe("recoverMissingTransactions", () => {
  it("re-queues a sale the back-end lacks even when its receipt number exists there", async () => {
    const mine = sale({ _syncStatus: "synced", _localOnly: false });
    const there = sale({ _syncStatus: "synced", _localOnly: false });
    await db.transactions.bulkPut([mine, there]);
    env.fake.seed("transactions", [
      { id: there.id, shop_id: SHOP, receipt_number: there.receipt_number },
      { id: generateUuid(), shop_id: SHOP, receipt_number: mine.receipt_number },
    ]);
    expect(await recoverMissingTransactions(SHOP)).toBe(1);
    expect(await db.transactions.get(mine.id)).toMatchObject({ _syncStatus: "pending", _localOnly: true });
    expect((await db.syncQueue.toArray()).map((e) => [e.recordId, e.operation])).toEqual([[mine.id, "insert"]]);
  });
});

describe("deleteSaleTransaction", () => {
  const item = { id: "inv-1", shop_id: SHOP, item_name: "Case", stock_level: 3, _syncStatus: "synced" as const };

  it("refuses refunds and changes nothing", async () => {
    const refund = sale({ type: "refund" });
    await db.transactions.put(refund);
    expect(await deleteSaleTransaction(refund.id, SHOP)).toEqual({ success: false, error: "Only sale transactions can be deleted" });
    expect(await db.transactions.get(refund.id)).toBeDefined();
  });

  it.each([
    ["online, on the back-end", true, true],
    ["offline, never pushed", false, false],
  ])("%s: restores stock through the procedure and cannot come back", async (_l, online, pushed) => {
    const s = sale({ items: [{ id: "inv-1", source: "inventory", qty: 2 }], _localOnly: !pushed });
    await db.transactions.put(s);
    await db.inventory.put(item);
    env.fake.seed("inventory", [{ id: "inv-1", shop_id: SHOP, stock_level: 3 }]);
    if (pushed) env.fake.seed("transactions", [{ ...s, _syncStatus: undefined }]);
    else
      await db.syncQueue.add({
        id: "q1",
        table: "transactions",
        operation: "insert",
        recordId: s.id,
        payload: {},
        createdAt: "",
        attempts: 0,
      });
    const onLine = vi.spyOn(navigator, "onLine", "get").mockReturnValue(online);
    const result = await deleteSaleTransaction(s.id, SHOP);
    expect(result).toEqual({ success: true, message: `Transaction ${s.receipt_number} deleted. Stock restored.` });
    expect(await db.inventory.get("inv-1")).toMatchObject({ stock_level: 5 });
    onLine.mockReturnValue(true);
    await pushSyncQueue(SHOP);
    expect(env.fake.row("inventory", "inv-1")).toMatchObject({ stock_level: 5 });
    expect(env.fake.row("transactions", s.id)).toBeUndefined();
    expect(await db.transactions.get(s.id)).toBeUndefined();
    onLine.mockRestore();
  });
});
