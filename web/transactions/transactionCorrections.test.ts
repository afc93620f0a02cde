import "fake-indexeddb/auto";
import { describe, expect, it } from "vitest";
import { forcePushPendingTransactions } from "../data/saleWrites";
import { db, pushSyncQueue, seedTable } from "../data/testing/storage";
import { useFakeBackend } from "../data/testing/fakeBackend";
import { correctPaymentMethod, reassignTransactionStaff } from "./transactionCorrections";
import type { StoredTransaction } from "./transactionLoading";

const SHOP = "shop-a";
const env = useFakeBackend((f) => f.table("transactions").table("repairs"));

const sale = (extra: Record<string, unknown> = {}): StoredTransaction => ({
  id: "t1",
  shop_id: SHOP,
  type: "sale",
  receipt_number: "R1",
  created_at: "2026-12-10T10:00:00.000Z",
  total_amount: 30,
  payment_method: "cash",
  payment_details: { trade_in: true, payout_method: "cash", customer_payout: 5, cash_received: 40 },
  notes: null,
  items: [],
  ...extra,
});

/** The sale's insert, queued as the till queues it. */
const queueInsert = (tx: StoredTransaction) =>
  db.syncQueue.add({
    id: "q1",
    table: "transactions",
    operation: "insert",
    recordId: tx.id,
    payload: { ...tx },
    createdAt: "2026-12-10T10:00:00.000Z",
    attempts: 0,
    shop_id: SHOP,
  });

describe("correcting a sale", () => {
  it("corrects a sale the back-end has not received on this device, and the push sends the corrected sale", async () => {
    const tx = sale();
    await seedTable("transactions").put({ ...tx, _syncStatus: "pending", _localOnly: true });
    await queueInsert(tx);
    const result = await correctPaymentMethod(tx, { payment_method: "card" }, { staffName: "Mia" });
    expect(result.success).toBe(true);
    const queued = await db.syncQueue.toArray();
    expect(queued).toHaveLength(1);
    expect(queued[0]).toMatchObject({ operation: "insert", payload: { payment_method: "card" } });
    expect(await db.transactions.get("t1")).toMatchObject({ payment_method: "card", _syncStatus: "pending" });
    await pushSyncQueue(SHOP);
    expect(env.fake.row("transactions", "t1")).toMatchObject({
      payment_method: "card",
      payment_details: { trade_in: true, customer_payout: 5 },
    });
  });

  it.each([
    ["the queue's push", (shop: string) => pushSyncQueue(shop)],
    ["the forced push of pending sales", (shop: string) => forcePushPendingTransactions(shop)],
  ])("keeps a correction made while %s of the sale is on its way, and the next push sends it", async (_road, push) => {
    const tx = sale();
    await seedTable("transactions").put({ ...tx, _syncStatus: "pending", _localOnly: true, _modifiedAt: "2026-12-10T10:00:00.000Z" });
    await queueInsert(tx);
    let corrected = false;
    env.fake.beforeAnswer = async (r) => {
      if (corrected || r.method !== "POST" || r.table !== "transactions") return;
      corrected = true;
      expect((await correctPaymentMethod(tx, { payment_method: "card" }, { staffName: "Mia" })).success).toBe(true);
    };
    await push(SHOP);
    env.fake.beforeAnswer = null;
    expect(corrected).toBe(true);
    // The back-end got the sale as it was sent; this device keeps the correction, still to push.
    expect(env.fake.row("transactions", "t1")).toMatchObject({ payment_method: "cash" });
    expect(await db.transactions.get("t1")).toMatchObject({ payment_method: "card", _syncStatus: "pending" });
    await pushSyncQueue(SHOP);
    expect(env.fake.row("transactions", "t1")).toMatchObject({ payment_method: "card" });
    expect(await db.transactions.get("t1")).toMatchObject({ payment_method: "card", _syncStatus: "synced" });
  });

  it("corrects a synced sale on the back-end, keeping the trade-in keys and noting who did it", async () => {
    const tx = sale();
    env.fake.seed("transactions", [tx]);
    await seedTable("transactions").put({ ...tx, _syncStatus: "synced", _localOnly: false });
    const result = await correctPaymentMethod(tx, { payment_method: "card" }, { staffName: "Mia" });
    expect(result.success).toBe(true);
    const remote = env.fake.row("transactions", "t1")!;
    expect(remote.payment_details).toEqual({ trade_in: true, payout_method: "cash", customer_payout: 5 });
    expect(String(remote.notes)).toMatch(/^\[Payment method corrected \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ → Card by Mia\]$/);
    expect(await db.transactions.get("t1")).toMatchObject({ payment_method: "card", _syncStatus: "synced" });
  });

  it("never reports a correction the back-end did not take: no row there and none here is an error", async () => {
    const result = await correctPaymentMethod(sale(), { payment_method: "card" });
    expect(result).toEqual({ success: false, error: "This transaction was not found on the back-end or on this device." });
  });

  it("refuses a split that differs from the total by 0.03, and an offline correction of a synced sale changes nothing", async () => {
    const tx = sale();
    const split = [
      { id: "a", method: "cash" as const, amount: 10 },
      { id: "b", method: "card" as const, amount: 20.03 },
    ];
    expect(await correctPaymentMethod(tx, { payment_method: "mixed", splitLines: split })).toEqual({
      success: false,
      error: "Split payments must equal the sale total (30.00).",
    });
    await seedTable("transactions").put({ ...tx, _syncStatus: "synced", _localOnly: false });
    env.fake.offline = true;
    expect((await correctPaymentMethod(tx, { payment_method: "card" })).success).toBe(false);
    expect(await db.transactions.get("t1")).toMatchObject({ payment_method: "cash" });
  });

  it("moves a repair payment's credit to the new staff member, on its repair too", async () => {
    const tx = sale({ type: "repair_payment", repair_id: "r1", staff_id: "s1", staff_name: "Old" });
    env.fake.seed("transactions", [tx]).seed("repairs", [{ id: "r1", shop_id: SHOP }]);
    await seedTable("repairs").put({ id: "r1", shop_id: SHOP, _syncStatus: "synced" });
    const result = await reassignTransactionStaff(tx, { staff_id: "s2", staff_name: "New" }, { editorStaffName: "Boss" });
    expect(result.success).toBe(true);
    expect(env.fake.row("transactions", "t1")).toMatchObject({ staff_id: "s2", staff_name: "New" });
    expect(await db.repairs.get("r1")).toMatchObject({ payment_by_staff_name: "New" });
    await pushSyncQueue(SHOP);
    expect(env.fake.row("repairs", "r1")).toMatchObject({ payment_by_staff_id: "s2", payment_by_staff_name: "New" });
  });
});
