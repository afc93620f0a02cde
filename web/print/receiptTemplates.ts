/** Section templates of receipts and repair tickets, and the record conversions around them. */
import {
  paperOf,
  type Align,
  type PromoPosition,
  type ReceiptConfig,
  type ReceiptCustomLine,
  type ReceiptData,
  type ReceiptLine,
  type ReceiptShopSettings,
  type ReceiptTemplateData,
  type ReceiptTemplateLayout,
  type ReceiptTemplateSection,
} from "./receiptTypes";

function sec(
  order: number,
  id: string,
  type: string,
  enabled: boolean,
  fontSize?: number,
  bold?: boolean,
  align?: Align,
): ReceiptTemplateSection {
  const s: ReceiptTemplateSection = { id, type, enabled, order };
  if (fontSize !== undefined) s.fontSize = fontSize;
  if (bold !== undefined) s.bold = bold;
  if (align !== undefined) s.align = align;
  return s;
}

const C = "center" as const;
const L = "left" as const;

export const DEFAULT_RECEIPT_SECTIONS: readonly ReceiptTemplateSection[] = Object.freeze([
  sec(0, "sec-logo", "logo", false),
  sec(1, "sec-title", "title", true, 14, true, C),
  sec(2, "sec-shop_name", "shop_name", true, 12, true, C),
  sec(3, "sec-shop_address", "shop_address", true, 11, false, C),
  sec(4, "sec-shop_phone", "shop_phone", true, 11, false, C),
  sec(5, "sec-shop_email", "shop_email", false, 11, false, C),
  sec(6, "sec-website", "shop_website", false, 11, false, C),
  sec(7, "sec-vat_number", "vat_number", false, 11, false, C),
  sec(8, "sec-custom_header", "custom_header", false, 11, false, C),
  sec(8, "sec-sep1", "separator", false),
  sec(9, "sec-ticket_number", "ticket_number", true, 12, true, L),
  sec(11, "sec-date", "date", true, 11, true, L),
  sec(12, "sec-staff", "staff", true, 11, true, L),
  sec(13, "sec-sep2", "separator", false),
  sec(14, "sec-items_table", "items_table", true, 12, true, L),
  sec(15, "sec-sep3", "separator", false),
  sec(16, "sec-totals", "totals", true, 12, true, L),
  sec(17, "sec-cash_change", "cash_change", true, 11, true, L),
  sec(18, "sec-payment_method", "payment_method", true, 11, true, L),
  sec(19, "sec-sep4", "separator", false),
  sec(20, "sec-footer", "footer", true, 11, false, C),
  sec(20.7, "sec-barcode", "barcode", true, 11, false, C),
  sec(21, "sec-custom_footer", "custom_footer", false, 11, false, C),
  sec(22, "sec-qr_code", "qr_code", false, 11, false, C),
  sec(23, "sec-promo_code", "promo_code", true, 11, false, C),
]);

export const DEFAULT_TICKET_SECTIONS: readonly ReceiptTemplateSection[] = Object.freeze([
  sec(0, "sec-logo", "logo", false),
  sec(1, "sec-title", "title", true, 14, true, C),
  sec(2, "sec-shop_name", "shop_name", true, 12, true, C),
  sec(3, "sec-shop_address", "shop_address", true, 11, true, C),
  sec(4, "sec-shop_phone", "shop_phone", true, 11, true, C),
  sec(5, "sec-shop_email", "shop_email", false, 11, false, C),
  sec(6, "sec-website", "shop_website", false, 11, false, C),
  sec(7, "sec-vat_number", "vat_number", false, 11, false, C),
  sec(8, "sec-sep1", "separator", false),
  sec(9, "sec-ticket_number", "ticket_number", true, 12, true, C),
  sec(10, "sec-date", "date", true, 11, true, L),
  sec(11, "sec-sep2", "separator", true),
  sec(12, "sec-customer_name", "customer_name", true, 11, true, L),
  sec(13, "sec-customer_mobile", "customer_mobile", true, 11, true, L),
  sec(14, "sec-customer_email", "customer_email", false, 11, false, L),
  sec(15, "sec-sep3", "separator", true),
  sec(16, "sec-device_make", "device_make", true, 11, true, L),
  sec(17, "sec-device_model", "device_model", true, 11, true, L),
  sec(18, "sec-device_colour", "device_colour", true, 11, true, L),
  sec(19, "sec-device_imei", "device_imei", false, 11, false, L),
  sec(20, "sec-device_serial", "device_serial", false, 11, false, L),
  sec(21, "sec-pin", "pin", false, 11, false, L),
  sec(22, "sec-sep4", "separator", true),
  sec(23, "sec-issue", "issue", true, 11, true, L),
  sec(24, "sec-technician_notes", "technician_notes", false, 11, false, L),
  sec(25, "sec-sep5", "separator", true),
  sec(26, "sec-repair_items", "repair_items", true, 11, true, L),
  sec(27, "sec-quoted_price", "quoted_price", true, 11, true, L),
  sec(28, "sec-final_price", "final_price", false, 11, false, L),
  sec(29, "sec-deposit_paid", "deposit_paid", true, 11, true, L),
  sec(30, "sec-amount_paid", "amount_paid", true, 11, true, L),
  sec(31, "sec-balance_due", "balance_due", true, 11, true, L),
  sec(32, "sec-sep6", "separator", true),
  sec(33, "sec-repair_status", "repair_status", true, 11, true, L),
  sec(34, "sec-warranty", "warranty", true, 11, true, L),
  sec(35, "sec-sep7", "separator", true),
  sec(36, "sec-staff", "staff", true, 11, true, L),
  sec(37, "sec-booked_by", "booked_by", false, 10, false, L),
  sec(38, "sec-ready_by", "ready_by", false, 10, false, L),
  sec(39, "sec-collected_by", "collected_by", true, 10, false, L),
  sec(40, "sec-payment_by", "payment_by", false, 10, false, L),
  sec(41, "sec-sep8", "separator", true),
  sec(42, "sec-terms_conditions", "terms_conditions", true, 10, false, L),
  sec(43, "sec-footer", "footer", true, 11, true, C),
  sec(44, "sec-qr_code", "qr_code", false, 11, false, C),
]);

export const REPAIR_ITEMS_QTY_POSITIONS = [
  {
    value: "left",
    label: "Qty | Item | Price",
    description: "Quantity in the first (left) column — matches typical till printouts.",
  },
  { value: "middle", label: "Item | Qty | Price", description: "Quantity in the middle column." },
  { value: "right", label: "Item | Price | Qty", description: "Quantity in the last column." },
] as const;

export type QtyColumn = "qty" | "item" | "price";

/** Column order of the repair items table; any unknown position reads as "left". */
export function repairItemsColumnOrder(position: unknown): QtyColumn[] {
  if (position === "middle") return ["item", "qty", "price"];
  if (position === "right") return ["item", "price", "qty"];
  return ["qty", "item", "price"];
}

function copySections(list: readonly ReceiptTemplateSection[]): ReceiptTemplateSection[] {
  return list.map((s) => ({ ...s }));
}

export function compareSections(a: ReceiptTemplateSection, b: ReceiptTemplateSection): number {
  if (a.order !== b.order) return a.order - b.order;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

const HEADLINE_TYPES = new Set(["title", "shop_name", "ticket_number"]);

function normalizeAgainst(
  stored: readonly ReceiptTemplateSection[] | null | undefined,
  defaults: readonly ReceiptTemplateSection[],
): ReceiptTemplateSection[] {
  if (!stored || stored.length === 0) return copySections(defaults);
  let list = copySections(stored);
  const types = new Set(list.map((s) => s.type));
  let max = list.reduce((m, s) => Math.max(m, s.order), -1);
  for (const d of defaults) {
    if (!types.has(d.type)) {
      max += 1;
      list.push({ ...d, order: max });
      types.add(d.type);
    }
  }
  const orders = new Set(list.map((s) => s.order));
  if (orders.size !== list.length) {
    list = list.sort(compareSections).map((s, i) => ({ ...s, order: i }));
  }
  const boldTypes = list.filter((s) => s.bold === true).map((s) => s.type);
  if (boldTypes.length > 0 && boldTypes.every((t) => HEADLINE_TYPES.has(t))) {
    const defaultBold = new Set(defaults.filter((d) => d.bold === true).map((d) => d.type));
    list = list.map((s) => (defaultBold.has(s.type) && s.bold !== true ? { ...s, bold: true } : s));
  }
  return list;
}

export function normalizeReceiptSections(stored: readonly ReceiptTemplateSection[] | null | undefined): ReceiptTemplateSection[] {
  return normalizeAgainst(stored, DEFAULT_RECEIPT_SECTIONS);
}

export function normalizeTicketSections(stored: readonly ReceiptTemplateSection[] | null | undefined): ReceiptTemplateSection[] {
  return normalizeAgainst(stored, DEFAULT_TICKET_SECTIONS);
}

const TICKET_TYPES = new Set(["customer_name", "repair_items", "issue"]);

export function isTicketTemplate(sections: readonly ReceiptTemplateSection[]): boolean {
  return sections.some((s) => TICKET_TYPES.has(s.type));
}

export function ensureBarcodeSection(list: readonly ReceiptTemplateSection[]): ReceiptTemplateSection[] {
  const out = copySections(list);
  if (out.some((s) => s.type === "barcode")) return out;
  const footer = out.find((s) => s.type === "footer");
  let order: number;
  if (footer) {
    const after = out.filter((s) => s.order > footer.order && s.type !== "qr_code" && s.type !== "barcode");
    order = after.length > 0 ? Math.max(...after.map((s) => s.order)) + 0.1 : footer.order + 0.3;
  } else {
    order =
      Math.max(
        out.reduce((m, s) => Math.max(m, s.order), -Infinity),
        0,
      ) + 1;
  }
  out.push({
    id: "sec-barcode-auto",
    type: "barcode",
    enabled: true,
    order,
    fontSize: 11,
    bold: false,
    align: "center",
  });
  return out;
}

export function ensureQrSection(list: readonly ReceiptTemplateSection[]): ReceiptTemplateSection[] {
  const out = copySections(list);
  if (out.some((s) => s.type === "qr_code")) {
    return out.map((s) => (s.type === "qr_code" ? { ...s, enabled: true } : s));
  }
  const order = out.length > 0 ? Math.max(...out.map((s) => s.order)) + 0.5 : 1;
  out.push({
    id: "sec-qr_code-auto",
    type: "qr_code",
    enabled: true,
    order,
    fontSize: 11,
    bold: false,
    align: "center",
  });
  return out;
}

export function placePromoSection(list: readonly ReceiptTemplateSection[], position: string | undefined): ReceiptTemplateSection[] {
  const existing = list.find((s) => s.type === "promo_code");
  const promo: ReceiptTemplateSection = existing
    ? { ...existing, enabled: true }
    : {
        id: "sec-promo_code",
        type: "promo_code",
        enabled: true,
        order: 23,
        fontSize: 11,
        bold: false,
        align: "center",
      };
  const others = copySections(list.filter((s) => s !== existing)).sort(compareSections);
  const pos = (position || "after_totals") as PromoPosition | string;
  const anchorType = pos === "before_items" || pos === "after_items" ? "items_table" : pos === "after_totals" ? "totals" : "footer";
  const at = others.findIndex((s) => s.type === anchorType);
  if (at < 0) others.push(promo);
  else others.splice(pos === "before_items" ? at : at + 1, 0, promo);
  return others.map((s, i) => ({ ...s, order: i }));
}

export function flattenSectionRows(list: readonly ReceiptTemplateSection[], layout: "thermal" | "document"): ReceiptTemplateSection[] {
  return list.map((s) => {
    if (layout !== "thermal") return { ...s };
    const { rowId: _rowId, ...rest } = s;
    return { ...rest, rowSlot: "full" };
  });
}

function lineValue(lines: ReceiptLine[] | undefined, label: string): string | undefined {
  return lines?.find((l) => l.label === label)?.value;
}

export function templateDataFromReceiptData(data: ReceiptData): ReceiptTemplateData {
  const config = data.config ?? {};
  const {
    config: _config,
    lines,
    refundDue: _refundDue,
    subtitle: _subtitle,
    openCashDrawer: _drawer,
    receiptNumber: _receiptNumber,
    qrDataUrl,
    ...rest
  } = data;
  return {
    ...rest,
    infoLines: (lines ?? []).filter((l) => l.label !== "Staff" && l.label !== "Payment"),
    staffName: data.staffName || lineValue(lines, "Staff"),
    paymentMethod: data.paymentMethod || lineValue(lines, "Payment"),
    customHeader: data.customHeader || (config.showCustomHeader ? config.customHeader || undefined : undefined),
    customFooter: data.customFooter || (config.showCustomFooter ? config.customFooter || undefined : undefined),
    width: paperOf(data.width),
    currencySymbol: data.currencySymbol || "£",
    qrCodeDataUrl: data.qrCodeDataUrl || qrDataUrl,
  };
}

export function templateLayoutFromReceiptData(data: ReceiptData): ReceiptTemplateLayout {
  const c: ReceiptConfig = data.config ?? {};
  return {
    sections: c.sections && c.sections.length > 0 ? copySections(c.sections) : copySections(DEFAULT_RECEIPT_SECTIONS),
    headerAlignment: c.headerAlignment,
    showShopName: c.showShopName,
    showShopAddress: c.showShopAddress,
    showShopPhone: c.showShopPhone,
    showShopEmail: c.showShopEmail,
    showVatNumber: c.showVatNumber,
    receiptShowLogo: c.receiptShowLogo,
    customLines: c.customLines,
    fontFamily: c.fontFamily,
    fontSizeHeader: c.fontSizeHeader,
    fontSizeTitle: c.fontSizeTitle,
    fontSizeBody: c.fontSizeBody,
    fontSizeFooter: c.fontSizeFooter,
    receiptDateTimeSameLine: c.receiptDateTimeSameLine,
    receiptShowDateTimeLabels: c.receiptShowDateTimeLabels,
    receiptItemsWrapNames: c.receiptItemsWrapNames,
    receiptShowItemBarcode: c.receiptShowItemBarcode,
    receiptBarcodeImage: c.receiptBarcodeImage,
    receiptShowTicketLabel: c.receiptShowTicketLabel,
    showStaffName: c.showStaffName,
    staffNameFormat: c.staffNameFormat,
    showPaymentMethod: c.showPaymentMethod,
    showChangeDue: c.showChangeDue,
    paddingTop: c.paddingTop,
    paddingBottom: c.paddingBottom,
    paddingLeft: c.paddingLeft,
    paddingRight: c.paddingRight,
    repairItemsQtyPosition: c.repairItemsQtyPosition,
    repairItemsShowHeaders: c.repairItemsShowHeaders,
  };
}

/** Turns on the logo sections when the shop prints its logo; otherwise gives the record back. */
export function prepareReceiptDataForThermalPrint(data: ReceiptData, settings?: ReceiptShopSettings | null): ReceiptData {
  const showsLogo = settings
    ? settings.receipt_show_logo === true && Boolean(settings.logo_url)
    : data.config?.receiptShowLogo === true && Boolean(data.logoUrl);
  if (!showsLogo) return data;
  const config = data.config ?? {};
  const sections = (config.sections && config.sections.length > 0 ? config.sections : DEFAULT_RECEIPT_SECTIONS).map((s) =>
    s.type === "logo" ? { ...s, enabled: true } : { ...s },
  );
  return {
    ...data,
    logoUrl: data.logoUrl || settings?.logo_url || undefined,
    config: { ...config, receiptShowLogo: true, sections },
  };
}

function alignOf(value: unknown): Align | undefined {
  return value === "left" || value === "center" || value === "right" ? value : undefined;
}

function storedSections(value: unknown): ReceiptTemplateSection[] | undefined {
  const list = Array.isArray(value)
    ? value
    : value && typeof value === "object" && Array.isArray((value as { sections?: unknown }).sections)
      ? (value as { sections: unknown[] }).sections
      : undefined;
  if (!list) return undefined;
  return list.filter(
    (s): s is ReceiptTemplateSection => !!s && typeof s === "object" && typeof (s as ReceiptTemplateSection).type === "string",
  );
}

function storedCustomLines(value: unknown): ReceiptCustomLine[] | undefined {
  if (!Array.isArray(value)) return undefined;
  return value.filter((l): l is ReceiptCustomLine => !!l && typeof l === "object" && typeof l.content === "string");
}

/** The receipt layout flags that the shop's settings give. */
function receiptConfigFromSettings(s: ReceiptShopSettings): ReceiptConfig {
  return {
    headerAlignment: alignOf(s.receipt_header_alignment) ?? "center",
    showShopName: s.receipt_show_shop_name !== false,
    showShopAddress: s.receipt_show_shop_address !== false,
    showShopPhone: s.receipt_show_shop_phone !== false,
    showShopEmail: s.receipt_show_shop_email === true,
    showVatNumber: s.receipt_show_vat_number === true,
    showCustomHeader: s.receipt_show_custom_header === true,
    customHeader: s.receipt_custom_header || undefined,
    showCustomFooter: s.receipt_show_custom_footer === true,
    customFooter: s.receipt_custom_footer || undefined,
    showStaffName: s.receipt_show_staff_name !== false,
    staffNameFormat: s.receipt_staff_name_format === "first" ? "first" : "full",
    showPaymentMethod: s.receipt_show_payment_method !== false,
    showChangeDue: s.receipt_show_change_due !== false,
    receiptShowTicketLabel: s.receipt_show_ticket_label === true,
    receiptDateTimeSameLine: s.receipt_date_time_same_line === true,
    receiptShowDateTimeLabels: s.receipt_show_date_time_labels !== false,
    receiptItemsWrapNames: s.receipt_items_wrap_names !== false,
    receiptShowItemBarcode: s.receipt_show_item_barcode === true,
    receiptBarcodeImage: s.receipt_barcode_image !== false,
    receiptShowLogo: s.receipt_show_logo === true && Boolean(s.logo_url),
    sections: storedSections(s.receipt_template),
    customLines: storedCustomLines(s.receipt_custom_lines),
    fontFamily: s.receipt_font_family || undefined,
    fontSizeHeader: s.receipt_font_size_header,
    fontSizeTitle: s.receipt_font_size_title,
    fontSizeBody: s.receipt_font_size_body,
    fontSizeFooter: s.receipt_font_size_footer,
    paddingTop: s.receipt_padding_top ?? 4,
    paddingBottom: s.receipt_padding_bottom ?? 4,
    paddingLeft: s.receipt_padding_left ?? 4,
    paddingRight: s.receipt_padding_right ?? 4,
  };
}

export function currencySymbolFor(code: string | undefined): string {
  if (code === "USD") return "$";
  if (code === "EUR") return "€";
  return "£";
}

/** What every receipt carries from the shop's settings: header, footer, paper, QR and layout. */
export function receiptFieldsFromSettings(s: ReceiptShopSettings): Omit<ReceiptData, "title"> {
  const website = s.website?.trim();
  const fields: Omit<ReceiptData, "title"> = {
    shopName: s.shop_name ?? "",
    shopAddress: s.shop_address ?? "",
    shopPhone: s.shop_phone ?? "",
    shopEmail: s.shop_email ?? "",
    vatNumber: s.vat_number ?? "",
    footer: (s.receipt_show_custom_footer && s.receipt_custom_footer) || s.receipt_footer || "Thank you for your business!",
    width: paperOf(s.thermal_printer_width),
    logoUrl: s.logo_url || undefined,
    currencySymbol: currencySymbolFor(s.currency_code),
    config: receiptConfigFromSettings(s),
  };
  if (website) fields.website = website;
  if (s.receipt_show_qr_code === true) {
    fields.qrUrl = s.receipt_qr_url || undefined;
    fields.qrMessage = s.receipt_qr_message || undefined;
  }
  return fields;
}

/** The sample receipt of Test Print in Settings → Hardware. */
export function buildTestReceiptData(s: ReceiptShopSettings, now: Date = new Date()): ReceiptData {
  const base = receiptFieldsFromSettings(s);
  const staff = base.config?.staffNameFormat === "first" ? "Alex" : "Alex Morgan";
  const sym = base.currencySymbol ?? "£";
  const data: ReceiptData = {
    ...base,
    shopName: s.shop_name || "Halvorine POS",
    title: "RECEIPT",
    ticketNumber: "RCP-TEST-001",
    barcodeData: "RCP-TEST-001",
    date: now.toLocaleString("en-GB"),
    lines: s.receipt_show_staff_name !== false ? [{ label: "Staff", value: staff }] : [],
    items: [
      { name: "iPhone 14 Screen Protector", qty: 1, price: 12.99, barcode: "IP14-SCP-001" },
      { name: "USB-C Cable 1m", qty: 2, price: 7.99, barcode: "USBC-1M-002" },
    ],
    totals: [
      { label: "Subtotal", value: `${sym}28.97` },
      { label: "VAT @ 20%", value: `${sym}5.79` },
      { label: "TOTAL", value: `${sym}34.76` },
    ],
  };
  if (s.receipt_show_payment_method !== false) data.paymentMethod = "Cash";
  if (s.receipt_show_change_due !== false) {
    data.cashReceived = 40;
    data.changeDue = 5.24;
  }
  return data;
}

/** The sample receipt as the printer test prints it: marked plainly, so it is never taken for a sale. */
export function buildTestPrintData(s: ReceiptShopSettings, now: Date = new Date()): ReceiptData {
  const data = buildTestReceiptData(s, now);
  return {
    ...data,
    title: "TEST PRINT",
    subtitle: "Not a sale",
    lines: [{ label: "Test", value: "Printer test — no sale was made" }, ...(data.lines ?? [])],
    footer: "Printer test — not a receipt of sale",
  };
}
