import "fake-indexeddb/auto";
import { describe, expect, it } from "vitest";
import { db, seedTable } from "../data/testing/storage";
import { useFakeBackend } from "../data/testing/fakeBackend";
import type { CardAttempt } from "../data/storage";
import type { CardAttemptStore, CardGateways } from "../payments/cardPayment";
import type { PaymentResult } from "../payments/types";
import type { BasketLine } from "../sale/basket";
import type { StockItem } from "../stock/catalogue";
import { lineAmountLeft, lineQtyLeft, refundedAmountByLine } from "../sale/refunds";
import { completeExchange, type ExchangeRequest } from "./exchangeWrites";
import { processRefund, type RefundItem } from "../transactions/refundWrites";
import type { StoredTransaction } from "../transactions/transactionLoading";

const SHOP = "shop-a";
const CASE = "7d1c2b3a-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const SPEAKER = "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d";
useFakeBackend((f) => f.table("transactions").table("repairs").table("inventory").table("stock_batches").table("stock_audit_log"));
// Offline: every write below stays on this device, queued.
Object.defineProperty(navigator, "onLine", { configurable: true, get: () => false });

const money = (n: number) => `£${n.toFixed(2)}`;
const cases = { id: CASE, name: "Case", qty: 3, unit_price: 10, line_total: 30, source: "inventory", cost_price: 4 };
const sale: StoredTransaction = {
  id: "sale-1",
  shop_id: SHOP,
  type: "sale",
  receipt_number: "RCP-261215-ab12",
  created_at: "2026-12-15T10:00:00.000Z",
  tax_rate: 20,
  total_amount: 30,
  items: [cases],
};
const speaker = (price: number, qty = 1): BasketLine => ({
  id: SPEAKER,
  name: "Speaker",
  price,
  original_price: price,
  cost_price: 8,
  qty,
  source: "inventory",
  line_discount_type: null,
  line_discount_value: 0,
});
const speakerItem = { id: SPEAKER, shop_id: SHOP, item_name: "Speaker", stock_level: 4 } as StockItem;

function exchange(returns: RefundItem[], basket: BasketLine[], extra: Partial<ExchangeRequest> = {}) {
  return completeExchange({
    sale,
    shopId: SHOP,
    staff: { id: "st-1", name: "Mia" },
    returns,
    basket,
    itemsById: new Map([[SPEAKER, speakerItem]]),
    reason: "Wrong colour",
    isFaulty: false,
    paymentMethod: "cash",
    vatRate: 20,
    money,
    ...extra,
  });
}
const refund = (items: RefundItem[]) =>
  processRefund({ originalTx: sale, shopId: SHOP, staffName: "Mia", items, reason: "Changed mind", paymentMethod: "cash" });

async function setUp() {
  await seedTable("transactions").put({ ...sale, _syncStatus: "synced", _localOnly: false });
  await seedTable("inventory").bulkPut([
    { id: CASE, shop_id: SHOP, item_name: "Case", stock_level: 5, _syncStatus: "synced" },
    { ...speakerItem, _syncStatus: "synced" },
  ]);
}

async function returnsOfSale(): Promise<StoredTransaction[]> {
  return (await db.transactions.filter((r) => r.original_transaction_id === "sale-1").toArray()) as StoredTransaction[];
}

type Step =
  | { refund: [qty: number, amount?: number]; answer: number | string }
  | { exchange: [qty: number, newPrice: number, method?: string]; answer: number | string };

describe("refunds and exchanges of one sale, counted against each other", () => {
  it.each<[string, Step[], [amountLeft: number, unitsLeft: number]]>([
    [
      "an exchange collects the difference, then a refund takes one of what is left",
      [
        { exchange: [1, 15], answer: 5 },
        { refund: [1], answer: -10 },
      ],
      [10, 1],
    ],
    [
      "an exchange credits the difference; the units it took back cannot be refunded",
      [
        { exchange: [2, 12, "card"], answer: -8 },
        { refund: [2], answer: 'Cannot refund qty 2 for "Case" — only 1 remains.' },
        { refund: [1], answer: -10 },
      ],
      [0, 0],
    ],
    [
      "an even swap after a partial refund is worth only what that refund left",
      [
        { refund: [1, 4], answer: -4 },
        { exchange: [3, 26], answer: 0 },
        { exchange: [1, 10], answer: '"Case" has already been fully refunded.' },
      ],
      [0, 0],
    ],
    [
      "a refund of everything leaves nothing to exchange",
      [
        { refund: [3], answer: -30 },
        { exchange: [1, 10], answer: '"Case" has already been fully refunded.' },
      ],
      [0, 0],
    ],
  ])("%s", async (_what, steps, [amountLeft, unitsLeft]) => {
    await setUp();
    for (const step of steps) {
      if ("refund" in step) {
        const [qty, amount] = step.refund;
        const result = await refund([{ item: cases, qty, amountOverride: amount ?? null }]);
        expect(result.success ? -result.refundTotal : result.error).toEqual(step.answer);
      } else {
        const [qty, price, method] = step.exchange;
        // The panel offers the line capped at what is left, as the refund panel does.
        const left = lineAmountLeft(cases, refundedAmountByLine(await returnsOfSale()));
        const value = Math.min((30 / 3) * qty, left);
        const result = await exchange([{ item: cases, qty, amountOverride: value < 10 * qty ? value : null }], [speaker(price)], {
          paymentMethod: method ?? "cash",
        });
        expect(result.ok ? result.value.row.total_amount : result.error.message).toEqual(step.answer);
      }
    }
    const back = refundedAmountByLine(await returnsOfSale());
    expect([lineAmountLeft(cases, back), lineQtyLeft(cases, back)]).toEqual([amountLeft, unitsLeft]);
  });

  it("stores the difference either way with the return and new lines, and moves stock once the row is written", async () => {
    await setUp();
    const owes = await exchange([{ item: cases, qty: 1 }], [speaker(12.5, 2)]);
    expect(owes.ok).toBe(true);
    if (!owes.ok) return;
    expect(owes.value.row).toMatchObject({
      type: "exchange",
      total_amount: 15,
      subtotal: 15,
      tax_amount: 2.5,
      payment_method: "cash",
      payment_details: {
        cash_received: 15,
        exchange_original_receipt: "RCP-261215-ab12",
        exchange_reason: "Wrong colour",
        exchange_return_total: 10,
        exchange_new_total: 25,
      },
      notes: "Exchange: Wrong colour | Return: £10.00 | New: £25.00 | Collect £15.00",
    });
    expect(owes.value.row.items?.map((l) => [l.name, l.qty, l.line_total, l.line_kind ?? null])).toEqual([
      ["Case", 1, -10, "exchange_return"],
      ["Speaker", 2, 25, null],
    ]);
    const stock = async () => (await db.inventory.bulkGet([CASE, SPEAKER])).map((r) => r?.stock_level);
    expect(await stock()).toEqual([6, 2]);
    const audit = (await db.stockAuditLog.toArray()).map((a) => [a.source, a.reason]);
    expect(audit).toEqual(
      expect.arrayContaining([
        ["return", "Exchange Return - Wrong colour (batch @ £4.00)"],
        ["sale", "POS Exchange - 2 sold"],
      ]),
    );
    // Faulty: the returned case stays off the shelf, only its audit row is written.
    const faulty = await exchange([{ item: cases, qty: 1 }], [speaker(10)], { isFaulty: true });
    expect(faulty.ok && faulty.value.row.total_amount).toBe(0);
    expect(await stock()).toEqual([6, 1]);
    expect((await db.stockAuditLog.where("source").equals("faulty_return").toArray()).map((a) => a.reason)).toEqual([
      "Faulty Exchange - Wrong colour",
    ]);
    // Both rows are queued for the back-end.
    expect(await db.syncQueue.where("table").equals("transactions").count()).toBe(2);
  });
});

describe("an exchange difference taken by card on a terminal", () => {
  function terminal(answer: PaymentResult) {
    const kept = new Map<string, CardAttempt>();
    const charged: number[] = [];
    const gateways: CardGateways = {
      initiatePayment: async (_id, request) => {
        charged.push(request.amount);
        return answer;
      },
      checkStatus: async () => answer,
    };
    const attempts: CardAttemptStore = {
      keep: (a) => (kept.set(a.checkoutKey, a), true),
      find: (k) => kept.get(k) ?? null,
      drop: (k) => void kept.delete(k),
      all: () => [...kept.values()],
    };
    return { charged, kept, card: { deps: { gateways, attempts }, checkoutKey: "ex-key", gatewayId: "gw-1", currency: "GBP" } };
  }

  it("records the approval on the exchange, and a decline writes nothing", async () => {
    await setUp();
    const declined = terminal({ success: false, status: "declined", errorMessage: "Card Declined" });
    expect(await exchange([{ item: cases, qty: 1 }], [speaker(15)], { paymentMethod: "card", card: declined.card })).toMatchObject({
      ok: false,
      error: { code: "not_charged", message: "Card Declined", card: { status: "declined" } },
    });
    expect(await db.transactions.where("type").equals("exchange").count()).toBe(0);
    expect((await db.inventory.get(CASE))?.stock_level).toBe(5);

    const approved = terminal({ success: true, status: "approved", externalReference: "ref-77" });
    const done = await exchange([{ item: cases, qty: 1 }], [speaker(15)], { paymentMethod: "card", card: approved.card });
    expect(approved.charged).toEqual([5]);
    expect(done.ok && done.value.row).toMatchObject({ total_amount: 5, payment_gateway_id: "gw-1", payment_attempt_id: "ref-77" });
    // Recorded: the kept approval is settled.
    expect(approved.kept.size).toBe(0);
  });
});

describe("an exchange against a sale that paid for a repair", () => {
  const REPAIR = "0b6f0f8e-1c2d-4e5f-8a9b-0c1d2e3f4a5b";
  const work = { id: "svc-1", name: "Screen repair", qty: 1, unit_price: 60, line_total: 60, source: "service", repair_id: REPAIR };
  const paid: StoredTransaction = { ...sale, id: "sale-2", receipt_number: "RCP-261215-ab34", total_amount: 90, items: [work, cases] };
  it.each([
    ["the goods sold beside it leave the repair's payment alone", cases, 60],
    ["the repair's own line coming back is no longer paid", work, 0],
  ] as const)("%s", async (_what, back, amountPaid) => {
    await setUp();
    await seedTable("transactions").put({ ...paid, _syncStatus: "synced", _localOnly: false });
    await seedTable("repairs").put({ id: REPAIR, shop_id: SHOP, amount_paid: 60, deposit_amount: 0, _syncStatus: "synced" });
    const result = await exchange([{ item: back, qty: 1 }], [speaker(70)], { sale: paid });
    expect(result.ok).toBe(true);
    expect((await db.repairs.get(REPAIR))?.amount_paid).toBe(amountPaid);
  });
});
