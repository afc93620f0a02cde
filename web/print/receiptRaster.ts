/**
 * Receipts drawn as 1-bit PNG images exactly as wide as the paper in printer dots, for Star
 * printers: the template painted straight onto a canvas, with the template's HTML page and plain
 * text lines as fallbacks.
 */
import html2canvas from "html2canvas";
import { isDesktopShell, isMobileNative } from "../bridge/edition";
import { barcodeModuleDots, barcodeValue, drawBarcodeCanvas } from "./barcodeImage";
import {
  binarizeLogoImageData,
  binarizeReceiptCanvas,
  canvasToPngBase64,
  context2d,
  createCanvas,
  loadImage,
  whiteCanvas,
} from "./canvasPng";
import { buildReceiptTextLines, columnsFor } from "./escPos";
import { SerialChain } from "./printQueue";
import { withTimeout } from "../shared/withTimeout";
import { buildReceiptTemplateHtml } from "./receiptHtml";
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
  prepareReceiptDataForThermalPrint,
  repairItemsColumnOrder,
  templateDataFromReceiptData,
  templateLayoutFromReceiptData,
  type QtyColumn,
} from "./receiptTemplates";
import {
  RECEIPT_WIDTH_DOTS,
  paperOf,
  thermalScaleForPaper,
  thermalSideNudgePx,
  type Align,
  type ReceiptConfig,
  type ReceiptData,
  type ReceiptTemplateData,
  type ReceiptTemplateLayout,
  type ReceiptTemplateSection,
} from "./receiptTypes";

export interface RenderReceiptOptions {
  applyThermalSideNudge?: boolean;
}

const LOG = "[ReceiptRaster]";
export const RENDER_TIMEOUT_MS = 50_000;
export const RENDER_TIMEOUT_MESSAGE =
  "Receipt image render timed out. Try again or skip and print from the repair later.";
const CANVAS_FONT = '"Courier New", Courier, monospace';
/** Left margin of the desktop edition's receipts, so no Star head clips the first column. */
const DESKTOP_LEFT_PADDING = 22;
const START_HEIGHT = 2_400;
const GROW_STEP = 400;
const LOGO_STEP_MS = 1_200;

const renderChain = new SerialChain();

function defaultNudge(): boolean {
  return !(isDesktopShell() || isMobileNative());
}

export function renderReceiptToPngBase64(
  data: ReceiptData,
  options: RenderReceiptOptions = {},
): Promise<string> {
  if (typeof document === "undefined") {
    return Promise.reject(new Error("Receipt raster rendering requires a browser DOM"));
  }
  return renderChain.run(() =>
    withTimeout(renderWithFallbacks(data, options), RENDER_TIMEOUT_MS, RENDER_TIMEOUT_MESSAGE),
  );
}

async function renderWithFallbacks(input: ReceiptData, options: RenderReceiptOptions): Promise<string> {
  const data = prepareReceiptDataForThermalPrint(input);
  const dots = RECEIPT_WIDTH_DOTS[paperOf(data.width)];
  const attempts: [string, () => Promise<string>][] = [
    ["canvas", () => renderTemplateReceiptToPngBase64(data, options)],
    ["html", () => renderReceiptHtmlToPng(buildReceiptTemplateHtml(data), dots)],
    ["text", () => renderReceiptTextToPng(data, dots)],
  ];
  let last: unknown = null;
  for (const [name, attempt] of attempts) {
    try {
      const png = await attempt();
      console.info(LOG, `${name} renderer produced ${png.length} base64 characters`);
      return png;
    } catch (err) {
      last = err;
      console.warn(LOG, `${name} renderer failed:`, err);
    }
  }
  throw last instanceof Error ? last : new Error("Receipt image could not be rendered");
}

interface FontSpec {
  size: number;
  bold?: boolean;
  italic?: boolean;
}

/** The canvas renderer's pen: the canvas, the current y and the margins. */
class Painter {
  canvas: HTMLCanvasElement;
  ctx: CanvasRenderingContext2D;
  y: number;

  constructor(
    readonly width: number,
    readonly left: number,
    readonly right: number,
    readonly top: number,
    readonly bottom: number,
    readonly family: string,
  ) {
    const { canvas, ctx } = whiteCanvas(width, START_HEIGHT);
    this.canvas = canvas;
    this.ctx = ctx;
    this.y = top;
  }

  get printable(): number {
    return this.width - this.left - this.right;
  }

  room(h: number): void {
    const need = this.y + h + this.bottom;
    if (need <= this.canvas.height) return;
    const { canvas, ctx } = whiteCanvas(this.width, Math.max(need, this.canvas.height + GROW_STEP));
    ctx.drawImage(this.canvas, 0, 0);
    this.canvas = canvas;
    this.ctx = ctx;
  }

  font(f: FontSpec): number {
    const ctx = this.ctx;
    ctx.font = `${f.italic ? "italic " : ""}${f.bold ? "bold " : ""}${f.size}px ${this.family}`;
    ctx.fillStyle = "#000000";
    ctx.textBaseline = "top";
    const spaced = ctx as CanvasRenderingContext2D & { letterSpacing?: string };
    if ("letterSpacing" in spaced) spaced.letterSpacing = "0.5px";
    return Math.ceil(1.25 * f.size);
  }

  measure(text: string): number {
    return this.ctx.measureText(text).width;
  }

  fit(text: string, width: number): string {
    if (this.measure(text) <= width) return text;
    let cut = text;
    while (cut.length > 1 && this.measure(`${cut}…`) > width) cut = cut.slice(0, -1);
    return `${cut}…`;
  }

  private put(text: string, align: Align, x0: number, width: number): void {
    const w = this.measure(text);
    const x = align === "center" ? x0 + (width - w) / 2 : align === "right" ? x0 + width - w : x0;
    this.ctx.fillText(text, Math.round(x), Math.round(this.y));
  }

  line(text: string, align: Align, f: FontSpec): void {
    const lh = this.font(f);
    this.room(lh);
    this.put(this.fit(text, this.printable), align, this.left, this.printable);
    this.y += lh;
  }

  wrapLines(text: string, width: number): string[] {
    const out: string[] = [];
    for (const para of text.split("\n")) {
      const words = para.split(/\s+/).filter(Boolean);
      let current = "";
      for (let word of words) {
        while (this.measure(word) > width && word.length > 1) {
          let n = word.length - 1;
          while (n > 1 && this.measure(word.slice(0, n)) > width) n -= 1;
          if (current) out.push(current);
          current = "";
          out.push(word.slice(0, n));
          word = word.slice(n);
        }
        const joined = current ? `${current} ${word}` : word;
        if (this.measure(joined) <= width) current = joined;
        else {
          if (current) out.push(current);
          current = word;
        }
      }
      out.push(current);
    }
    return out;
  }

  wrapped(text: string, align: Align, f: FontSpec): void {
    this.font(f);
    for (const l of this.wrapLines(text, this.printable)) this.line(l, align, f);
  }

  columns(label: string, value: string, f: FontSpec): void {
    const lh = this.font(f);
    this.room(lh);
    const vw = this.measure(value);
    this.put(value, "right", this.left, this.printable);
    this.put(this.fit(label, Math.max(1, this.printable - vw - 8)), "left", this.left, this.printable);
    this.y += lh;
  }

  rule(): void {
    this.room(12);
    this.y += 4;
    this.ctx.fillStyle = "#000000";
    this.ctx.fillRect(this.left, this.y, this.printable, 2);
    this.y += 8;
  }

  gap(px: number): void {
    this.room(px);
    this.y += px;
  }

  /** One row of quantity, item and amount columns in the given order. */
  itemRow(qty: string, item: string, amount: string, f: FontSpec, order: QtyColumn[], qtyAlign: Align): void {
    const p = this.printable;
    const qw = Math.max(28, Math.round(0.12 * p));
    const aw = Math.max(56, Math.round(0.22 * p));
    const iw = Math.max(40, p - qw - aw);
    const widths: Record<QtyColumn, number> = { qty: qw, item: iw, price: aw };
    const lh = this.font(f);
    const lines = this.wrapLines(item, Math.max(8, iw - 4));
    let x = this.left;
    const xs: Partial<Record<QtyColumn, number>> = {};
    for (const col of order) {
      xs[col] = x;
      x += widths[col];
    }
    lines.forEach((text, i) => {
      this.room(lh);
      if (i === 0) {
        const q = this.fit(qty, qw - 4);
        const qx = xs.qty!;
        const qwid = this.measure(q);
        const qxPos = qtyAlign === "center" ? qx + (qw - qwid) / 2 : qtyAlign === "right" ? qx + qw - 2 - qwid : qx + 2;
        this.ctx.fillText(q, Math.round(qxPos), Math.round(this.y));
        const a = this.fit(amount, aw - 4);
        this.ctx.fillText(a, Math.round(xs.price! + aw - 2 - this.measure(a)), Math.round(this.y));
      }
      this.ctx.fillText(text, Math.round(xs.item! + 2), Math.round(this.y));
      this.y += lh;
    });
  }

  image(source: CanvasImageSource, w: number, h: number): void {
    this.room(h);
    const x = this.left + Math.round((this.printable - w) / 2);
    this.ctx.imageSmoothingEnabled = false;
    this.ctx.drawImage(source, x, Math.round(this.y), w, h);
    this.y += h;
  }
}

const SHOP_TYPES = new Set([
  "shop_name",
  "shop_address",
  "shop_phone",
  "shop_email",
  "shop_website",
  "vat_number",
  "custom_header",
]);

function withTimeLimit<T>(p: Promise<T>, message: string): Promise<T> {
  return withTimeout(p, LOGO_STEP_MS, message);
}

async function decodeBlob(blob: Blob): Promise<CanvasImageSource & { width: number; height: number }> {
  if (typeof createImageBitmap === "function") return createImageBitmap(blob);
  const url = URL.createObjectURL(blob);
  try {
    return await loadImage(url);
  } finally {
    URL.revokeObjectURL(url);
  }
}

/** The shop logo: a data address directly, else a same-origin copy first, then the address. */
async function loadLogo(src: string): Promise<CanvasImageSource & { width: number; height: number }> {
  if (src.startsWith("data:")) return withTimeLimit(loadImage(src), "logo load timed out");
  const candidates: string[] = [];
  try {
    const u = new URL(src, location.href);
    const file = u.pathname.match(/\/(icon-192x192\.png|icon-512x512\.png)$/)?.[1];
    if (file) candidates.push(`${location.origin}/${file}`);
    else if (src.startsWith("/")) candidates.push(`${location.origin}${u.pathname}${u.search}`);
  } catch {
    // Only the address itself is tried.
  }
  if (!candidates.includes(src)) candidates.push(src);
  for (const c of candidates) {
    try {
      const res = await withTimeLimit(fetch(c, { mode: "cors", credentials: "omit" }), "logo load timed out");
      if (!res.ok) throw new Error("fetch failed");
      return await withTimeLimit(decodeBlob(await res.blob()), "decode failed");
    } catch {
      try {
        return await withTimeLimit(loadImage(c, true), "cors load failed");
      } catch {
        // Next candidate.
      }
    }
  }
  throw new Error("logo load failed");
}

interface PaintCtx {
  p: Painter;
  d: ReceiptTemplateData;
  l: ReceiptTemplateLayout;
  config: ReceiptConfig;
  s: number;
  hasBarcodeSection: boolean;
}

const r = (v: number, s: number) => Math.round(v * s);

function paintBarcode(c: PaintCtx, raw: string, caption: string): void {
  const { p, s } = c;
  const code = barcodeValue(raw);
  const bar = createCanvas(1, 1);
  if (!code || !drawBarcodeCanvas(bar, code, barcodeModuleDots(p.printable, code), r(52, s), 6)) {
    p.line(caption, "center", { size: r(11, s), bold: true });
    return;
  }
  // Drawn at its own whole-dot size; only a code too long for the paper is shrunk to fit.
  const w = Math.min(bar.width, p.printable);
  p.gap(6);
  p.image(bar, w, bar.height);
  p.gap(4);
  p.line(caption, "center", { size: r(11, s), bold: true });
  p.gap(4);
}

function paintItems(c: PaintCtx, f: FontSpec): void {
  const { p, d, s } = c;
  const items = d.items ?? [];
  if (items.length === 0) return;
  const order = repairItemsColumnOrder("left");
  const sym = d.currencySymbol;
  p.itemRow("Qty", "Item", "Total", { size: r(10, s), bold: f.bold }, order, "center");
  p.rule();
  for (const item of items) {
    const qty = isNumber(item.qty) && item.qty !== 0 ? item.qty : 1;
    if (item.style === "header") {
      p.gap(4);
      p.line(item.name, "center", f);
      p.rule();
    } else if (item.style === "separator") p.rule();
    else if (item.style === "subtotal") p.columns(item.name, formatMoney(sym, itemPrice(item)), f);
    else if (item.style === "repair_detail" || item.hide_price) {
      const amount = isNumber(item.display_amount) ? formatMoney(sym, item.display_amount) : "";
      p.itemRow(String(qty), `  ${item.name}`, amount, { ...f, bold: false }, order, "left");
    } else {
      let text = itemDisplayName(item);
      if (item.note) text += ` — ${item.note}`;
      const tax = itemTaxNote(item);
      if (tax) text += ` (${tax})`;
      p.itemRow(String(qty), text, formatMoney(sym, itemLineTotal(item, qty)), f, order, "left");
    }
  }
  p.gap(4);
}

function paintRepairItems(c: PaintCtx, f: FontSpec): void {
  const { p, d, l } = c;
  const items = d.repairItems ?? [];
  if (items.length === 0) return;
  const order = repairItemsColumnOrder(l.repairItemsQtyPosition);
  if (l.repairItemsShowHeaders) p.itemRow("Qty", "Item", "Price", f, order, "left");
  for (const it of items) {
    const qty = it.qty ?? 1;
    p.itemRow(`${qty}x`, it.name, formatMoney(d.currencySymbol, qty * (it.price ?? 0)), f, order, "left");
  }
}

async function paintSection(sec: ReceiptTemplateSection, c: PaintCtx): Promise<void> {
  const { p, d, l, config, s } = c;
  const shop = SHOP_TYPES.has(sec.type);
  const align: Align = shop ? (config.headerAlignment ?? sec.align ?? "center") : (sec.align ?? "left");
  const f: FontSpec = { size: r(sec.fontSize ?? l.fontSizeBody ?? 12, s), bold: sec.bold === true, italic: sec.italic === true };
  const lines = (texts: string[]) => texts.forEach((t) => p.line(t, align, f));
  switch (sec.type) {
    case "title":
      p.line(d.title, "center", { ...f, size: r(l.fontSizeTitle ?? sec.fontSize ?? 14, s) });
      return;
    case "shop_name":
      if (config.showShopName !== false && d.shopName) p.wrapped(d.shopName, align, f);
      return;
    case "shop_address":
      if (config.showShopAddress !== false && d.shopAddress) p.wrapped(d.shopAddress, align, f);
      return;
    case "shop_phone":
      if (config.showShopPhone !== false && d.shopPhone) p.line(d.shopPhone, align, f);
      return;
    case "shop_email":
      if (config.showShopEmail !== false && d.shopEmail) p.line(d.shopEmail, align, f);
      return;
    case "shop_website":
      if (d.website) p.line(d.website, align, f);
      return;
    case "vat_number":
      if (config.showVatNumber !== false && d.vatNumber) p.line(`VAT: ${d.vatNumber}`, align, f);
      return;
    case "custom_header":
      if (d.customHeader) p.wrapped(d.customHeader, align, f);
      return;
    case "custom_footer":
      if (d.customFooter) p.wrapped(d.customFooter, align, f);
      return;
    case "spacer":
      p.gap(8);
      return;
    case "separator":
      p.rule();
      return;
    case "ticket_number": {
      if (c.hasBarcodeSection && d.barcodeData) return;
      const number = d.ticketNumber ?? d.barcodeData;
      if (!number) return;
      const caption = `${l.receiptShowTicketLabel ? "Ticket: " : ""}${number}`;
      if (d.barcodeData) paintBarcode(c, d.barcodeData, caption);
      else p.line(caption, align, f);
      return;
    }
    case "barcode": {
      const value = d.barcodeData || d.ticketNumber;
      if (value) paintBarcode(c, value, `${l.receiptShowTicketLabel ? "Ticket: " : ""}${d.ticketNumber ?? value}`);
      return;
    }
    case "date":
      if (d.date) lines(dateLines(d.date, l.receiptDateTimeSameLine === true, l.receiptShowDateTimeLabels !== false));
      return;
    case "staff":
      if (d.staffName && l.showStaffName !== false) lines([`Staff: ${staffDisplayName(d.staffName, l.staffNameFormat)}`]);
      return;
    case "items_table":
      paintItems(c, f);
      return;
    case "totals":
      for (const t of d.totals ?? []) {
        const strong = sec.bold === true || (t.label === t.label.toUpperCase() && /[A-Z]/.test(t.label));
        p.columns(`${t.label}:`, t.value, { ...f, bold: strong });
      }
      return;
    case "cash_change":
      if (l.showChangeDue !== false) lines(cashChangeLines(d));
      return;
    case "payment_method":
      if (l.showPaymentMethod !== false) lines(paymentLines(d));
      return;
    case "footer":
      p.wrapped(d.footer || "Thank you for your business!", "center", { ...f, size: r(l.fontSizeFooter ?? sec.fontSize ?? 11, s) });
      p.gap(8);
      return;
    case "qr_code": {
      if (!d.qrCodeDataUrl) return;
      const img = await loadImage(d.qrCodeDataUrl);
      if (d.qrMessage) p.wrapped(d.qrMessage, "center", { size: r(11, s) });
      p.gap(4);
      const size = Math.min(r(120, s), p.printable - 8);
      p.image(img, size, size);
      p.gap(8);
      return;
    }
    case "logo": {
      if (!d.logoUrl) return;
      try {
        const img = await loadLogo(d.logoUrl);
        const maxH = r(60, s);
        const maxW = Math.floor(0.8 * p.printable);
        const k = Math.min(1, maxH / img.height, maxW / img.width);
        const w = Math.max(1, Math.round(img.width * k));
        const h = Math.max(1, Math.round(img.height * k));
        const { canvas, ctx } = whiteCanvas(w, h);
        ctx.drawImage(img, 0, 0, w, h);
        const px = ctx.getImageData(0, 0, w, h);
        binarizeLogoImageData(px);
        ctx.putImageData(px, 0, 0);
        p.image(canvas, w, h);
        p.gap(6);
      } catch (err) {
        console.warn(LOG, "Logo skipped:", err);
      }
      return;
    }
    case "issue":
      if (d.issue) p.wrapped(`Customer issue: ${d.issue}`, align, f);
      return;
    case "repair_items":
      paintRepairItems(c, f);
      return;
    case "promo_code":
      return;
    default: {
      const texts = ticketSectionLines(sec.type, d);
      texts?.forEach((t) => p.wrapped(t, align, f));
    }
  }
}

export async function renderTemplateReceiptToPngBase64(
  data: ReceiptData,
  { applyThermalSideNudge = defaultNudge() }: RenderReceiptOptions = {},
): Promise<string> {
  if (typeof document === "undefined") throw new Error("Template canvas rendering requires a browser DOM");
  const paper = paperOf(data.width);
  const width = RECEIPT_WIDTH_DOTS[paper];
  const s = thermalScaleForPaper(paper);
  const config = data.config ?? {};
  const layout = templateLayoutFromReceiptData(data);
  const ticket = isTicketTemplate(layout.sections);
  let sections = ticket ? normalizeTicketSections(layout.sections) : normalizeReceiptSections(layout.sections);
  if (!ticket) {
    if (data.barcodeData && !sections.some((x) => x.type === "barcode")) sections = ensureBarcodeSection(sections);
    if (data.qrCodeDataUrl) sections = ensureQrSection(sections);
    if (config.receiptShowLogo && data.logoUrl) {
      sections = sections.map((x) => (x.type === "logo" ? { ...x, enabled: true } : x));
    }
  }
  sections = flattenSectionRows(sections, "thermal");
  const d = templateDataFromReceiptData(data);
  const nudge = applyThermalSideNudge && !isMobileNative() ? thermalSideNudgePx(paper) : 0;
  const left = Math.max(Math.round(2 * s) + nudge, isDesktopShell() ? DESKTOP_LEFT_PADDING : 0);
  const p = new Painter(
    width,
    left,
    Math.round(2 * s),
    Math.round((layout.paddingTop ?? 4) * s),
    Math.round((layout.paddingBottom ?? 4) * s),
    layout.fontFamily || CANVAS_FONT,
  );
  const c: PaintCtx = {
    p,
    d,
    l: layout,
    config,
    s,
    hasBarcodeSection: sections.some((x) => x.type === "barcode" && x.enabled !== false),
  };
  const enabled = sections.filter((x) => x.enabled !== false).sort((a, b) => a.order - b.order);
  for (const sec of enabled) await paintSection(sec, c);
  const custom = (layout.customLines ?? []).filter((x) => x.enabled !== false).sort((a, b) => (a.order ?? 0) - (b.order ?? 0));
  for (const line of custom) {
    const text = fillPlaceholders(line.content ?? "", d, 11);
    if (text.trim() === "") continue;
    const f: FontSpec = { size: r(line.fontSize ?? layout.fontSizeBody ?? 12, s), bold: line.bold, italic: line.italic };
    p.wrapped(line.label ? `${line.label}: ${text}` : text, line.align ?? "left", f);
  }
  const used = Math.ceil(p.y);
  const out = whiteCanvas(width, used + 24 + 56);
  out.ctx.drawImage(p.canvas, 0, 0, width, used, 0, 24, width, used);
  binarizeReceiptCanvas(out.canvas);
  const png = canvasToPngBase64(out.canvas);
  if (png.length < 100) throw new Error("Template canvas render produced empty image");
  return png;
}

const FALLBACK_STYLE = (dots: number) => `<style>
html, body { width: ${dots}px !important; margin: 0 !important; }
body { padding-top: 0 !important; padding-bottom: 8px !important; box-sizing: border-box; }
body > *:first-child { margin-top: 0 !important; }
.rc-block { margin-bottom: 0 !important; }
.rc-rule-solid { border-top: 2px solid #000 !important; }
.rc-rule-dashed { display: none !important; }
svg.rc-barcode { display: block; margin: 0 auto; max-width: ${dots}px; }
.rc-qr { margin: 4px 0 !important; }
</style>`;

function waitForImages(doc: Document): Promise<void> {
  const images = Array.from(doc.images);
  return Promise.all(
    images.map(
      (img) =>
        new Promise<void>((resolve) => {
          if (img.complete) return resolve();
          const t = setTimeout(resolve, 2_000);
          const done = () => (clearTimeout(t), resolve());
          img.addEventListener("load", done, { once: true });
          img.addEventListener("error", done, { once: true });
        }),
    ),
  ).then(() => undefined);
}

function trimAndFrame(source: HTMLCanvasElement, width: number, top: number, below: number): HTMLCanvasElement {
  const ctx = context2d(source);
  const { data } = ctx.getImageData(0, 0, source.width, source.height);
  const blank = (row: number) => {
    for (let x = 0; x < source.width; x += 1) {
      const i = (row * source.width + x) * 4;
      if (data[i] < 248 || data[i + 1] < 248 || data[i + 2] < 248) return false;
    }
    return true;
  };
  let first = 0;
  let last = source.height - 1;
  while (first < last && blank(first)) first += 1;
  while (last > first && blank(last)) last -= 1;
  const rows = last - first + 1;
  const out = whiteCanvas(width, rows + top + below);
  out.ctx.drawImage(source, 0, first, width, rows, 0, top, width, rows);
  return out.canvas;
}

export async function renderReceiptHtmlToPng(html: string, dots: number): Promise<string> {
  const styled = html.includes("</head>")
    ? html.replace("</head>", `${FALLBACK_STYLE(dots)}</head>`)
    : `${FALLBACK_STYLE(dots)}${html}`;
  const frame = document.createElement("iframe");
  frame.setAttribute("sandbox", "allow-same-origin");
  frame.setAttribute("aria-hidden", "true");
  frame.style.cssText = `position:fixed;left:-9999px;top:0;width:${dots}px;height:1px;opacity:0;border:0;`;
  document.body.appendChild(frame);
  try {
    const doc = frame.contentDocument;
    if (!doc) throw new Error("Could not create render iframe");
    await new Promise<void>((resolve) => {
      const t = setTimeout(resolve, 400);
      frame.addEventListener("load", () => (clearTimeout(t), resolve()), { once: true });
      doc.open();
      doc.write(styled);
      doc.close();
    });
    const body = doc.body;
    if (!body) throw new Error("Receipt render body missing");
    // Every barcode is redrawn in whole dots, as on the canvas, so that the 1-bit image scans.
    for (const svg of Array.from(doc.querySelectorAll<SVGSVGElement>("svg.rc-barcode"))) {
      const code = svg.getAttribute("data-code") ?? "";
      const h = Number(svg.getAttribute("data-height")) || 56;
      const bar = createCanvas(1, 1);
      if (!drawBarcodeCanvas(bar, code, barcodeModuleDots(dots, code), h, 8)) continue;
      const img = doc.createElement("img");
      img.src = bar.toDataURL("image/png");
      img.style.cssText = `display:block;margin:0 auto;width:${Math.min(bar.width, dots)}px;height:${h}px;image-rendering:pixelated`;
      svg.replaceWith(img);
    }
    await waitForImages(doc);
    await new Promise((resolve) => requestAnimationFrame(() => resolve(null)));
    const height = Math.max(body.scrollHeight, body.offsetHeight, body.clientHeight, 1);
    frame.style.height = `${height}px`;
    let canvas = await html2canvas(body, {
      width: dots,
      height,
      windowWidth: dots,
      scale: 1,
      backgroundColor: "#ffffff",
      useCORS: true,
      logging: false,
    });
    if (canvas.width !== dots) {
      const h = Math.max(1, Math.round((canvas.height * dots) / canvas.width));
      const scaled = whiteCanvas(dots, h);
      scaled.ctx.imageSmoothingEnabled = false;
      scaled.ctx.drawImage(canvas, 0, 0, dots, h);
      canvas = scaled.canvas;
    }
    const framed = trimAndFrame(canvas, dots, 14, 56);
    binarizeReceiptCanvas(framed);
    const png = canvasToPngBase64(framed);
    if (png.length < 100) throw new Error("Template render produced empty image");
    return png;
  } finally {
    frame.remove();
  }
}

export async function renderReceiptTextToPng(data: ReceiptData, dots: number): Promise<string> {
  const lines = buildReceiptTextLines(data);
  const cols = columnsFor(paperOf(data.width));
  const c = data.config ?? {};
  const left = c.paddingLeft ?? 0;
  const right = c.paddingRight ?? 0;
  const top = c.paddingTop ?? 4;
  const bottom = c.paddingBottom ?? 4;
  const probe = context2d(createCanvas(1, 1));
  let size = 10;
  for (let s = 24; s >= 8; s -= 1) {
    probe.font = `bold ${s}px ${CANVAS_FONT}`;
    if (probe.measureText("M".repeat(cols)).width <= dots - left - right) {
      size = s;
      break;
    }
  }
  const lh = Math.ceil(1.22 * size);
  const { canvas, ctx } = whiteCanvas(dots, Math.max(80, top + bottom + lines.length * lh + 16));
  ctx.font = `bold ${size}px ${CANVAS_FONT}`;
  ctx.fillStyle = "#000000";
  ctx.textBaseline = "top";
  lines.forEach((l, i) => ctx.fillText(l.slice(0, cols), left, top + i * lh));
  binarizeReceiptCanvas(canvas);
  const png = canvasToPngBase64(canvas);
  if (!png) throw new Error("Failed to encode receipt image");
  return png;
}

export { binarizeReceiptCanvas };
