// Test page: exposes the receipt renderers and decoders to the browser tests.
import jsQR from "jsqr";
import QRCode from "qrcode";
import { BinaryBitmap, Code128Reader, GlobalHistogramBinarizer, RGBLuminanceSource } from "@zxing/library";
import {
  lastReceiptPainter,
  renderReceiptToPngBase64,
  renderReceiptHtmlToPng,
  renderReceiptTextToPng,
  renderTemplateReceiptToPngBase64,
} from "../../../../web/print/receiptRaster";
import { DEFAULT_TICKET_SECTIONS } from "../../../../web/print/receiptTemplates";
import { layoutStarReceiptPngBase64 } from "../../../../web/print/starLayout";
import { buildEscPosReceipt } from "../../../../web/print/escPos";
import { renderReceiptOnce } from "../../../../web/print/rasterCache";
import { buildReceiptTemplateHtml } from "../../../../web/print/receiptHtml";
import { saveDeviceReceiptPrintPrefs } from "../../../../web/print/devicePrintPrefs";
import type { ReceiptData } from "../../../../web/print/receiptTypes";
import { renderLabelBitmap } from "../../../../web/print/labelRender";
import { qrReceiptJob } from "../../../../web/dashboard/qrPrinting";
import { buildLabelRasterContent, defaultLabelTemplates, type LabelRasterContent } from "../../../../web/print/labelTemplates";
import { buildDp30pRasterFrames, packLpapiStream } from "../../../../web/print/labelFrames";
import { dp30pLabelBitmap, dp30pLabelJob } from "../../../../web/print/labelPrinter";
import { DP30P_LABEL_SIZES, type LabelProfile } from "../../../../web/print/labelSizes";

async function pixels(png: string) {
  const img = new Image();
  img.src = `data:image/png;base64,${png}`;
  await img.decode();
  const c = document.createElement("canvas");
  c.width = img.naturalWidth;
  c.height = img.naturalHeight;
  const ctx = c.getContext("2d")!;
  ctx.drawImage(img, 0, 0);
  return ctx.getImageData(0, 0, c.width, c.height);
}

async function inspect(png: string) {
  const { data, width, height } = await pixels(png);
  let onlyBlackWhite = true;
  let leftmostInk = width;
  let inkRows = 0;
  let firstInkRow = -1;
  let lastInkRow = -1;
  for (let y = 0; y < height; y += 1) {
    let rowInk = false;
    for (let x = 0; x < width; x += 1) {
      const i = (y * width + x) * 4;
      const [r, g, b, a] = [data[i], data[i + 1], data[i + 2], data[i + 3]];
      const black = r === 0 && g === 0 && b === 0;
      const white = r === 255 && g === 255 && b === 255;
      if (a !== 255 || !(black || white)) onlyBlackWhite = false;
      if (black) {
        rowInk = true;
        if (x < leftmostInk) leftmostInk = x;
      }
    }
    if (rowInk) {
      inkRows += 1;
      if (firstInkRow < 0) firstInkRow = y;
      lastInkRow = y;
    }
  }
  return { width, height, onlyBlackWhite, leftmostInk, inkRows, firstInkRow, lastInkRow };
}

/** The picture cut into bands of inked rows between white rows, each as a short fingerprint. */
async function bands(png: string) {
  const { data, width, height } = await pixels(png);
  const out: string[] = [];
  let current: number[] | null = null;
  for (let y = 0; y < height; y += 1) {
    let hash = 0;
    let ink = false;
    for (let x = 0; x < width; x += 1) {
      const black = data[(y * width + x) * 4] === 0;
      ink ||= black;
      hash = (Math.imul(hash, 31) + (black ? x + 1 : 0)) | 0;
    }
    if (ink) (current ??= []).push(hash);
    else if (current) {
      out.push(current.join("."));
      current = null;
    }
  }
  if (current) out.push(current.join("."));
  return out;
}

async function decode(png: string) {
  const img = await pixels(png);
  const qr = jsQR(img.data, img.width, img.height)?.data ?? null;
  // Every pixel row is read on its own and the most frequent reading wins, so that a text line
  // that happens to look like a few bars cannot stand in for the barcode.
  const lum = new Uint8ClampedArray(img.width * img.height);
  for (let i = 0; i < lum.length; i += 1) lum[i] = img.data[i * 4];
  const bitmap = new BinaryBitmap(new GlobalHistogramBinarizer(new RGBLuminanceSource(lum, img.width, img.height)));
  const reader = new Code128Reader();
  const counts = new Map<string, number>();
  for (let y = 0; y < img.height; y += 1) {
    try {
      const text = reader.decodeRow(y, bitmap.getBlackRow(y, null as never), new Map()).getText();
      counts.set(text, (counts.get(text) ?? 0) + 1);
    } catch {
      // No barcode on this row.
    }
  }
  let barcode: string | null = null;
  let best = 0;
  for (const [text, n] of counts) if (n > best) ((best = n), (barcode = text));
  return { qr, barcode };
}

const api = {
  pixels,
  bands,
  inspect,
  decode,
  render: (data: ReceiptData, nudge?: boolean) => renderReceiptToPngBase64(data, nudge === undefined ? {} : { applyThermalSideNudge: nudge }),
  renderCanvas: (data: ReceiptData) => renderTemplateReceiptToPngBase64(data, { applyThermalSideNudge: false }),
  /** Where the last full render painted its canvas: "worker" or "page". */
  lastPainter: () => lastReceiptPainter(),
  ticketSections: () => DEFAULT_TICKET_SECTIONS.map((s) => ({ ...s, enabled: true })),
  renderHtml: (data: ReceiptData, dots: number) => renderReceiptHtmlToPng(buildReceiptTemplateHtml(data), dots),
  renderText: (data: ReceiptData, dots: number) => renderReceiptTextToPng(data, dots),
  layout: (png: string) => layoutStarReceiptPngBase64(png),
  setShift: (dots: number) => saveDeviceReceiptPrintPrefs({ horizontal_shift_dots: dots }),
  escPosLength: (data: ReceiptData) => buildEscPosReceipt(data).length,
  renderOnce: (data: ReceiptData) => renderReceiptOnce(data),
  qrDataUrl: (text: string) => QRCode.toDataURL(text, { margin: 2, errorCorrectionLevel: "M" }),
  /**
   * The receipt-printer job of a QR batch: the texts of every code read from the Star printer's
   * picture (each found code is painted over before the next search), and the ESC/POS raster count.
   */
  qrBatch: async (texts: string[]) => {
    const codes = await Promise.all(texts.map(async (text) => ({ text, dataUrl: await QRCode.toDataURL(text, { width: 200, margin: 2 }) })));
    const job = await qrReceiptJob(codes);
    const img = await pixels(await layoutStarReceiptPngBase64(job.pngBase64));
    // The picture cut at every run of 20 or more white rows; each piece is read on its own.
    const found: string[] = [];
    const white = (y: number) => {
      for (let x = 0; x < img.width; x++) if (img.data[(y * img.width + x) * 4] < 128) return false;
      return true;
    };
    let start = -1;
    let blank = 0;
    const bands: [number, number][] = [];
    const read = (from: number, to: number) => {
      bands.push([from, to]);
      const h = to - from;
      const band = img.data.slice(from * img.width * 4, to * img.width * 4);
      // A quiet zone above and below, as on paper.
      const padded = new Uint8ClampedArray((h + 40) * img.width * 4).fill(255);
      padded.set(band, 20 * img.width * 4);
      const code = jsQR(padded, img.width, h + 40);
      if (code) found.push(code.data);
    };
    for (let y = 0; y <= img.height; y++) {
      if (y < img.height && !white(y)) {
        if (start < 0) start = y;
        blank = 0;
      } else if (start >= 0 && (++blank >= 20 || y === img.height)) {
        read(start, y - blank + 1);
        start = -1;
      }
    }
    let rasters = 0;
    for (let i = 0; i + 3 < job.escPos.length; i++)
      if (job.escPos[i] === 0x1d && job.escPos[i + 1] === 0x76 && job.escPos[i + 2] === 0x30 && job.escPos[i + 3] === 0) rasters++;
    return { found, rasters, bands, height: img.height };
  },
  /** Marks the page as the desktop edition, as the shell does at document start. */
  becomeDesktop: () => {
    (window as unknown as { __HALVORINE_INTERNALS__: object }).__HALVORINE_INTERNALS__ = {};
  },
};

(window as unknown as { receiptTest: typeof api }).receiptTest = api;

function inkRows(bitmap: Uint8Array, width: number, height: number): number {
  const bytes = Math.ceil(width / 8);
  let n = 0;
  for (let y = 0; y < height; y++) if (bitmap.subarray(y * bytes, (y + 1) * bytes).some((b) => b !== 0)) n++;
  return n;
}

function base64Of(bytes: Uint8Array): string {
  let text = "";
  for (let j = 0; j < bytes.length; j += 0x8000) text += String.fromCharCode(...bytes.subarray(j, j + 0x8000));
  return btoa(text);
}

const sampleStock = { productName: "iPhone 14 Pro Screen", sku: "SCR-IP14P", price: "£89.99", barcodeData: "1234567890123" };
const sampleRepair = {
  shopName: "Corner Fix Repairs",
  customerName: "Rita Jones",
  customerMobile: "07700 900123",
  customerEmail: "rita@example.com",
  deviceMake: "Apple",
  deviceModel: "iPhone 13",
  issue: "Cracked screen",
  staffName: "Alex Morgan",
  ticketNumber: "TKT-260716-0fb3",
  barcodeData: "TKT2607160FB3",
};
const profileOf = (key: string): LabelProfile => {
  const s = DP30P_LABEL_SIZES.find((x) => x.key === key)!;
  return { id: `dp30p-${key}`, name: key, language: "escpos", widthMm: s.widthMm, heightMm: s.heightMm, dpi: 300, baudRate: 9600 };
};

const labelApi = {
  sizes: () => DP30P_LABEL_SIZES.map((s) => ({ key: s.key, widthMm: s.widthMm, heightMm: s.heightMm })),
  /** The stock label of the default layout, or the given content, rendered at a size. */
  render: (widthMm: number, heightMm: number, dpi: number, orientation: "portrait" | "landscape", content?: LabelRasterContent) => {
    const c = content ?? { ...buildLabelRasterContent(defaultLabelTemplates().barcode, sampleStock), orientation };
    const r = renderLabelBitmap({ ...c, orientation }, widthMm, heightMm, dpi);
    return { width: r.width, height: r.height, inkRows: inkRows(r.bitmap, r.width, r.height) };
  },
  /** The DP30P job of a stock label at a size: its fitted width and height and its packet stream's length. */
  dp30p: (key: string) => {
    const b = dp30pLabelBitmap(buildLabelRasterContent(defaultLabelTemplates().barcode, sampleStock), profileOf(key));
    const stream = packLpapiStream(buildDp30pRasterFrames(b.data, b.width, b.height));
    return { width: b.width, height: b.height, bytes: stream.length };
  },
  /**
   * A stock label or repair sticker at a DP30P size, rendered, shaped and framed: the inked rows of
   * the drawing, the packet stream (base64), the direction drawn and what a full label left out.
   */
  roundTrip: (key: string, repair: boolean, orientation: "portrait" | "landscape", issue?: string) => {
    const t = defaultLabelTemplates();
    const content = repair
      ? buildLabelRasterContent(t.repair, { ...sampleRepair, issue: issue ?? sampleRepair.issue })
      : buildLabelRasterContent(t.barcode, sampleStock);
    const job = dp30pLabelJob({ ...content, orientation }, profileOf(key));
    const stream = packLpapiStream(buildDp30pRasterFrames(job.bitmap.data, job.bitmap.width, job.bitmap.height));
    return {
      inkBefore: inkRows(job.rendered.data, job.rendered.width, job.rendered.height),
      stream: base64Of(stream),
      expected: repair ? sampleRepair.barcodeData : sampleStock.barcodeData,
      orientation: job.orientation,
      leftOut: job.leftOut,
      shortened: job.shortened,
    };
  },
  /** The dots of a DP30P stock label or repair sticker, rows of 0 and 1, for people to look at. */
  dots: (key: string, repair: boolean) => {
    const t = defaultLabelTemplates();
    const content = repair ? buildLabelRasterContent(t.repair, sampleRepair) : buildLabelRasterContent(t.barcode, sampleStock);
    const b = dp30pLabelBitmap(content, profileOf(key));
    const bytes = Math.ceil(b.width / 8);
    return Array.from({ length: b.height }, (_, y) =>
      Array.from({ length: b.width }, (_, x) => (b.data[y * bytes + (x >> 3)] >> (7 - (x & 7))) & 1).join(""),
    );
  },
  /** `count` different stock labels as DP30P packet streams (base64), with the time taken to render and frame them. */
  streams: (count: number, key: string) => {
    const content = buildLabelRasterContent(defaultLabelTemplates().barcode, sampleStock);
    const out: string[] = [];
    const t0 = performance.now();
    for (let i = 0; i < count; i++) {
      const b = dp30pLabelBitmap(
        { ...content, items: content.items!.map((it) => (it.kind === "barcode" ? { ...it, barcodeData: `SKU${100000 + i}` } : it)) },
        profileOf(key),
      );
      out.push(base64Of(packLpapiStream(buildDp30pRasterFrames(b.data, b.width, b.height))));
    }
    return { ms: performance.now() - t0, streams: out };
  },
  /** Renders and frames `count` stock labels; the time each step took in all, in ms. */
  bench: (count: number, key: string) => {
    const content = buildLabelRasterContent(defaultLabelTemplates().barcode, sampleStock);
    let render = 0;
    let frame = 0;
    for (let i = 0; i < count; i++) {
      const t0 = performance.now();
      const b = dp30pLabelBitmap({ ...content, items: content.items!.map((it) => (it.kind === "barcode" ? { ...it, barcodeData: `SKU${100000 + i}` } : it)) }, profileOf(key));
      const t1 = performance.now();
      packLpapiStream(buildDp30pRasterFrames(b.data, b.width, b.height));
      frame += performance.now() - t1;
      render += t1 - t0;
    }
    return { render, frame };
  },
};
(window as unknown as { labelTest: typeof labelApi }).labelTest = labelApi;
document.title = "ready";
