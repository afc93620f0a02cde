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
  /** Marks the page as the desktop edition, as the shell does at document start. */
  becomeDesktop: () => {
    (window as unknown as { __HALVORINE_INTERNALS__: object }).__HALVORINE_INTERNALS__ = {};
  },
};

(window as unknown as { receiptTest: typeof api }).receiptTest = api;
document.title = "ready";
