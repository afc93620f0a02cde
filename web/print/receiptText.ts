/** Texts of receipt sections that every renderer prints the same way. */
import type { ReceiptItem, ReceiptTemplateData, ReceiptTicketFields } from "./receiptTypes";
import { isRepairCategoryName } from "../shared/repairCategory";

export function isNumber(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

/** The symbol and two decimals; a negative amount puts "-" before the symbol. */
export function formatMoney(symbol: string, amount: number): string {
  const n = isNumber(amount) ? amount : 0;
  return n < 0 ? `-${symbol}${Math.abs(n).toFixed(2)}` : `${symbol}${n.toFixed(2)}`;
}

export function titleCase(text: string): string {
  return text.toLowerCase().replace(/(^|[\s_-])([a-z])/g, (_m, sep: string, ch: string) => sep + ch.toUpperCase());
}

export function itemPrice(item: ReceiptItem): number {
  const p = typeof item.price === "string" ? Number.parseFloat(item.price) : item.price;
  return isNumber(p) ? p : 0;
}

export function itemLineTotal(item: ReceiptItem, qty: number): number {
  return isNumber(item.line_total) ? item.line_total : qty * itemPrice(item);
}

/** "date, time": the text before the first comma is the date, the rest the time. */
export function splitReceiptDate(date: string): { date: string; time: string | null } {
  const parts = date.split(",");
  if (parts.length < 2) return { date, time: null };
  return { date: parts[0].trim(), time: parts.slice(1).join(",").trim() };
}

export function dateLines(date: string, sameLine: boolean, labels: boolean): string[] {
  const { date: d, time } = splitReceiptDate(date);
  const dl = labels ? "Date: " : "";
  const tl = labels ? "Time: " : "";
  if (time === null) return [`Date: ${date}`];
  if (sameLine) return [`${dl}${d} ${time}`];
  return [`${dl}${d}`, `${tl}${time}`];
}

export function staffDisplayName(name: string, format: string | undefined): string {
  return format === "first" ? (name.trim().split(/\s+/)[0] ?? "") : name;
}

function isTradeInNamed(name: string): boolean {
  return /^trade[\s-]?in\b/i.test(name);
}

export function itemDisplayName(item: ReceiptItem): string {
  if (item.line_kind === "trade_in" && !isTradeInNamed(item.name)) return `Trade-In: ${item.name}`;
  return item.name;
}

export function itemTaxNote(item: ReceiptItem): string | undefined {
  if (item.taxNote) return item.taxNote;
  return item.tax_included === false ? "ex VAT" : undefined;
}

/** The template renderers' payment block; empty when nothing is to be shown. */
export function paymentLines(data: ReceiptTemplateData): string[] {
  const method = data.paymentMethod;
  if (!method) return [];
  const sym = data.currencySymbol;
  const m = method.toLowerCase();
  if (m === "mixed" || m === "split") {
    if (data.splitParts && data.splitParts.length > 0) {
      return data.splitParts.map((p) => `${p.label}: ${formatMoney(sym, p.amount)}`);
    }
    const out: string[] = [];
    if (isNumber(data.mixedCash) && data.mixedCash > 0) out.push(`Cash: ${formatMoney(sym, data.mixedCash)}`);
    if (isNumber(data.mixedCard) && data.mixedCard > 0) out.push(`Card: ${formatMoney(sym, data.mixedCard)}`);
    return out;
  }
  return [`${data.paymentLabel ?? "Paid"}: ${titleCase(method)}`];
}

export function cashChangeLines(data: ReceiptTemplateData & { refundDue?: number }): string[] {
  const sym = data.currencySymbol;
  const out: string[] = [];
  if (isNumber(data.cashReceived) && data.cashReceived > 0) out.push(`Cash received: ${formatMoney(sym, data.cashReceived)}`);
  if (isNumber(data.changeDue) && data.changeDue > 0) out.push(`Change: ${formatMoney(sym, data.changeDue)}`);
  if (isNumber(data.refundDue) && data.refundDue > 0) out.push(`Paid to customer: ${formatMoney(sym, data.refundDue)}`);
  return out;
}

function repairItemsTotal(items: ReceiptTicketFields["repairItems"], kind: "repair" | "accessory"): number {
  let sum = 0;
  for (const it of items ?? []) {
    const isAccessory = it.item_kind === "accessory" || (it.item_kind !== "repair" && !isRepairCategoryName(it.category));
    if ((kind === "accessory") === isAccessory) sum += (it.qty ?? 0) * (it.price ?? 0);
  }
  return sum;
}

/** The job's grand total from its quote, final price and items (the repair money rules). */
function ticketGrandTotal(d: ReceiptTicketFields): number {
  const items = d.repairItems ?? [];
  const A = repairItemsTotal(items, "accessory");
  const R = repairItemsTotal(items, "repair");
  const N = isNumber(d.finalPrice) && d.finalPrice > 0 ? d.finalPrice : isNumber(d.quotedPrice) && d.quotedPrice > 0 ? d.quotedPrice : 0;
  if (R > 0.009) return R + A;
  if (N > 0.009) {
    if (A > 0.009 && (Math.abs(N - A) < 0.02 || Math.abs(N - (R + A)) < 0.02)) return N;
    if (A > 0.009 && items.some((i) => i.item_kind === "accessory")) return N + A;
    return N;
  }
  return A;
}

function ticketQuoteAmounts(d: ReceiptTicketFields): { job: number; accessories: number; total: number } {
  if (isNumber(d.grandTotal) || isNumber(d.quotedPriceJob) || isNumber(d.accessoryTotal)) {
    const job = isNumber(d.quotedPriceJob) ? d.quotedPriceJob : isNumber(d.quotedPrice) ? d.quotedPrice : 0;
    const accessories = isNumber(d.accessoryTotal) ? d.accessoryTotal : 0;
    const total = [d.grandTotal, d.quotedPriceTotal, d.quotedPrice, d.quotedPriceJob].find(isNumber) ?? 0;
    return { job, accessories, total };
  }
  const items = d.repairItems ?? [];
  const R = repairItemsTotal(items, "repair");
  const job = R > 0.009 ? R : isNumber(d.quotedPrice) && d.quotedPrice > 0 ? d.quotedPrice : 0;
  return { job, accessories: repairItemsTotal(items, "accessory"), total: ticketGrandTotal(d) };
}

function quoteLines(d: ReceiptTicketFields, sym: string): string[] {
  const q = ticketQuoteAmounts(d);
  if (q.total <= 0 && q.job <= 0) return [];
  if (q.accessories > 0.001) {
    return [
      `Quoted (repair): ${formatMoney(sym, q.job)}`,
      `Accessories: ${formatMoney(sym, q.accessories)}`,
      `Total quoted: ${formatMoney(sym, q.total)}`,
    ];
  }
  return [`Quoted: ${formatMoney(sym, q.job)}`];
}

/** The balance printed on a ticket or receipt; null when no total is known. */
function receiptBalanceDue(d: ReceiptTicketFields): number | null {
  const paid = isNumber(d.amountPaid) ? d.amountPaid : 0;
  let total: number | null = isNumber(d.grandTotal) ? d.grandTotal : isNumber(d.quotedPriceTotal) ? d.quotedPriceTotal : null;
  if (total === null) {
    if (d.repairItems && d.repairItems.length > 0) total = ticketGrandTotal(d);
    else if (isNumber(d.finalPrice) && d.finalPrice > 0) total = d.finalPrice;
    else if (isNumber(d.quotedPrice)) total = d.quotedPrice;
  }
  const computed = total === null ? null : Math.max(0, total - paid);
  if (isNumber(d.balanceDue)) {
    return paid > 0.009 && computed !== null ? Math.min(d.balanceDue, computed) : d.balanceDue;
  }
  return computed;
}

/** The one-line texts of the repair-ticket sections, by section type. */
export function ticketSectionLines(type: string, d: ReceiptTemplateData): string[] | null {
  const sym = d.currencySymbol;
  const labelled = (label: string, v: string | undefined) => (v ? [`${label}${v}`] : []);
  switch (type) {
    case "customer_name":
      return labelled("Customer: ", d.customerName);
    case "customer_mobile":
      return labelled("Mobile: ", d.customerMobile);
    case "customer_email":
      return labelled("Email: ", d.customerEmail);
    case "device_make":
      return labelled("Make: ", d.deviceMake);
    case "device_model":
      return labelled("Model: ", d.deviceModel);
    case "device_colour":
      return labelled("Colour: ", d.deviceColour);
    case "device_imei":
      return labelled("IMEI: ", d.deviceImei);
    case "device_serial":
      return labelled("Serial: ", d.deviceSerial);
    case "pin":
      return labelled("PIN: ", d.pin);
    case "technician_notes":
      return d.technicianNotes ? [`Notes: ${d.technicianNotes.replace(/\[\[mail:[0-9a-fA-F-]+\|([^\]]*)\]\]/g, "$1")}`] : [];
    case "repair_status":
      return d.repairStatus ? [`Status: ${titleCase(d.repairStatus.replace(/_/g, " "))}`] : [];
    case "quoted_price":
      return quoteLines(d, sym);
    case "final_price":
      return isNumber(d.finalPrice) ? [`Final / job total: ${formatMoney(sym, d.finalPrice)}`] : [];
    case "deposit_paid":
      return isNumber(d.depositAmount) && d.depositAmount > 0.001 ? [`Deposit paid: ${formatMoney(sym, d.depositAmount)}`] : [];
    case "amount_paid": {
      const paid = d.amountPaid;
      if (!isNumber(paid) || paid <= 0.001) return [];
      const dep = d.depositAmount;
      if (isNumber(dep) && dep > 0.001 && Math.abs(dep - paid) <= 0.001) return [];
      return [`Amount paid: ${formatMoney(sym, paid)}`];
    }
    case "balance_due": {
      const balance = receiptBalanceDue(d);
      if (balance !== null && balance > 0.001) return [`Balance due: ${formatMoney(sym, balance)}`];
      if (isNumber(d.amountPaid) && d.amountPaid > 0.001) return [`Balance due: ${sym}0.00 (paid in full)`];
      return [];
    }
    case "warranty": {
      const out: string[] = [];
      if (isNumber(d.warrantyDays)) out.push(`Warranty: ${d.warrantyDays} days`);
      if (d.warrantyExpiry) out.push(`Expires: ${d.warrantyExpiry}`);
      return out;
    }
    case "terms_conditions":
      return d.terms ? [d.terms] : [];
    case "booked_by":
      return labelled("Booked by: ", d.bookedBy);
    case "ready_by":
      return labelled("Ready by: ", d.readyBy);
    case "collected_by":
      return labelled("Collected by: ", d.collectedBy);
    case "payment_by":
      return labelled("Payment by: ", d.paymentBy);
    default:
      return null;
  }
}

/** Fills the custom-line placeholders; `limit` keeps only the first so many known names. */
export function fillPlaceholders(text: string, d: ReceiptTemplateData, limit?: number): string {
  const sym = d.currencySymbol;
  const money = (v: number | undefined) => (isNumber(v) ? formatMoney(sym, v) : "");
  const values: [string, string][] = [
    ["shop_name", d.shopName ?? ""],
    ["date", d.date ?? ""],
    ["staff_name", d.staffName ?? ""],
    ["ticket_number", d.ticketNumber ?? ""],
    ["payment_method", d.paymentMethod ?? ""],
    ["footer", d.footer ?? ""],
    ["customer_name", d.customerName ?? ""],
    ["customer_mobile", d.customerMobile ?? ""],
    ["device", `${d.deviceMake ?? ""} ${d.deviceModel ?? ""}`.trim()],
    ["status", d.repairStatus ?? ""],
    ["quoted_price", money(d.quotedPrice)],
    ["final_price", money(d.finalPrice)],
    ["warranty_days", isNumber(d.warrantyDays) ? String(d.warrantyDays) : ""],
    ["booked_by", d.bookedBy ?? ""],
    ["ready_by", d.readyBy ?? ""],
    ["collected_by", d.collectedBy ?? ""],
    ["payment_by", d.paymentBy ?? ""],
  ];
  let out = text;
  for (const [key, value] of values.slice(0, limit ?? values.length)) {
    out = out.split(`{{${key}}}`).join(value);
  }
  return out;
}
