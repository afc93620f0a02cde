// The receipt and repair ticket template editors of Settings → Documents: editing a section list,
// committing number fields, the font families offered, and the sample sale and repair that the live
// previews show, built from the settings being edited.
import { buildReceiptFromTemplate } from "../print/receiptHtml";
import {
  buildTestReceiptData,
  compareSections,
  normalizeReceiptSections,
  normalizeTicketSections,
  templateDataFromReceiptData,
  templateLayoutFromReceiptData,
} from "../print/receiptTemplates";
import { SHOP_HEADER_NAMES } from "../print/sectionNames";
import type { Align, ReceiptCustomLine, ReceiptData, ReceiptShopSettings, ReceiptTemplateSection, RowSlot } from "../print/receiptTypes";

export const RECEIPT_SECTION_NAMES: Record<string, string> = {
  spacer: "Blank Line",
  separator: "Line (solid on thermal)",
  ...SHOP_HEADER_NAMES,
  logo: "Logo",
  custom_header: "Custom Header",
  title: "Receipt Title",
  ticket_number: "Ticket / Receipt Number",
  date: "Date & Time",
  staff: "Staff Name",
  payment_method: "Payment Method",
  items_table: "Items Table",
  totals: "Totals Section",
  cash_change: "Cash / Change",
  qr_code: "QR Code",
  promo_code: "Promo / discount QR",
  barcode: "Receipt Barcode",
  footer: "Default Footer",
  custom_footer: "Custom Footer",
  custom_line: "Custom Line",
};

/** A section's name in an editor; a type without a name shows its key. */
export function sectionName(names: Record<string, string>, type: string): string {
  return names[type] ?? type;
}

export const FONT_FAMILIES = [
  ["'Courier New', Courier, monospace", "Courier (mono)"],
  ["'Arial', sans-serif", "Arial"],
  ["'Helvetica', sans-serif", "Helvetica"],
  ["'Times New Roman', serif", "Times New Roman"],
  ["'Verdana', sans-serif", "Verdana"],
] as const;

/** The menu value for a stored family: a bare family name selects its entry, anything else stays as it is. */
export function fontFamilyChoice(stored: unknown): string {
  const text = typeof stored === "string" ? stored.trim() : "";
  if (!text) return FONT_FAMILIES[0][0];
  const bare = text.replace(/['"]/g, "").split(",")[0].trim().toLowerCase();
  const entry = FONT_FAMILIES.find(([value]) => value === text || value.replace(/'/g, "").split(",")[0].trim().toLowerCase() === bare);
  return entry ? entry[0] : text;
}

/** A number field's value on leaving it: empty or unreadable gives the fallback, else limited to the range. */
export function commitNumber(text: string, min: number, max: number, fallback: number): number {
  const trimmed = text.trim();
  const n = trimmed === "" ? NaN : Number(trimmed);
  if (!Number.isFinite(n)) return fallback;
  return Math.min(max, Math.max(min, Math.round(n)));
}

/** Digits typed so far, passed on at once as a whole number (null while empty). */
export function typedNumber(text: string): { text: string; value: number | null } {
  const digits = text.replace(/\D/g, "");
  return { text: digits, value: digits === "" ? null : Number(digits) };
}

/** The stored sections of a template key: an array, or an object holding `sections`. */
export function storedSectionList(value: unknown): ReceiptTemplateSection[] | null {
  const list = Array.isArray(value) ? value : (value as { sections?: unknown } | null)?.sections;
  if (!Array.isArray(list)) return null;
  return list.filter(
    (s): s is ReceiptTemplateSection => !!s && typeof s === "object" && typeof (s as ReceiptTemplateSection).type === "string",
  );
}

/** The value an editor stores: the template keys hold an object with the section list. */
export const templateSetting = (sections: readonly ReceiptTemplateSection[]) => ({ sections: [...sections] });

export const receiptEditorSections = (stored: unknown) => normalizeReceiptSections(storedSectionList(stored));
export const ticketEditorSections = (stored: unknown) => normalizeTicketSections(storedSectionList(stored));

/** Rows in editor order: by order, then id. */
export function sectionRows(list: readonly ReceiptTemplateSection[]): ReceiptTemplateSection[] {
  return [...list].sort(compareSections);
}

const renumber = (rows: ReceiptTemplateSection[]) => rows.map((s, i) => ({ ...s, order: i }));

/** Moves the dragged section onto the target's place; every order is renumbered 0…n−1. */
export function moveSection(list: readonly ReceiptTemplateSection[], draggedId: string, targetId: string): ReceiptTemplateSection[] {
  const rows = sectionRows(list);
  const from = rows.findIndex((s) => s.id === draggedId);
  const to = rows.findIndex((s) => s.id === targetId);
  if (from < 0 || to < 0) return renumber(rows);
  const [moved] = rows.splice(from, 1);
  rows.splice(to, 0, moved);
  return renumber(rows);
}

export type SectionPatch = Partial<Pick<ReceiptTemplateSection, "enabled" | "fontSize" | "bold" | "italic" | "align" | "rowId">> & {
  rowSlot?: RowSlot;
};

/** Changes one section. A column slot without a row number takes row 1; "Own line" drops the row number. */
export function updateSection(list: readonly ReceiptTemplateSection[], id: string, patch: SectionPatch): ReceiptTemplateSection[] {
  return renumber(
    sectionRows(list).map((s) => {
      if (s.id !== id) return s;
      const next: ReceiptTemplateSection = { ...s, ...patch };
      if (patch.rowSlot === "full") delete next.rowId;
      else if (patch.rowSlot && next.rowId === undefined) next.rowId = 1;
      return next;
    }),
  );
}

const LINE_TYPES = new Set(["spacer", "separator"]);
/** Blank and dashed lines have neither size, alignment nor row controls. */
export const isPlainLine = (type: string) => LINE_TYPES.has(type);
/** Only blank lines, dashed lines and custom-line sections can be removed. */
export const isRemovableSection = (type: string) => LINE_TYPES.has(type) || type === "custom_line";

export function removeSection(list: readonly ReceiptTemplateSection[], id: string): ReceiptTemplateSection[] {
  return renumber(sectionRows(list).filter((s) => s.id !== id || !isRemovableSection(s.type)));
}

export function newSectionId(type: string, now: number = Date.now(), random: () => number = Math.random): string {
  let tail = "";
  while (tail.length < 4) tail += Math.floor(random() * 36).toString(36);
  return `sec-${type}-${now}-${tail}`;
}

/** "Add Blank Line" / "Add Dashed Line": a new enabled line at the end. */
export function addLineSection(list: readonly ReceiptTemplateSection[], type: "spacer" | "separator", id = newSectionId(type)) {
  const rows = sectionRows(list);
  return renumber([...rows, { id, type, enabled: true, order: rows.length }]);
}

export function storedCustomLineList(value: unknown): ReceiptCustomLine[] {
  if (!Array.isArray(value)) return [];
  return value.filter((l): l is ReceiptCustomLine => !!l && typeof l === "object" && typeof (l as ReceiptCustomLine).content === "string");
}

export function addCustomLine(lines: readonly ReceiptCustomLine[]): ReceiptCustomLine[] {
  return [...lines, { label: "", content: "", enabled: true, order: lines.length, fontSize: 12, bold: false, align: "left" as Align }];
}

export const RECEIPT_CUSTOM_LINE_VARIABLES = [
  "{{shop_name}}",
  "{{date}}",
  "{{staff_name}}",
  "{{ticket_number}}",
  "{{payment_method}}",
  "{{footer}}",
];

const SAMPLE_DATE = "22/05/26 14:30";
export const DEFAULT_PROMO_MESSAGE = "Thank you! Scan for 10% off your next visit.";
const DEFAULT_TICKET_TERMS =
  "90-Day Warranty from collection date. Warranty covers parts and labour only. Physical or liquid damage is not covered. Keep this ticket for warranty claims.";

/** A grey square with a "QR" mark: the previews show where the code goes without making one. */
const PLACEHOLDER_QR =
  "data:image/svg+xml;utf8," +
  encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" width="120" height="120"><rect width="120" height="120" fill="#ddd" stroke="#000"/><text x="60" y="68" font-size="24" text-anchor="middle" font-family="monospace">QR</text></svg>',
  );

const money = (sym: string, n: number) => `${sym}${n.toFixed(2)}`;

/** The sample sale of the receipt preview, from the settings being edited. */
export function previewReceiptData(s: ReceiptShopSettings & Record<string, unknown>): ReceiptData {
  const base = buildTestReceiptData(s);
  const sym = base.currencySymbol ?? "£";
  const data: ReceiptData = {
    ...base,
    date: SAMPLE_DATE,
    staffName: base.config?.staffNameFormat === "first" ? "Alex" : "Alex Morgan",
    lines: [],
    paymentMethod: "Cash",
    totals: [
      { label: "Subtotal", value: money(sym, 28.97) },
      { label: "VAT @ 20% (included in prices)", value: money(sym, 4.83) },
      { label: "TOTAL", value: money(sym, 28.97) },
    ],
    cashReceived: 40,
    changeDue: 11.03,
    promoCodeData: {
      code: "SAVE10NEXT",
      message: (typeof s.receipt_promo_default_message === "string" && s.receipt_promo_default_message.trim()) || DEFAULT_PROMO_MESSAGE,
      qrCodeDataUrl: PLACEHOLDER_QR,
    },
    promoLayoutPosition: (typeof s.receipt_promo_default_position === "string" && s.receipt_promo_default_position) || "after_totals",
    config: { ...base.config, sections: receiptEditorSections(s.receipt_template) },
  };
  if (s.receipt_show_qr_code === true) {
    data.qrCodeDataUrl = PLACEHOLDER_QR;
    data.qrMessage = s.receipt_qr_message || undefined;
  }
  return data;
}

/** The ticket's font and layout keys, each falling back to the receipt's. */
export function ticketTypography(s: Record<string, unknown>) {
  const pick = (ticket: string, receipt: string) => (s[ticket] ?? s[receipt]) as number | string | undefined;
  return {
    fontFamily: (pick("repair_ticket_font_family", "receipt_font_family") as string | undefined) || undefined,
    fontSizeHeader: pick("repair_ticket_font_size_header", "receipt_font_size_header") as number | undefined,
    fontSizeTitle: pick("repair_ticket_font_size_title", "receipt_font_size_title") as number | undefined,
    fontSizeBody: pick("repair_ticket_font_size_body", "receipt_font_size_body") as number | undefined,
    fontSizeFooter: pick("repair_ticket_font_size_footer", "receipt_font_size_footer") as number | undefined,
  };
}

/** The sample repair ticket of the ticket preview: an iPhone 14 Pro ready for collection. */
export function previewTicketData(s: ReceiptShopSettings & Record<string, unknown>): ReceiptData {
  const base = buildTestReceiptData(s);
  const terms = (typeof s.repair_ticket_terms === "string" && s.repair_ticket_terms.trim()) || DEFAULT_TICKET_TERMS;
  const data: ReceiptData = {
    ...base,
    title: "REPAIR TICKET",
    ticketNumber: "RPR-TEST-001",
    barcodeData: "RPR-TEST-001",
    date: SAMPLE_DATE,
    lines: [],
    items: [],
    totals: [],
    paymentMethod: undefined,
    cashReceived: undefined,
    changeDue: undefined,
    staffName: "Alex Morgan",
    customerName: "Jordan Smith",
    customerMobile: "07700 900123",
    customerEmail: "jordan.smith@example.com",
    deviceMake: "Apple",
    deviceModel: "iPhone 14 Pro",
    deviceColour: "Space Black",
    deviceImei: "356789104563218",
    deviceSerial: "F2LZK8Q1P0D3",
    pin: "1234",
    issue: "Cracked screen, touch not responding in the top corner.",
    technicianNotes: "Screen replaced, Face ID tested.",
    repairStatus: "ready",
    repairItems: [
      { name: "iPhone 14 Pro Screen", qty: 1, price: 89.99, item_kind: "repair" },
      { name: "Tempered Glass", qty: 1, price: 15, item_kind: "accessory" },
    ],
    quotedPrice: 89.99,
    quotedPriceJob: 89.99,
    accessoryTotal: 15,
    grandTotal: 104.99,
    quotedPriceTotal: 104.99,
    finalPrice: 104.99,
    depositAmount: 50,
    amountPaid: 50,
    balanceDue: 54.99,
    warrantyDays: 90,
    warrantyExpiry: "25/08/2026",
    terms,
    bookedBy: "Alex Morgan",
    config: {
      ...base.config,
      ...ticketTypography(s),
      receiptBarcodeImage: true,
      sections: ticketEditorSections(s.repair_ticket_template),
      customLines: storedCustomLineList(s.repair_ticket_custom_lines),
      repairItemsQtyPosition: typeof s.repair_ticket_items_qty_position === "string" ? s.repair_ticket_items_qty_position : "left",
      repairItemsShowHeaders: s.repair_ticket_items_show_headers === true,
    },
  };
  if (s.receipt_show_qr_code === true) {
    data.qrCodeDataUrl = PLACEHOLDER_QR;
    data.qrMessage = s.receipt_qr_message || undefined;
  }
  return data;
}

/** The preview page of a sample record; thermal previews carry no side nudge. */
export function previewHtml(data: ReceiptData, layout: "thermal" | "document" = "thermal", paperSize?: unknown): string {
  return buildReceiptFromTemplate(templateDataFromReceiptData(data), templateLayoutFromReceiptData(data), {
    layout,
    paperSize: paperSize === "Letter" ? "Letter" : "A4",
    applyThermalSideNudge: false,
  });
}
