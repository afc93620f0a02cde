/**
 * Draws label content into a 1-bit bitmap at the printer's resolution, portrait or landscape, and
 * the same drawing as a preview image. One drawing pass serves both, so the preview is what prints.
 */
import JsBarcode from "jsbarcode";
import type { Ctx2D, Surface } from "./canvasPng";
import { rowBytes, type LabelBitmap } from "./labelFrames";
import { labelBaseSize, labelGeometry, labelTextFloor, type LabelContentItem, type LabelRasterContent } from "./labelTemplates";

const TEXT_FONT = "Arial, Helvetica, sans-serif";
const CAPTION_FONT = '"Courier New", Courier, monospace';

const mmAt = (mm: number, dpi: number) => Math.round((mm / 25.4) * dpi);

function surface(width: number, height: number): { canvas: Surface; ctx: Ctx2D } {
  const w = Math.max(1, Math.round(width));
  const h = Math.max(1, Math.round(height));
  let canvas: Surface;
  if (typeof document !== "undefined") {
    canvas = document.createElement("canvas");
    canvas.width = w;
    canvas.height = h;
  } else if (typeof OffscreenCanvas !== "undefined") canvas = new OffscreenCanvas(w, h);
  else throw new Error("Label rendering requires a browser DOM");
  const ctx = (canvas as HTMLCanvasElement).getContext("2d") as Ctx2D | null;
  if (!ctx) throw new Error("Canvas context unavailable");
  return { canvas, ctx };
}

/** The barcode maker's name for a format. */
function barcodeMakerFormat(format: string | undefined): string {
  switch (format) {
    case "UPC":
    case "EAN13":
    case "CODE39":
    case "MSI":
    case "pharmacode":
      return format;
    case "ITF14":
      return "ITF14";
    default:
      return "CODE128";
  }
}

interface Drawing {
  ctx: Ctx2D;
  W: number;
  H: number;
  dpi: number;
  L: number;
  m: number;
  C: number;
  y: number;
  format: string;
  scale: number;
  /** Below 1 when the content did not fit the label at full size and is drawn smaller. */
  fit: number;
  cut: Cut;
}

/** What a label too full for its size leaves out: lines of a text beyond a count (ended "…"), and whole items. */
interface Cut {
  maxLines: Map<LabelContentItem, number>;
  dropped: Set<LabelContentItem>;
  /** Set by the last drawing when a barcode came out wider than the content and lost its sides. */
  barcodeClipped: boolean;
}

const lineHeight = (size: number, bold: boolean) => (bold ? Math.ceil(size * 1.65) + 8 : Math.ceil(size * 1.55) + 6);

type TextItem = Extract<LabelContentItem, { kind: "text" }>;

function setLetterSpacing(ctx: Ctx2D, px: number): void {
  (ctx as { letterSpacing?: string }).letterSpacing = `${px}px`;
}

function wrap(ctx: Ctx2D, text: string, width: number): string[] {
  const out: string[] = [];
  for (const para of text.split("\n")) {
    const words = para.split(/\s+/).filter(Boolean);
    if (words.length === 0) {
      out.push("");
      continue;
    }
    let line = "";
    for (const word of words) {
      const next = line ? `${line} ${word}` : word;
      if (!line || ctx.measureText(next).width <= width) line = next;
      else {
        out.push(line);
        line = word;
      }
    }
    out.push(line);
  }
  return out;
}

/** The first `max` lines, the last of them ended with "…" and shortened until it fits the width. */
function limitLines(ctx: Ctx2D, lines: string[], max: number | undefined, width: number): string[] {
  if (max === undefined || lines.length <= max) return lines;
  const kept = lines.slice(0, max);
  let last = kept[max - 1] ?? "";
  while (last && ctx.measureText(`${last}…`).width > width) last = last.slice(0, -1);
  kept[max - 1] = `${last.trimEnd()}…`;
  return kept;
}

const textSize = (d: Drawing, item: TextItem) => Math.round(Math.max(item.fontSize ?? 0, labelTextFloor(d.H)) * d.fit);

function paint(ctx: Ctx2D, text: string, x: number, y: number): void {
  // Painted twice at the same place: the thermal head prints it darker.
  ctx.fillText(text, x, y);
  ctx.fillText(text, x, y);
}

/** One full-width text; the height it took. */
function drawFullText(d: Drawing, item: TextItem, top: number): number {
  const size = textSize(d, item);
  const lh = lineHeight(size, item.bold === true);
  const { ctx } = d;
  ctx.font = `normal ${size}px ${TEXT_FONT}`;
  setLetterSpacing(ctx, 0.8);
  const align = item.align ?? "left";
  const lines = limitLines(ctx, align === "left" ? wrap(ctx, item.text, d.C) : item.text.split("\n"), d.cut.maxLines.get(item), d.C);
  ctx.textAlign = align === "center" ? "center" : align === "right" ? "right" : "left";
  const x = align === "center" ? d.W / 2 : align === "right" ? d.W - d.m : d.m;
  lines.forEach((line, i) => paint(ctx, line, x, top + i * lh));
  ctx.textAlign = "left";
  return lines.length * lh;
}

/** One text in a column of a three-column row; the height it took. */
function drawColumnText(d: Drawing, item: TextItem, left: number, width: number, top: number): number {
  const size = textSize(d, item);
  const bold = item.bold === true;
  const lh = lineHeight(size, bold);
  const { ctx } = d;
  ctx.font = `${bold ? "bold" : "normal"} ${size}px ${TEXT_FONT}`;
  setLetterSpacing(ctx, bold ? 0.65 : 0.5);
  const align = item.align ?? "left";
  const lines = limitLines(
    ctx,
    align === "left" ? wrap(ctx, item.text, width - 4) : item.text.split("\n"),
    d.cut.maxLines.get(item),
    width - 4,
  );
  ctx.textAlign = align === "center" ? "center" : align === "right" ? "right" : "left";
  const x = align === "center" ? left + width / 2 : align === "right" ? left + width - 2 : left + 2;
  let y = top;
  for (const line of lines) {
    if (!line.trim()) {
      y += lh / 2;
      continue;
    }
    paint(ctx, line, x, y);
    y += lh;
  }
  ctx.textAlign = "left";
  return y - top;
}

function drawTextRows(d: Drawing, items: TextItem[]): void {
  const done = new Set<number>();
  for (const item of items) {
    if (item.rowId !== undefined && item.rowSlot && item.rowSlot !== "full") {
      if (done.has(item.rowId)) continue;
      done.add(item.rowId);
      const row = items.filter((x) => x.rowId === item.rowId && x.rowSlot && x.rowSlot !== "full");
      const col = d.C / 3;
      let tallest = 0;
      for (const x of row) {
        const slot = x.rowSlot === "center" ? 1 : x.rowSlot === "right" ? 2 : 0;
        tallest = Math.max(tallest, drawColumnText(d, x, d.m + slot * col, col, d.y));
      }
      d.y += tallest + 1;
      continue;
    }
    d.y += drawFullText(d, item, d.y) + 1;
  }
}

/** Draws a barcode at y, centred in the content width; false when the code cannot be drawn. */
function drawBarcode(d: Drawing, code: string, budget?: number): void {
  const s = d.scale;
  const least = Math.round(72 * d.fit);
  const heightBudget = Math.min(Math.max(least, d.H - d.y - d.m - 8), Math.max(least, budget ?? Math.round(0.72 * d.H * s)));
  const maxWidth = Math.floor(0.96 * d.C);
  let q = Math.max(2, Math.round(0.012 * d.C));
  const modules = Math.max(1, 11 * code.length + 35);
  let mw = Math.round(Math.floor((maxWidth - 2 * q) / modules) * Math.min(1.5, Math.max(0.5, s)));
  mw = Math.min(10, Math.max(2, mw));
  while (mw > 2 && mw * modules + 2 * q > maxWidth) mw -= 1;
  const render = (width: number, quiet: number) => {
    const { canvas } = surface(1, 1);
    let valid = true;
    JsBarcode(canvas, code, {
      valid: (v: boolean) => {
        valid = v;
      },
      format: d.format,
      width,
      height: Math.max(Math.round(48 * d.fit), heightBudget - 2 * quiet),
      margin: quiet,
      displayValue: false,
      background: "#ffffff",
      lineColor: "#000000",
    });
    // Data the symbology cannot encode draws no bars: the code is printed as text instead.
    if (!valid) throw new Error("Invalid barcode data for this format");
    return canvas;
  };
  let bars: Surface;
  try {
    bars = render(mw, q);
    if (bars.width > maxWidth && mw > 2) {
      q = Math.max(1, Math.floor(q / 2));
      bars = render(2, q);
    }
    // Bars cut off at the sides do not scan: on a narrow label a long code is drawn one dot a module.
    if (bars.width > maxWidth) bars = render(1, Math.max(1, Math.floor(q / 2)));
  } catch {
    d.ctx.font = `bold ${d.L}px ${TEXT_FONT}`;
    setLetterSpacing(d.ctx, 0);
    paint(d.ctx, code, d.m, d.y);
    d.y += d.L + 4;
    return;
  }
  d.ctx.imageSmoothingEnabled = false;
  d.ctx.drawImage(bars as CanvasImageSource, Math.round(d.m + (d.C - bars.width) / 2), Math.round(d.y));
  if (bars.width > maxWidth) d.cut.barcodeClipped = true;
  d.y += bars.height + Math.max(10, Math.round(0.35 * d.L));
}

const isRule = (i: LabelContentItem) => i.kind === "text" && i.text === "---";
const isBlank = (i: LabelContentItem) => i.kind === "text" && (i.text === "" || i.text === " ");

function reservedBelowBarcode(d: Drawing, items: LabelContentItem[]): number {
  const first = items.findIndex((i) => i.kind === "barcode");
  if (first < 0) return 0;
  let sum = 0;
  for (const i of items.slice(first + 1)) {
    if (i.kind === "spacer") sum += Math.max(1, i.blankLines ?? 1) * (d.L + 4);
    else if (i.kind === "text") {
      if (isRule(i)) sum += 12;
      else if (isBlank(i)) sum += d.L + 4;
      else sum += lineHeight(textSize(d, i), i.bold === true) + 2;
    }
  }
  return sum > 0 ? sum + 4 : 0;
}

function drawItems(d: Drawing, all: LabelContentItem[]): void {
  const items = all.filter((i) => !d.cut.dropped.has(i));
  const reserved = reservedBelowBarcode(d, items);
  let pending: TextItem[] = [];
  const flush = () => {
    if (pending.length) drawTextRows(d, pending);
    pending = [];
  };
  for (const item of items) {
    if (item.kind === "text" && !isRule(item) && !isBlank(item)) {
      pending.push(item);
      continue;
    }
    flush();
    if (item.kind === "spacer") d.y += Math.max(1, item.blankLines ?? 1) * (d.L + 4);
    else if (item.kind === "text" && isRule(item)) {
      d.ctx.fillRect(d.m, d.y + 4, d.W - 2 * d.m, 1);
      d.y += 4 + 8;
    } else if (item.kind === "text") d.y += d.L + 4;
    else if (item.kind === "barcode") {
      const K = Math.round(Math.max(26, d.L) * d.fit);
      const caption = item.captionText ?? (item.showText ? item.barcodeData : "");
      const captionSpace = caption ? lineHeight(K, true) + 4 : 0;
      drawBarcode(d, item.barcodeData, Math.max(Math.round(80 * d.fit), d.H - d.y - d.m - captionSpace - reserved));
      if (caption) {
        d.ctx.font = `bold ${K}px ${CAPTION_FONT}`;
        setLetterSpacing(d.ctx, 0);
        d.ctx.textAlign = "center";
        paint(d.ctx, caption, d.W / 2, d.y);
        d.ctx.textAlign = "left";
        d.y += lineHeight(K, true) + 4;
      }
    }
  }
  flush();
}

function drawSimple(d: Drawing, c: LabelRasterContent): void {
  const titleSize = Math.max(10, Math.min(22, Math.round(0.12 * d.H)));
  const subSize = Math.max(8, Math.min(16, Math.round(0.08 * d.H)));
  const priceSize = Math.max(10, Math.min(24, Math.round(0.14 * d.H)));
  const { ctx } = d;
  const lines = (text: string, size: number, bold: boolean) => {
    ctx.font = `${bold ? "bold" : "normal"} ${size}px ${TEXT_FONT}`;
    for (const line of wrap(ctx, text, d.C)) {
      paint(ctx, line, d.m, d.y);
      d.y += Math.ceil(size * 1.3);
    }
  };
  if (c.title) lines(c.title.slice(0, 48), titleSize, true);
  for (const t of [c.subtitle ?? c.line1, c.line2]) if (t) lines(t.slice(0, 60), subSize, false);
  if (c.barcodeData) drawBarcode(d, c.barcodeData);
  if (c.price) {
    ctx.font = `bold ${priceSize}px ${TEXT_FONT}`;
    ctx.textAlign = "center";
    paint(ctx, c.price, d.W / 2, Math.min(d.y, d.H - d.m - priceSize));
    ctx.textAlign = "left";
  }
}

/** Draws the content on a white surface of the drawing's size; the height it needed. */
function drawOnce(ctx: Ctx2D, W: number, H: number, dpi: number, c: LabelRasterContent, fit: number, cut: Cut): number {
  ctx.fillStyle = "#ffffff";
  ctx.fillRect(0, 0, W, H);
  ctx.fillStyle = "#000000";
  ctx.textBaseline = "top";
  (ctx as { fontKerning?: string }).fontKerning = "none";
  const L = Math.round(labelBaseSize(H) * fit);
  const m = Math.max(6, Math.round((1.2 / 25.4) * dpi));
  const d: Drawing = {
    ctx,
    W,
    H,
    dpi,
    L,
    m,
    C: W - 2 * m,
    y: m,
    format: barcodeMakerFormat(c.barcodeFormat),
    scale: c.barcodeScale && c.barcodeScale > 0 ? c.barcodeScale : 1,
    fit,
    cut,
  };
  cut.barcodeClipped = false;
  if (c.items) drawItems(d, c.items);
  else if (c.lines) {
    drawTextRows(
      d,
      c.lines.map((text) => ({ kind: "text", text })),
    );
    if (c.barcodeData) drawBarcode(d, c.barcodeData);
  } else drawSimple(d, c);
  return d.y;
}

/** Texts a full label gives up, first to last; the shop, product, device, staff, price and ticket stay longest. */
const EXPENDABLE = [
  "customer_email",
  "customer_mobile",
  "device_colour",
  "device_imei",
  "device_serial",
  "pin",
  "repair_status",
  "quoted_price",
  "final_price",
  "customer_name",
  "sku",
];
const LAST_RESORT = ["staff", "device", "shop_name", "product_name", "price"];

/**
 * Draws the content; content taller than the label (large type on a short sticker) is drawn smaller,
 * down to 60 %, so that its last lines (the barcode and ticket number) are not cut off. When that is
 * not enough the reported issue is cut to fewer lines ending "…", then left out, then the texts that
 * do not identify the item are left out, and only then is the rest drawn smaller still.
 */
function drawLabel(ctx: Ctx2D, W: number, H: number, dpi: number, c: LabelRasterContent): Cut {
  const cut: Cut = { maxLines: new Map(), dropped: new Set(), barcodeClipped: false };
  fitLabel(ctx, W, H, dpi, c, cut);
  return cut;
}

function fitLabel(ctx: Ctx2D, W: number, H: number, dpi: number, c: LabelRasterContent, cut: Cut): void {
  const shrink = (floor: number) => {
    let needed = drawOnce(ctx, W, H, dpi, c, 1, cut);
    if (needed <= H) return true;
    let fit = Math.max(floor, H / needed);
    for (let tries = 0; tries < 4; tries++) {
      needed = drawOnce(ctx, W, H, dpi, c, fit, cut);
      if (needed <= H) return true;
      if (fit === floor) return false;
      fit = Math.max(floor, fit * Math.min(0.95, H / needed));
    }
    return false;
  };
  if (shrink(0.6) || !c.items) return;
  const texts = c.items.filter((i): i is TextItem => i.kind === "text");
  for (const issue of texts.filter((i) => i.section === "issue")) {
    for (const lines of [3, 2, 1]) {
      cut.maxLines.set(issue, lines);
      if (shrink(0.6)) return;
    }
    cut.dropped.add(issue);
    if (shrink(0.6)) return;
  }
  for (const section of EXPENDABLE)
    for (const item of texts.filter((i) => i.section === section)) {
      cut.dropped.add(item);
      if (shrink(0.6)) return;
    }
  if (shrink(0.4)) return;
  // A sticker too small for its identification keeps the barcode and its caption above all.
  for (const section of LAST_RESORT)
    for (const item of texts.filter((i) => i.section === section)) {
      cut.dropped.add(item);
      if (shrink(0.4)) return;
    }
}

/** Black and white pixels packed 1 bit each, after a luminance threshold. */
function packBits(rgba: Uint8ClampedArray, width: number, height: number, threshold: number): LabelBitmap {
  const bytes = rowBytes(width);
  const data = new Uint8Array(bytes * height);
  for (let y = 0; y < height; y++) {
    const row = y * bytes;
    for (let x = 0; x < width; x++) {
      const i = 4 * (y * width + x);
      if (rgba[i + 3] > 200 && 0.299 * rgba[i] + 0.587 * rgba[i + 1] + 0.114 * rgba[i + 2] < threshold) {
        data[row + (x >> 3)] |= 0x80 >> (x & 7);
      }
    }
  }
  return { data, width, height };
}

const bit = (b: LabelBitmap, x: number, y: number) => (b.data[y * rowBytes(b.width) + (x >> 3)] >> (7 - (x & 7))) & 1;

function cropToInk(b: LabelBitmap, margin: number, blankW: number, blankH: number): LabelBitmap {
  let x0 = b.width;
  let x1 = -1;
  let y0 = b.height;
  let y1 = -1;
  const bytes = rowBytes(b.width);
  for (let y = 0; y < b.height; y++) {
    for (let j = 0; j < bytes; j++) {
      const v = b.data[y * bytes + j];
      if (!v) continue;
      for (let k = 0; k < 8; k++) {
        if (!(v & (0x80 >> k))) continue;
        const x = j * 8 + k;
        if (x >= b.width) break;
        if (x < x0) x0 = x;
        if (x > x1) x1 = x;
        if (y < y0) y0 = y;
        if (y > y1) y1 = y;
      }
    }
  }
  if (x1 < 0) {
    const w = Math.min(blankW, b.width);
    return { data: new Uint8Array(rowBytes(w) * blankH), width: w, height: blankH };
  }
  x0 = Math.max(0, x0 - margin);
  y0 = Math.max(0, y0 - margin);
  x1 = Math.min(b.width - 1, x1 + margin);
  y1 = Math.min(b.height - 1, y1 + margin);
  const w = x1 - x0 + 1;
  const h = y1 - y0 + 1;
  const out: LabelBitmap = { data: new Uint8Array(rowBytes(w) * h), width: w, height: h };
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++) if (bit(b, x0 + x, y0 + y)) out.data[y * rowBytes(w) + (x >> 3)] |= 0x80 >> (x & 7);
  return out;
}

/** A quarter turn clockwise: the pixel at (x, y) goes to (old height − 1 − y, x). */
function rotateLabelBitmapClockwise(b: LabelBitmap): LabelBitmap {
  const w = b.height;
  const h = b.width;
  const bytes = rowBytes(w);
  const out: LabelBitmap = { data: new Uint8Array(bytes * h), width: w, height: h };
  for (let y = 0; y < b.height; y++) {
    const nx = b.height - 1 - y;
    for (let x = 0; x < b.width; x++) if (bit(b, x, y)) out.data[x * bytes + (nx >> 3)] |= 0x80 >> (nx & 7);
  }
  return out;
}

/**
 * A printed bitmap as a PNG data address, the way it is read: black dots on white, a landscape label
 * turned back a quarter; empty without a document.
 */
export function labelBitmapDataUrl(b: LabelBitmap, landscape: boolean): string {
  if (typeof document === "undefined") return "";
  const w = landscape ? b.height : b.width;
  const h = landscape ? b.width : b.height;
  const canvas = document.createElement("canvas");
  canvas.width = Math.max(1, w);
  canvas.height = Math.max(1, h);
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("Canvas context unavailable");
  const img = ctx.createImageData(canvas.width, canvas.height);
  img.data.fill(255);
  for (let y = 0; y < b.height; y++)
    for (let x = 0; x < b.width; x++) {
      if (!bit(b, x, y)) continue;
      // Turning back: the printed (x, y) was the drawing's (y, height − 1 − x).
      const i = 4 * (landscape ? (b.width - 1 - x) * w + y : y * w + x);
      img.data[i] = img.data[i + 1] = img.data[i + 2] = 0;
    }
  ctx.putImageData(img, 0, 0);
  return canvas.toDataURL("image/png");
}

export interface RenderedLabel {
  bitmap: Uint8Array;
  width: number;
  height: number;
  /** The direction drawn: a landscape label too short across for its barcode is drawn upright. */
  orientation: "portrait" | "landscape";
  /** The sections of the texts a label too full for its size left out, and of those it cut short. */
  leftOut: string[];
  shortened: string[];
}

export interface LabelRenderOptions {
  /**
   * Printed rows the drawing leaves free (the printer's feed rows, which the shaping puts on top): a
   * portrait drawing is that much shorter, a landscape one (whose width becomes the printed rows)
   * that much narrower.
   */
  reserveRows?: number;
}

interface Drawn {
  ctx: Ctx2D;
  W: number;
  H: number;
  landscape: boolean;
  cut: Cut;
}

/** The drawing of a label: across for landscape unless its barcode only fits upright. */
function drawLabelSurface(content: LabelRasterContent, widthMm: number, heightMm: number, dpi: number, reserveRows: number): Drawn {
  const draw = (orientation: "portrait" | "landscape") => {
    const g = labelGeometry(widthMm, heightMm, orientation, dpi);
    const reserve = Math.max(0, reserveRows);
    const W = g.landscape ? Math.max(8, g.drawingWidth - reserve) : g.drawingWidth;
    const H = g.landscape ? g.drawingHeight : Math.max(8, g.drawingHeight - reserve);
    const { ctx } = surface(W, H);
    return { ctx, W, H, landscape: g.landscape, cut: drawLabel(ctx, W, H, dpi, content) };
  };
  const first = draw(content.orientation ?? "portrait");
  if (!first.landscape || !first.cut.barcodeClipped) return first;
  const upright = draw("portrait");
  return upright.cut.barcodeClipped ? first : upright;
}

const sectionsOf = (items: Iterable<LabelContentItem>) =>
  [...items].map((i) => (i.kind === "text" ? i.section : undefined)).filter((s): s is string => !!s);

/** The label as a 1-bit bitmap; a landscape label is drawn across, cropped to its ink and turned to print. */
export function renderLabelBitmap(
  content: LabelRasterContent,
  widthMm: number,
  heightMm: number,
  dpi = 203,
  { reserveRows = 0 }: LabelRenderOptions = {},
): RenderedLabel {
  const { ctx, W, H, landscape, cut } = drawLabelSurface(content, widthMm, heightMm, dpi, reserveRows);
  const report = { leftOut: sectionsOf(cut.dropped), shortened: sectionsOf([...cut.maxLines.keys()].filter((i) => !cut.dropped.has(i))) };
  const pixels = ctx.getImageData(0, 0, W, H).data;
  if (!landscape) {
    const b = packBits(pixels, W, H, 100);
    return { bitmap: b.data, width: b.width, height: b.height, orientation: "portrait", ...report };
  }
  const drawn = packBits(pixels, W, H, 90);
  const blank = Math.round((12 / 25.4) * dpi);
  const cropped = cropToInk(drawn, Math.max(4, mmAt(2, dpi)), blank, blank);
  const turned = rotateLabelBitmapClockwise(cropped);
  return { bitmap: turned.data, width: turned.width, height: turned.height, orientation: "landscape", ...report };
}
