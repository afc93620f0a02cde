// Refund arithmetic over a sale and what came back of it: what each sold line
// has left, and the sale as it stands once the returns are taken off. Refunds
// and the returned side of exchanges count alike, so nothing comes back twice.
import { roundMoney } from "../shared/money";
import type { TransactionLine } from "../data/storage";
import type { TransactionRow } from "./transactionRecord";

const NOTHING = 0.009;

function isNumber(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

function qtyOf(line: TransactionLine): number {
  return isNumber(line.qty) ? line.qty : 1;
}

/** Sold lines and refund lines meet under this key. */
export function refundLineKey(line: TransactionLine): string {
  return `${line.repair_id ?? ""}:${line.id ?? ""}:${line.name ?? ""}`;
}

/** The line's value, without its sign. */
export function lineFullAmount(line: TransactionLine): number {
  if (isNumber(line.line_total)) return Math.abs(line.line_total);
  return Math.abs((isNumber(line.unit_price) ? line.unit_price : 0) * qtyOf(line));
}

/** The lines of a refund or exchange that came back (an exchange's new goods did not). */
export function returnedLines(tx: TransactionRow): TransactionLine[] {
  const lines = Array.isArray(tx.items) ? tx.items : [];
  return tx.type === "exchange" ? lines.filter((l) => l.line_kind === "exchange_return") : lines;
}

/** The refunds and exchanges that took goods of `saleId` back. */
export function returnsOfSale<T extends TransactionRow>(saleId: string, rows: readonly T[]): T[] {
  return rows.filter((r) => r.original_transaction_id === saleId && (r.type === "refund" || r.type === "exchange"));
}

/** The value a refund paid back, or an exchange took back. */
export function returnedValue(tx: TransactionRow): number {
  if (tx.type !== "exchange") return Math.abs(tx.total_amount ?? 0);
  const stored = Number(tx.payment_details?.exchange_return_total);
  if (Number.isFinite(stored) && stored > 0) return stored;
  return returnedLines(tx).reduce((sum, l) => sum + lineFullAmount(l), 0);
}

function sumByLine(refunds: readonly TransactionRow[], value: (line: TransactionLine) => number): Map<string, number> {
  const out = new Map<string, number>();
  for (const refund of refunds) {
    for (const line of returnedLines(refund)) {
      const key = refundLineKey(line);
      out.set(key, (out.get(key) ?? 0) + value(line));
    }
  }
  return out;
}

export function refundedAmountByLine(refunds: readonly TransactionRow[]): Map<string, number> {
  return sumByLine(refunds, lineFullAmount);
}

export function refundedQtyByLine(refunds: readonly TransactionRow[]): Map<string, number> {
  return sumByLine(refunds, (line) => Math.abs(qtyOf(line)));
}

export function lineAmountLeft(line: TransactionLine, refunded: ReadonlyMap<string, number>): number {
  return Math.max(0, roundMoney(lineFullAmount(line) - (refunded.get(refundLineKey(line)) ?? 0)));
}

export function lineQtyLeft(line: TransactionLine, refunded: ReadonlyMap<string, number>): number {
  const left = lineAmountLeft(line, refunded);
  if (left <= NOTHING) return 0;
  const qty = qtyOf(line);
  if (qty <= 1) return 1;
  const full = lineFullAmount(line);
  if (full <= NOTHING) return qty;
  const unit = full / qty;
  // Each refund of fewer units than are left pays whole pence, up to half a penny off the unit's value; what
  // that leaves over is part of the last unit, not a unit of its own.
  return Math.max(1, Math.min(qty, Math.ceil((left - penceDrift(line)) / unit - 1e-9)));
}

/** How far the pence of a line refunded unit by unit can stray from its units' value. */
function penceDrift(line: TransactionLine): number {
  const qty = qtyOf(line) || 1;
  return Math.min(0.005 * qty, lineFullAmount(line) / qty / 2);
}

/**
 * The value of `qty` units of a line with `qtyLeft` units and `amountLeft`
 * left: the last units left take all that is left when it differs from their
 * value only by the pence earlier refunds rounded away, so a line refunded
 * unit by unit gives back exactly its amount.
 */
export function unitsValue(line: TransactionLine, qty: number, qtyLeft: number, amountLeft: number): number {
  const sold = qtyOf(line) || 1;
  const value = (lineFullAmount(line) / sold) * qty;
  if (qty >= qtyLeft && Math.abs(amountLeft - value) <= penceDrift(line) + 1e-9) return amountLeft;
  return value;
}

function isTradeIn(line: TransactionLine): boolean {
  return line.line_kind === "trade_in";
}

function signedAmount(line: TransactionLine): number {
  if (isNumber(line.line_total)) return line.line_total;
  return (isNumber(line.unit_price) ? line.unit_price : 0) * qtyOf(line);
}

export function isRefundableLine(line: TransactionLine): boolean {
  return isTradeIn(line) ? lineFullAmount(line) > NOTHING : signedAmount(line) > NOTHING;
}

/** What is left of the sale's value after its refunds. */
export function netRemaining(sale: TransactionRow, refunds: readonly TransactionRow[]): number {
  const lines = sale.items ?? [];
  if (lines.length > 0) {
    const refunded = refundedAmountByLine(refunds);
    return roundMoney(lines.reduce((sum, line) => sum + lineAmountLeft(line, refunded), 0));
  }
  const back = refunds.reduce((sum, r) => sum + returnedValue(r), 0);
  return Math.max(0, roundMoney(Math.abs(sale.total_amount ?? 0) - back));
}

export function isFullyRefundedLine(line: TransactionLine, refunded: ReadonlyMap<string, number>): boolean {
  return isRefundableLine(line) && lineAmountLeft(line, refunded) <= NOTHING && (refunded.get(refundLineKey(line)) ?? 0) > NOTHING;
}

export function isPartlyRefundedLine(line: TransactionLine, refunded: ReadonlyMap<string, number>): boolean {
  return (refunded.get(refundLineKey(line)) ?? 0) > NOTHING && lineAmountLeft(line, refunded) > NOTHING;
}

export type RefundState = "none" | "partial" | "full";

export function refundState(sale: TransactionRow, refunds: readonly TransactionRow[]): RefundState {
  if ((sale.type !== "sale" && sale.type !== "repair_payment") || refunds.length === 0) return "none";
  return netRemaining(sale, refunds) <= NOTHING ? "full" : "partial";
}

/**
 * What refunding `qty` units of a sold line pays back: the line's value per
 * sold unit times the units, capped by a partial amount when one above 0 is
 * given. Given what earlier refunds took of the line, the units that are the
 * last ones left take all that is left, so the pence of a line refunded unit
 * by unit add up to the line.
 */
export function refundLineAmount(
  item: TransactionLine,
  qty: number,
  amountOverride?: number | null,
  refunded?: ReadonlyMap<string, number>,
): number {
  const sold = qtyOf(item) || 1;
  const full = isNumber(item.line_total) ? item.line_total : (isNumber(item.unit_price) ? item.unit_price : 0) * sold;
  const amount = refunded
    ? Math.sign(full) * unitsValue(item, qty, lineQtyLeft(item, refunded), lineAmountLeft(item, refunded))
    : (full / sold) * qty;
  return isNumber(amountOverride) && amountOverride > 0 ? Math.min(amount, amountOverride) : amount;
}

export function isFaultyReason(reason: string | null | undefined): boolean {
  return /faulty|doa|defect/i.test(reason ?? "");
}

/** The staff's own words of a refund's notes, without the "Refund for <receipt>" the till adds. */
export function refundNoteText(notes: string | null | undefined, saleReceipt?: string | null): string | null {
  let text = (notes ?? "").trim();
  if (!text || text.startsWith("Refund for ")) return null;
  const tail = saleReceipt ? ` — Refund for ${saleReceipt}` : null;
  if (tail && text.endsWith(tail)) text = text.slice(0, -tail.length);
  else text = text.replace(/ — Refund for \S+$/, "");
  text = text.trim();
  return text ? text : null;
}

function isUnpricedComponent(line: TransactionLine): boolean {
  return (
    line.hide_price === true || line.line_role === "repair_component" || (isNumber(line.display_amount) && lineFullAmount(line) <= NOTHING)
  );
}

/**
 * The sale with only what is left after its refunds: fully refunded lines are
 * gone, the others carry the units and amount left, and the money fields are
 * scaled to the net.
 */
export function netTransactionAfterRefunds(sale: TransactionRow, refunds: readonly TransactionRow[]): TransactionRow {
  const refunded = refundedAmountByLine(refunds);
  const out: { line: TransactionLine; component: boolean }[] = [];
  for (const line of sale.items ?? []) {
    if (isUnpricedComponent(line)) {
      out.push({ line, component: true });
      continue;
    }
    if (!isRefundableLine(line)) {
      out.push({ line, component: false });
      continue;
    }
    const left = lineAmountLeft(line, refunded);
    if (left <= NOTHING) continue;
    const sold = qtyOf(line);
    const qty = sold > 1 ? Math.max(1, lineQtyLeft(line, refunded)) : sold;
    const sign = signedAmount(line) < 0 ? -1 : 1;
    out.push({ line: { ...line, qty, line_total: sign * left, unit_price: (sign * left) / qty }, component: false });
  }
  // A repair's unpriced parts stay only while some priced line of that repair is left.
  const repairsLeft = new Set(out.filter((e) => !e.component && lineFullAmount(e.line) > NOTHING).map((e) => e.line.repair_id ?? ""));
  const netItems = out.filter((e) => !e.component || repairsLeft.has(e.line.repair_id ?? "")).map((e) => e.line);
  const net = netRemaining(sale, refunds);
  const total = Math.abs(sale.total_amount ?? 0);
  const ratio = total > 0 ? net / total : 0;
  const scale = (v: number | null | undefined) => (isNumber(v) ? roundMoney(v * ratio) : v);
  return {
    ...sale,
    items: netItems,
    subtotal: scale(sale.subtotal),
    tax_amount: scale(sale.tax_amount),
    discount_amount: scale(sale.discount_amount),
    promo_discount_amount: scale(sale.promo_discount_amount),
    total_amount: net,
  };
}
