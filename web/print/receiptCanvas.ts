/**
 * The canvas painters: the section layout of a receipt painted straight onto a canvas, as a 1-bit
 * PNG exactly as wide as the paper in printer dots. They draw on a canvas element on the page or
 * on an offscreen canvas in a worker; the caller says which edition's margins apply.
 */
import { barcodeModuleDots, barcodeValue, drawBarcodeCanvas } from "./barcodeImage";
import {
  binarizeImageData,
  binarizeLogoImageData,
  context2d,
  createSurface,
  decodeImage,
  surfaceToPngBase64,
  whiteSurface,
  type Ctx2D,
  type DrawableImage,
  type Surface,
} from "./canvasPng";
import { withTimeout } from "../shared/withTimeout";
import { layoutTemplateReceipt, type ItemRow, type SectionBlock } from "./receiptLayout";
import { repairItemsColumnOrder, templateDataFromReceiptData, templateLayoutFromReceiptData, type QtyColumn } from "./receiptTemplates";
import {
  RECEIPT_WIDTH_DOTS,
  paperOf,
  thermalScaleForPaper,
  thermalSideNudgePx,
  type Align,
  type ReceiptData,
  type ReceiptTemplateLayout,
} from "./receiptTypes";

/** Where the receipt is drawn: the edition decides the margins. */
export interface CanvasRenderEnv {
  applyThermalSideNudge: boolean;
  /** The desktop shell: content starts 22 dots in, so no Star head clips the first column. */
  desktop: boolean;
  /** The mobile app: no side nudge. */
  mobile: boolean;
}

const LOG = "[ReceiptRaster]";
export const CANVAS_FONT = '"Courier New", Courier, monospace';
const DESKTOP_LEFT_PADDING = 22;
const START_HEIGHT = 2_400;
const GROW_STEP = 400;
const MAX_GROW_STEP = 4_000;
const LOGO_STEP_MS = 1_200;

interface FontSpec {
  size: number;
  bold?: boolean;
  italic?: boolean;
}

/** The canvas renderer's pen: the canvas, the current y and the margins. */
class Painter {
  canvas: Surface;
  ctx: Ctx2D;
  y: number;

  constructor(
    readonly width: number,
    readonly left: number,
    readonly right: number,
    readonly top: number,
    readonly bottom: number,
    readonly family: string,
  ) {
    const { canvas, ctx } = whiteSurface(width, START_HEIGHT);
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
    // At least 400 rows more, doubling up to 4,000 at a time: a long receipt is copied a few times
    // only, and never overshoots by more than the step (a canvas has a largest size).
    const grown = this.canvas.height + Math.min(Math.max(GROW_STEP, this.canvas.height), MAX_GROW_STEP);
    const canvas = createSurface(this.width, Math.max(need, grown));
    const ctx = context2d(canvas);
    // The old canvas is opaque: it is copied as it is, and only the new rows are filled white.
    ctx.drawImage(this.canvas, 0, 0);
    ctx.fillStyle = "#ffffff";
    ctx.fillRect(0, this.canvas.height, canvas.width, canvas.height - this.canvas.height);
    // The pen carries over: a line measured for the old canvas is drawn in the same font.
    const old = this.ctx as Ctx2D & { letterSpacing?: string };
    ctx.font = old.font;
    ctx.textBaseline = old.textBaseline;
    ctx.fillStyle = old.fillStyle;
    if (old.letterSpacing !== undefined) (ctx as Ctx2D & { letterSpacing?: string }).letterSpacing = old.letterSpacing;
    this.canvas = canvas;
    this.ctx = ctx;
  }

  font(f: FontSpec): number {
    const ctx = this.ctx;
    ctx.font = `${f.italic ? "italic " : ""}${f.bold ? "bold " : ""}${f.size}px ${this.family}`;
    ctx.fillStyle = "#000000";
    ctx.textBaseline = "top";
    const spaced = ctx as Ctx2D & { letterSpacing?: string };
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
    const vw = this.measure(value);
    const apart = this.measure(label) + 8 + vw > this.printable;
    if (apart) {
      // A label and value too long for one line: the label whole on its own line, the value under it.
      this.room(lh);
      this.put(this.fit(label, this.printable), "left", this.left, this.printable);
      this.y += lh;
    }
    this.room(lh);
    this.put(value, "right", this.left, this.printable);
    if (!apart) this.put(label, "left", this.left, this.printable);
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

const SHOP_TYPES = new Set(["shop_name", "shop_address", "shop_phone", "shop_email", "shop_website", "vat_number", "custom_header"]);

function withTimeLimit<T>(p: Promise<T>, message: string): Promise<T> {
  return withTimeout(p, LOGO_STEP_MS, message);
}

async function decodeBlob(blob: Blob): Promise<DrawableImage> {
  if (typeof createImageBitmap === "function") return createImageBitmap(blob);
  const url = URL.createObjectURL(blob);
  try {
    return await decodeImage(url);
  } finally {
    URL.revokeObjectURL(url);
  }
}

/** The shop logo: a data address directly, else a same-origin copy first, then the address. */
async function loadLogo(src: string): Promise<DrawableImage> {
  if (src.startsWith("data:")) return withTimeLimit(decodeImage(src), "logo load timed out");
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
        return await withTimeLimit(decodeImage(c, true), "cors load failed");
      } catch {
        // Next candidate.
      }
    }
  }
  throw new Error("logo load failed");
}

interface PaintCtx {
  p: Painter;
  l: ReceiptTemplateLayout;
  s: number;
}

const r = (v: number, s: number) => Math.round(v * s);

function paintBarcode(c: PaintCtx, raw: string, caption: string): void {
  const { p, s } = c;
  const code = barcodeValue(raw);
  const bar = createSurface(1, 1);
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

function paintItems(c: PaintCtx, rows: ItemRow[], f: FontSpec): void {
  const { p, s } = c;
  const order = repairItemsColumnOrder("left");
  p.itemRow("Qty", "Item", "Total", { size: r(10, s), bold: f.bold }, order, "center");
  p.rule();
  for (const row of rows) {
    if (row.kind === "header") {
      p.gap(4);
      p.line(row.name, "center", f);
      p.rule();
    } else if (row.kind === "separator") p.rule();
    else if (row.kind === "subtotal") p.columns(row.name, row.amount, f);
    else if (row.kind === "detail") p.itemRow(String(row.qty), `  ${row.name}`, row.amount, { ...f, bold: false }, order, "left");
    else {
      let text = row.name;
      if (row.note) text += ` — ${row.note}`;
      if (row.taxNote) text += ` (${row.taxNote})`;
      p.itemRow(String(row.qty), text, row.amount, f, order, "left");
    }
  }
  p.gap(4);
}

async function paintLogo(c: PaintCtx, src: string): Promise<void> {
  const { p, s } = c;
  try {
    const img = await loadLogo(src);
    const maxH = r(60, s);
    const maxW = Math.floor(0.8 * p.printable);
    const k = Math.min(1, maxH / img.height, maxW / img.width);
    const w = Math.max(1, Math.round(img.width * k));
    const h = Math.max(1, Math.round(img.height * k));
    const { canvas, ctx } = whiteSurface(w, h);
    ctx.drawImage(img, 0, 0, w, h);
    const px = ctx.getImageData(0, 0, w, h);
    binarizeLogoImageData(px);
    ctx.putImageData(px, 0, 0);
    p.image(canvas, w, h);
    p.gap(6);
  } catch (err) {
    console.warn(LOG, "Logo skipped:", err);
  }
}

async function paintBlock({ section: sec, content }: SectionBlock, c: PaintCtx): Promise<void> {
  const { p, l, s } = c;
  const align: Align = SHOP_TYPES.has(sec.type) ? (l.headerAlignment ?? sec.align ?? "center") : (sec.align ?? "left");
  const f: FontSpec = { size: r(sec.fontSize ?? l.fontSizeBody ?? 12, s), bold: sec.bold === true, italic: sec.italic === true };
  switch (content.kind) {
    case "text":
      if (sec.type === "title") {
        p.line(content.lines[0], "center", { ...f, size: r(l.fontSizeTitle ?? sec.fontSize ?? 14, s) });
      } else if (sec.type === "footer") {
        p.wrapped(content.lines[0], "center", { ...f, size: r(l.fontSizeFooter ?? sec.fontSize ?? 11, s) });
        p.gap(8);
      } else if (content.wrap) content.lines.forEach((t) => p.wrapped(t, align, f));
      else content.lines.forEach((t) => p.line(t, align, f));
      return;
    case "rule":
      p.rule();
      return;
    case "spacer":
      p.gap(8);
      return;
    case "barcode":
      // The canvas always draws the barcode as an image, whatever the barcode image setting.
      paintBarcode(c, content.value, content.caption);
      return;
    case "items":
      paintItems(c, content.rows, f);
      return;
    case "repair_items": {
      const { order, showHeaders, rows } = content.table;
      if (showHeaders) p.itemRow("Qty", "Item", "Price", f, order, "left");
      for (const row of rows) p.itemRow(row.qty, row.item, row.price, f, order, "left");
      return;
    }
    case "totals":
      for (const t of content.rows) p.columns(`${t.label}:`, t.value, { ...f, bold: t.strong });
      return;
    case "qr": {
      if (!content.image) return;
      const img = await decodeImage(content.image);
      if (content.message) p.wrapped(content.message, "center", { size: r(11, s) });
      p.gap(4);
      const size = Math.min(r(120, s), p.printable - 8);
      p.image(img, size, size);
      p.gap(8);
      return;
    }
    case "logo":
      await paintLogo(c, content.src);
      return;
    case "issue":
      p.wrapped(`Customer issue: ${content.text}`, align, f);
      return;
    case "promo": {
      // The next-visit code is promised to the customer at the checkout, so the till printer prints it too.
      const promo = content.promo;
      if (promo.message) p.wrapped(promo.message, "center", f);
      if (promo.barcodeData) paintBarcode(c, promo.barcodeData, promo.code ?? promo.barcodeData);
      else if (promo.code) p.wrapped(`Code: ${promo.code}`, "center", { ...f, bold: true });
      if (promo.qrCodeDataUrl) {
        try {
          const img = await decodeImage(promo.qrCodeDataUrl);
          const size = Math.min(r(100, s), p.printable - 8);
          p.gap(4);
          p.image(img, size, size);
        } catch (err) {
          console.warn(LOG, "Promo QR skipped:", err);
        }
      }
      p.gap(8);
      return;
    }
  }
}

export async function renderTemplateReceiptToPngBase64(data: ReceiptData, env: CanvasRenderEnv): Promise<string> {
  if (typeof document === "undefined" && typeof OffscreenCanvas === "undefined") {
    throw new Error("Template canvas rendering requires a browser DOM");
  }
  const paper = paperOf(data.width);
  const width = RECEIPT_WIDTH_DOTS[paper];
  const s = thermalScaleForPaper(paper);
  const layout = templateLayoutFromReceiptData(data);
  const d = templateDataFromReceiptData(data);
  const composed = layoutTemplateReceipt(d, layout, "thermal");
  const nudge = env.applyThermalSideNudge && !env.mobile ? thermalSideNudgePx(paper) : 0;
  const left = Math.max(Math.round(2 * s) + nudge, env.desktop ? DESKTOP_LEFT_PADDING : 0);
  const p = new Painter(
    width,
    left,
    Math.round(2 * s),
    Math.round((layout.paddingTop ?? 4) * s),
    Math.round((layout.paddingBottom ?? 4) * s),
    layout.fontFamily || CANVAS_FONT,
  );
  const c: PaintCtx = { p, l: layout, s };
  for (const block of composed.blocks) await paintBlock(block, c);
  for (const { line, label, text } of composed.customLines) {
    const f: FontSpec = { size: r(line.fontSize ?? layout.fontSizeBody ?? 12, s), bold: line.bold, italic: line.italic };
    p.wrapped(label ? `${label}: ${text}` : text, line.align ?? "left", f);
  }
  const used = Math.ceil(p.y);
  // The picture framed by 24 white rows above and 56 below, thresholded to black and white.
  const out = createSurface(width, used + 24 + 56);
  const outCtx = context2d(out);
  outCtx.fillStyle = "#ffffff";
  outCtx.fillRect(0, 0, width, 24);
  outCtx.fillRect(0, 24 + used, width, 56);
  const pixels = p.ctx.getImageData(0, 0, width, Math.max(1, used));
  binarizeImageData(pixels);
  outCtx.putImageData(pixels, 0, 24);
  const png = await surfaceToPngBase64(out);
  if (png.length < 100) throw new Error("Template canvas render produced empty image");
  return png;
}
