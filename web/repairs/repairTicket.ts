/**
 * A repair's ticket: its receipt record for the till printer, and the thermal and office pages built
 * from the shop's ticket template; printing it to a destination, the shop copy, and the sticker label.
 */
import QRCode from "qrcode";
import { repositories } from "../data/storage";
import { formatCurrency } from "../settings/formatting";
import { getRepairStatuses, getRepairStatusLabel } from "../settings/repairStatuses";
import type { ShopSettings } from "../settings/settingsKeys";
import { buildReceiptFromTemplate } from "../print/receiptHtml";
import {
  currencySymbolFor,
  normalizeTicketSections,
  receiptFieldsFromSettings,
  templateDataFromReceiptData,
  templateLayoutFromReceiptData,
} from "../print/receiptTemplates";
import type { ReceiptData, ReceiptLine, ReceiptShopSettings, ReceiptTemplateSection, RepairItemLine } from "../print/receiptTypes";
import { printReceipt, type PrintResult } from "../print/receiptPrinting";
import { awaitPrefetchedReceiptRaster, getCachedReceiptRaster, prefetchReceiptRaster, receiptRasterKey } from "../print/rasterCache";
import { isPrintQueueBusy, waitForPrintQueueIdle } from "../print/printQueue";
import { getStoredDesktopPrinter, getStoredDesktopPrinterKind } from "../print/storedPrinter";
import { isTauriStarRasterPrinter } from "../print/printerRules";
import { whileAppBusy } from "../print/printHooks";
import { withTimeout } from "../shared/withTimeout";
import { barcodeValue } from "../print/barcodeImage";
import { storedSectionList, storedCustomLineList, ticketTypography } from "../settings/templateEditing";
import { printLabel } from "../print/labelPrinter";
import { getStoredLabelProfile, resolveDp30pLabelSize, setPreferredLabelSize, storeLabelProfile } from "../print/labelSizes";
import { buildLabelRasterContent, buildRepairLabelData, getStoredLabelTemplates } from "../print/labelTemplates";
import { repairAmountPaid } from "../sale/repairLines";
import { batchTotals, repairTotals } from "./repairMoney";
import { issueTextForTicket, type Repair } from "./repairRecord";
import { staffNameShown } from "./repairList";

export type PaperSize = "A4" | "Letter";
export type TicketDestination = "thermal" | "document" | "prompt";
export type TicketLayout = "thermal" | "document";

const DEFAULT_TERMS =
  "90-Day Warranty from collection date. Warranty covers parts and labour only. Physical or liquid damage is not covered. Keep this ticket for warranty claims.";

const str = (v: unknown) => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");
const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : Number(v) || 0);
const setting = (s: ShopSettings | null | undefined, key: string) => (s ? s[key] : undefined);

export function ticketDestination(s: ShopSettings | null | undefined): TicketDestination {
  const v = setting(s, "repair_print_destination");
  return v === "document" || v === "prompt" ? v : "thermal";
}
export function ticketPreviewLayout(s: ShopSettings | null | undefined): TicketLayout {
  const v = setting(s, "repair_preview_layout");
  if (v === "document" || v === "thermal") return v;
  return ticketDestination(s) === "document" ? "document" : "thermal";
}
export const ticketPaperSize = (s: ShopSettings | null | undefined): PaperSize =>
  setting(s, "repair_document_paper_size") === "Letter" ? "Letter" : "A4";

/** The ticket template's sections as the shop saved them, made whole. */
export function ticketSections(s: ShopSettings | null | undefined): ReceiptTemplateSection[] {
  return normalizeTicketSections(storedSectionList(setting(s, "repair_ticket_template")));
}

function pad2(n: number) {
  return String(n).padStart(2, "0");
}
/** dd/mm/yy HH:MM in local time. */
function ticketDate(iso: unknown): string {
  const d = new Date(str(iso));
  if (Number.isNaN(d.getTime())) return "";
  return `${pad2(d.getDate())}/${pad2(d.getMonth() + 1)}/${String(d.getFullYear()).slice(-2)} ${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
}
function dateOnly(iso: unknown): string {
  const d = new Date(str(iso));
  return Number.isNaN(d.getTime()) ? "" : `${pad2(d.getDate())}/${pad2(d.getMonth() + 1)}/${d.getFullYear()}`;
}

const makeModel = (r: Repair) => `${str(r.device_make)} ${str(r.device_model)}`.trim();
const customerOf = (r: Repair) => `${str(r.customer_first_name)} ${str(r.customer_last_name)}`.trim();

export interface TicketOptions {
  settings: ShopSettings | null;
  /** The other devices of a joint ticket, in intake order (the repair itself first). */
  batchRepairs?: readonly Repair[];
  /** The amount paid for each repair, as worked out from its receipts; `amount_paid` otherwise. */
  paidOf?: (r: Repair) => number;
  paperSize?: PaperSize;
  /** The QR image of the shop's link, made ahead (it is drawn asynchronously). */
  qrCodeDataUrl?: string;
}

export interface RepairTicketData {
  thermalHtml: string;
  documentHtml: string;
  receiptData: ReceiptData;
  paperSize: PaperSize;
}

/** The repair ticket's receipt record: template fields, lines and totals. */
export function repairTicketReceiptData(repair: Repair, sections: readonly ReceiptTemplateSection[], o: TicketOptions): ReceiptData {
  const s = (o.settings ?? {}) as ShopSettings & ReceiptShopSettings;
  const batch = o.batchRepairs && o.batchRepairs.length > 1 ? o.batchRepairs : null;
  const paidOf = o.paidOf ?? ((r: Repair) => Math.max(0, num(r.amount_paid)));
  const currency = str(s.currency_code) || "GBP";
  const money = (x: number) => formatCurrency(x, currency);
  const staffFormat = s.receipt_staff_name_format;
  const booking = staffNameShown(repair.staff_member, staffFormat);
  const statusLabel = getRepairStatusLabel(str(repair.status), o.settings);
  const one = repairTotals(repair);
  const totals = batch
    ? batchTotals(batch, (r) => paidOf(r as Repair))
    : { ...one, amountPaid: paidOf(repair), depositAmount: num(repair.deposit_amount) };
  const balance = Math.max(0, totals.grandTotal - totals.amountPaid);
  const ticket = str(repair.ticket_number);
  const issue = batch
    ? [
        ...batch.map((r, i) =>
          [
            `--- Device ${i + 1}: ${makeModel(r) || "Device"} (${str(r.ticket_number)}) ---`,
            issueTextForTicket(r) || "No issue reported",
            `Quoted: ${money(repairTotals(r).grandTotal)}`,
          ].join("\n"),
        ),
        `TOTAL QUOTED: ${money(totals.grandTotal)}`,
      ].join("\n\n")
    : issueTextForTicket(repair);
  const base = receiptFieldsFromSettings(s);
  const config = {
    ...base.config,
    ...ticketTypography(s),
    sections: [...sections],
    customLines: storedCustomLineList(s.repair_ticket_custom_lines),
    receiptBarcodeImage: true,
    repairItemsQtyPosition: typeof s.repair_ticket_items_qty_position === "string" ? s.repair_ticket_items_qty_position : "left",
    repairItemsShowHeaders: s.repair_ticket_items_show_headers === true,
  };
  const items = Array.isArray(repair.repair_items) ? (repair.repair_items as RepairItemLine[]) : [];
  const warranty = num(repair.warranty_period_days) || num(s.default_repair_warranty_days) || 90;
  // The roll's info lines, less those an enabled section of the ticket already prints.
  const shown = (...types: string[]) => sections.some((x) => x.enabled && types.includes(x.type));
  const lines: ReceiptLine[] = [
    ...(shown("customer_name") ? [] : [{ label: "Customer", value: customerOf(repair) || "—" }]),
    ...(shown("device_make", "device_model") ? [] : [{ label: "Device", value: makeModel(repair) || "—" }]),
    ...(shown("repair_status") ? [] : [{ label: "Status", value: statusLabel }]),
    { label: "Staff", value: booking },
  ];
  const totalsLines: ReceiptLine[] =
    totals.accessoryTotal > 0.001
      ? [
          { label: "Quoted (repair)", value: money(totals.jobQuote) },
          { label: "Accessories", value: money(totals.accessoryTotal) },
          { label: "Total quoted", value: money(totals.grandTotal) },
        ]
      : [{ label: "Quoted", value: money(totals.jobQuote) }];
  totalsLines.push({ label: "Final", value: money(totals.grandTotal) });
  if (totals.depositAmount > 0) totalsLines.push({ label: "Deposit paid", value: money(totals.depositAmount) });
  if (totals.amountPaid > 0 && Math.abs(totals.amountPaid - totals.depositAmount) > 0.001)
    totalsLines.push({ label: "Amount paid", value: money(totals.amountPaid) });
  totalsLines.push({ label: "Balance due", value: money(balance) });
  const data: ReceiptData = {
    ...base,
    shopName: str(s.shop_name) || "Halvorine POS",
    title: "REPAIR TICKET",
    ticketNumber: batch ? `${ticket} (+${batch.length - 1})` : ticket,
    barcodeData: barcodeValue(ticket.trim()),
    date: ticketDate(repair.created_at),
    staffName: booking,
    bookedBy: booking,
    customerName: customerOf(repair) || "Customer",
    customerMobile: str(repair.mobile),
    customerEmail: str(repair.email),
    deviceMake: batch ? `${batch.length} devices` : str(repair.device_make),
    deviceModel: batch ? batch.map(makeModel).join(" · ") : str(repair.device_model),
    deviceColour: batch ? "" : str(repair.colour),
    deviceImei: batch ? "" : str(repair.imei),
    deviceSerial: batch ? "" : str(repair.serial_number),
    pin: batch ? "" : str(repair.pin),
    issue,
    technicianNotes: str(repair.technician_notes),
    repairStatus: statusLabel,
    quotedPrice: totals.grandTotal,
    grandTotal: totals.grandTotal,
    quotedPriceTotal: totals.grandTotal,
    quotedPriceJob: totals.jobQuote,
    accessoryTotal: totals.accessoryTotal,
    finalPrice: batch ? totals.grandTotal : num(repair.final_price),
    amountPaid: totals.amountPaid,
    depositAmount: totals.depositAmount,
    balanceDue: balance,
    repairItems: items,
    warrantyDays: warranty,
    warrantyExpiry: dateOnly(repair.warranty_expiry),
    terms: str(s.repair_ticket_terms).trim() || DEFAULT_TERMS,
    readyBy: str(repair.ready_by_staff_name),
    collectedBy: str(repair.collected_by_staff_name),
    paymentBy: str(repair.payment_by_staff_name),
    footer: str(s.receipt_footer) || "Thank you for your business!",
    currencySymbol: currencySymbolFor(currency),
    lines,
    totals: totalsLines,
    config,
  };
  // Shop fields the shop has not filled in are left out.
  for (const k of ["shopAddress", "shopPhone", "shopEmail", "vatNumber"] as const) if (!data[k]) delete data[k];
  delete data.qrUrl;
  delete data.qrMessage;
  const qrOn = sections.some((x) => x.type === "qr_code" && x.enabled);
  if (qrOn && str(s.receipt_qr_url)) {
    data.qrUrl = str(s.receipt_qr_url);
    data.qrMessage = str(s.receipt_qr_message) || undefined;
    if (o.qrCodeDataUrl) data.qrCodeDataUrl = o.qrCodeDataUrl;
  }
  return data;
}

/** The QR image of the shop's link when the ticket shows one. */
export async function ticketQrImage(s: ShopSettings | null, sections: readonly ReceiptTemplateSection[]): Promise<string | undefined> {
  const url = str(setting(s, "receipt_qr_url"));
  if (!url || !sections.some((x) => x.type === "qr_code" && x.enabled)) return undefined;
  try {
    return await QRCode.toDataURL(url, { width: 120, margin: 1 });
  } catch {
    return undefined;
  }
}

export function ticketPages(data: ReceiptData, paperSize: PaperSize): { thermalHtml: string; documentHtml: string } {
  const t = templateDataFromReceiptData(data);
  const l = templateLayoutFromReceiptData(data);
  return {
    thermalHtml: buildReceiptFromTemplate(t, l, { layout: "thermal" }),
    documentHtml: buildReceiptFromTemplate(t, l, { layout: "document", paperSize }),
  };
}

export function buildRepairTicketData(repair: Repair, sections: readonly ReceiptTemplateSection[], o: TicketOptions): RepairTicketData {
  const paperSize = o.paperSize ?? ticketPaperSize(o.settings);
  const receiptData = repairTicketReceiptData(repair, sections, o);
  return { ...ticketPages(receiptData, paperSize), receiptData, paperSize };
}

/** The receipt image's key: the ticket and what it says, so an edited ticket never prints its old image. */
export const ticketRasterKey = (data: ReceiptData) => receiptRasterKey(str(data.ticketNumber) || "ticket", data);

/**
 * What was paid for each repair of a ticket, from this device's receipts: the largest of that, the
 * amount the caller last worked out, and the stored `amount_paid`.
 */
export async function ticketPaidAmounts(shopId: string, repairs: readonly Repair[], known?: (r: Repair) => number) {
  let txs: Awaited<ReturnType<typeof repositories.transactions.shopRows>> = [];
  try {
    txs = await repositories.transactions.shopRows(shopId);
  } catch {
    txs = [];
  }
  const paid = new Map<string, number>();
  for (const r of repairs) paid.set(r.id, Math.max(repairAmountPaid(r, txs), known?.(r) ?? 0, Math.max(0, num(r.amount_paid))));
  return (r: Repair) => paid.get(r.id) ?? Math.max(0, num(r.amount_paid));
}

// ---- Printing ----------------------------------------------------------------

export const PREVIEW_LOADING_MESSAGE = "Print preview is still loading — wait a moment and try again.";
export const THERMAL_FAILED_MESSAGE = "Thermal print failed. Check the till printer in Settings → Hardware.";
const NO_THERMAL_MESSAGE = "No thermal printer found — use the browser print dialog or the Windows desktop app.";
export const SHOP_COPY_FAILED = "Shop copy did not print. Check the till printer in Settings → Hardware, then try again.";

export interface DestinationOutcome {
  result: PrintResult;
  message: string;
  tone: "info" | "error";
  ms: number;
}

/** Prints a prepared ticket: the office page through the print dialog, or the receipt on the till printer. */
export async function printWithDestination(
  data: RepairTicketData,
  destination: TicketLayout,
  showInFrame: (html: string, layout: TicketLayout, paperSize: PaperSize) => void,
  rasterKey?: string,
): Promise<DestinationOutcome> {
  if (destination === "document") {
    showInFrame(data.documentHtml, "document", data.paperSize);
    return {
      result: { success: true, method: "iframe" },
      message: "Opened browser print — choose your Star TSP (or thermal) printer in the dialog.",
      tone: "info",
      ms: 6000,
    };
  }
  const png = rasterKey ? await awaitPrefetchedReceiptRaster(rasterKey) : null;
  const result = await printReceipt(
    data.receiptData,
    (html) => showInFrame(html, "thermal", data.paperSize),
    png ? { preRenderedRasterBase64: png } : {},
  );
  if (!result.success) return { result, message: result.error || NO_THERMAL_MESSAGE, tone: "error", ms: 8000 };
  if (result.method === "iframe")
    return { result, message: "Opened browser print — choose your Star TSP (or thermal) printer in the dialog.", tone: "info", ms: 6000 };
  return { result, message: `Repair ticket printed (${result.method})`, tone: "info", ms: 3000 };
}

/** Renders the ticket's receipt image ahead of printing; the key it is kept under. */
export function prefetchTicket(data: ReceiptData): string {
  const key = ticketRasterKey(data);
  void prefetchReceiptRaster(key, data);
  return key;
}

/** The second copy of a ticket on the till printer, for the device or the back office. */
export function printShopCopy(data: ReceiptData): Promise<void> {
  return whileAppBusy(45_000, async () => {
    if (isPrintQueueBusy()) await waitForPrintQueueIdle(12_000, 200).catch(() => undefined);
    const name = getStoredDesktopPrinter();
    const key = ticketRasterKey(data);
    let png: string | null = null;
    if (name && isTauriStarRasterPrinter(name, getStoredDesktopPrinterKind())) {
      png = getCachedReceiptRaster(key);
      if (!png) {
        await prefetchReceiptRaster(key, data);
        png = await awaitPrefetchedReceiptRaster(key);
      }
    }
    const minimal: ReceiptData = {
      title: "REPAIR TICKET",
      shopName: data.shopName,
      ticketNumber: data.ticketNumber,
      width: data.width,
      footer: data.footer,
    };
    const result = png
      ? await printReceipt(minimal, undefined, { skipReconnect: true, preRenderedRasterBase64: png })
      : await printReceipt(data, undefined, { skipReconnect: true });
    if (!result.success) throw new Error(result.error || SHOP_COPY_FAILED);
  });
}

export const runWithLimit = <T>(p: Promise<T>, ms: number, message: string) => withTimeout(p, ms, message);

// ---- The sticker label -------------------------------------------------------

export interface RepairLabelRequest {
  repair: Repair;
  customerName?: string;
  shopName?: string;
  shopId: string;
  currencyCode?: string;
  settings?: ShopSettings | null;
  currentStaffName?: string;
  widthMm?: number;
  heightMm?: number;
  saveSize?: boolean;
}

export const LABEL_FAILED_DEFAULT = "Label print failed. Connect the DP30P in Settings → Hardware → Label Printer.";

/** Prints the repair's sticker on the label printer with the shop's repair layout. */
export function printRepairLabel(req: RepairLabelRequest): Promise<void> {
  return whileAppBusy(120_000, async () => {
    const stored = getStoredLabelProfile();
    const size = resolveDp30pLabelSize(stored);
    const widthMm = req.widthMm ?? size.widthMm;
    const heightMm = req.heightMm ?? size.heightMm;
    if (req.saveSize) setPreferredLabelSize({ key: size.key, widthMm, heightMm, autoHeight: size.autoHeight });
    const profile =
      stored?.language === "escpos"
        ? { ...stored, widthMm, heightMm, dpi: 300 }
        : {
            id: `repair-${widthMm}x${heightMm}`,
            name: `Repair label ${widthMm}×${heightMm}mm`,
            language: "escpos" as const,
            widthMm,
            heightMm,
            dpi: 300,
            baudRate: 9600,
          };
    storeLabelProfile(profile);
    const data = buildRepairLabelData(req.repair, {
      shopName: req.shopName,
      customerName: req.customerName,
      currencyCode: req.currencyCode,
      repairStatuses: getRepairStatuses(req.settings ?? null),
      currentStaffName: req.currentStaffName,
    });
    const content = buildLabelRasterContent(getStoredLabelTemplates(req.shopId).repair, data);
    await printLabel({
      barcodeData: data.barcodeData || data.ticketNumber || "",
      productName: req.shopName,
      sku: data.customerName,
      showText: true,
      copies: 1,
      shopId: req.shopId,
      templateContent: content,
    });
  });
}

/** Whether a label failure is about a printer that is not paired, so the hint says where to connect it. */
export function isLabelConnectionError(message: string): boolean {
  return /not connected|connect usb|connect bluetooth|pair usb/i.test(message);
}
