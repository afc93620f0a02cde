// The lines a refund can take back, as the refund panels offer them: each with
// the units and money it has left, a chosen quantity and an optional partial amount.
import { REFUND_SPLIT_TOLERANCE, readMoneyText, roundMoney, withinTolerance } from "../shared/money";
import { isRefundableLine, lineAmountLeft, lineQtyLeft, refundedAmountByLine, refundLineKey, unitsValue } from "../sale/refunds";
import type { TransactionLine } from "../data/storage";
import type { TransactionRow } from "../sale/transactionRecord";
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
  return roundMoney(Math.min(unitsValue(c.line, c.qty, c.maxQty, c.maxAmount), c.maxAmount));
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
      const amount = choiceAmount(c);
      const value = unitsValue(c.line, c.qty, c.maxQty, c.maxAmount);
      return { item: c.line, qty: c.qty, amountOverride: amount < value - 0.005 ? amount : null };
    });
}

/**
 * The cash and card parts of a split refund as typed: each must read as an
 * amount of money of 0 or more (a minus sign, an exponent or a hexadecimal
 * number is not one), and together they must give the refund total.
 */
export function splitRefundParts(
  cashText: string,
  cardText: string,
  total: number,
): { cash: number; card: number; sum: number; matches: boolean } {
  const cashRead = readMoneyText(cashText);
  const cardRead = readMoneyText(cardText);
  const cash = cashRead.ok ? roundMoney(cashRead.value ?? 0) : 0;
  const card = cardRead.ok ? roundMoney(cardRead.value ?? 0) : 0;
  const sum = roundMoney(cash + card);
  return { cash, card, sum, matches: cashRead.ok && cardRead.ok && withinTolerance(sum, total, REFUND_SPLIT_TOLERANCE) };
}

/**
 * What staff must do by hand for the card part of a refund: the till sends no
 * refunds to a card terminal, so the card is refunded on the terminal itself.
 */
export function cardRefundNotice(
  method: string,
  details: Record<string, unknown> | null,
  total: number,
  money: (n: number) => string,
): string | null {
  const card = method === "card" ? total : method === "mixed" ? Number(details?.card_amount) || 0 : 0;
  if (!(card > 0.009)) return null;
  return `Card refund: now refund ${money(card)} to the customer's card on the card terminal. The till does not send refunds to the terminal.`;
}
