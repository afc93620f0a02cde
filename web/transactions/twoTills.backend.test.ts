// Two tills taking money rules into their own hands, one of them offline: the back-end holds
// the rules, and the till that broke one shows it to staff until a manager deals with it.
import "fake-indexeddb/auto";
import { db, pushSyncQueue, supabase } from "../data/testing/storage";
import { backendFixture, backendRow, freshDeviceEachTest, seedBackend, whileOffline } from "../data/testing/backendSession";
import { markConflictDealtWith, readMoneyConflicts } from "../data/moneyConflicts";
import { forcePushPendingTransactions } from "../data/saleWrites";
import { PROMO_USED_UP, promoUsedUpOnBackend, recordPromoUse } from "../sale/promoCodes";
import type { PromoCodeRow } from "../sale/receiptPromo";
import { processRefund } from "./refundWrites";
import type { StoredTransaction } from "./transactionLoading";

const fixture = backendFixture();
const shop = fixture.owner.shopId;
freshDeviceEachTest(fixture.owner);

const CASE = { id: "case-1", name: "Phone case", qty: 1, unit_price: 9.99, line_total: 9.99, source: "manual" };

const PUSHES = {
  "the queue push": () => pushSyncQueue(shop),
  "the till's push of pending sales": () => forcePushPendingTransactions(shop).then(() => undefined),
};

describe("two tills refunding one line, till A offline", () => {
  it.each(Object.entries(PUSHES))(
    "through %s: one refund stored, A's kept and shown until a manager deals with it",
    async (_route, push) => {
      const saleId = crypto.randomUUID();
      const receipt = `R-${saleId.slice(0, 6).toUpperCase()}`;
      const sale = { id: saleId, shop_id: shop, type: "sale", receipt_number: receipt, total_amount: 9.99, items: [CASE] };
      await seedBackend("transactions", [sale]);
      await db.transactions.put({ ...sale, _syncStatus: "synced", _localOnly: false });
      // Till B refunds the line online.
      await seedBackend("transactions", [
        {
          id: crypto.randomUUID(),
          shop_id: shop,
          type: "refund",
          original_transaction_id: saleId,
          total_amount: -9.99,
          items: [{ ...CASE, line_kind: "refund" }],
        },
      ]);
      const refund = await whileOffline(() =>
        processRefund({
          originalTx: sale as StoredTransaction,
          shopId: shop,
          staffName: "Sam",
          items: [{ item: CASE, qty: 1 }],
          reason: "Changed mind",
          paymentMethod: "cash",
        }),
      );
      expect(refund.success).toBe(true);
      const refundId = refund.success ? refund.refundTx.id : "";

      await push();
      const { data } = await supabase.from("transactions").select("id").eq("original_transaction_id", saleId);
      expect(data).toHaveLength(1);
      expect(await backendRow("transactions", refundId)).toBeNull();
      const conflicts = await readMoneyConflicts();
      expect(conflicts).toEqual([
        expect.objectContaining({
          kind: "refund",
          id: refundId,
          saleReceipt: receipt,
          line: '"Phone case": 9.99 asked, only 0.00 left',
          paidOut: 9.99,
          paymentMethod: "cash",
          staffName: "Sam",
        }),
      ]);
      // Kept, with its queued insert, through further pushes.
      await pushSyncQueue(shop);
      expect(await db.transactions.get(refundId)).toMatchObject({ _syncStatus: "pending" });
      expect((await db.syncQueue.toArray()).map((e) => e.recordId)).toEqual([refundId]);

      await markConflictDealtWith(conflicts[0]);
      expect(await readMoneyConflicts()).toEqual([]);
      expect(await db.transactions.get(refundId)).toBeUndefined();
      expect(await db.syncQueue.count()).toBe(0);
    },
  );
});

describe("two tills using a one-use promo code, till A offline", () => {
  it("is refused online once used up, and A's offline use is counted and shown as over the limit", async () => {
    const id = crypto.randomUUID();
    const promo = {
      id,
      shop_id: shop,
      code: `ONCE${id.slice(0, 4).toUpperCase()}`,
      type: "fixed",
      value: 5,
      max_uses: 1,
      uses_count: 0,
      enabled: true,
    };
    await seedBackend("promo_codes", [promo]);
    await db.promoCodes.put({ ...promo, _syncStatus: "synced", _localOnly: false });
    await whileOffline(() => recordPromoUse(promo as PromoCodeRow));
    // Till B takes the code online.
    const used = await supabase.rpc("adjust_promo_uses", { p_id: id, p_delta: 1, p_op_id: crypto.randomUUID() });
    expect(used.error).toBeNull();

    // Back online, A's next sale cannot take the code: the back-end's count says it is used up.
    expect(await promoUsedUpOnBackend(promo as PromoCodeRow)).toBe(PROMO_USED_UP);
    await pushSyncQueue(shop);
    expect(await backendRow("promo_codes", id)).toMatchObject({ uses_count: 2, max_uses: 1 });
    const conflicts = await readMoneyConflicts();
    expect(conflicts).toEqual([expect.objectContaining({ kind: "promo", id, code: promo.code, uses: 2, maxUses: 1 })]);
    await markConflictDealtWith(conflicts[0]);
    expect(await readMoneyConflicts()).toEqual([]);
  });
});
