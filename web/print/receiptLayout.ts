/**
 * The layout pass of every receipt and ticket: what is printed, in which order, with which texts.
 * The renderers only encode its result in their own language: the canvas painters and the HTML
 * page take the section layout (`layoutTemplateReceipt`), the ESC/POS bytes and the plain text
 * lines take the column layout (`layoutColumnReceipt`). A rule such as "the shop e-mail prints
 * only when the shop asks for it" is decided here once (`shopFieldShown`) for all four.
 *
 * Nothing here touches the DOM, so the pass runs in a worker as well as on the page.
 */
import {
  cashChangeLines,
  dateLines,
  fillPlaceholders,
  formatMoney,
  isNumber,
  itemDisplayName,
  itemLineTotal,
  itemPrice,
  itemTaxNote,
  paymentLines,
  splitReceiptDate,
  staffDisplayName,
  ticketSectionLines,
  titleCase,
} from "./receiptText";
import {
  ensureBarcodeSection,
  ensureQrSection,
  flattenSectionRows,
  isTicketTemplate,
  normalizeReceiptSections,
  normalizeTicketSections,
  placePromoSection,
  repairItemsColumnOrder,
  type QtyColumn,
} from "./receiptTemplates";
import type {
  Align,
  PrintLayout,
  PromoCodeData,
  ReceiptConfig,
  ReceiptCustomLine,
  ReceiptData,
  ReceiptItem,
  ReceiptTemplateData,
  ReceiptTemplateLayout,
  ReceiptTemplateSection,
} from "./receiptTypes";

// ---------------------------------------------------------------------------------------------
// Rules shared by both layouts

type ShopField = "shopName" | "shopAddress" | "shopPhone" | "shopEmail" | "vatNumber";

/** The show flags of the shop header, as the receipt config or the template layout carries them. */
type ShopFlags = Pick<ReceiptConfig, "showShopName" | "showShopAddress" | "showShopPhone" | "showShopEmail" | "showVatNumber">;

/**
 * Whether a shop header field prints, on every medium: the name, address and phone unless the
 * shop turned them off; the e-mail and the VAT number only when the shop turned them on.
 */
function shopFieldShown(flags: ShopFlags, field: ShopField): boolean {
  switch (field) {
    case "shopName":
      return flags.showShopName !== false;
    case "shopAddress":
      return flags.showShopAddress !== false;
    case "shopPhone":
      return flags.showShopPhone !== false;
    case "shopEmail":
      return flags.showShopEmail === true;
    case "vatNumber":
      return flags.showVatNumber === true;
  }
}

/** A total prints in bold when its label is all upper case (as in "TOTAL") or its section is bold. */
function strongTotal(label: string, sectionBold: boolean): boolean {
  return sectionBold || (label === label.toUpperCase() && /[A-Z]/.test(label));
}

// ---------------------------------------------------------------------------------------------
// The section layout: canvas and HTML

export type ItemRow =
  | { kind: "header"; name: string }
  | { kind: "separator" }
  | { kind: "subtotal"; name: string; amount: string }
  | { kind: "detail"; qty: number; name: string; note?: string; amount: string }
  | {
      kind: "normal";
      qty: number;
      name: string;
      note?: string;
      taxNote?: string;
      amount: string;
      /** The unit price, when some row of the table sells more than one. */
      unitPrice?: string;
      barcode?: string;
    };

export interface RepairItemsTable {
  order: QtyColumn[];
  showHeaders: boolean;
  rows: Record<QtyColumn, string>[];
}

export type BlockContent =
  /** Text lines; `wrap` asks the canvas to wrap them (the HTML page always wraps). */
  | { kind: "text"; lines: string[]; wrap: boolean }
  | { kind: "rule" }
  | { kind: "spacer" }
  /** A document barcode; `imageOff` is how the HTML page prints it when barcode images are off. */
  | { kind: "barcode"; value: string; caption: string; imageOff: "text" | "box" }
  | { kind: "items"; rows: ItemRow[] }
  | { kind: "repair_items"; table: RepairItemsTable }
  | { kind: "totals"; rows: { label: string; value: string; strong: boolean }[] }
  | { kind: "qr"; message?: string; image?: string; link?: string }
  | { kind: "promo"; promo: PromoCodeData }
  | { kind: "logo"; src: string }
  | { kind: "issue"; text: string };

export interface SectionBlock {
  section: ReceiptTemplateSection;
  content: BlockContent;
}

export interface CustomLineBlock {
  line: ReceiptCustomLine;
  label?: string;
  text: string;
}

export interface TemplateReceiptLayout {
  data: ReceiptTemplateData;
  layout: ReceiptTemplateLayout;
  /** Every section of the template as placed, enabled or not. */
  sections: ReceiptTemplateSection[];
  /** The enabled sections that print something, in order. */
  blocks: SectionBlock[];
  customLines: CustomLineBlock[];
}

/** The template's sections with the barcode, QR, promo and logo the receipt itself asks for. */
function activeTemplateSections(d: ReceiptTemplateData, l: ReceiptTemplateLayout, medium: PrintLayout): ReceiptTemplateSection[] {
  const ticket = isTicketTemplate(l.sections);
  let list = ticket ? normalizeTicketSections(l.sections) : normalizeReceiptSections(l.sections);
  list = flattenSectionRows(list, medium);
  if (ticket) return list;
  if (d.barcodeData && !list.some((s) => s.type === "barcode")) list = ensureBarcodeSection(list);
  if (d.qrCodeDataUrl || (l.qrAsLink && d.qrUrl)) list = ensureQrSection(list);
  if (d.promoCodeData) list = placePromoSection(list, d.promoLayoutPosition || "after_totals");
  if (l.receiptShowLogo === true && d.logoUrl) list = list.map((s) => (s.type === "logo" ? { ...s, enabled: true } : s));
  return list;
}

function itemRows(d: ReceiptTemplateData): ItemRow[] {
  const items = d.items ?? [];
  const sym = d.currencySymbol;
  const showUnit = items.some((i) => (!i.style || i.style === "normal") && (i.qty ?? 1) > 1);
  return items.map((item): ItemRow => {
    const qty = isNumber(item.qty) && item.qty !== 0 ? item.qty : 1;
    if (item.style === "header") return { kind: "header", name: item.name };
    if (item.style === "separator") return { kind: "separator" };
    if (item.style === "subtotal") return { kind: "subtotal", name: item.name, amount: formatMoney(sym, itemPrice(item)) };
    if (item.style === "repair_detail" || item.hide_price) {
      const amount = isNumber(item.display_amount) ? formatMoney(sym, item.display_amount) : "";
      return { kind: "detail", qty, name: item.name, note: item.note || undefined, amount };
    }
    return {
      kind: "normal",
      qty,
      name: itemDisplayName(item),
      note: item.note || undefined,
      taxNote: itemTaxNote(item),
      amount: formatMoney(sym, itemLineTotal(item, qty)),
      unitPrice: showUnit && qty > 1 ? formatMoney(sym, itemPrice(item)) : undefined,
      barcode: item.barcode || undefined,
    };
  });
}

function repairItemsTable(d: ReceiptTemplateData, l: ReceiptTemplateLayout): RepairItemsTable {
  return {
    order: repairItemsColumnOrder(l.repairItemsQtyPosition),
    showHeaders: l.repairItemsShowHeaders === true,
    rows: (d.repairItems ?? []).map((it) => ({
      qty: `${it.qty ?? 1}x`,
      item: it.name,
      price: formatMoney(d.currencySymbol, (it.qty ?? 1) * (it.price ?? 0)),
    })),
  };
}

const SHOP_SECTIONS: Record<string, ShopField> = {
  shop_name: "shopName",
  shop_address: "shopAddress",
  shop_phone: "shopPhone",
  shop_email: "shopEmail",
  vat_number: "vatNumber",
};

function caption(l: ReceiptTemplateLayout, number: string): string {
  return `${l.receiptShowTicketLabel ? "Ticket: " : ""}${number}`;
}

function sectionContent(
  s: ReceiptTemplateSection,
  d: ReceiptTemplateData,
  l: ReceiptTemplateLayout,
  hasBarcodeSection: boolean,
): BlockContent | null {
  const text = (lines: (string | undefined)[], wrap = false): BlockContent | null => {
    const kept = lines.filter((t): t is string => Boolean(t));
    return kept.length > 0 ? { kind: "text", lines: kept, wrap } : null;
  };
  const shopField = SHOP_SECTIONS[s.type];
  if (shopField && !shopFieldShown(l, shopField)) return null;
  switch (s.type) {
    case "logo":
      return d.logoUrl ? { kind: "logo", src: d.logoUrl } : null;
    case "title":
      return { kind: "text", lines: [d.title], wrap: false };
    case "shop_name":
      return text([d.shopName], true);
    case "shop_address":
      return text([d.shopAddress], true);
    case "shop_phone":
      return text([d.shopPhone]);
    case "shop_email":
      return text([d.shopEmail]);
    case "shop_website":
      return text([d.website]);
    case "vat_number":
      return text([d.vatNumber ? `VAT: ${d.vatNumber}` : undefined]);
    case "custom_header":
      return text([d.customHeader], true);
    case "custom_footer":
      return text([d.customFooter], true);
    case "separator":
      return { kind: "rule" };
    case "spacer":
      return { kind: "spacer" };
    case "ticket_number": {
      if (hasBarcodeSection && d.barcodeData) return null;
      const number = d.ticketNumber ?? d.barcodeData;
      if (!number) return null;
      if (d.barcodeData) return { kind: "barcode", value: d.barcodeData, caption: caption(l, number), imageOff: "text" };
      return text([caption(l, number)]);
    }
    case "barcode": {
      const value = d.barcodeData || d.ticketNumber;
      return value ? { kind: "barcode", value, caption: caption(l, d.ticketNumber ?? value), imageOff: "box" } : null;
    }
    case "date":
      return d.date ? text(dateLines(d.date, l.receiptDateTimeSameLine === true, l.receiptShowDateTimeLabels !== false)) : null;
    case "staff":
      // The receipt's other free lines (an original receipt, a reason) sit with the staff line.
      return text(
        [
          d.staffName && l.showStaffName !== false ? `Staff: ${staffDisplayName(d.staffName, l.staffNameFormat)}` : undefined,
          ...(d.infoLines ?? []).map((x) => `${x.label}: ${x.value}`),
        ],
        true,
      );
    case "items_table":
      return (d.items ?? []).length > 0 ? { kind: "items", rows: itemRows(d) } : null;
    case "totals":
      return {
        kind: "totals",
        rows: (d.totals ?? []).map((t) => ({ ...t, strong: strongTotal(t.label, s.bold === true) })),
      };
    case "cash_change":
      return l.showChangeDue === false ? null : text(cashChangeLines(d));
    case "payment_method":
      return l.showPaymentMethod === false ? null : text(paymentLines(d));
    case "footer":
      return text([d.footer || "Thank you for your business!"], true);
    case "qr_code": {
      const link = l.qrAsLink && d.qrUrl ? d.qrUrl : undefined;
      if (!link && !d.qrCodeDataUrl) return null;
      return { kind: "qr", message: d.qrMessage || undefined, image: link ? undefined : d.qrCodeDataUrl, link };
    }
    case "promo_code":
      return d.promoCodeData ? { kind: "promo", promo: d.promoCodeData } : null;
    case "issue":
      return d.issue ? { kind: "issue", text: d.issue } : null;
    case "repair_items":
      return (d.repairItems ?? []).length > 0 ? { kind: "repair_items", table: repairItemsTable(d, l) } : null;
    default: {
      const lines = ticketSectionLines(s.type, d);
      return lines ? text(lines, true) : null;
    }
  }
}

/** The section layout of a receipt or ticket, for the canvas painters and the HTML page. */
export function layoutTemplateReceipt(
  data: ReceiptTemplateData,
  layout: ReceiptTemplateLayout,
  medium: PrintLayout = "thermal",
): TemplateReceiptLayout {
  const sections = activeTemplateSections(data, layout, medium);
  const hasBarcodeSection = sections.some((s) => s.type === "barcode" && s.enabled !== false);
  const blocks: SectionBlock[] = [];
  for (const section of sections.filter((s) => s.enabled !== false).sort((a, b) => a.order - b.order)) {
    const content = sectionContent(section, data, layout, hasBarcodeSection);
    if (content) blocks.push({ section, content });
  }
  const customLines: CustomLineBlock[] = [];
  for (const line of (layout.customLines ?? []).filter((x) => x.enabled !== false).sort((a, b) => (a.order ?? 0) - (b.order ?? 0))) {
    const text = fillPlaceholders(line.content ?? "", data);
    if (text.trim() === "" && !line.label) continue;
    customLines.push({ line, label: line.label || undefined, text });
  }
  return { data, layout, sections, blocks, customLines };
}

// ---------------------------------------------------------------------------------------------
// The column layout: ESC/POS bytes and plain text lines

export function columnsFor(width: unknown): number {
  return width === "58mm" ? 32 : 48;
}

export function wrapText(text: string, width: number): string[] {
  const t = text.trim();
  if (t === "") return [""];
  if (t.length <= width) return [t];
  const lines: string[] = [];
  let current = "";
  for (const word of t.split(/\s+/)) {
    if (word.length > width) {
      if (current) lines.push(current);
      current = "";
      for (let i = 0; i < word.length; i += width) {
        const piece = word.slice(i, i + width);
        if (piece.length === width) lines.push(piece);
        else current = piece;
      }
      continue;
    }
    if (!current) current = word;
    else if (current.length + 1 + word.length <= width) current += ` ${word}`;
    else {
      lines.push(current);
      current = word;
    }
  }
  if (current) lines.push(current);
  return lines;
}

function twoColumns(width: number, left: string, right: string): string {
  return left.padEnd(width - right.length, " ") + right;
}

function columnItemRows(width: number, qty: string, text: string, amount: string): string[] {
  const a = Math.max(amount.length, 8);
  const t = Math.max(6, width - 4 - a - 2);
  const parts = wrapText(text, t);
  const first = `${qty.slice(0, 4).padStart(4, " ")} ${parts[0].padEnd(t, " ").slice(0, t)}${amount.padStart(a, " ")}`;
  return [first, ...parts.slice(1).map((p) => `     ${p.padEnd(t, " ")}${" ".repeat(a)}`)];
}

/**
 * One step of the column layout. `wrap` asks the plain text to wrap the line to the width (the
 * printer wraps by itself); `only` keeps a line to one of the two languages.
 */
export type ColumnOp =
  | { op: "align"; align: Align | string }
  | { op: "bold"; on: boolean }
  | { op: "line"; text: string; wrap?: boolean; only?: "printer" | "text" }
  | { op: "shopName"; text: string }
  | { op: "barcode"; value: string }
  | { op: "qr"; url: string };

function money(cur: string, n: number): string {
  return `${cur}${n.toFixed(2)}`;
}

function qtyText(item: ReceiptItem): string {
  return String(isNumber(item.qty) ? item.qty : 1);
}

function withNote(name: string, note: string | undefined): string {
  const n = note?.trim();
  return n ? `${name} — ${n}` : name;
}

/** The column layout of a receipt: a fixed order of header, items, totals, payment and footer. */
export function layoutColumnReceipt(data: ReceiptData): ColumnOp[] {
  const ops: ColumnOp[] = [];
  const align = (a: Align | string) => ops.push({ op: "align", align: a });
  const bold = (on: boolean) => ops.push({ op: "bold", on });
  const line = (text = "", extra: { wrap?: boolean; only?: "printer" | "text" } = {}) => ops.push({ op: "line", text, ...extra });
  const config = data.config ?? {};
  const W = columnsFor(data.width);
  const rule = "-".repeat(W);
  const headerAlign = config.headerAlignment ?? "center";
  const cur = data.currencySymbol ?? "£";
  const headerLines = (text: string) => {
    for (const raw of text.split("\n")) line(raw, { wrap: true });
  };

  let headerPrinted = false;
  if (config.showCustomHeader && config.customHeader) {
    align(headerAlign);
    headerLines(config.customHeader);
    line();
    headerPrinted = true;
  }
  align(headerAlign);
  if (shopFieldShown(config, "shopName") && data.shopName) {
    ops.push({ op: "shopName", text: data.shopName });
    headerPrinted = true;
  }
  const headerFields: [ShopField, string | undefined][] = [
    ["shopAddress", data.shopAddress],
    ["shopPhone", data.shopPhone],
    ["shopEmail", data.shopEmail],
    ["vatNumber", data.vatNumber ? `VAT: ${data.vatNumber}` : undefined],
  ];
  for (const [field, value] of headerFields) {
    if (shopFieldShown(config, field) && value) {
      headerLines(value);
      headerPrinted = true;
    }
  }
  if (headerPrinted) line();

  align("center");
  bold(true);
  line(data.title);
  bold(false);
  if (data.subtitle) line(data.subtitle);
  line(rule);
  align("left");

  let metaPrinted = false;
  const prefix = config.receiptShowTicketLabel ? "Ticket: " : "";
  if (data.barcodeData) {
    align("center");
    line(prefix + data.barcodeData);
    ops.push({ op: "barcode", value: data.barcodeData });
    align("left");
    metaPrinted = true;
  } else if (data.ticketNumber) {
    line(prefix + data.ticketNumber);
    metaPrinted = true;
  }
  if (data.date) {
    const { date, time } = splitReceiptDate(data.date);
    const labels = config.receiptShowDateTimeLabels !== false;
    if (time === null) line(`Date: ${data.date}`);
    else if (config.receiptDateTimeSameLine) line(`${labels ? "Date: " : ""}${date} ${time}`);
    else {
      line(`${labels ? "Date: " : ""}${date}`);
      line(`${labels ? "Time: " : ""}${time}`);
    }
    metaPrinted = true;
  }
  for (const l of data.lines ?? []) {
    if (l.label === "Staff" && config.showStaffName === false) continue;
    if (l.label === "Payment" && data.paymentMethod) continue;
    const value = l.label === "Staff" ? staffDisplayName(l.value, config.staffNameFormat) : l.value;
    line(`${l.label}: ${value}`);
    metaPrinted = true;
  }
  if (metaPrinted) line();

  const items = data.items ?? [];
  if (items.length > 0) {
    const heading = items.some((i) => !i.style || i.style === "normal");
    if (heading) {
      bold(true);
      for (const r of columnItemRows(W, "Qty", "Item", "Total")) line(r);
      bold(false);
      line(rule);
    }
    for (const item of items) {
      if (item.style === "header") {
        line();
        align("center");
        bold(true);
        line(item.name);
        bold(false);
        align("left");
        line(rule);
      } else if (item.style === "separator") {
        line(rule);
      } else if (item.style === "subtotal") {
        bold(true);
        line(twoColumns(W, `${item.name}:`, money(cur, itemPrice(item))));
        bold(false);
        line();
      } else if (item.style === "repair_detail" || item.hide_price) {
        const amount = isNumber(item.display_amount) ? money(cur, item.display_amount) : "";
        for (const r of columnItemRows(W, qtyText(item), `  ${withNote(item.name, item.note)}`, amount)) line(r);
      } else {
        const qty = isNumber(item.qty) ? item.qty : 1;
        const amount = money(cur, itemLineTotal(item, qty));
        for (const r of columnItemRows(W, qtyText(item), withNote(item.name, item.note), amount)) line(r);
      }
    }
    if (heading) line(rule);
    line();
  }

  const totals = data.totals ?? [];
  if (totals.length > 0) {
    for (const t of totals) {
      const strong = /total/i.test(t.label);
      if (strong) bold(true);
      line(twoColumns(W, `${t.label}:`, t.value));
      if (strong) bold(false);
    }
    line();
  }

  let paymentPrinted = false;
  if (config.showPaymentMethod !== false && data.paymentMethod) {
    line(rule);
    const m = data.paymentMethod.toLowerCase();
    line(`${data.paymentLabel ?? "Payment"}: ${titleCase(data.paymentMethod)}`, { only: "text" });
    if (m === "mixed" || m === "split") {
      if (data.splitParts && data.splitParts.length > 0) {
        for (const p of data.splitParts) line(`${p.label}: ${money(cur, p.amount)}`, { only: "printer" });
      } else {
        if (isNumber(data.mixedCash) && data.mixedCash > 0) line(`Cash: ${money(cur, data.mixedCash)}`, { only: "printer" });
        if (isNumber(data.mixedCard) && data.mixedCard > 0) line(`Card: ${money(cur, data.mixedCard)}`, { only: "printer" });
      }
    } else line(`${data.paymentLabel ?? "Paid"}: ${titleCase(data.paymentMethod)}`, { only: "printer" });
    paymentPrinted = true;
  }
  const showCash = config.showChangeDue !== false;
  if (showCash) {
    if (isNumber(data.cashReceived) && data.cashReceived > 0) line(`Cash Received: ${money(cur, data.cashReceived)}`);
    if (isNumber(data.changeDue)) line(`Change Due: ${money(cur, data.changeDue)}`);
  }
  const refund = isNumber(data.refundDue) && data.refundDue > 0 ? data.refundDue : 0;
  if (refund > 0) line(`Paid to Customer: ${money(cur, refund)}`);
  if (paymentPrinted || (showCash && (isNumber(data.cashReceived) || isNumber(data.changeDue) || refund > 0))) {
    line(rule);
    line();
  }

  align("center");
  const footer = config.showCustomFooter && config.customFooter ? config.customFooter : data.footer;
  if (footer) for (const raw of footer.split("\n")) line(raw, { wrap: true });
  line();

  if (data.qrUrl) {
    align("center");
    for (const l of (data.qrMessage ?? "").split("\n").filter((l) => l !== "")) line(l);
    ops.push({ op: "qr", url: data.qrUrl });
    line();
  }
  return ops;
}
