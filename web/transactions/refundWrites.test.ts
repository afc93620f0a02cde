import "fake-indexeddb/auto";
import { describe, expect, it } from "vitest";
import { db, seedTable } from "../data/testing/storage";
import { useFakeBackend } from "../data/testing/fakeBackend";
import { lineAmountLeft, lineQtyLeft, refundedAmountByLine } from "../sale/refunds";
import { splitRefundParts } from "./refundSelection";
import { processManualRefund, processRefund, type RefundItem } from "./refundWrites";
import type { StoredTransaction } from "./transactionLoading";

const SHOP = "shop-a";
const REPAIR = "0b6f0f8e-1c2d-4e5f-8a9b-0c1d2e3f4a5b";
const ITEM = "7d1c2b3a-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
useFakeBackend((f) => f.table("transactions").table("repairs").table("inventory").table("stock_batches").table("stock_audit_log"));
// The till is offline: everything below is written on this device and queued.
Object.defineProperty(navigator, "onLine", { configurable: true, get: () => false });

const sale = (items: StoredTransaction["items"], extra: Record<string, unknown> = {}): StoredTransaction => ({
  id: "sale-1",
  shop_id: SHOP,
  type: "sale",
  receipt_number: "RCP-261215-ab12",
  created_at: "2026-12-15T10:00:00.000Z",
  tax_rate: 20,
  total_amount: (items ?? []).reduce((s, l) => s + (l.line_total ?? 0), 0),
  items,
  ...extra,
});
const req = (tx: StoredTransaction, items: RefundItem[], extra: Record<string, unknown> = {}) =>
  processRefund({ originalTx: tx, shopId: SHOP, staffName: "Mia", items, reason: "Changed mind", paymentMethod: "cash", ...extra });
const twoCases = { id: ITEM, name: "Case", qty: 2, unit_price: 10, line_total: 20, source: "inventory", cost_price: 4 };

async function stored(tx: StoredTransaction) {
  await seedTable("transactions").put({ ...tx, _syncStatus: "synced", _localOnly: false });
}

describe("refund money", () => {
  it.each([
    // [what, sold line, refunds as [qty, amount override], total, tax]
    ["a whole line at 20 % VAT", { id: "a", name: "A", qty: 1, unit_price: 12, line_total: 12 }, [1, null], 12, -2],
    ["one of two units", { id: "b", name: "B", qty: 2, unit_price: 10, line_total: 20 }, [1, null], 10, -10 / 6],
    ["a partial amount", { id: "c", name: "C", qty: 1, unit_price: 10, line_total: 10 }, [1, 4], 4, -4 / 6],
    ["an override above the value counts as none", { id: "d", name: "D", qty: 1, unit_price: 10, line_total: 10 }, [1, 15], 10, -10 / 6],
  ] as const)("refunds %s", async (_what, line, [qty, override], total, tax) => {
    const tx = sale([line]);
    await stored(tx);
    const result = await req(tx, [{ item: line, qty, amountOverride: override }]);
    expect(result.success).toBe(true);
    if (!result.success) return;
    expect(result.refundTotal).toBe(total);
    expect(result.refundTx).toMatchObject({
      type: "refund",
      total_amount: -total,
      subtotal: -total,
      original_transaction_id: "sale-1",
      notes: "Refund for RCP-261215-ab12",
    });
    expect(result.refundTx.tax_amount).toBeCloseTo(tax, 10);
    expect(result.refundTx.items?.[0]).toMatchObject({ qty, line_total: total, line_kind: "refund" });
  });

  it("tracks units and money left over several partial refunds, and refuses what is no longer there", async () => {
    const line = { id: "x", name: "Cable", qty: 3, unit_price: 10, line_total: 30 };
    const tx = sale([line]);
    await stored(tx);
    expect((await req(tx, [{ item: line, qty: 1 }])).success).toBe(true);
    expect((await req(tx, [{ item: line, qty: 1, amountOverride: 5 }])).success).toBe(true);
    const refunds = (await db.transactions.where("type").equals("refund").toArray()) as StoredTransaction[];
    const refunded = refundedAmountByLine(refunds);
    expect([lineAmountLeft(line, refunded), lineQtyLeft(line, refunded)]).toEqual([15, 2]);
    expect(await req(tx, [{ item: line, qty: 2 }])).toEqual({
      success: false,
      error: 'Cannot refund £20.00 for "Cable" — only £15.00 remains.',
    });
    expect(await req(tx, [{ item: line, qty: 3, amountOverride: 15 }])).toEqual({
      success: false,
      error: 'Cannot refund qty 3 for "Cable" — only 2 remains.',
    });
    // The same line twice in one request counts as one return.
    expect(
      await req(tx, [
        { item: line, qty: 1 },
        { item: line, qty: 1 },
        { item: line, qty: 1 },
      ]),
    ).toMatchObject({ success: false });
    expect((await req(tx, [{ item: line, qty: 2 }])).success).toBe(false);
    expect((await req(tx, [{ item: line, qty: 2, amountOverride: 15 }])).success).toBe(true);
    expect(await req(tx, [{ item: line, qty: 1 }])).toEqual({ success: false, error: '"Cable" has already been fully refunded.' });
  });

  it("refuses a second refund of 2 units when one of two is back already, also for a smaller amount", async () => {
    const tx = sale([twoCases]);
    await stored(tx);
    expect((await req(tx, [{ item: twoCases, qty: 1 }])).success).toBe(true);
    const qtyError = { success: false, error: 'Cannot refund qty 2 for "Case" — only 1 remains.' };
    expect(await req(tx, [{ item: twoCases, qty: 2 }])).toEqual(qtyError);
    expect(await req(tx, [{ item: twoCases, qty: 2, amountOverride: 10 }])).toEqual(qtyError);
  });

  it("counts an exchange's returned goods, so they cannot be refunded again", async () => {
    const tx = sale([twoCases]);
    await stored(tx);
    await seedTable("transactions").put({
      id: "ex-1",
      shop_id: SHOP,
      type: "exchange",
      original_transaction_id: "sale-1",
      total_amount: 5,
      items: [
        { id: ITEM, name: "Case", qty: 2, unit_price: -10, line_total: -20, line_kind: "exchange_return" },
        { id: "new", name: "Better case", qty: 1, unit_price: 25, line_total: 25 },
      ],
    });
    expect(await req(tx, [{ item: twoCases, qty: 1 }])).toEqual({ success: false, error: '"Case" has already been fully refunded.' });
  });

  it.each([
    ["Changed mind", "", "Select at least one item to refund.", []],
    ["", "sale", "Please select or enter a refund reason.", null],
    ["Changed mind", "refund", "Cannot refund a refund receipt.", null],
  ] as const)("refuses reason %j on a %s", async (reason, type, error, items) => {
    const line = { id: "a", name: "A", qty: 1, line_total: 5 };
    const tx = sale([line], type ? { type } : {});
    expect(await req(tx, items ? [...items] : [{ item: line, qty: 1 }], { reason })).toEqual({ success: false, error });
    expect(await db.transactions.where("type").equals("refund").count()).toBe(0);
  });
});

describe("the pence of refunds", () => {
  const line122 = { id: "p", name: "Phone case", qty: 7, unit_price: 17.4914, line_total: 122.44 };
  const split = (cash: number, card: number) => ({ paymentMethod: "mixed", paymentDetails: { cash_amount: cash, card_amount: card } });
  const nine99 = { id: "n", name: "Charger", qty: 1, unit_price: 9.99, line_total: 9.99 };
  const cases: { name: string; sale: StoredTransaction; run: (tx: StoredTransaction) => Promise<unknown>; expected: unknown }[] = [
    {
      name: "seven single-unit refunds of a £122.44 line give back £122.44, the last unit what is left",
      sale: sale([line122]),
      run: async (tx) => {
        const back: number[] = [];
        for (let i = 0; i < 7; i++) {
          const r = await req(tx, [{ item: line122, qty: 1 }]);
          back.push(r.success ? r.refundTotal : NaN);
        }
        const refunds = (await db.transactions.where("type").equals("refund").toArray()) as StoredTransaction[];
        return {
          last: back[6],
          sum: Math.round(back.reduce((a, b) => a + b, 0) * 100) / 100,
          left: lineQtyLeft(line122, refundedAmountByLine(refunds)),
        };
      },
      expected: { last: 17.5, sum: 122.44, left: 0 },
    },
    {
      name: "a split of £9.99 as cash −5.00 and card 14.99 is refused",
      sale: sale([nine99]),
      run: (tx) => req(tx, [{ item: nine99, qty: 1 }], split(-5, 14.99)),
      expected: { success: false, error: "Split refund parts cannot be below zero." },
    },
    {
      name: "a split that does not make the total is refused",
      sale: sale([nine99]),
      run: (tx) => req(tx, [{ item: nine99, qty: 1 }], split(5, 4)),
      expected: { success: false, error: "Split refund must equal total. Cash+Card = £9.00" },
    },
    {
      name: "a split of £9.99 as cash 5.00 and card 4.99 is taken",
      sale: sale([nine99]),
      run: async (tx) => ((await req(tx, [{ item: nine99, qty: 1 }], split(5, 4.99))) as { success: boolean }).success,
      expected: true,
    },
    {
      name: "the typed parts of a split: a minus sign, an exponent or a hexadecimal number is no amount",
      sale: sale([nine99]),
      run: async () =>
        [
          ["-5.00", "14.99"],
          ["1e1", "-0.01"],
          ["0x10", "0"],
          ["5", "4.99"],
        ].map(([cash, card]) => splitRefundParts(cash, card, 9.99).matches),
      expected: [false, false, false, true],
    },
  ];
  it.each(cases)("$name", async ({ sale: tx, run, expected }) => {
    await stored(tx);
    expect(await run(tx)).toEqual(expected);
  });
});

describe("what a refund puts back", () => {
  it("puts stock back with the refund recorded, and none for a partial amount or a faulty return", async () => {
    await seedTable("inventory").put({ id: ITEM, shop_id: SHOP, item_name: "Case", stock_level: 5, _syncStatus: "synced" });
    const tx = sale([twoCases]);
    await stored(tx);
    const result = await req(tx, [{ item: twoCases, qty: 1 }]);
    expect(result.success).toBe(true);
    expect(await db.inventory.get(ITEM)).toMatchObject({ stock_level: 6 });
    expect(await db.transactions.get(result.success ? result.refundTx.id : "")).toMatchObject({ _syncStatus: "pending", _localOnly: true });
    await req(tx, [{ item: twoCases, qty: 1, amountOverride: 3 }]);
    expect(await db.inventory.get(ITEM)).toMatchObject({ stock_level: 6 });
    const faulty = sale([{ ...twoCases, qty: 1, line_total: 10 }], { id: "sale-2", receipt_number: "R2" });
    await stored(faulty);
    await req(faulty, [{ item: faulty.items![0], qty: 1 }], { isFaulty: true });
    expect(await db.inventory.get(ITEM)).toMatchObject({ stock_level: 6 });
    const audits = await db.stockAuditLog.toArray();
    expect(audits.map((a) => a.source).sort()).toEqual(["faulty_return", "return"]);
  });

  it("lowers the repair's amount paid by the repair's part of the refund only, and the deposit by its deposit lines", async () => {
    await seedTable("repairs").put({ id: REPAIR, shop_id: SHOP, amount_paid: 80, deposit_amount: 30, _syncStatus: "synced" });
    const deposit = { id: `deposit-${REPAIR}-1`, name: "Deposit", qty: 1, line_total: 30, source: "service" };
    const labour = { id: "lab", name: "Screen", qty: 1, line_total: 50, repair_id: REPAIR, source: "service" };
    const cable = { id: "cab", name: "Cable", qty: 1, line_total: 20, source: "inventory" };
    const tx = sale([deposit, labour, cable], { repair_id: REPAIR });
    await stored(tx);
    await req(tx, [{ item: cable, qty: 1 }]);
    expect(await db.repairs.get(REPAIR)).toMatchObject({ amount_paid: 80, deposit_amount: 30 });
    await req(tx, [
      { item: labour, qty: 1, amountOverride: 20 },
      { item: deposit, qty: 1 },
    ]);
    expect(await db.repairs.get(REPAIR)).toMatchObject({ amount_paid: 30, deposit_amount: 0, _syncStatus: "pending" });
  });

  it("returns a manual refund's linked product to the shelf and writes a free-text line as it is", async () => {
    await seedTable("inventory").put({ id: ITEM, shop_id: SHOP, item_name: "Case", stock_level: 1, _syncStatus: "synced" });
    const result = await processManualRefund({
      shopId: SHOP,
      items: [
        { name: "Case", qty: 2, unit_price: 10, inventoryId: ITEM },
        { name: "Service credit", unit_price: -5 },
      ],
      reason: "No receipt",
      paymentMethod: "cash",
    });
    expect(result).toMatchObject({ success: true, refundTotal: 25 });
    expect(result.success && result.refundTx).toMatchObject({
      original_transaction_id: null,
      repair_id: null,
      notes: "Manual refund (no original receipt)",
    });
    expect(await db.inventory.get(ITEM)).toMatchObject({ stock_level: 3 });
  });
});
