// Completing a sale: the basket becomes a transaction row written to this
// device first, in one local transaction with the stock movements it owes
// (batches, level and audit rows, each with its queue entry) and the orders and
// repairs it paid towards. The sale is complete once that write has committed;
// the network is tried afterwards.
import { generateUuid, makeReceiptNumber, nowIso, pushNow, writeTogether, type StoreRow, type Writes } from "../data/storage";
import { batchCandidates, chooseReceiptNumbers, firstChoicesTaken } from "../data/receiptNumbers";
import { beginPosSale, endPosSale, scheduleTransactionPush } from "../data/saleWrites";
import { paymentMethodLabel } from "../settings/formatting";
import { stockItemIdOfLine } from "../shared/stockLines";
import { shouldOpenCashDrawer, type PaymentMethod } from "../settings/paymentMethods";
import { TILL_SPLIT_TOLERANCE, isNothingAbs, roundMoney, roundToTotal, withinTolerance } from "../shared/money";
import { fail, failWith, ok, type Coded, type Result } from "../shared/result";
import {
  amountDueNow,
  changeDue,
  checkCashReceived,
  computeBasketTotals,
  computeLineBreakdown,
  discountsInPence,
  isTradeInLine,
  lineTotalAfterDiscount,
  splitPaymentDetails,
  sumSplitLines,
  vatInPence,
  type BasketLine,
  type BasketTotals,
  type LineBreakdown,
  type Promo,
  type SplitLine,
  type TradeInContact,
} from "./basket";
import { repairIdOfLine, repairIdsOfLines } from "./repairLines";
import { isStockUntracked, type StockItem } from "../stock/catalogue";
import { FOLLOW_UP_STORES, writeSaleFollowUps, type SaleFollowUps } from "./afterSaleRecords";
import { STOCK_STORES, writeSaleLineMovement, type MovementContext, type MovementItem } from "../stock/stockBatches";
import {
  allocateOrderDeposit,
  newSupplierOrderFromBasket,
  orderPaymentDetails,
  type NewSupplierOrder,
  type OrderCustomer,
} from "./orderBasket";

type TransactionRecord = StoreRow<"transactions">;

export interface TransactionLine {
  id: string;
  name: string;
  product_detail?: string;
  base_name?: string;
  barcode: string | null;
  qty: number;
  unit_price: number;
  cost_price: number;
  line_discount_type: "fixed" | "percent" | null;
  line_discount_value: number;
  line_total: number;
  source: "inventory" | "service";
  tax_included: boolean;
  category: string | null;
  catalog_service_id?: string;
  line_kind?: "trade_in";
  trade_in_contact?: TradeInContact;
  repair_id?: string;
  note?: string;
  [extra: string]: unknown;
}

export interface SaleInput {
  shopId: string;
  staff: { id: string | null; name: string | null } | null;
  basket: BasketLine[];
  orderDiscountType: "fixed" | "percent" | null;
  orderDiscountValue: number;
  promo: (Promo & { id?: string | null }) | null;
  vatRate: number;
  method: PaymentMethod;
  splitLines: SplitLine[];
  /** The typed cash amount; null when the field was left empty (exact). */
  cashTyped: number | null;
  /** Enabled card gateways of the shop; terminals are not driven from this till yet. */
  gatewaysConfigured: boolean;
  terminalGatewayId: string | null;
  /** The terminal's approval this sale records (already charged); its amount is the card part. */
  cardApproval?: { gatewayId: string; reference: string; amount: number } | null;
  /** The repair the till was opened for, when any. */
  linkedRepairId?: string | null;
  /** What is paid now on the basket's ordered lines ("Pay now", blank for all of it) and who ordered them. */
  order?: { payNow: string; customer?: OrderCustomer | null } | null;
  drawerSwitches: unknown;
  formatMoney: (amount: number) => string;
}

/** A sale that passed its checks: its totals, what is due now and the cash handed over. */
export interface CheckedSale {
  totals: BasketTotals;
  due: number;
  cashReceived: number;
}

/** The supplier order this sale makes, when the basket orders anything in. */
export function saleSupplierOrder(input: Pick<SaleInput, "basket" | "order">): NewSupplierOrder | null {
  return newSupplierOrderFromBasket(input.basket, input.order?.payNow ?? "", input.order?.customer);
}

export const TERMINAL_NOT_AVAILABLE =
  "Card terminal payments are not available on this till yet, so no card payment was taken. Take the card on a standalone card machine and choose Card without a terminal, or choose another payment method.";

const CARD_APPROVAL_MISMATCH = (reference: string) =>
  `The approved card payment (reference ${reference}) does not match this sale's card amount or terminal. Nothing was recorded; check the basket.`;

/** The amount a terminal is asked for, or null when this sale does not use one. */
export function terminalCharge(input: SaleInput, due: number): number | null {
  if (!(due > 0) || !input.terminalGatewayId) return null;
  if (input.method === "card") return roundMoney(due);
  if (input.method === "mixed") {
    const card = splitPaymentDetails(input.splitLines).card_amount;
    return card > 0 ? roundMoney(card) : null;
  }
  return null;
}

/** The checks before anything is written; none of them changes the basket. */
export function checkSale(input: SaleInput): Result<CheckedSale> {
  if (!input.staff || (!input.staff.id && !input.staff.name)) return fail("Please select a salesperson first.");
  if (input.basket.length === 0) return fail("Basket is empty.");
  const totals = computeBasketTotals(input.basket, input.orderDiscountType, input.orderDiscountValue, input.promo, input.vatRate);
  const due = amountDueNow(totals.total, saleSupplierOrder(input)?.balance_due ?? 0);
  if (input.method === "mixed") {
    const sum = sumSplitLines(input.splitLines);
    if (!withinTolerance(sum, due, TILL_SPLIT_TOLERANCE)) {
      return fail(`Split payment must equal ${input.formatMoney(due)}. Entered ${input.formatMoney(sum)}`);
    }
  }
  if (due > 0 && input.method === "card" && input.gatewaysConfigured && !input.terminalGatewayId) {
    return fail("Please select a payment terminal.");
  }
  const charge = terminalCharge(input, due);
  if (charge !== null) {
    const a = input.cardApproval;
    if (!a) return fail(TERMINAL_NOT_AVAILABLE);
    if (a.gatewayId !== input.terminalGatewayId || roundMoney(a.amount) !== roundMoney(charge)) {
      return fail(CARD_APPROVAL_MISMATCH(a.reference));
    }
  }
  let cashReceived = 0;
  if (input.method === "cash") {
    const cash = checkCashReceived(input.cashTyped, due, input.formatMoney);
    if (!cash.ok) return cash;
    cashReceived = cash.value;
  }
  return ok({ totals, due, cashReceived });
}

function firstContact(lines: BasketLine[]): TradeInContact | undefined {
  for (const l of lines) {
    const c = l.trade_in_contact;
    if (isTradeInLine(l) && c && Object.values(c).some((v) => typeof v === "string" && v.trim() !== "")) return c;
  }
  return undefined;
}

function buildPaymentDetails(input: SaleInput, totals: BasketTotals, due: number, cashReceived: number): Record<string, unknown> | null {
  const total = totals.total;
  const payout = total < 0 ? roundMoney(Math.abs(total)) : 0;
  let details: Record<string, unknown> | null = null;
  if (input.method === "mixed") {
    details = { ...splitPaymentDetails(input.splitLines) };
  } else if (input.method === "cash" && due >= 0) {
    details = { cash_received: roundMoney(cashReceived), change_due: roundMoney(changeDue(cashReceived, due, "cash")) };
  } else if (totals.hasTradeIn || total < 0) {
    details = { trade_in: totals.hasTradeIn, payout_method: input.method, customer_payout: payout };
  }
  if (totals.hasTradeIn) {
    details = details ?? {};
    details.trade_in = true;
    details.payout_method = input.method;
    if (!("customer_payout" in details) && total < 0) details.customer_payout = payout;
    const contact = firstContact(input.basket);
    if (contact) details.trade_in_contact = contact;
  }
  return orderPaymentDetails(details, input.basket, saleSupplierOrder(input));
}

/**
 * The basket's lines with their shares of the sale in whole pence that add up
 * to the rounded total: the penny that rounding each line gains or loses goes
 * to the largest line.
 */
function breakdownInPence(basket: BasketLine[], totals: BasketTotals, vatRate: number): { breakdown: LineBreakdown[]; pence: number[] } {
  const breakdown = computeLineBreakdown(basket, totals.saleDiscountRatio, vatRate);
  return {
    breakdown,
    pence: roundToTotal(
      breakdown.map((b) => b.lineTotal),
      roundMoney(totals.total),
    ),
  };
}

function toTransactionLines(
  basket: BasketLine[],
  totals: BasketTotals,
  vatRate: number,
  order: NewSupplierOrder | null = null,
): TransactionLine[] {
  const { breakdown, pence } = breakdownInPence(basket, totals, vatRate);
  // An ordered line stores its share of the deposit taken now; the rest waits on the order.
  const shares = allocateOrderDeposit(
    breakdown.map((b) => ({ id: b.item.id, lineTotal: b.lineTotal, toOrder: b.item.to_order === true })),
    order?.deposit_paid ?? 0,
  );
  return breakdown.map(({ item, lineTotal }, i) =>
    toTransactionLine(item, lineTotal, item.to_order ? (shares.get(item.id) ?? 0) : pence[i]),
  );
}

/** A stored line; `linePence` is its share in whole pence as the sale's lines add up. */
export function toTransactionLine(item: BasketLine, lineTotal: number, linePence: number): TransactionLine {
  const out: TransactionLine = {
    id: item.id,
    name: item.receipt_name || item.name,
    barcode: item.barcode ?? null,
    qty: item.qty,
    unit_price: item.price,
    cost_price: item.cost_price,
    line_discount_type: item.line_discount_type,
    line_discount_value: item.line_discount_value,
    line_total: linePence,
    source: item.source,
    tax_included: item.tax_included !== false,
    category: item.category ?? null,
  };
  if (item.product_detail) out.product_detail = item.product_detail;
  if (item.base_name) out.base_name = item.base_name;
  if (item.catalog_service_id) out.catalog_service_id = item.catalog_service_id;
  if (item.item_kind) out.item_kind = item.item_kind;
  if (item.line_role) out.line_role = item.line_role;
  if (item.hide_price) out.hide_price = true;
  if (typeof item.display_amount === "number") out.display_amount = item.display_amount;
  if (item.line_kind === "trade_in") {
    out.line_kind = "trade_in";
    if (item.trade_in_contact) out.trade_in_contact = item.trade_in_contact;
  }
  const repairId = repairIdOfLine(item);
  if (repairId) out.repair_id = repairId;
  if (repairId && item.repair_inventory_id) out.inventory_id = item.repair_inventory_id;
  const note = (item.note ?? "").trim();
  if (note) out.note = note;
  // An ordered line keeps its full share beside what is taken now.
  if (item.to_order) {
    out.to_order = true;
    out.order_full = roundMoney(lineTotal);
  }
  if (item.balance_of_transaction_id) {
    out.order_balance = true;
    if (item.balance_of_receipt) out.balance_of_receipt = item.balance_of_receipt;
  }
  return out;
}

function tradeInNotes(input: SaleInput, total: number): string | undefined {
  const trades = input.basket.filter(isTradeInLine);
  if (!trades.length) return undefined;
  const how = paymentMethodLabel(input.method);
  const parts = ["Trade-in", total < 0 ? `Paid to customer ${input.formatMoney(Math.abs(total))} via ${how}` : `Credit applied via ${how}`];
  for (const t of trades) {
    parts.push([t.name, (t.note ?? "").trim(), input.formatMoney(Math.abs(t.price * t.qty))].filter(Boolean).join(" — "));
  }
  return parts.join(" | ");
}

function commonFields(input: SaleInput, totals: BasketTotals, due: number, cashReceived: number): Record<string, unknown> {
  return {
    shop_id: input.shopId,
    promo_code_id: input.promo?.id ?? null,
    promo_discount_amount: discountsInPence(totals).promoDiscount,
    payment_method: input.method,
    payment_details: buildPaymentDetails(input, totals, due, cashReceived),
    payment_gateway_id: input.cardApproval?.gatewayId ?? null,
    payment_attempt_id: input.cardApproval?.reference ?? null,
    staff_id: input.staff?.id ?? null,
    staff_name: input.staff?.name ?? null,
  };
}

/** The transaction row of a completed basket as one record, its amounts in whole pence. */
function buildSaleRow(input: SaleInput, totals: BasketTotals, due: number, cashReceived: number): Record<string, unknown> {
  // Only a part of the total taken now (an order's later balance) scales the subtotal and VAT; the pennies
  // that rounding the total moves never do.
  const partPaid = Math.abs(due - roundMoney(totals.total)) > 0.009;
  const ratio = partPaid && Math.abs(totals.total) > 0.009 ? due / totals.total : 1;
  const repairs = repairIdsOfLines(input.basket);
  const allRepair = repairs.length > 0 && input.basket.every((l) => repairIdOfLine(l) !== null);
  const linked = input.linkedRepairId && repairs.includes(input.linkedRepairId) ? input.linkedRepairId : null;
  const balanceLine = input.basket.find((l) => typeof l.balance_of_transaction_id === "string" && l.balance_of_transaction_id !== "");
  const row: Record<string, unknown> = {
    ...commonFields(input, totals, due, cashReceived),
    type: allRepair ? "repair_payment" : "sale",
    repair_id: repairs.length === 1 ? repairs[0] : linked,
    subtotal: roundMoney(isNothingAbs(totals.total) ? totals.subtotal : ratio * totals.subtotal),
    // The VAT in the pence that take the stored subtotal, less its discounts, to the stored total.
    tax_amount: isNothingAbs(totals.total) || totals.hasTradeIn || ratio !== 1 ? roundMoney(ratio * totals.vat) : vatInPence(totals),
    tax_rate: input.vatRate,
    total_amount: roundMoney(due),
    discount_amount: discountsInPence(totals).totalDiscount,
    items: toTransactionLines(input.basket, totals, input.vatRate, saleSupplierOrder(input)),
    original_transaction_id: balanceLine?.balance_of_transaction_id ?? null,
  };
  const notes = tradeInNotes(input, totals.total);
  if (notes) row.notes = notes;
  return row;
}

/**
 * The rows to store for a basket. A basket that pays for two or more repairs
 * and nothing else is recorded as one repair payment per repair, so that each
 * repair's money is found under its own receipt; the order discount is shared
 * out by the repairs' part of the sale.
 */
export function buildSaleRows(input: SaleInput, totals: BasketTotals, due: number, cashReceived: number): Record<string, unknown>[] {
  const repairs = repairIdsOfLines(input.basket);
  const everyLineNamesOne = input.basket.every((l) => repairIdOfLine(l) !== null);
  if (repairs.length < 2 || !everyLineNamesOne) return [buildSaleRow(input, totals, due, cashReceived)];
  const { breakdown, pence } = breakdownInPence(input.basket, totals, input.vatRate);
  const saleBase = input.basket.filter((l) => !isTradeInLine(l)).reduce((sum, l) => sum + lineTotalAfterDiscount(l), 0);
  const common = commonFields(input, totals, due, cashReceived);
  const rows = breakdown.map((b, i) => ({ ...b, pence: pence[i] }));
  return repairs.map((repairId) => {
    const own = rows.filter((b) => repairIdOfLine(b.item) === repairId);
    const sum = (f: (b: (typeof rows)[number]) => number) => own.reduce((total, b) => total + f(b), 0);
    const share = !(saleBase > 0) ? 1 / repairs.length : sum((b) => lineTotalAfterDiscount(b.item)) / saleBase;
    return {
      ...common,
      type: "repair_payment",
      repair_id: repairId,
      subtotal: roundMoney(sum((b) => b.item.price * b.item.qty)),
      tax_amount: roundMoney(sum((b) => b.lineVat)),
      tax_rate: input.vatRate,
      total_amount: roundMoney(sum((b) => b.pence)),
      discount_amount: roundMoney(discountsInPence(totals).totalDiscount * share),
      items: own.map((b) => toTransactionLine(b.item, b.lineTotal, b.pence)),
      original_transaction_id: null,
    };
  });
}

/** A stored row of a sale: the fields with a fresh id, the receipt number and the time. */
function prepareTransaction(
  fields: Record<string, unknown>,
  tillShopId: string,
  receiptNumber?: string,
  id: string = generateUuid(),
): { receiptNumber: string; transactionId: string; row: TransactionRecord } {
  const receipt = receiptNumber || makeReceiptNumber(id);
  const shopId = typeof fields.shop_id === "string" && fields.shop_id ? fields.shop_id : tillShopId;
  const row: TransactionRecord = { ...fields, id, shop_id: shopId, receipt_number: receipt, created_at: nowIso() };
  return { receiptNumber: receipt, transactionId: id, row };
}

/** One sold line whose stock this device tracks. */
interface OwedMovement {
  item: MovementItem;
  qty: number;
}

/** How the rows of a new sale get their receipt numbers: each the first of its candidates still free. */
interface Numbering {
  shopId: string;
  ids: string[];
  candidates: string[][];
}

/**
 * Writes the sale's rows (pending, local-only, each with its queued insert),
 * the stock movements they owe and the follow-ups (orders and repairs the sale
 * paid towards) in one local transaction that commits only once it is on disk:
 * either all of it is on this device or none of it is. With `numbering`, each
 * row's receipt number is chosen inside that transaction from the sales it
 * sees, so two windows of one till cannot take one number. Nothing in it waits
 * on the network. Then the sale's push is scheduled.
 */
async function writeSaleLocally<T = undefined>(
  rows: TransactionRecord[],
  movements: OwedMovement[],
  ctx: MovementContext,
  more: { numbering?: Numbering; followUps?: (w: Writes) => Promise<T> } = {},
): Promise<T | undefined> {
  const written = await writeTogether(
    ["transactions", ...STOCK_STORES, ...(more.followUps ? FOLLOW_UP_STORES : [])],
    async (w) => {
      const n = more.numbering;
      const held = (numbers: string[]) =>
        Promise.all(numbers.map((x) => w.where("transactions", "receipt_number", x))).then((r) => r.flat());
      // Each row goes in under its first choice in the same round as the look-up of those numbers
      // (asked first, so it sees the store without these rows); a row whose first choice proves taken
      // is written again under the first free one, which its queued insert takes too.
      const firsts = n ? held(n.candidates.map((c) => c[0])) : null;
      // A write that fails before the look-up is read fails the whole transaction, look-up and all.
      firsts?.catch(() => undefined);
      if (n) rows.forEach((row, i) => (row.receipt_number = n.candidates[i][0]));
      for (const row of rows) await w.insert("transactions", row, String(row.created_at));
      if (n && firsts) {
        const known = await firsts;
        const taken = firstChoicesTaken(n.shopId, n.candidates, n.ids, known);
        if (taken.some(Boolean)) {
          known.push(...(await held(n.candidates.filter((_c, i) => taken[i]).flatMap((c) => c.slice(1)))));
          const numbers = chooseReceiptNumbers(n.shopId, n.candidates, n.ids, known);
          for (const [i, row] of rows.entries()) {
            if (row.receipt_number === numbers[i]) continue;
            row.receipt_number = numbers[i];
            await w.insert("transactions", row, String(row.created_at));
          }
        }
      }
      // The sale's stock and the repairs it paid towards move on the back-end once it holds the sale.
      if (rows.length) w.effectsOf(String(rows[0].id));
      for (const m of movements) await writeSaleLineMovement(w, ctx, m.item, m.qty);
      return more.followUps ? await more.followUps(w) : undefined;
    },
    { push: false, durable: true },
  );
  if (!written.ok) throw new Error(written.error);
  const shops = new Set(rows.map((r) => r.shop_id));
  for (const shopId of shops) scheduleTransactionPush(shopId);
  return written.value;
}

export interface CompletedSale {
  receiptNumber: string;
  transactionIds: string[];
  total: number;
  due: number;
  drawer: boolean;
  toast: string;
  /** The repairs this sale paid for, in basket order. */
  repairIds: string[];
  /** Settled: a completed sale is on this device (its rows, stock, orders and repairs in one write). */
  persisted: Promise<void>;
  /** The network attempt after the local write. */
  background: Promise<void>;
  /** The whole sale as the receipt shows it, under the first stored row's id and receipt number. */
  row: Record<string, unknown>;
  /** The rows as they were stored (more than one when several repairs were paid). */
  rows: Record<string, unknown>[];
  /** The orders and repairs the sale's write brought up to date. */
  followUps: SaleFollowUps;
}

/**
 * Why a sale did not complete: `ignored` a second tap while one runs (nothing to show), `refused` a check
 * before anything was written, `not_saved` the local write failed, `failed` anything else.
 */
export type SaleFailure = Coded<"ignored" | "refused" | "not_saved" | "failed">;

export type CompleteResult = Result<CompletedSale, SaleFailure>;

/** The answer to a second tap while a sale runs. */
export const SALE_IGNORED: Result<never, SaleFailure> = failWith("ignored", "");

/** A sale whose local write failed: nothing of it is recorded, and the basket is still there. */
export const NOT_SAVED =
  "This sale could not be saved on this device, so it is not recorded and no receipt was made. The basket is still here: tap the button again to save it. If it fails again, reload the till and ring the sale up again.";

/**
 * Completes a sale once. The guard is a plain object checked and set before
 * anything else runs, so a second tap is ignored; after a sale it stays set
 * until the page has moved on from that basket (`releaseSaleGuard`). The sale
 * counts as completed only once its one local write has committed: a failed
 * write records nothing and leaves the basket to be tried again.
 */
export async function completeSale(
  guard: { running: boolean },
  input: SaleInput,
  loadedItems: Map<string, StockItem>,
): Promise<CompleteResult> {
  if (guard.running) return SALE_IGNORED;
  const check = checkSale(input);
  if (!check.ok) return failWith("refused", check.error);
  guard.running = true;
  beginPosSale();
  let done = false;
  try {
    const { totals, due, cashReceived } = check.value;
    // Everything the write needs is built before its transaction opens.
    const stored = buildSaleRows(input, totals, due, cashReceived);
    const ids = stored.map(() => generateUuid());
    const candidates = batchCandidates(input.shopId, ids);
    const writes = stored.map((row, i) => prepareTransaction(row, input.shopId, candidates[i][0], ids[i]));
    const movements = owedMovements(input, loadedItems);
    const at = String(writes[0].row.created_at);
    let followUps: SaleFollowUps;
    try {
      followUps = (await writeSaleLocally(
        writes.map((w) => w.row),
        movements,
        movementContext(input),
        {
          numbering: { shopId: input.shopId, ids, candidates },
          followUps: (w) =>
            writeSaleFollowUps(
              w,
              input.basket,
              writes.map((x) => x.row),
              at,
            ),
        },
      ))!;
    } catch (error) {
      console.error("[POS] Sale could not be saved to this device:", error);
      return failWith("not_saved", NOT_SAVED);
    }
    for (const w of writes) w.receiptNumber = String(w.row.receipt_number);
    const first = writes[0];
    // Several rows print as one receipt: the whole sale under the first row's number.
    const receiptRow =
      writes.length === 1
        ? first.row
        : {
            ...buildSaleRow(input, totals, due, cashReceived),
            id: first.transactionId,
            receipt_number: first.receiptNumber,
            created_at: first.row.created_at,
          };
    const toast =
      totals.total < 0
        ? `Paid ${input.formatMoney(Math.abs(totals.total))} to customer. Receipt: ${first.receiptNumber} — choose receipt option above.`
        : `Sale saved. Receipt: ${first.receiptNumber} — choose receipt option above.`;
    const cashPart = input.method === "mixed" ? splitPaymentDetails(input.splitLines).cash_amount : 0;
    const drawer = due > 0 && shouldOpenCashDrawer(input.method, input.drawerSwitches, { cash_amount: cashPart });
    const background = pushNow(input.shopId).catch((error: unknown) => console.warn("[POS] Post-sale stock/order work failed:", error));
    done = true;
    return ok({
      receiptNumber: first.receiptNumber,
      transactionIds: writes.map((w) => w.transactionId),
      total: totals.total,
      due,
      drawer,
      toast,
      repairIds: repairIdsOfLines(input.basket),
      persisted: Promise.resolve(),
      background,
      row: receiptRow,
      rows: writes.map((w) => w.row),
      followUps,
    });
  } catch (error) {
    console.error("[POS] Sale completion failed:", error);
    return failWith("failed", error instanceof Error && error.message ? error.message : "Sale failed. Please try again.");
  } finally {
    if (!done) guard.running = false;
    endPosSale();
  }
}

/** Lets the next sale start: called once the receipt choice of the last one is closed and the basket reset. */
export function releaseSaleGuard(guard: { running: boolean }): void {
  guard.running = false;
}

function movementContext(input: SaleInput): MovementContext {
  return { shopId: input.shopId, staffId: input.staff?.id ?? null, staffName: input.staff?.name ?? null, formatMoney: input.formatMoney };
}

/** The stock movements a basket owes: tracked stock lines that are not ordered in. */
function owedMovements(input: SaleInput, loadedItems: Map<string, StockItem>): OwedMovement[] {
  const out: OwedMovement[] = [];
  for (const line of input.basket) {
    if (line.to_order) continue;
    // A repair item sold here takes its units from the stock item the ticket named.
    const item = loadedItems.get(stockItemIdOfLine({ ...line, inventory_id: line.repair_inventory_id }) ?? "");
    if (!item || isStockUntracked(item)) continue;
    out.push({ item, qty: line.qty });
  }
  return out;
}
