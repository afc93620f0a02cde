// The money of an exchange: goods back against a receipt (never more than is
// left after earlier refunds and exchanges), replacements sold in the same
// transaction, and the difference collected or credited.
import { paymentMethodLabel } from "../settings/formatting";
import { roundMoney } from "../shared/money";
import { fail, ok, type Result } from "../shared/result";
import { refundLineAmount } from "../sale/refunds";
import type { TransactionLine } from "../data/storage";
import type { TransactionRow } from "../sale/transactionRecord";
import { checkReturnsAgainstLeft, type RefundItem } from "../transactions/refundWrites";

export interface ExchangeInput {
  sale: TransactionRow;
  /** Earlier refunds and exchanges of the sale. */
  earlier: readonly TransactionRow[];
  returns: RefundItem[];
  /** The replacement lines, each with its line total after discount. */
  newLines: TransactionLine[];
  reason: string;
  isFaulty?: boolean;
  paymentMethod: string;
  /** The split of the amount collected, for "mixed". */
  splitDetails?: Record<string, unknown> | null;
  payoutMethod?: string;
  shopVatRate: number;
  staffId?: string | null;
  staffName?: string | null;
  paymentGatewayId?: string | null;
  paymentAttemptId?: string | null;
  money: (n: number) => string;
}

/** An exchange row's fields, with the difference (above 0 collected, below 0 credited) and its two sides. */
export interface ExchangeFields {
  fields: Record<string, unknown>;
  difference: number;
  returnValue: number;
  newTotal: number;
}

/** What one returned line is worth: its units' share of the line, capped at what an earlier partial refund left. */
function returnValueOf(r: RefundItem): number {
  return roundMoney(refundLineAmount(r.item, r.qty, r.amountOverride));
}

export function exchangeReturnValue(returns: readonly RefundItem[]): number {
  return roundMoney(returns.reduce((s, r) => s + returnValueOf(r), 0));
}

export function exchangeNewTotal(lines: readonly TransactionLine[]): number {
  return roundMoney(lines.reduce((s, l) => s + (Number(l.line_total) || 0), 0));
}

/** The exchange row's fields (without id, receipt number and time), or why it cannot be written. */
export function buildExchangeFields(input: ExchangeInput): Result<ExchangeFields> {
  if (!input.reason.trim()) return fail("Please select or enter an exchange reason.");
  const returns = input.returns.filter((r) => r.qty > 0);
  if (returns.length === 0) return fail("Select at least one item to return.");
  if (input.newLines.length === 0) {
    return fail("Add at least one replacement item (scan or search), or use Refund if the customer is not taking a new product.");
  }
  if (input.sale.type === "refund" || input.sale.type === "exchange") return fail("Cannot exchange a refund or exchange receipt.");
  const left = checkReturnsAgainstLeft(returns, input.earlier, input.money);
  if (left) return fail(left);

  const returnValue = exchangeReturnValue(returns);
  const newTotal = exchangeNewTotal(input.newLines);
  const pence = Math.round(100 * (newTotal - returnValue));
  const difference = pence / 100;
  const exchangeFields = {
    exchange_original_receipt: input.sale.receipt_number ?? null,
    exchange_reason: input.reason.trim(),
    exchange_return_total: returnValue,
    exchange_new_total: newTotal,
  };
  let details: Record<string, unknown>;
  let tail: string;
  if (pence > 0) {
    const paid =
      input.paymentMethod === "mixed"
        ? { ...(input.splitDetails ?? {}) }
        : input.paymentMethod === "cash"
          ? { cash_received: difference }
          : {};
    details = { ...paid, ...exchangeFields };
    tail = ` | Collect ${input.money(difference)}`;
  } else if (pence < 0) {
    const payout = input.payoutMethod ?? input.paymentMethod;
    details = { credit_amount: -difference, payout_method: payout, ...exchangeFields };
    tail = ` | Credit ${input.money(-difference)} via ${paymentMethodLabel(payout)}`;
  } else {
    details = { ...exchangeFields };
    tail = " | Even swap";
  }
  const returnLines: TransactionLine[] = returns.map((r) => {
    const value = returnValueOf(r);
    return {
      id: r.item.id == null ? undefined : String(r.item.id),
      // The sold line's repair, so the return names the line exactly as the sale holds it.
      ...(r.item.repair_id ? { repair_id: r.item.repair_id } : {}),
      name: r.item.name || "Item",
      barcode: r.item.barcode,
      qty: r.qty,
      unit_price: -value / r.qty,
      line_total: -value,
      tax_included: r.item.tax_included !== false,
      line_kind: "exchange_return",
      // The sold line's repair keeps the return under the same line key.
      ...(r.item.repair_id ? { repair_id: r.item.repair_id } : {}),
    };
  });
  const notes = `Exchange: ${input.reason.trim()}${input.isFaulty ? " [FAULTY]" : ""} | Return: ${input.money(returnValue)} | New: ${input.money(newTotal)}${tail}`;
  return ok({
    difference,
    returnValue,
    newTotal,
    fields: {
      type: "exchange",
      subtotal: difference,
      total_amount: difference,
      // The VAT within the difference, prices counted as including it, as a refund counts it.
      tax_amount: roundMoney((difference * input.shopVatRate) / (100 + input.shopVatRate)),
      tax_rate: input.shopVatRate,
      discount_amount: 0,
      payment_method: input.paymentMethod,
      payment_details: details,
      payment_gateway_id: pence > 0 ? (input.paymentGatewayId ?? null) : null,
      payment_attempt_id: input.paymentAttemptId ?? null,
      staff_id: input.staffId ?? null,
      staff_name: input.staffName ?? null,
      original_transaction_id: input.sale.id,
      items: [...returnLines, ...input.newLines],
      notes,
    },
  });
}
