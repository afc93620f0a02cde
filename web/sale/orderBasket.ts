// Goods ordered in from a supplier at the till: the order a basket makes (what
// is taken now and what is left for collection), the deposit shared over the
// ordered lines, and the line that later pays an order's balance.
import { NOTHING, roundMoney } from "../shared/money";
import { repairIdOfLine } from "./repairLines";
import { fixedServiceLine, isTradeInLine, lineTotalAfterDiscount, type BasketLine } from "./basket";

export interface SupplierOrderLine {
  name: string;
  qty: number;
  full_total: number;
}

export interface OrderCustomer {
  first_name?: string;
  last_name?: string;
  email?: string;
  phone?: string;
  address?: string;
}

/** The order a sale makes, as its `payment_details` keep it. */
export interface NewSupplierOrder {
  status: "open" | "settled";
  lines: SupplierOrderLine[];
  order_total: number;
  deposit_paid: number;
  balance_due: number;
  customer?: OrderCustomer;
}

/** A line that pays an earlier order's balance. */
export function isOrderBalanceLine(line: Pick<BasketLine, "balance_of_transaction_id">): boolean {
  return typeof line.balance_of_transaction_id === "string" && line.balance_of_transaction_id !== "";
}

/** "Order this" applies to goods: not to a trade-in, a balance line, or a line of a repair's money. */
export function canOrderLine(line: BasketLine): boolean {
  return !isTradeInLine(line) && !isOrderBalanceLine(line) && repairIdOfLine(line) === null;
}

/** The typed "Pay now" text as a deposit: blank takes the whole order, anything else is capped to it. */
function depositFromText(total: number, payNowText: string): number {
  if (payNowText.trim() === "") return total;
  const typed = Number(payNowText.trim());
  return roundMoney(Math.min(total, Math.max(0, Number.isFinite(typed) ? typed : 0)));
}

export function newSupplierOrderFromBasket(
  basket: readonly BasketLine[],
  payNowText: string,
  customer?: OrderCustomer | null,
): NewSupplierOrder | null {
  const ordered = basket.filter((l) => l.to_order === true && !isOrderBalanceLine(l));
  if (!ordered.length) return null;
  const lines = ordered.map((l) => ({
    name: (l.receipt_name || l.name || "").trim() || "Item",
    qty: l.qty,
    full_total: roundMoney(Math.max(0, lineTotalAfterDiscount(l))),
  }));
  const order_total = roundMoney(lines.reduce((s, l) => s + l.full_total, 0));
  const deposit_paid = depositFromText(order_total, payNowText);
  const balance_due = roundMoney(Math.max(0, order_total - deposit_paid));
  const order: NewSupplierOrder = { status: balance_due > NOTHING ? "open" : "settled", lines, order_total, deposit_paid, balance_due };
  const kept = cleanCustomer(customer);
  if (kept) order.customer = kept;
  return order;
}

/** The customer fields with the blank ones left out; null when none is filled. */
function cleanCustomer(customer: OrderCustomer | null | undefined): OrderCustomer | null {
  if (!customer) return null;
  const out: OrderCustomer = {};
  for (const key of ["first_name", "last_name", "email", "phone", "address"] as const) {
    const v = typeof customer[key] === "string" ? customer[key]!.trim() : "";
    if (v) out[key] = v;
  }
  return Object.keys(out).length ? out : null;
}

export interface DepositLine {
  id: string;
  lineTotal: number;
  toOrder: boolean;
}

/**
 * Shares a deposit over the ordered lines by their totals, in pence; the last
 * ordered line takes what is left, so the shares add up to the deposit.
 */
export function allocateOrderDeposit(lines: readonly DepositLine[], deposit: number): Map<string, number> {
  const ordered = lines.filter((l) => l.toOrder && l.lineTotal > 0);
  const out = new Map<string, number>();
  const total = ordered.reduce((s, l) => s + l.lineTotal, 0);
  if (!ordered.length || !(total > 0)) return out;
  const d = roundMoney(Math.min(total, Math.max(0, deposit)));
  let left = d;
  ordered.forEach((line, i) => {
    const share =
      i === ordered.length - 1
        ? roundMoney(Math.min(line.lineTotal, Math.max(0, left)))
        : roundMoney(Math.min(line.lineTotal, Math.max(0, roundMoney((line.lineTotal / total) * d))));
    out.set(line.id, share);
    left = roundMoney(left - share);
  });
  return out;
}

export interface OpenOrderRef {
  transactionId: string;
  receiptNumber: string;
  balance: number;
  lineNames: string[];
}

export type OrderBalanceOutcome = { added: true; line: BasketLine } | { added: false; reason: "nothing_due" | "in_basket" };

/** The basket line that pays an open order's balance; nothing when it is paid or already in the basket. */
export function orderBalanceLine(order: OpenOrderRef, basket: readonly BasketLine[]): OrderBalanceOutcome {
  const balance = roundMoney(order.balance);
  if (balance <= NOTHING) return { added: false, reason: "nothing_due" };
  if (basket.some((l) => l.balance_of_transaction_id === order.transactionId)) return { added: false, reason: "in_basket" };
  const names = order.lineNames.map((n) => n.trim()).filter(Boolean);
  return {
    added: true,
    line: fixedServiceLine(`order-balance-${order.transactionId}`, `Balance ${order.receiptNumber}`, balance, {
      receipt_name: `Balance ${order.receiptNumber}`,
      is_variable_price: true,
      note: names.length ? names.join(", ") : "Balance of order",
      balance_of_transaction_id: order.transactionId,
      balance_of_receipt: order.receiptNumber,
    }),
  };
}

/**
 * The sale's `payment_details` with the order it makes and the earlier order whose
 * balance it pays; either makes the details an object even when the payment needs none.
 */
export function orderPaymentDetails(
  details: Record<string, unknown> | null,
  basket: readonly BasketLine[],
  order: NewSupplierOrder | null,
): Record<string, unknown> | null {
  const balance = basket.find(isOrderBalanceLine);
  if (!order && !balance) return details;
  const out = { ...(details ?? {}) };
  if (order) out.supplier_order = order;
  if (balance)
    out.order_balance_of = { transaction_id: balance.balance_of_transaction_id, receipt_number: balance.balance_of_receipt ?? null };
  return out;
}
