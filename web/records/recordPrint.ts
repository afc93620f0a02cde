// Printing from the records pages: a stored receipt again, the period summary on
// the receipt printer, and the period's A4 sales summary as a page or a PDF.
import { jsPDF } from "jspdf";
import { printReceipt, printReceiptWithPrefetch, type PrintFrameCallback, type PrintResult } from "../print/receiptPrinting";
import type { PaperWidth, ReceiptData } from "../print/receiptTypes";
import { escapeHtml } from "../print/receiptHtml";
import { settingValue, type ShopSettings } from "../settings/settingsKeys";
import { buildReceiptDataFromTransaction, enrichReceiptDataWithQrAndPromo, type TillReceiptSettings } from "../sale/receiptData";
import type { PromoCodeRow } from "../sale/receiptPromo";
import { transactionIncludesRepair, transactionTypeLabel, type StoredTransaction } from "../transactions/transactionLoading";
import { formatDateTime, getCurrencySymbol, paymentMethodLabel } from "../settings/formatting";
import { fail, ok, type Result } from "../shared/result";
import { buildDailySummaryReceipt } from "../transactions/dailySummary";

export const PRINT_FAILED = "Print failed — check printer connection in Settings.";

/** What a finished receipt print says, by the road it took. */
export function printedMessage(result: PrintResult, failure = PRINT_FAILED): Result<string> {
  if (!result.success) return fail(result.error || failure);
  switch (result.method) {
    case "usb":
      return ok("Receipt sent to USB printer.");
    case "serial":
      return ok("Receipt sent to serial printer.");
    case "tcp":
      return ok("Receipt sent via network printer.");
    case "iframe":
      return ok("Browser print dialog opened.");
    default:
      return ok("Receipt sent to printer.");
  }
}

export async function reprintStoredReceipt(
  tx: StoredTransaction,
  settings: ShopSettings | null,
  promo: PromoCodeRow | null,
  refunds: readonly StoredTransaction[],
  printFrame?: PrintFrameCallback,
): Promise<Result<string>> {
  const receiptSettings = (settings ?? {}) as TillReceiptSettings;
  const data = await enrichReceiptDataWithQrAndPromo(
    buildReceiptDataFromTransaction(tx, receiptSettings),
    receiptSettings,
    promo,
    tx.receipt_promo_code_id,
    tx.promo_code_id,
  );
  const key = `sales-${tx.receipt_number || tx.id}${refunds.length ? "-net" : ""}`;
  return printedMessage(await printReceiptWithPrefetch(key, data, printFrame, receiptSettings));
}

export async function printSummaryReceipt(data: ReceiptData, printFrame?: PrintFrameCallback): Promise<PrintResult> {
  return printReceipt(data, printFrame);
}

/** The printed daily summary of some transactions, with the shop's name, address and paper from its settings. */
export function shopDailySummary(settings: ShopSettings | null, transactions: StoredTransaction[], label: string): ReceiptData {
  const currencyCode = String(settingValue(settings, "currency_code") || "GBP");
  return buildDailySummaryReceipt({
    transactions,
    label,
    staffBreakdown: !!settingValue(settings, "daily_summary_show_staff_breakdown"),
    shopName: String(settingValue(settings, "shop_name") || "Halvorine POS"),
    shopAddress: (settingValue(settings, "shop_address") as string | null) ?? null,
    shopPhone: (settingValue(settings, "shop_phone") as string | null) ?? null,
    vatNumber: (settingValue(settings, "vat_number") as string | null) ?? null,
    width: String(settingValue(settings, "thermal_printer_width") || "80mm") as PaperWidth,
    currencyCode,
    currencySymbol: getCurrencySymbol(currencyCode),
  });
}

// ---- The A4 sales summary ------------------------------------------------------------

export interface SalesSummaryDocument {
  heading: string;
  subtitle: string;
  rows: string[][];
  netTotal: string;
}

export function salesSummaryDocument(
  shopName: string | null | undefined,
  periodLabel: string,
  rows: readonly StoredTransaction[],
  money: (n: number) => string,
): SalesSummaryDocument {
  return {
    heading: shopName || "Sales Summary",
    subtitle: `${periodLabel} · ${rows.length} transaction(s)`,
    rows: rows.map((tx) => [
      formatDateTime(tx.created_at),
      String(tx.receipt_number ?? ""),
      transactionTypeLabel(tx) + (transactionIncludesRepair(tx) ? " (includes repair)" : ""),
      String(tx.staff_name ?? "—"),
      tx.payment_method ? paymentMethodLabel(tx.payment_method) : "—",
      money(Number(tx.total_amount) || 0),
    ]),
    netTotal: money(rows.reduce((s, tx) => s + (Number(tx.total_amount) || 0), 0)),
  };
}

const HEAD = ["Date", "Receipt", "Type", "Staff", "Payment", "Total"];

export function salesSummaryHtml(doc: SalesSummaryDocument): string {
  const body = doc.rows.length
    ? doc.rows.map((r) => `<tr>${r.map((c) => `<td>${escapeHtml(c)}</td>`).join("")}</tr>`).join("")
    : `<tr><td colspan="6">No transactions</td></tr>`;
  return `<h2>Sales Summary</h2><h1>${escapeHtml(doc.heading)}</h1><p>${escapeHtml(doc.subtitle)}</p>
<table style="width:100%;border-collapse:collapse" border="1" cellpadding="4"><thead><tr>${HEAD.map((h) => `<th>${h}</th>`).join("")}</tr></thead>
<tbody>${body}</tbody><tfoot><tr><td colspan="5"><b>Net total</b></td><td><b>${escapeHtml(doc.netTotal)}</b></td></tr></tfoot></table>`;
}

/** The A4 summary as a PDF file, offered as a download. */
export function saveSalesSummaryPdf(doc: SalesSummaryDocument, now = new Date()): string {
  const pdf = new jsPDF({ unit: "mm", format: "a4" });
  const widths = [38, 34, 38, 30, 22, 24];
  let y = 16;
  pdf.setFontSize(10).text("Sales Summary", 12, y);
  pdf.setFontSize(15).text(doc.heading, 12, (y += 8));
  pdf.setFontSize(10).text(doc.subtitle, 12, (y += 6));
  y += 8;
  const row = (cells: string[], bold = false) => {
    if (y > 282) {
      pdf.addPage();
      y = 16;
    }
    pdf.setFont("helvetica", bold ? "bold" : "normal");
    let x = 12;
    cells.forEach((c, i) => {
      pdf.text(pdf.splitTextToSize(c, widths[i] - 2)[0] ?? "", x, y);
      x += widths[i];
    });
    y += 6;
  };
  pdf.setFontSize(9);
  row(HEAD, true);
  if (!doc.rows.length) row(["No transactions"]);
  for (const r of doc.rows) row(r);
  row(["Net total", "", "", "", "", doc.netTotal], true);
  const name = `sales-summary-${now.toISOString().slice(0, 10)}.pdf`;
  pdf.save(name);
  return name;
}
