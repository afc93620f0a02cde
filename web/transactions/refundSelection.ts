// The lines a refund can take back, as the refund panels offer them: each with
// the units and money it has left, a chosen quantity and an optional partial amount.
import { roundMoney } from "../shared/money";
import { isRefundableLine, lineAmountLeft, lineFullAmount, lineQtyLeft, refundedAmountByLine, refundLineKey } from "../till/refunds";
import type { TransactionLine, TransactionRow } from "../till/transactionRecord";
import type { RefundItem } from "./refundWrites";

export interface RefundChoice {
  key: string;
  line: TransactionLine;
  maxQty: number;
  maxAmount: number;
  qty: number;
  selected: boolean;
  /** A smaller amount typed for the chosen units; null refunds their value. */
  partialAmount: number | null;
}

export function refundChoices(sale: TransactionRow, refunds: readonly TransactionRow[]): RefundChoice[] {
  const refunded = refundedAmountByLine(refunds);
  return (sale.items ?? [])
    .map((line, i) => ({ line, i, maxQty: lineQtyLeft(line, refunded), maxAmount: lineAmountLeft(line, refunded) }))
    .filter((c) => isRefundableLine(c.line) && c.maxQty > 0 && c.maxAmount > 0.009)
    .map((c) => ({
      key: `${refundLineKey(c.line)}#${c.i}`,
      line: c.line,
      maxQty: c.maxQty,
      maxAmount: c.maxAmount,
      qty: c.maxQty,
      selected: true,
      partialAmount: null,
    }));
}

/** The value of the chosen units, never above what the line has left. */
export function choiceValue(c: RefundChoice): number {
  const sold = typeof c.line.qty === "number" && c.line.qty > 0 ? c.line.qty : 1;
  return roundMoney(Math.min((lineFullAmount(c.line) / sold) * c.qty, c.maxAmount));
}

export function choiceAmount(c: RefundChoice): number {
  return c.partialAmount !== null ? c.partialAmount : choiceValue(c);
}

export function choicesTotal(choices: readonly RefundChoice[]): number {
  return roundMoney(choices.filter((c) => c.selected).reduce((s, c) => s + choiceAmount(c), 0));
}

/** A typed partial amount, between 0.01 and the units' value; equal within 0.01 means none. */
export function withPartialAmount(c: RefundChoice, amount: number | null): RefundChoice {
  if (amount === null || !Number.isFinite(amount)) return { ...c, partialAmount: null };
  const value = choiceValue(c);
  const clamped = roundMoney(Math.min(Math.max(amount, 0.01), value));
  return { ...c, partialAmount: Math.abs(clamped - value) <= 0.01 ? null : clamped };
}

export function withQty(c: RefundChoice, qty: number): RefundChoice {
  return { ...c, qty: Math.min(c.maxQty, Math.max(1, Math.round(qty))), partialAmount: null };
}

/** The request lines of the selected choices; a capped value goes as the amount to refund. */
export function choicesToItems(choices: readonly RefundChoice[]): RefundItem[] {
  return choices
    .filter((c) => c.selected)
    .map((c) => {
      const sold = typeof c.line.qty === "number" && c.line.qty > 0 ? c.line.qty : 1;
      const full = (lineFullAmount(c.line) / sold) * c.qty;
      const amount = choiceAmount(c);
      return { item: c.line, qty: c.qty, amountOverride: amount < full - 0.005 ? amount : null };
    });
}
