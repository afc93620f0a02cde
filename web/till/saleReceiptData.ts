// The receipt of a sale as the till shows it at completion: built from the
// basket, its totals and the payment taken, before anything is read back.
import { formatMoney } from "../print/receiptText";
import { roundMoney } from "../shared/money";
import { receiptFieldsFromSettings } from "../print/receiptTemplates";
import type { ReceiptData, ReceiptItem, ReceiptLine } from "../print/receiptTypes";
import {
  changeDue,
  discountsInPence,
  isTradeInLine,
  lineTotalAfterDiscount,
  refundDue,
  splitPaymentDetails,
  splitReceiptParts,
  vatInPence,
  type BasketLine,
  type BasketTotals,
  type SplitLine,
} from "../sale/basket";
import {
  lineTaxNote,
  paymentMethodLabel,
  receiptDateTime,
  receiptTitleForType,
  showsRepairBreakdown,
  staffLine,
  vatTotalLabel,
  type TillReceiptSettings,
} from "../sale/receiptData";
import type { ReceiptPromoBlock } from "../sale/receiptPromo";

const TINY = 0.001;

/** The repair a sale pays towards, as the till loaded it before the sale. */
export interface SaleReceiptRepair {
  id: string;
  ticket_number?: string | null;
  final_price?: number | null;
  quoted_price?: number | null;
  amount_paid?: number | null;
  deposit_amount?: number | null;
}

export interface SaleReceiptInput {
  receiptNumber: string;
  /** ISO time of the completion. */
  completedAt: string;
  basket: readonly BasketLine[];
  totals: BasketTotals;
  /** What the customer pays now (the total less a new order's later balance). */
  due: number;
  method: string;
  /** The cash typed; null when the field was left empty. */
  cashTyped: number | null;
  splitLines: readonly SplitLine[];
  staffName: string | null;
  vatRate: number;
  /** The code of the promo applied to this sale. */
  promoCode?: string | null;
  repair?: SaleReceiptRepair | null;
  /** A new supplier order's deposit taken now and the balance left to pay. */
  supplierOrder?: { depositPaid: number; balance: number } | null;
  receiptPromo?: ReceiptPromoBlock | null;
}

function positive(v: number | null | undefined): number {
  return typeof v === "number" && Number.isFinite(v) && v > 0 ? v : 0;
}

function saleItem(line: BasketLine, input: SaleReceiptInput, settings: TillReceiptSettings, money: (n: number) => string): ReceiptItem {
  const item: ReceiptItem = { name: line.receipt_name || line.name, qty: line.qty, tax_included: line.tax_included !== false };
  const role = typeof line.line_role === "string" ? line.line_role : undefined;
  if (role) item.line_role = role;
  if (settings.receipt_show_item_barcode && line.barcode) item.barcode = line.barcode;
  if (line.hide_price === true || role === "repair_component") {
    item.price = 0;
    item.line_total = 0;
    item.hide_price = true;
    item.style = "repair_detail";
    if (showsRepairBreakdown(settings) && typeof line.display_amount === "number") item.display_amount = line.display_amount;
    return item;
  }
  const total = lineTotalAfterDiscount(line);
  item.line_total = total;
  item.price = line.qty ? total / line.qty : total;
  const notes: string[] = [];
  if (line.to_order) notes.push("To order");
  const own = line.note?.trim();
  if (own) notes.push(own);
  const gross = (line.original_price || line.price) * line.qty;
  if (Math.abs(gross) - Math.abs(total) > TINY) {
    notes.push(
      line.line_discount_type === "percent"
        ? `${line.line_discount_value}% off (was ${money(gross)})`
        : `Discount −${money(Math.abs(gross) - Math.abs(total))} (was ${money(gross)})`,
    );
  }
  if (notes.length) item.note = notes.join(" · ");
  const taxNote = lineTaxNote(line.tax_included, input.basket);
  if (taxNote) item.taxNote = taxNote;
  if (isTradeInLine(line)) {
    item.line_kind = "trade_in";
    item.style = "normal";
  }
  return item;
}

function repairTotals(
  repair: SaleReceiptRepair,
  total: number,
  money: (n: number) => string,
  zero: string,
): { before: ReceiptLine[]; after: ReceiptLine[] } {
  const paid = positive(repair.amount_paid);
  const deposit = positive(repair.deposit_amount);
  const jobTotal = positive(repair.final_price) || positive(repair.quoted_price);
  if (paid <= TINY && deposit <= TINY) {
    // A first payment short of the job (a deposit) says what is still owed.
    const owed = jobTotal - Math.max(0, total);
    if (jobTotal <= 0 || owed <= TINY) return { before: [], after: [] };
    return { before: [{ label: "Job total", value: money(jobTotal) }], after: [{ label: "Balance remaining", value: money(owed) }] };
  }
  const before: ReceiptLine[] = [];
  if (jobTotal > 0) before.push({ label: "Job total", value: money(jobTotal) });
  before.push({ label: "Previous deposit", value: money(deposit > 0 ? deposit : paid) });
  if (paid - deposit > TINY) before.push({ label: "Previously paid (total)", value: money(paid) });
  before.push({ label: "This payment", value: money(total) });
  const remaining = Math.max(0, jobTotal - (paid + Math.max(0, total)));
  const after = [{ label: "Balance remaining", value: remaining <= TINY ? `${zero} (paid in full)` : money(remaining) }];
  return { before, after };
}

export function buildSaleReceiptData(input: SaleReceiptInput, settings: TillReceiptSettings): ReceiptData {
  const shop = receiptFieldsFromSettings(settings);
  const sym = shop.currencySymbol ?? "£";
  const money = (n: number) => formatMoney(sym, roundMoney(n));
  const minus = (n: number) => `-${money(Math.abs(n))}`;
  const { totals, due, basket } = input;
  const total = totals.total;
  const owed = refundDue(total);

  const lines: ReceiptLine[] = [];
  if (total < 0) lines.push({ label: "Paid to customer", value: money(owed) });
  const staff = staffLine(input.staffName, settings);
  if (staff) lines.push(staff);
  if (input.repair) lines.push({ label: "Linked Repair", value: input.repair.ticket_number || input.repair.id });

  // The discounts in the pence that take the subtotal to the total printed below them.
  const off = discountsInPence(totals);
  const rows: ReceiptLine[] = [{ label: "Subtotal", value: money(totals.subtotal) }];
  if (off.lineDiscountsTotal > 0) rows.push({ label: "Item Discounts", value: minus(off.lineDiscountsTotal) });
  if (off.orderDiscount > 0) rows.push({ label: "Order Discount", value: minus(off.orderDiscount) });
  if (input.promoCode) rows.push({ label: `Promo (${input.promoCode})`, value: minus(off.promoDiscount) });
  if (totals.hasTradeIn) {
    rows.push({ label: vatTotalLabel(input.vatRate, basket, { salesOnlySuffix: true }), value: money(totals.saleVat) });
    if (Math.abs(totals.vat - totals.saleVat) > 0.01) rows.push({ label: "Net VAT", value: money(totals.vat) });
  } else {
    rows.push({ label: vatTotalLabel(input.vatRate, basket), value: money(vatInPence(totals)) });
  }
  const repair = input.repair ? repairTotals(input.repair, total, money, money(0)) : { before: [], after: [] };
  rows.push(...repair.before);
  const order = input.supplierOrder && input.supplierOrder.balance > 0.009 ? input.supplierOrder : null;
  if (total < 0) rows.push({ label: "NET DUE TO CUSTOMER", value: money(Math.abs(due)) });
  else rows.push({ label: order ? "PAID NOW" : "TOTAL", value: money(due) });
  if (order) {
    rows.push({ label: "Deposit paid", value: money(order.depositPaid) });
    rows.push({ label: "Balance to pay", value: money(order.balance) });
  }
  rows.push(...repair.after);

  const data: ReceiptData = {
    ...shop,
    title: receiptTitleForType("sale", total),
    ticketNumber: input.receiptNumber,
    receiptNumber: input.receiptNumber,
    barcodeData: input.receiptNumber,
    date: receiptDateTime(input.completedAt),
    lines,
    items: basket.map((line) => saleItem(line, input, settings, money)),
    totals: rows,
    paymentMethod: paymentMethodLabel(input.method),
    openCashDrawer: false,
  };
  if (input.method === "cash" && due >= 0) {
    const received = input.cashTyped ?? due;
    data.cashReceived = received;
    const change = changeDue(received, due, "cash");
    if (total >= 0 && change > 0) data.changeDue = change;
  }
  if (total < 0) data.refundDue = owed;
  if (input.method === "mixed") {
    const split = splitPaymentDetails([...input.splitLines]);
    data.mixedCash = split.cash_amount;
    data.mixedCard = split.card_amount;
    data.splitParts = splitReceiptParts([...input.splitLines]);
  }
  if (input.receiptPromo) {
    data.promoCodeData = input.receiptPromo.promoCodeData;
    data.promoLayoutPosition = input.receiptPromo.promoLayoutPosition;
  }
  return data;
}
