/**
 * One self-contained HTML page of a receipt or ticket, for the print dialog, previews, e-mail and
 * the image renderer's fallback. Every text is escaped after placeholders are filled; image
 * addresses are limited to data images, web addresses and same-origin paths.
 */
import { barcodeModuleWidth, barcodeValue, drawBarcodeSvg } from "./barcodeImage";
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
  staffDisplayName,
  ticketSectionLines,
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
  templateDataFromReceiptData,
  templateLayoutFromReceiptData,
} from "./receiptTemplates";
import {
  RECEIPT_WIDTH_DOTS,
  paperOf,
  thermalScaleForPaper,
  thermalSideNudgePx,
  type PrintLayout,
  type ReceiptData,
  type ReceiptTemplateData,
  type ReceiptTemplateLayout,
  type ReceiptTemplateSection,
} from "./receiptTypes";

export interface BuildReceiptOptions {
  layout?: PrintLayout;
  paperSize?: "A4" | "Letter";
  applyThermalSideNudge?: boolean;
}

export function escapeHtml(text: unknown): string {
  return String(text ?? "")
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;");
}

/** Only images the page may show: data images, web addresses, same-origin paths. */
export function safeImageSrc(src: string | undefined): string | null {
  if (!src) return null;
  const s = src.trim();
  if (/^data:image\/(png|jpeg|jpg|gif|webp|svg\+xml);/i.test(s)) return s;
  if (/^https?:\/\//i.test(s)) return s;
  if (s.startsWith("/") && !s.startsWith("//")) return s;
  return null;
}

const px = (size: number, scale: number) => Math.round(size * scale * 10) / 10;

interface Ctx {
  d: ReceiptTemplateData;
  l: ReceiptTemplateLayout;
  scale: number;
  thermal: boolean;
  pageWidth: number;
  hasBarcodeSection: boolean;
}

function textBlock(lines: string[], cls = ""): string {
  if (lines.length === 0) return "";
  return lines.map((t) => `<div class="${cls}">${escapeHtml(t).replace(/\n/g, "<br>")}</div>`).join("");
}

function barcodeBlock(c: Ctx, raw: string, caption: string): string {
  const code = barcodeValue(raw);
  if (!code) return "";
  if (c.l.receiptBarcodeImage === false) {
    return `<div class="rc-code-box" style="font-family:monospace;font-weight:700;font-size:${px(22, c.scale)}px;letter-spacing:${px(3, c.scale)}px;border:${px(2, c.scale)}px solid #000;display:inline-block;padding:2px 6px">${escapeHtml(caption)}</div>`;
  }
  const height = Math.round(52 * c.scale);
  return (
    `<div class="rc-barcode-wrap" style="text-align:center">${barcodeSvg(c, code, height)}</div>` +
    `<div style="font-weight:700;font-size:${px(11, c.scale)}px;margin-top:${14}px;text-align:center">${escapeHtml(caption)}</div>`
  );
}

function barcodeSvg(c: Ctx, code: string, height: number): string {
  const attrs = `class="rc-barcode" data-code="${escapeHtml(code)}" data-height="${height}"`;
  if (typeof document === "undefined") return `<svg ${attrs}></svg>`;
  try {
    const svg = document.createElementNS("http://www.w3.org/2000/svg", "svg");
    if (!drawBarcodeSvg(svg, code, barcodeModuleWidth(c.pageWidth, code), height, 8)) return `<svg ${attrs}></svg>`;
    const target = Math.floor(0.92 * c.pageWidth);
    svg.setAttribute("class", "rc-barcode");
    svg.setAttribute("data-code", code);
    svg.setAttribute("data-height", String(height));
    const vw = Number.parseFloat(svg.getAttribute("width") ?? "0");
    const vh = Number.parseFloat(svg.getAttribute("height") ?? "0");
    if (vw > 0 && vh > 0) svg.setAttribute("viewBox", `0 0 ${vw} ${vh}`);
    svg.setAttribute("preserveAspectRatio", "none");
    svg.setAttribute("width", String(target));
    svg.setAttribute("style", "display:block;margin:0 auto");
    return new XMLSerializer().serializeToString(svg);
  } catch {
    return `<svg ${attrs}></svg>`;
  }
}

function itemsTable(c: Ctx): string {
  const items = c.d.items ?? [];
  if (items.length === 0) return "";
  const sym = c.d.currencySymbol;
  const rule = c.thermal ? "border-top:2px solid #000" : "border-top:1px dashed #000";
  const wrap = c.thermal || c.l.receiptItemsWrapNames !== false;
  const nameStyle = wrap ? "word-break:break-all;white-space:normal" : "white-space:nowrap";
  const small = `font-size:${px(9, c.scale)}px;font-weight:700`;
  const cols = `<colgroup><col style="width:10%"><col style="width:70%"><col style="width:20%"></colgroup>`;
  const head = `<tr style="font-size:${px(10, c.scale)}px;font-weight:700"><td style="text-align:center">Qty</td><td>Item</td><td style="text-align:right">Total</td></tr>`;
  const showUnit = items.some((i) => (!i.style || i.style === "normal") && (i.qty ?? 1) > 1);
  const rows: string[] = [];
  for (const item of items) {
    const qty = isNumber(item.qty) && item.qty !== 0 ? item.qty : 1;
    if (item.style === "header") {
      rows.push(`<tr><td colspan="3" style="${rule};text-align:center;font-weight:700">${escapeHtml(item.name)}</td></tr>`);
    } else if (item.style === "separator") {
      rows.push(`<tr><td colspan="3" style="${rule}"></td></tr>`);
    } else if (item.style === "subtotal") {
      rows.push(`<tr><td colspan="2" style="text-align:right">${escapeHtml(item.name)}</td><td style="text-align:right">${escapeHtml(formatMoney(sym, itemPrice(item)))}</td></tr>`);
    } else if (item.style === "repair_detail" || item.hide_price) {
      const note = item.note ? `<div style="${small}">${escapeHtml(item.note)}</div>` : "";
      const amount = isNumber(item.display_amount) ? escapeHtml(formatMoney(sym, item.display_amount)) : "";
      rows.push(`<tr style="opacity:0.8"><td></td><td style="${nameStyle}">${escapeHtml(`${qty} ${item.name}`)}${note}</td><td style="text-align:right">${amount}</td></tr>`);
    } else {
      const notes = [item.note, itemTaxNote(item)].filter(Boolean).map((n) => `<div style="${small}">${escapeHtml(n)}</div>`).join("");
      const unit = showUnit && qty > 1 ? `<div style="${small}">@ ${escapeHtml(formatMoney(sym, itemPrice(item)))}</div>` : "";
      rows.push(`<tr><td style="text-align:center">${escapeHtml(qty)}</td><td style="${nameStyle}">${escapeHtml(itemDisplayName(item))}${notes}${unit}</td><td style="text-align:right">${escapeHtml(formatMoney(sym, itemLineTotal(item, qty)))}</td></tr>`);
      if (c.l.receiptShowItemBarcode && item.barcode) {
        const code = barcodeValue(item.barcode);
        rows.push(`<tr><td colspan="3" style="text-align:center">${barcodeSvg(c, code, Math.round(24 * c.scale))}<div style="font-size:${px(8, c.scale)}px">${escapeHtml(item.barcode)}</div></td></tr>`);
      }
    }
  }
  const table = `table style="width:100%;border-collapse:collapse;table-layout:fixed"`;
  if (c.thermal) {
    return `<${table}>${cols}${head}</table><div style="${rule}"></div><${table}>${cols}${rows.join("")}</table>`;
  }
  return `<${table}>${cols}${head}<tr><td colspan="3" style="${rule}"></td></tr>${rows.join("")}</table>`;
}

function repairItemsTable(c: Ctx): string {
  const items = c.d.repairItems ?? [];
  if (items.length === 0) return "";
  const order = repairItemsColumnOrder(c.l.repairItemsQtyPosition);
  const width = { qty: "12%", item: "66%", price: "22%" };
  const heading = { qty: "Qty", item: "Item", price: "Price" };
  const cell = (col: "qty" | "item" | "price", it: (typeof items)[number]) =>
    col === "qty"
      ? `${it.qty ?? 1}x`
      : col === "item"
        ? it.name
        : formatMoney(c.d.currencySymbol, (it.qty ?? 1) * (it.price ?? 0));
  const align = (col: string) => (col === "price" ? "right" : "left");
  const cols = `<colgroup>${order.map((o) => `<col style="width:${width[o]}">`).join("")}</colgroup>`;
  const head = c.l.repairItemsShowHeaders
    ? `<tr style="opacity:0.7">${order.map((o) => `<td style="text-align:${align(o)}">${heading[o]}</td>`).join("")}</tr>`
    : "";
  const rows = items
    .map((it) => `<tr>${order.map((o) => `<td style="text-align:${align(o)};word-break:break-word">${escapeHtml(cell(o, it))}</td>`).join("")}</tr>`)
    .join("");
  return `<table style="width:100%;border-collapse:collapse;table-layout:fixed;font:inherit">${cols}${head}${rows}</table>`;
}

function sectionBody(s: ReceiptTemplateSection, c: Ctx): string {
  const d = c.d;
  switch (s.type) {
    case "logo": {
      const src = safeImageSrc(d.logoUrl);
      return src
        ? `<div style="text-align:center"><img src="${escapeHtml(src)}" alt="" style="max-height:${px(60, c.scale)}px;max-width:80%"></div>`
        : "";
    }
    case "title":
      return textBlock([d.title]);
    case "shop_name":
      return textBlock(d.shopName ? [d.shopName] : []);
    case "shop_address":
      return textBlock(d.shopAddress ? [d.shopAddress] : []);
    case "shop_phone":
      return textBlock(d.shopPhone ? [d.shopPhone] : []);
    case "shop_email":
      return textBlock(d.shopEmail ? [d.shopEmail] : []);
    case "shop_website":
      return textBlock(d.website ? [d.website] : []);
    case "vat_number":
      return textBlock(d.vatNumber ? [`VAT: ${d.vatNumber}`] : []);
    case "custom_header":
      return textBlock(d.customHeader ? [d.customHeader] : []);
    case "custom_footer":
      return textBlock(d.customFooter ? [d.customFooter] : []);
    case "separator":
      return c.thermal
        ? `<div class="rc-rule-solid" style="border-top:2px solid #000;margin:2px 0"></div>`
        : `<div class="rc-rule-dashed" style="border-top:1px dashed #000;margin:4px 0"></div>`;
    case "spacer":
      return `<div style="height:${c.thermal ? 4 : 8}px"></div>`;
    case "ticket_number": {
      if (!d.ticketNumber && !d.barcodeData) return "";
      if (c.hasBarcodeSection && d.barcodeData) return "";
      const caption = `${c.l.receiptShowTicketLabel ? "Ticket: " : ""}${d.ticketNumber ?? d.barcodeData ?? ""}`;
      if (d.barcodeData && c.l.receiptBarcodeImage !== false) return barcodeBlock(c, d.barcodeData, caption);
      return textBlock([caption]);
    }
    case "barcode": {
      const value = d.barcodeData || d.ticketNumber;
      if (!value) return "";
      const caption = `${c.l.receiptShowTicketLabel ? "Ticket: " : ""}${d.ticketNumber ?? value}`;
      return barcodeBlock(c, value, caption);
    }
    case "date":
      return d.date
        ? textBlock(dateLines(d.date, c.l.receiptDateTimeSameLine === true, c.l.receiptShowDateTimeLabels !== false))
        : "";
    case "staff":
      return d.staffName && c.l.showStaffName !== false
        ? textBlock([`Staff: ${staffDisplayName(d.staffName, c.l.staffNameFormat)}`])
        : "";
    case "items_table":
      return itemsTable(c);
    case "totals":
      return (d.totals ?? [])
        .map((t) => {
          const strong = s.bold === true || (t.label === t.label.toUpperCase() && /[A-Z]/.test(t.label));
          return `<div style="display:flex;justify-content:space-between;font-weight:${strong ? 700 : 400}"><span>${escapeHtml(t.label)}</span><span>${escapeHtml(t.value)}</span></div>`;
        })
        .join("");
    case "cash_change":
      return c.l.showChangeDue === false ? "" : textBlock(cashChangeLines(d));
    case "payment_method":
      return c.l.showPaymentMethod === false ? "" : textBlock(paymentLines(d));
    case "footer":
      return textBlock([d.footer || "Thank you for your business!"]);
    case "qr_code": {
      if (c.l.qrAsLink && d.qrUrl) {
        const href = /^https?:\/\//i.test(d.qrUrl) ? d.qrUrl : null;
        return (
          textBlock(d.qrMessage ? [d.qrMessage] : []) +
          (href ? `<div><a href="${escapeHtml(href)}">${escapeHtml(d.qrUrl)}</a></div>` : textBlock([d.qrUrl]))
        );
      }
      const src = safeImageSrc(d.qrCodeDataUrl);
      if (!src) return "";
      const size = px(120, c.scale);
      return `${textBlock(d.qrMessage ? [d.qrMessage] : [])}<div class="rc-qr" style="text-align:center;margin:4px 0"><img src="${escapeHtml(src)}" alt="" style="width:${size}px;height:${size}px;image-rendering:pixelated"></div>`;
    }
    case "promo_code": {
      const p = d.promoCodeData;
      if (!p) return "";
      let out = textBlock(p.message ? [p.message] : []);
      if (p.barcodeData) {
        const code = barcodeValue(p.barcodeData);
        out += `<div style="text-align:center">${barcodeSvg(c, code, Math.round(40 * c.scale))}</div>${textBlock([p.code ?? p.barcodeData])}`;
      } else if (p.code) out += textBlock([`Code: ${p.code}`]);
      const src = safeImageSrc(p.qrCodeDataUrl);
      if (src) {
        const size = px(100, c.scale);
        out += `<div style="text-align:center"><img src="${escapeHtml(src)}" alt="" style="width:${size}px;height:${size}px"></div>`;
      }
      return out;
    }
    case "issue":
      return d.issue ? `<div>Customer issue:<br>${escapeHtml(d.issue).replace(/\n/g, "<br>")}</div>` : "";
    case "repair_items":
      return repairItemsTable(c);
    default: {
      const lines = ticketSectionLines(s.type, d);
      return lines ? textBlock(lines) : "";
    }
  }
}

function sectionStyle(s: ReceiptTemplateSection, c: Ctx): string {
  const size = px(s.fontSize ?? c.l.fontSizeBody ?? 12, c.scale);
  return `font-size:${size}px;font-weight:${s.bold ? 700 : 400};font-style:${s.italic ? "italic" : "normal"};text-align:${s.align ?? "left"}`;
}

function activeSections(d: ReceiptTemplateData, l: ReceiptTemplateLayout, layout: PrintLayout): ReceiptTemplateSection[] {
  const ticket = isTicketTemplate(l.sections);
  let list = ticket ? normalizeTicketSections(l.sections) : normalizeReceiptSections(l.sections);
  list = flattenSectionRows(list, layout);
  if (!ticket) {
    if (d.barcodeData && !list.some((s) => s.type === "barcode")) list = ensureBarcodeSection(list);
    if (d.qrCodeDataUrl || (l.qrAsLink && d.qrUrl)) list = ensureQrSection(list);
    if (d.promoCodeData) list = placePromoSection(list, d.promoLayoutPosition || "after_totals");
  }
  return list;
}

export function buildReceiptFromTemplate(
  data: ReceiptTemplateData,
  layoutIn: ReceiptTemplateLayout,
  options: BuildReceiptOptions = {},
): string {
  const layout = options.layout ?? "thermal";
  const thermal = layout === "thermal";
  const paper = paperOf(data.width);
  const paperSize = options.paperSize === "Letter" ? "Letter" : "A4";
  const docMm = paperSize === "Letter" ? 190 : 180;
  const scale = thermal ? thermalScaleForPaper(paper) : 1;
  const pageWidth = thermal ? RECEIPT_WIDTH_DOTS[paper] : Math.round((96 * docMm) / 25.4);
  const l: ReceiptTemplateLayout = { ...layoutIn, thermalScale: scale, printLayout: layout };
  const sections = activeSections(data, l, layout);
  l.activeSections = sections;
  const c: Ctx = {
    d: data,
    l,
    scale,
    thermal,
    pageWidth,
    hasBarcodeSection: sections.some((s) => s.type === "barcode" && s.enabled !== false),
  };
  const gap = thermal ? 1 : 3;
  const enabled = sections.filter((s) => s.enabled !== false).sort((a, b) => a.order - b.order);
  const blocks: string[] = [];
  const doneRows = new Set<number>();
  for (const s of enabled) {
    if (!thermal && s.rowSlot && s.rowSlot !== "full" && s.rowId !== undefined) {
      if (doneRows.has(s.rowId)) continue;
      doneRows.add(s.rowId);
      const row = enabled.filter((x) => x.rowId === s.rowId && x.rowSlot && x.rowSlot !== "full");
      const slot = (name: string) =>
        row
          .filter((x) => (x.rowSlot === "center" || x.rowSlot === "right" ? x.rowSlot : "left") === name)
          .map((x) => `<div style="${sectionStyle(x, c)}">${sectionBody(x, c)}</div>`)
          .join("");
      blocks.push(
        `<div class="rc-row" style="display:grid;grid-template-columns:1fr 1fr 1fr;gap:4px">${["left", "center", "right"].map((n) => `<div>${slot(n)}</div>`).join("")}</div>`,
      );
      continue;
    }
    const body = sectionBody(s, c);
    if (body) blocks.push(`<div class="rc-block" data-section="${escapeHtml(s.type)}" style="display:block;${sectionStyle(s, c)}">${body}</div>`);
  }
  const customLines = (l.customLines ?? [])
    .filter((x) => x.enabled !== false)
    .sort((a, b) => (a.order ?? 0) - (b.order ?? 0));
  for (const line of customLines) {
    const text = fillPlaceholders(line.content ?? "", data);
    if (text.trim() === "" && !line.label) continue;
    const label = line.label ? `<b>${escapeHtml(line.label)}: </b>` : "";
    const style = `font-size:${px(line.fontSize ?? 12, scale)}px;font-weight:${line.bold ? 700 : 400};font-style:${line.italic ? "italic" : "normal"};text-align:${line.align ?? "left"}`;
    blocks.push(`<div class="rc-block rc-custom" style="display:block;${style}">${label}${escapeHtml(text)}</div>`);
  }
  const pad = (v: number | undefined) => px(v ?? 4, scale);
  const nudge = thermal && options.applyThermalSideNudge !== false ? thermalSideNudgePx(paper) : 0;
  const padLeft = Math.round(((l.paddingLeft ?? 4) * scale + nudge) * 10) / 10;
  const padding = `${pad(l.paddingTop)}px ${pad(l.paddingRight)}px ${pad(l.paddingBottom)}px ${padLeft}px`;
  const font = l.fontFamily || "'Courier New', Courier, monospace";
  const page = thermal ? "@page { margin: 0; size: auto; }" : `@page { size: ${paperSize}; margin: 12mm; }`;
  const width = thermal ? `${pageWidth}px` : `${docMm}mm`;
  const css = `${page}
html, body { margin: 0; background: #fff; }
body { width: ${width}; box-sizing: border-box; padding: ${padding}; font-family: ${font}; font-size: ${px(l.fontSizeBody ?? 12, scale)}px; color: #000; line-height: ${thermal ? 1.25 : 1.45}; -webkit-font-smoothing: none; font-smooth: never; }
.rc-block { margin: 0 0 ${gap}px 0; }
img { max-width: 100%; }
@media print { body { width: ${width}; padding: ${padding}; } }`;
  return `<!DOCTYPE html><html><head><meta charset="utf-8"><title>${escapeHtml(data.title)}</title><style>${css}</style></head><body>${blocks.join("")}</body></html>`;
}

export function buildReceiptTemplateHtml(data: ReceiptData, options: BuildReceiptOptions = {}): string {
  return buildReceiptFromTemplate(templateDataFromReceiptData(data), templateLayoutFromReceiptData(data), {
    layout: "thermal",
    ...options,
  });
}

export function buildReceiptTemplateHtmlWithQrLink(data: ReceiptData): string {
  return buildReceiptFromTemplate(
    templateDataFromReceiptData(data),
    { ...templateLayoutFromReceiptData(data), qrAsLink: true },
    { layout: "thermal" },
  );
}

/** The receipt page of the browser print dialog. */
export function buildReceiptHtml(data: ReceiptData): string {
  return buildReceiptTemplateHtml(data);
}
