import { describe, expect, it } from "vitest";
import { buildExchangeFields } from "./exchange";
import type { StoredTransaction } from "../transactions/transactionLoading";

const money = (n: number) => `£${n.toFixed(2)}`;
const sold = (price: number) => ({ id: "l1", name: "Headphones", qty: 1, unit_price: price, line_total: price });
const sale = (price: number): StoredTransaction => ({
  id: "s1",
  shop_id: "shop",
  type: "sale",
  receipt_number: "RCP-1",
  total_amount: price,
  items: [sold(price)],
});
const newLine = (price: number) => ({ id: "n1", name: "Speaker", qty: 1, unit_price: price, line_total: price });

describe("exchange money", () => {
  it.each([
    // [returned value, new total, method, total stored, details expected, notes tail]
    [25, 30, "cash", 5, { cash_received: 5 }, " | Collect £5.00"],
    [30, 25, "card", -5, { credit_amount: 5, payout_method: "card" }, " | Credit £5.00 via Card"],
    [20, 20, "cash", 0, {}, " | Even swap"],
  ] as const)("returning %d for %d by %s stores %d", (back, fresh, method, total, details, tail) => {
    const built = buildExchangeFields({
      sale: sale(back),
      earlier: [],
      returns: [{ item: sold(back), qty: 1 }],
      newLines: [newLine(fresh)],
      reason: "Wrong colour",
      paymentMethod: method,
      shopVatRate: 20,
      money,
    });
    expect(built.ok).toBe(true);
    if (!built.ok) return;
    expect(built.value.fields).toMatchObject({
      type: "exchange",
      total_amount: total,
      subtotal: total,
      // The VAT within the difference, as a refund counts it.
      tax_amount: Math.round((total / 6) * 100) / 100,
      original_transaction_id: "s1",
    });
    expect(built.value.fields.payment_details).toEqual({
      ...details,
      exchange_original_receipt: "RCP-1",
      exchange_reason: "Wrong colour",
      exchange_return_total: back,
      exchange_new_total: fresh,
    });
    expect(String(built.value.fields.notes)).toBe(`Exchange: Wrong colour | Return: ${money(back)} | New: ${money(fresh)}${tail}`);
    expect((built.value.fields.items as { line_kind?: string; line_total?: number }[])[0]).toMatchObject({
      line_kind: "exchange_return",
      line_total: -back,
    });
  });

  it("takes nothing back that a refund already took", () => {
    const refund = {
      id: "r1",
      type: "refund",
      original_transaction_id: "s1",
      total_amount: -25,
      items: [{ ...sold(25), line_kind: "refund" }],
    };
    const built = buildExchangeFields({
      sale: sale(25),
      earlier: [refund],
      returns: [{ item: sold(25), qty: 1 }],
      newLines: [newLine(30)],
      reason: "Wrong colour",
      paymentMethod: "cash",
      shopVatRate: 20,
      money,
    });
    expect(built).toEqual({ ok: false, error: '"Headphones" has already been fully refunded.' });
  });
});
