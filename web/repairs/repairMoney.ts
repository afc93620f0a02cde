// What a repair costs: its items' amounts, the job quote, the accessories, the
// grand total and the balance, for one repair or an intake batch. Amounts are
// pounds; anything at or below 0.009 counts as nothing.
import { NOTHING, REFUND_SPLIT_TOLERANCE } from "../shared/money";
import { isRepairCategoryName } from "../shared/repairCategory";

type Fields = Record<string, unknown>;

function num(v: unknown): number | null {
  return typeof v === "number" && Number.isFinite(v) ? v : null;
}

const positive = (v: unknown): number => {
  const n = num(v);
  return n !== null && n > 0 ? n : 0;
};

/** A line's quantity: the number given, else 1. */
function quantityOf(qty: unknown): number {
  return num(qty) ?? 1;
}

/**
 * A repair item's amount: quantity × price. A price that is a number ≥ 0 is
 * what was charged (a free item is free); without one the catalogue price
 * stands in, else nothing.
 */
export function repairLineAmount(item: Fields): number {
  const price = num(item.price);
  const listPrice = num(item.list_price);
  const unit = price !== null && price >= 0 ? price : listPrice !== null && listPrice > NOTHING ? listPrice : 0;
  return quantityOf(item.qty) * unit;
}

export { isRepairCategoryName };

export function isAccessoryItem(item: Fields): boolean {
  if (item.item_kind === "accessory") return true;
  return item.item_kind !== "repair" && !isRepairCategoryName(item.category);
}

export type ItemKind = "all" | "repair" | "accessory";

function itemsOf(repair: Fields): Fields[] {
  const items = repair.repair_items;
  return Array.isArray(items) ? items.filter((i): i is Fields => !!i && typeof i === "object") : [];
}

export function sumRepairItems(items: unknown, kind: ItemKind = "all"): number {
  const list = Array.isArray(items) ? (items as Fields[]) : [];
  return list
    .filter((i) => kind === "all" || (kind === "accessory" ? isAccessoryItem(i) : !isAccessoryItem(i)))
    .reduce((sum, i) => sum + repairLineAmount(i), 0);
}

function metadataOf(repair: Fields): Fields {
  const m = repair.custom_metadata;
  return m && typeof m === "object" && !Array.isArray(m) ? (m as Fields) : {};
}

export function isBalanceClosed(repair: Fields): boolean {
  return metadataOf(repair).balance_closed === true;
}

/** The job amount typed on the form: the final price, else the quote. */
function jobAmount(repair: Fields): number {
  return positive(repair.final_price) || positive(repair.quoted_price);
}

export function repairGrandTotal(repair: Fields): number {
  if (isBalanceClosed(repair)) return 0;
  const items = itemsOf(repair);
  const accessories = sumRepairItems(items, "accessory");
  const work = sumRepairItems(items, "repair");
  if (work > NOTHING) return work + accessories;
  const job = jobAmount(repair);
  if (job > NOTHING) {
    if (accessories > NOTHING && (Math.abs(job - accessories) < 0.02 || Math.abs(job - (work + accessories)) < 0.02)) return job;
    if (accessories > NOTHING && items.some((i) => i.item_kind === "accessory")) return job + accessories;
    return job;
  }
  return accessories;
}

export interface RepairTotals {
  jobQuote: number;
  accessoryTotal: number;
  grandTotal: number;
  balanceDue: number;
}

export function repairTotals(repair: Fields): RepairTotals {
  const items = itemsOf(repair);
  const work = sumRepairItems(items, "repair");
  const grandTotal = repairGrandTotal(repair);
  return {
    jobQuote: work > NOTHING ? work : positive(repair.quoted_price),
    accessoryTotal: sumRepairItems(items, "accessory"),
    grandTotal,
    balanceDue: Math.max(0, grandTotal - (num(repair.amount_paid) ?? 0)),
  };
}

export interface BatchTotals extends RepairTotals {
  amountPaid: number;
  depositAmount: number;
}

export function batchTotals(repairs: readonly Fields[], paidFn?: (repair: Fields) => number): BatchTotals {
  const out: BatchTotals = { jobQuote: 0, accessoryTotal: 0, grandTotal: 0, balanceDue: 0, amountPaid: 0, depositAmount: 0 };
  for (const r of repairs) {
    const t = repairTotals(r);
    out.jobQuote += t.jobQuote;
    out.accessoryTotal += t.accessoryTotal;
    out.grandTotal += t.grandTotal;
    out.amountPaid += paidFn ? paidFn(r) : (num(r.amount_paid) ?? 0);
    out.depositAmount += num(r.deposit_amount) ?? 0;
  }
  out.balanceDue = Math.max(0, out.grandTotal - out.amountPaid);
  return out;
}

export function quoteSummaryLines(totals: Pick<RepairTotals, "jobQuote" | "accessoryTotal" | "grandTotal">, symbol = "£"): string[] {
  const money = (x: number) => `${symbol}${x.toFixed(2)}`;
  if (totals.accessoryTotal > 0.001) {
    return [
      `Quoted (repair): ${money(totals.jobQuote)}`,
      `Accessories: ${money(totals.accessoryTotal)}`,
      `Total quoted: ${money(totals.grandTotal)}`,
    ];
  }
  return [`Quoted: ${money(totals.jobQuote)}`];
}

/** The balance a repair ticket or receipt prints, from whichever of its fields the data carries. */
export function receiptBalanceDue(data: Fields): number | null {
  const paid = num(data.amountPaid) ?? num(data.amount_paid) ?? 0;
  let total = num(data.grandTotal) ?? num(data.quotedPriceTotal);
  if (total === null) {
    const items = data.repair_items ?? data.repairItems;
    if (Array.isArray(items)) {
      total = repairGrandTotal({
        quoted_price: data.quoted_price ?? data.quotedPrice,
        final_price: data.final_price ?? data.finalPrice,
        repair_items: items,
      });
    } else {
      total = positive(data.finalPrice) || num(data.quotedPrice);
    }
  }
  const computed = total !== null ? Math.max(0, total - paid) : null;
  const given = num(data.balanceDue);
  if (given !== null) return paid > NOTHING && computed !== null ? Math.min(given, computed) : given;
  return computed;
}

/** Paid in full: something to pay, an id, and the payments within 0.02 of it. */
export function isPaidInFull(repair: Fields, paid: number): boolean {
  const total = repairGrandTotal(repair);
  return total > NOTHING && typeof repair.id === "string" && repair.id !== "" && paid >= total - REFUND_SPLIT_TOLERANCE;
}
