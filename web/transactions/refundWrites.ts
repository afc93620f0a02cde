// Writing refunds: against a receipt (never more than is left after earlier
// refunds and exchanges) and without one. The refund row, the stock coming back
// and the repair's payment change are stored in one local transaction, the
// stock after the refund row, so no unit goes back on the shelf for a refund
// that was not recorded.
import {
  generateUuid,
  isOnline,
  makeReceiptNumber,
  nowIso,
  repositories,
  withNetworkTimeout,
  writeTogether,
  type StoreRow,
  type TransactionLine,
  type Writes,
} from "../data/storage";
import { uniqueReceiptNumbers } from "../data/receiptNumbers";
import { scheduleTransactionPush } from "../data/saleWrites";
import { repairIdOfLine } from "../sale/repairLines";
import { stockItemIdOfLine } from "../shared/stockLines";
import { REFUND_SPLIT_TOLERANCE, roundMoney, withinTolerance } from "../shared/money";
import {
  lineAmountLeft,
  lineFullAmount,
  lineQtyLeft,
  refundedAmountByLine,
  refundLineAmount,
  refundLineKey,
  returnsOfSale,
} from "../sale/refunds";
import { STOCK_STORES, writeReturnAuditOnly, writeReturnMovement, type MovementContext } from "../stock/stockBatches";
import type { TransactionRow } from "../sale/transactionRecord";
import { transactionAmountForRepair } from "./repairLinks";
import { primaryRepairIdOfTransaction, type StoredTransaction } from "./transactionLoading";

type TransactionRecord = StoreRow<"transactions">;

const REFUND_COLUMNS =
  "id, shop_id, created_at, type, total_amount, subtotal, tax_amount, tax_rate, items, receipt_number, repair_id, payment_method, payment_details, staff_id, staff_name, notes, original_transaction_id, refund_reason";

export type RefundResult =
  { success: true; receiptNumber: string; refundTotal: number; refundTx: StoredTransaction } | { success: false; error: string };

/** The refunds and exchanges of a sale, this device's and (online) the back-end's, newest first. */
export async function loadRefundsOfSale(saleId: string, shopId: string): Promise<StoredTransaction[]> {
  const byId = new Map<string, StoredTransaction>();
  const local = (await repositories.transactions.shopRows(shopId)) as StoredTransaction[];
  for (const r of returnsOfSale(saleId, local)) byId.set(r.id, r);
  if (isOnline()) {
    try {
      const { data, error } = await withNetworkTimeout(
        repositories.transactions.remote().select(REFUND_COLUMNS).eq("shop_id", shopId).eq("original_transaction_id", saleId),
        4000,
      );
      if (!error && Array.isArray(data)) {
        for (const r of returnsOfSale(saleId, data as StoredTransaction[])) if (!byId.has(r.id)) byId.set(r.id, r);
      }
    } catch {
      // This device's refunds are what there is to go on.
    }
  }
  return [...byId.values()].sort((a, b) => String(b.created_at ?? "").localeCompare(String(a.created_at ?? "")));
}

export interface RefundItem {
  item: TransactionLine;
  qty: number;
  amountOverride?: number | null;
}

export interface RefundRequest {
  originalTx: StoredTransaction;
  shopId: string;
  staffId?: string | null;
  staffName?: string | null;
  items: RefundItem[];
  reason: string;
  notes?: string | null;
  isFaulty?: boolean;
  paymentMethod: string;
  paymentDetails?: Record<string, unknown> | null;
  vatRate?: number;
  formatMoney?: (n: number) => string;
}

function isPartialAmount(entry: RefundItem): boolean {
  const full = refundLineAmount(entry.item, entry.qty);
  return typeof entry.amountOverride === "number" && entry.amountOverride > 0 && entry.amountOverride < full - 0.01;
}

/**
 * What each requested item pays back, in pence, given the earlier refunds and
 * exchanges; the request's own items count against what is left in turn.
 */
function refundAmounts(items: RefundItem[], earlier: readonly TransactionRow[]): number[] {
  const refunded = new Map(refundedAmountByLine(earlier));
  return items.map((entry) => {
    const amount = roundMoney(refundLineAmount(entry.item, entry.qty, entry.amountOverride, refunded));
    const key = refundLineKey(entry.item);
    refunded.set(key, (refunded.get(key) ?? 0) + amount);
    return amount;
  });
}

/** The refund lines of the requested items: the sold line with what comes back of it. */
function refundLines(items: RefundItem[], amounts: number[]): TransactionLine[] {
  return items.map((entry, i) => {
    const amount = amounts[i];
    const sold = typeof entry.item.qty === "number" && entry.item.qty > 0 ? entry.item.qty : 1;
    const soldUnit = typeof entry.item.unit_price === "number" ? entry.item.unit_price : lineFullAmount(entry.item) / sold;
    return {
      ...entry.item,
      qty: entry.qty,
      line_total: amount,
      unit_price: isPartialAmount(entry) ? amount / entry.qty : soldUnit,
      line_kind: "refund",
    };
  });
}

/** Checks the request against what is left of each line, the request's own lines counted together. */
export function checkReturnsAgainstLeft(
  items: RefundItem[],
  earlier: readonly TransactionRow[],
  money: (n: number) => string,
): string | null {
  const refunded = new Map(refundedAmountByLine(earlier));
  for (const entry of items) {
    const name = entry.item.name || "Item";
    const amount = refundLineAmount(entry.item, entry.qty, entry.amountOverride, refunded);
    const left = lineAmountLeft(entry.item, refunded);
    if (left <= 0.009) return `"${name}" has already been fully refunded.`;
    // Units are checked with a partial amount too: a smaller sum never makes more units come back than are left.
    const qtyLeft = lineQtyLeft(entry.item, refunded);
    if (entry.qty > qtyLeft) return `Cannot refund qty ${entry.qty} for "${name}" — only ${qtyLeft} remains.`;
    if (amount > left + 0.01) return `Cannot refund ${money(amount)} for "${name}" — only ${money(left)} remains.`;
    const key = refundLineKey(entry.item);
    refunded.set(key, (refunded.get(key) ?? 0) + amount);
  }
  return null;
}

/** A split refund's cash and card parts: neither below 0, and together the refund total. */
function checkRefundSplit(details: Record<string, unknown> | null | undefined, total: number, money: (n: number) => string): string | null {
  if (!details || !("cash_amount" in details || "card_amount" in details)) return null;
  const cash = Number(details.cash_amount ?? 0);
  const card = Number(details.card_amount ?? 0);
  if (!Number.isFinite(cash) || !Number.isFinite(card) || cash < 0 || card < 0) return "Split refund parts cannot be below zero.";
  if (!withinTolerance(cash + card, total, REFUND_SPLIT_TOLERANCE))
    return `Split refund must equal total. Cash+Card = ${money(roundMoney(cash + card))}`;
  return null;
}

function refundRow(input: {
  shopId: string;
  total: number;
  rate: number;
  items: TransactionLine[];
  paymentMethod: string;
  paymentDetails: Record<string, unknown> | null;
  staffId?: string | null;
  staffName?: string | null;
  originalId: string | null;
  reason: string;
  repairId: string | null;
  notes: string;
}): TransactionRecord {
  const id = generateUuid();
  return {
    id,
    shop_id: input.shopId,
    created_at: nowIso(),
    receipt_number: makeReceiptNumber(id),
    type: "refund",
    subtotal: -input.total,
    tax_amount: -(input.total * input.rate) / (100 + input.rate),
    tax_rate: input.rate,
    total_amount: -input.total,
    discount_amount: 0,
    promo_code_id: null,
    promo_discount_amount: 0,
    payment_method: input.paymentMethod,
    payment_details: input.paymentDetails,
    payment_gateway_id: null,
    payment_attempt_id: null,
    staff_id: input.staffId ?? null,
    staff_name: input.staffName ?? null,
    items: input.items,
    original_transaction_id: input.originalId,
    refund_reason: input.reason,
    repair_id: input.repairId,
    notes: input.notes,
  };
}

/**
 * The part of a refund that paid for `repairId`: the refunded lines of that
 * repair, or, when the sale's lines name no repair at all, everything refunded
 * of a sale made out to the repair. Goods sold beside a repair are not its money.
 */
function repairPartOfRefund(sale: TransactionRow, lines: TransactionLine[], repairId: string): number {
  const named = (sale.items ?? []).some((l) => repairIdOfLine({ ...l, id: l.id == null ? null : String(l.id) }));
  if (!named) return sale.repair_id === repairId ? lines.reduce((s, l) => s + lineFullAmount(l), 0) : 0;
  return Math.abs(transactionAmountForRepair({ id: "refund", type: "sale", items: lines }, repairId));
}

/** Takes what came back of a repair's own lines off its amount paid, and its deposit lines off its deposit. */
export async function lowerRepairPayment(w: Writes, repairId: string, sale: TransactionRow, lines: TransactionLine[]): Promise<void> {
  const repair = await w.get("repairs", repairId);
  if (!repair) {
    console.warn("[SaleRefund] Repair payment refund update failed: the repair is not on this device", repairId);
    return;
  }
  const part = repairPartOfRefund(sale, lines, repairId);
  const deposit = lines.filter((l) => String(l.id ?? "").startsWith(`deposit-${repairId}-`)).reduce((s, l) => s + lineFullAmount(l), 0);
  if (part <= 0 && deposit <= 0) return;
  await w.update("repairs", repairId, {
    amount_paid: roundMoney(Math.max(0, (Number(repair.amount_paid) || 0) - part)),
    deposit_amount: roundMoney(Math.max(0, (Number(repair.deposit_amount) || 0) - deposit)),
    updated_at: nowIso(),
  });
}

interface StockBack {
  inventoryId: string;
  name?: string | null;
  barcode?: string | null;
  qty: number;
  cost?: number | null;
  disposition: "restock" | "faulty" | "supplier";
}

async function writeRefund(
  row: TransactionRecord,
  stock: StockBack[],
  ctx: MovementContext,
  reason: string,
  repair: { id: string; sale: TransactionRow; lines: TransactionLine[] } | null,
) {
  // A number no other sale of the shop carries, as a sale's: the refund receipt finds this refund alone.
  [row.receipt_number] = await uniqueReceiptNumbers(ctx.shopId, [String(row.id)]);
  const written = await writeTogether(
    ["transactions", "repairs", ...STOCK_STORES],
    async (w) => {
      await w.insert("transactions", row, String(row.created_at));
      // The stock coming back and the repair's payment go to the back-end with the refund, or not at all.
      w.effectsOf(String(row.id));
      for (const s of stock) {
        const item = { id: s.inventoryId, item_name: s.name ?? null, barcode: s.barcode ?? null };
        if (s.disposition === "faulty") await writeReturnAuditOnly(w, ctx, item, `Faulty Return - ${reason}`, "faulty_return");
        else if (s.disposition === "supplier") await writeReturnAuditOnly(w, ctx, item, `Return to supplier - ${reason}`, "return");
        else await writeReturnMovement(w, ctx, item, s.qty, { costPrice: s.cost, reason });
      }
      if (repair) await lowerRepairPayment(w, repair.id, repair.sale, repair.lines);
    },
    { push: false },
  );
  if (written.ok) scheduleTransactionPush(ctx.shopId);
  return written;
}

export async function processRefund(req: RefundRequest): Promise<RefundResult> {
  const money = req.formatMoney ?? ((n: number) => `£${n.toFixed(2)}`);
  const sale = req.originalTx;
  const items = req.items.filter((e) => e.qty > 0);
  if (items.length === 0) return { success: false, error: "Select at least one item to refund." };
  if (!req.reason.trim()) return { success: false, error: "Please select or enter a refund reason." };
  if (sale.type === "refund") return { success: false, error: "Cannot refund a refund receipt." };
  if (roundMoney(items.reduce((s, e) => s + refundLineAmount(e.item, e.qty, e.amountOverride), 0)) <= 0) {
    return { success: false, error: "Refund total must be greater than zero." };
  }
  const earlier = await loadRefundsOfSale(sale.id, req.shopId);
  const problem = checkReturnsAgainstLeft(items, earlier, money);
  if (problem) return { success: false, error: problem };
  const amounts = refundAmounts(items, earlier);
  const total = roundMoney(amounts.reduce((s, a) => s + a, 0));
  const splitProblem = checkRefundSplit(req.paymentDetails, total, money);
  if (splitProblem) return { success: false, error: splitProblem };

  const lines = refundLines(items, amounts);
  const repairId = primaryRepairIdOfTransaction(sale);
  const rate = typeof sale.tax_rate === "number" ? sale.tax_rate : (req.vatRate ?? 20);
  const reason = `${req.reason.trim()}${req.isFaulty ? " [FAULTY]" : ""}`;
  const row = refundRow({
    shopId: req.shopId,
    total,
    rate,
    items: lines,
    paymentMethod: req.paymentMethod,
    paymentDetails: req.paymentDetails ?? null,
    staffId: req.staffId,
    staffName: req.staffName,
    originalId: sale.id,
    reason,
    repairId,
    notes: [req.notes?.trim(), `Refund for ${sale.receipt_number ?? sale.id}`].filter(Boolean).join(" — "),
  });
  const stock: StockBack[] = [];
  for (const entry of items) {
    const inventoryId = stockItemIdOfLine(entry.item);
    const units = isPartialAmount(entry) ? 0 : entry.qty;
    if (!inventoryId || units <= 0) continue;
    stock.push({
      inventoryId,
      name: entry.item.name,
      barcode: entry.item.barcode,
      qty: units,
      cost: entry.item.cost_price,
      disposition: req.isFaulty ? "faulty" : "restock",
    });
  }
  const ctx: MovementContext = { shopId: req.shopId, staffId: req.staffId, staffName: req.staffName, formatMoney: money };
  const written = await writeRefund(row, stock, ctx, req.reason.trim(), repairId ? { id: repairId, sale, lines } : null);
  if (!written.ok) return { success: false, error: written.error || "Refund failed." };
  return { success: true, receiptNumber: String(row.receipt_number), refundTotal: total, refundTx: row as StoredTransaction };
}

export interface ManualRefundLine {
  id?: string | null;
  name: string;
  qty?: number;
  unit_price: number;
  cost_price?: number | null;
  barcode?: string | null;
  category?: string | null;
  source?: string | null;
  /** The stock item the line returns, when it is linked to one. */
  inventoryId?: string | null;
  stock_disposition?: "restock" | "faulty" | "supplier";
}

export interface ManualRefundRequest {
  shopId: string;
  staffId?: string | null;
  staffName?: string | null;
  items: ManualRefundLine[];
  reason: string;
  stockDisposition?: "restock" | "faulty" | "supplier";
  paymentMethod: string;
  paymentDetails?: Record<string, unknown> | null;
  vatRate?: number;
  notes?: string | null;
  formatMoney?: (n: number) => string;
}

export async function processManualRefund(req: ManualRefundRequest): Promise<RefundResult> {
  const money = req.formatMoney ?? ((n: number) => `£${n.toFixed(2)}`);
  if (req.items.length === 0) return { success: false, error: "Add at least one item to refund." };
  if (!req.reason.trim()) return { success: false, error: "Please select or enter a refund reason." };
  const qtyOf = (l: ManualRefundLine) => (typeof l.qty === "number" && l.qty > 0 ? l.qty : 1);
  const total = roundMoney(req.items.reduce((s, l) => s + Math.abs(l.unit_price) * qtyOf(l), 0));
  if (total <= 0) return { success: false, error: "Refund total must be greater than zero." };
  const splitProblem = checkRefundSplit(req.paymentDetails, total, money);
  if (splitProblem) return { success: false, error: splitProblem };
  const refundDisposition = req.stockDisposition ?? "restock";
  const lines: TransactionLine[] = req.items.map((l) => ({
    id: l.inventoryId || l.id || `manual-${generateUuid()}`,
    name: l.name,
    qty: qtyOf(l),
    unit_price: Math.abs(l.unit_price),
    line_total: Math.abs(l.unit_price) * qtyOf(l),
    cost_price: l.cost_price ?? null,
    barcode: l.barcode ?? null,
    category: l.category ?? null,
    source: l.inventoryId ? "inventory" : l.source || "manual",
    stock_disposition: l.stock_disposition ?? refundDisposition,
    line_kind: "refund",
  }));
  const stock: StockBack[] = req.items
    .filter((l) => !!l.inventoryId)
    .map((l) => ({
      inventoryId: String(l.inventoryId),
      name: l.name,
      barcode: l.barcode,
      qty: qtyOf(l),
      cost: l.cost_price,
      disposition: l.stock_disposition ?? refundDisposition,
    }));
  const reason = `${req.reason.trim()}${refundDisposition === "faulty" ? " [FAULTY]" : refundDisposition === "supplier" ? " [SUPPLIER]" : ""}`;
  const row = refundRow({
    shopId: req.shopId,
    total,
    rate: req.vatRate ?? 20,
    items: lines,
    paymentMethod: req.paymentMethod,
    paymentDetails: req.paymentDetails ?? null,
    staffId: req.staffId,
    staffName: req.staffName,
    originalId: null,
    reason,
    repairId: null,
    notes: req.notes?.trim() || "Manual refund (no original receipt)",
  });
  const ctx: MovementContext = { shopId: req.shopId, staffId: req.staffId, staffName: req.staffName, formatMoney: money };
  const written = await writeRefund(row, stock, ctx, req.reason.trim(), null);
  if (!written.ok) return { success: false, error: written.error || "Manual refund failed." };
  return { success: true, receiptNumber: String(row.receipt_number), refundTotal: total, refundTx: row as StoredTransaction };
}
