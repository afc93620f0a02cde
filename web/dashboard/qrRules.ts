// The QR generator's rules: content types, the history kept on this device, the print pages (every
// text escaped) and the receipt-printer job (a 1-bit raster in ESC/POS).
import { escapeHtml } from "../print/receiptHtml";

export type QrType = "url" | "wifi" | "email" | "phone" | "sms" | "vcard" | "text";
export type QrLevel = "L" | "M" | "Q" | "H";

export const QR_TYPES: { key: QrType; label: string; placeholder: string }[] = [
  { key: "url", label: "Website URL", placeholder: "https://example.com" },
  { key: "wifi", label: "WiFi Network", placeholder: "WIFI:T:WPA;S:MyNetwork;P:MyPassword;;" },
  { key: "email", label: "Email", placeholder: "mailto:hello@example.com?subject=Hello" },
  { key: "phone", label: "Phone Number", placeholder: "tel:+441234567890" },
  { key: "sms", label: "SMS", placeholder: "sms:+441234567890?body=Hello" },
  {
    key: "vcard",
    label: "Contact Card",
    placeholder: "BEGIN:VCARD\nVERSION:3.0\nFN:Jane Smith\nTEL:+441234567890\nEMAIL:jane@example.com\nEND:VCARD",
  },
  { key: "text", label: "Plain Text", placeholder: "Any text here..." },
];

export const QR_LEVELS: { key: QrLevel; label: string }[] = [
  { key: "L", label: "Low (~7%)" },
  { key: "M", label: "Medium (~15%)" },
  { key: "Q", label: "Quartile (~25%)" },
  { key: "H", label: "High (~30%)" },
];

/** A logo is drawn over the code only where the code can lose that much of itself. */
export const logoAllowed = (level: QrLevel, on: boolean, url: string) => on && url.trim() !== "" && (level === "Q" || level === "H");

export interface QrHistoryEntry {
  id: string;
  text: string;
  type: QrType;
  createdAt: string;
  dataUrl: string;
}

export const QR_HISTORY_KEY = "halvorine-qr-history";
const QR_HISTORY_MAX = 50;

/** The entry goes first; an older one with the same text goes, and at most 50 are kept. */
export function withHistoryEntry(list: readonly QrHistoryEntry[], entry: QrHistoryEntry): QrHistoryEntry[] {
  return [entry, ...list.filter((e) => e.text !== entry.text)].slice(0, QR_HISTORY_MAX);
}

export function parseHistory(raw: string | null): QrHistoryEntry[] {
  try {
    const list: unknown = JSON.parse(raw ?? "[]");
    if (!Array.isArray(list)) return [];
    return list
      .filter((e): e is QrHistoryEntry => !!e && typeof e === "object" && typeof e.text === "string" && typeof e.dataUrl === "string")
      .slice(0, QR_HISTORY_MAX);
  } catch {
    return [];
  }
}

/** The batch's lines: one code per non-empty line, trimmed. */
export function batchLines(text: string): string[] {
  return text
    .split(/\r?\n/)
    .map((l) => l.trim())
    .filter(Boolean);
}

/** Only images we drew ourselves go into a print page. */
const imageSource = (dataUrl: string) => (/^data:image\/(png|svg\+xml);base64,[A-Za-z0-9+/=]+$/.test(dataUrl) ? dataUrl : "");

const page = (title: string, style: string, body: string) =>
  `<!DOCTYPE html><html><head><meta charset="utf-8"><title>${escapeHtml(title)}</title><style>${style}</style></head><body>${body}</body></html>`;

export function singlePrintHtml(dataUrl: string, text: string): string {
  return page(
    "QR Code",
    "body{margin:0;display:flex;flex-direction:column;align-items:center;justify-content:center;min-height:100vh;font-family:sans-serif}img{max-width:90vw}p{word-break:break-all;max-width:90vw;text-align:center;font-size:14px}",
    `<img src="${imageSource(dataUrl)}" alt="QR code"><p>${escapeHtml(text)}</p>`,
  );
}

export function batchPrintHtml(codes: readonly { text: string; dataUrl: string }[]): string {
  const cells = codes
    .map((c) => `<figure><img src="${imageSource(c.dataUrl)}" alt="QR code"><figcaption>${escapeHtml(c.text)}</figcaption></figure>`)
    .join("");
  return page(
    "QR Codes",
    "body{margin:12px;font-family:sans-serif}main{display:grid;grid-template-columns:repeat(3,1fr);gap:16px}figure{margin:0;text-align:center;break-inside:avoid}img{width:120px;height:120px}figcaption{font-size:11px;word-break:break-all}",
    `<main>${cells}</main>`,
  );
}

export interface Raster {
  widthBytes: number;
  height: number;
  bits: Uint8Array;
}

/** 1 bit a dot, rows padded to whole bytes, first dot in the top bit: dark where red, green and blue average below 128. */
export function toRaster(image: { width: number; height: number; data: ArrayLike<number> }): Raster {
  const widthBytes = Math.ceil(image.width / 8);
  const bits = new Uint8Array(widthBytes * image.height);
  for (let y = 0; y < image.height; y++) {
    for (let x = 0; x < image.width; x++) {
      const i = (y * image.width + x) * 4;
      const mean = (image.data[i] + image.data[i + 1] + image.data[i + 2]) / 3;
      if (mean < 128) bits[y * widthBytes + (x >> 3)] |= 0x80 >> (x & 7);
    }
  }
  return { widthBytes, height: image.height, bits };
}

/** The first 32 characters of the text that a receipt printer can show (printable ASCII). */
export const printerCaption = (text: string) => text.replace(/[^\x20-\x7e]/g, "").slice(0, 32);

/** One code on the receipt roll: centred raster, its caption, three lines fed and a partial cut. */
export function qrEscPos(raster: Raster, text: string): Uint8Array {
  const caption = Array.from(printerCaption(text), (c) => c.charCodeAt(0));
  // prettier-ignore
  return Uint8Array.from([
    0x1b, 0x40,
    0x1b, 0x61, 0x01,
    0x1d, 0x76, 0x30, 0x00,
    raster.widthBytes & 0xff, raster.widthBytes >> 8,
    raster.height & 0xff, raster.height >> 8,
    ...raster.bits,
    0x0a,
    0x1b, 0x61, 0x01,
    ...caption,
    0x0a,
    0x1b, 0x64, 0x03,
    0x1d, 0x56, 0x01,
  ]);
}
