/**
 * Receipt records of stored transactions (refunds, exchanges, reprints, e-mails) and the rules
 * that every till receipt shares: VAT wording, the staff line, the drawer rule, receipt-number
 * lookups and the e-mail subject.
 */
import QRCode from "qrcode";
import { formatMoney, isNumber } from "../print/receiptText";
import { receiptFieldsFromSettings } from "../print/receiptTemplates";
import { paymentMethodLabel } from "../settings/formatting";
import { shouldOpenCashDrawer } from "../settings/paymentMethods";
import { roundMoney } from "../shared/money";
import {
  type ReceiptData,
  type ReceiptItem,
  type ReceiptLine,
  type ReceiptShopSettings,
  type ReceiptSplitPart,
} from "../print/receiptTypes";
import { getLocalPromoCode, receiptPromoBlock, type PromoCodeRow } from "./receiptPromo";
import { netTransactionAfterRefunds } from "./refunds";
import type { TransactionRow } from "./transactionRecord";

export type { TransactionRow };

/** The shop settings that till receipts read beyond the receipt layout. */
export interface TillReceiptSettings extends ReceiptShopSettings {
  vat_rate?: number;
  receipt_repair_display?: string;
  receipt_email_subject?: string;
  receipt_promo_default_position?: string;
  open_drawer_on_payment_methods?: unknown;
}

/** Unpriced repair rows show their own amount unless the shop prints one repair total or every item. */
export function showsRepairBreakdown(settings: TillReceiptSettings): boolean {
  const display = settings.receipt_repair_display;
  return display !== "grouped_total" && display !== "itemized";
}

export interface TransactionReceiptExtras {
  originalReceipt?: string;
  refundDue?: number;
  openCashDrawer?: boolean;
  cashReceived?: number;
  changeDue?: number;
  linkedRepairTicket?: string;
}

/** Receipt numbers as people type them: no "#", spaces or hyphens, any case. */
export function normalizeReceiptNumber(text: string | null | undefined): string {
  return (text ?? "").replace(/[#\s-]+/g, "").toUpperCase();
}

/**
 * What a receipt number finds: nothing, the one sale with exactly that number, several with it, or, when
 * none has it, sales whose numbers are close to it ("near"), to be offered as a list and never opened.
 */
export type ReceiptLookup<T> =
  { kind: "none" } | { kind: "one"; match: T } | { kind: "several"; matches: T[] } | { kind: "near"; matches: T[] };

/** Finds the sale a typed receipt number names; several matches are reported, never guessed. */
export function findByReceiptNumber<T extends { receipt_number?: string | null }>(rows: readonly T[], typed: string): ReceiptLookup<T> {
  const wanted = normalizeReceiptNumber(typed);
  if (!wanted) return { kind: "none" };
  const matches = rows.filter((r) => normalizeReceiptNumber(r.receipt_number) === wanted);
  if (matches.length === 0) return { kind: "none" };
  if (matches.length === 1) return { kind: "one", match: matches[0] };
  return { kind: "several", matches };
}

export function receiptTitleForType(type: string, total: number): string {
  if (type === "refund") return "REFUND RECEIPT";
  if (type === "exchange") return "EXCHANGE RECEIPT";
  return total < 0 ? "TRADE-IN / REFUND RECEIPT" : "RECEIPT";
}

interface VatLine {
  price?: number;
  unit_price?: number;
  tax_included?: boolean;
  line_kind?: string;
}

function vatLines(lines: readonly VatLine[]): VatLine[] {
  return lines.filter((l) => l.line_kind !== "trade_in" && (l.price ?? l.unit_price ?? 0) >= 0);
}

function mixesVatKinds(lines: readonly VatLine[]): boolean {
  const counted = vatLines(lines);
  const inc = counted.filter((l) => l.tax_included !== false).length;
  return inc > 0 && inc < counted.length;
}

export function vatTotalLabel(rate: number, lines: readonly VatLine[], options: { salesOnlySuffix?: boolean } = {}): string {
  const base = `VAT @ ${rate}%`;
  if (options.salesOnlySuffix) return `${base} (sales)`;
  const counted = vatLines(lines);
  if (counted.length === 0) return base;
  const inc = counted.filter((l) => l.tax_included !== false).length;
  if (inc === counted.length) return `${base} (included in prices)`;
  if (inc === 0) return `${base} (added to prices)`;
  return `${base} (mixed inc/ex)`;
}

/** "ex VAT" or "inc VAT" on a line, only when the lines mix both kinds. */
export function lineTaxNote(taxIncluded: boolean | undefined, lines: readonly VatLine[]): string | undefined {
  if (!mixesVatKinds(lines)) return undefined;
  return taxIncluded === false ? "ex VAT" : "inc VAT";
}

export function staffLine(name: string | null | undefined, settings: TillReceiptSettings): ReceiptLine | null {
  if (settings.receipt_show_staff_name === false) return null;
  const full = (name ?? "").trim();
  if (!full) return { label: "Staff", value: "—" };
  return { label: "Staff", value: settings.receipt_staff_name_format === "first" ? full.split(/\s+/)[0] : full };
}

/** The en-GB date and time that receipts print, "05 Mar 2026, 14:30". */
export function receiptDateTime(iso: string | null | undefined): string {
  if (!iso) return "—";
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return "—";
  return d.toLocaleString("en-GB", { day: "2-digit", month: "short", year: "numeric", hour: "2-digit", minute: "2-digit" });
}

const SPLIT_LABELS: Record<string, string> = {
  transfer: "Bank",
  bank: "Bank",
  invoice: "Invoice",
  card: "Card",
  terminal: "Card",
  cash: "Cash",
};

function splitParts(details: Record<string, unknown> | null | undefined): ReceiptSplitPart[] | undefined {
  const splits = details?.splits;
  if (!Array.isArray(splits)) return undefined;
  const parts = splits
    .filter((s): s is { method: string; amount: number } => !!s && typeof s === "object" && isNumber((s as { amount?: unknown }).amount))
    .filter((s) => s.amount >= 0.005)
    .map((s) => ({ label: SPLIT_LABELS[String(s.method).toLowerCase()] ?? String(s.method), amount: s.amount }));
  return parts.length > 0 ? parts : undefined;
}

function num(v: unknown): number | undefined {
  return isNumber(v) ? v : undefined;
}

function refundOriginalReceipt(notes: string | null | undefined): string | undefined {
  const m = (notes ?? "").match(/Refund for (\S+)/);
  return m ? m[1] : undefined;
}

export function buildReceiptDataFromTransaction(
  tx: TransactionRow,
  settings: TillReceiptSettings,
  extras: TransactionReceiptExtras = {},
): ReceiptData {
  const shop = receiptFieldsFromSettings(settings);
  const sym = shop.currencySymbol ?? "£";
  const money = (n: number) => formatMoney(sym, roundMoney(n));
  const minus = (n: number) => `-${money(Math.abs(n))}`;
  const lines = tx.items ?? [];
  const grouped = showsRepairBreakdown(settings);
  const items: ReceiptItem[] = lines.map((l) => {
    const qty = isNumber(l.qty) ? l.qty : 1;
    let name = l.name ?? "Item";
    if (l.line_kind === "exchange_return") name = `RETURN: ${name}`;
    const item: ReceiptItem = { name, qty, tax_included: l.tax_included !== false };
    if (l.line_role) item.line_role = l.line_role;
    if (l.line_kind === "trade_in") item.line_kind = "trade_in";
    const note = l.note?.trim();
    if (note) item.note = note;
    if (settings.receipt_show_item_barcode && l.barcode) item.barcode = l.barcode;
    if (l.hide_price || l.line_role === "repair_component") {
      item.price = 0;
      item.line_total = 0;
      item.hide_price = true;
      item.style = "repair_detail";
      if (grouped && isNumber(l.display_amount)) item.display_amount = l.display_amount;
      return item;
    }
    const total = isNumber(l.line_total) ? l.line_total : isNumber(l.unit_price) ? l.unit_price * qty : 0;
    item.line_total = total;
    item.price = isNumber(l.unit_price) ? l.unit_price : qty ? total / qty : 0;
    const taxNote = lineTaxNote(l.tax_included, lines);
    if (taxNote) item.taxNote = taxNote;
    return item;
  });

  const total = tx.total_amount ?? 0;
  const details = tx.payment_details ?? {};
  const method = (tx.payment_method ?? "").toLowerCase();
  const isRefund = tx.type === "refund";
  const isExchange = tx.type === "exchange";
  const evenExchange = isExchange && Math.abs(total) < 0.005;
  const creditExchange = isExchange && total < -0.004;

  const receiptLines: ReceiptLine[] = [];
  if (isRefund) {
    const original = extras.originalReceipt ?? refundOriginalReceipt(tx.notes);
    if (original) receiptLines.push({ label: "Original Receipt", value: original });
    else receiptLines.push({ label: "Type", value: "Manual refund (no original receipt)" });
    const cashPart = num(details.cash_amount) ?? 0;
    const refundDue = extras.refundDue ?? (method === "cash" || (method === "mixed" && cashPart !== 0) ? Math.abs(total) : 0);
    if (refundDue > 0) receiptLines.push({ label: "Paid to customer", value: money(refundDue) });
  }
  if (isExchange) {
    const original = details.exchange_original_receipt;
    const reason = details.exchange_reason;
    if (typeof original === "string" && original) receiptLines.push({ label: "Original Receipt", value: original });
    if (typeof reason === "string" && reason) receiptLines.push({ label: "Reason", value: reason });
  }
  const staff = staffLine(tx.staff_name, settings);
  if (staff) receiptLines.push(staff);
  if (extras.linkedRepairTicket) receiptLines.push({ label: "Linked Repair", value: extras.linkedRepairTicket });

  const rate = tx.tax_rate ?? settings.vat_rate ?? 20;
  const totals: ReceiptLine[] = [];
  if (isExchange) {
    const back = num(details.exchange_return_total);
    const added = num(details.exchange_new_total);
    if (back !== undefined) totals.push({ label: "Return value", value: money(back) });
    if (added !== undefined) totals.push({ label: "New items", value: money(added) });
  }
  if (isRefund) totals.push({ label: "Refund Subtotal", value: money(Math.abs(tx.subtotal ?? 0)) });
  else totals.push({ label: "Subtotal", value: money(isExchange ? total : (tx.subtotal ?? 0)) });
  if (tx.discount_amount) totals.push({ label: "Discount", value: minus(tx.discount_amount) });
  if (tx.promo_discount_amount) totals.push({ label: "Promo", value: minus(tx.promo_discount_amount) });
  const tax = tx.tax_amount ?? 0;
  totals.push({ label: vatTotalLabel(rate, lines), value: money(isRefund ? Math.abs(tax) : tax) });
  if (creditExchange) totals.push({ label: "Credit to customer", value: money(Math.abs(total)) });
  if (evenExchange) totals.push({ label: "Balance", value: "Even exchange" });
  if (isRefund) totals.push({ label: "TOTAL REFUND", value: money(Math.abs(total)) });
  else totals.push({ label: "TOTAL", value: money(creditExchange || evenExchange ? 0 : total) });

  const receiptNumber = tx.receipt_number ?? "";
  const data: ReceiptData = {
    ...shop,
    title: receiptTitleForType(tx.type, total),
    ticketNumber: receiptNumber || undefined,
    receiptNumber: receiptNumber || undefined,
    barcodeData: normalizeReceiptNumber(receiptNumber) || undefined,
    date: receiptDateTime(tx.created_at),
    lines: receiptLines,
    items,
    totals,
  };
  if (!evenExchange && tx.payment_method) data.paymentMethod = paymentMethodLabel(tx.payment_method);
  // Money that went back to the customer was not paid with the method: the receipt says how it was refunded.
  if (isRefund || creditExchange) data.paymentLabel = "Refund Method";
  const storedCash = num(details.cash_received);
  const cashReceived =
    extras.cashReceived ?? (storedCash !== undefined && storedCash > 0 ? storedCash : method === "cash" && total > 0 ? total : storedCash);
  if (cashReceived !== undefined) data.cashReceived = cashReceived;
  const storedChange = num(details.change_due);
  const changeDue = extras.changeDue ?? (storedChange !== undefined && storedChange > 0 ? storedChange : undefined);
  if (changeDue !== undefined) data.changeDue = changeDue;
  if (num(details.cash_amount) !== undefined) data.mixedCash = num(details.cash_amount);
  if (num(details.card_amount) !== undefined) data.mixedCard = num(details.card_amount);
  const parts = splitParts(details);
  if (parts) data.splitParts = parts;
  if (isRefund && extras.refundDue !== undefined) data.refundDue = extras.refundDue;
  if (extras.openCashDrawer !== undefined) data.openCashDrawer = extras.openCashDrawer;
  return data;
}

/** The e-mailed form: the QR as a link rather than an image. */
export function receiptEmailData(data: ReceiptData, settings: TillReceiptSettings): ReceiptData {
  const copy: ReceiptData = { ...data };
  if (settings.receipt_show_qr_code === true) {
    copy.qrUrl = settings.receipt_qr_url || undefined;
    copy.qrMessage = settings.receipt_qr_message || undefined;
  }
  return copy;
}

export function receiptEmailSubject(
  template: string | null | undefined,
  { receiptNumber, shopName }: { receiptNumber?: string; shopName?: string },
): string {
  const t = template?.trim() || "Receipt of purchase — {{receipt_number}}";
  return t
    .split("{{receipt_number}}")
    .join(receiptNumber ?? "")
    .split("{{shop_name}}")
    .join(shopName ?? "")
    .trim();
}

/** A QR image of the given address as a PNG data address; null when it cannot be made. */
async function receiptQrDataUrl(url: string, width = 120): Promise<string | null> {
  try {
    return await QRCode.toDataURL(url, { width, margin: 1 });
  } catch (err) {
    console.warn("[POS] QR generation failed:", err);
    return null;
  }
}

/** The receipt of what is left of a sale once its refunds are taken off. */
export function buildNetReceiptData(tx: TransactionRow, refunds: readonly TransactionRow[], settings: TillReceiptSettings): ReceiptData {
  if (refunds.length === 0) return buildReceiptDataFromTransaction(tx, settings);
  const data = buildReceiptDataFromTransaction(netTransactionAfterRefunds(tx, refunds), settings);
  const numbers = refunds.map((r) => r.receipt_number).filter((n): n is string => !!n);
  const value = numbers.length ? `Net after refund(s): ${numbers.join(", ")}` : `Net after ${refunds.length} refund(s)`;
  data.lines = [...(data.lines ?? []), { label: "Adjusted", value }];
  return data;
}

/**
 * A copy with the shop's receipt QR and the promo block: the promo given, else the stored code
 * of `promoId` (a sale's `receipt_promo_code_id`), never the code the sale redeemed (`redeemedId`,
 * its `promo_code_id`).
 */
export async function enrichReceiptDataWithQrAndPromo(
  data: ReceiptData,
  settings: TillReceiptSettings,
  promo?: PromoCodeRow | null,
  promoId?: string | null,
  redeemedId?: string | null,
): Promise<ReceiptData> {
  const copy = await enrichReceiptDataWithQr(data, settings);
  const row = promo ?? (await getLocalPromoCode(promoId).catch(() => null));
  if (row && !(redeemedId && row.id === redeemedId)) Object.assign(copy, await receiptPromoBlock(row, settings));
  return copy;
}

/** A copy with the shop's receipt QR (address, caption and image) when the shop prints one. */
export async function enrichReceiptDataWithQr(data: ReceiptData, settings: TillReceiptSettings): Promise<ReceiptData> {
  const copy: ReceiptData = { ...data };
  if (settings.receipt_show_qr_code === true && settings.receipt_qr_url) {
    copy.qrUrl = settings.receipt_qr_url;
    copy.qrMessage = settings.receipt_qr_message || undefined;
    const image = copy.qrCodeDataUrl || (await receiptQrDataUrl(settings.receipt_qr_url));
    if (image) copy.qrCodeDataUrl = image;
  }
  return copy;
}

// The payment labels and the drawer rule belong to the shop settings; receipts use the same ones.
export { paymentMethodLabel, shouldOpenCashDrawer };
