/**
 * Barcode labels for stock items: the dialog's defaults, the label content from the shop's barcode
 * layout, the ZPL code for Zebra printers and the sheet of labels for an office printer.
 */
import JsBarcode from "jsbarcode";
import { escapeHtml } from "../print/receiptHtml";
import { DP30P_LABEL_SIZES, getPreferredLabelSize, type Dp30pLabelSize } from "../print/labelSizes";
import { buildLabelRasterContent, getStoredLabelTemplates, type LabelRasterContent } from "../print/labelTemplates";

export const BARCODE_FORMATS = [
  ["CODE128", "CODE128 (Universal)"],
  ["EAN13", "EAN-13 (Retail)"],
  ["UPC", "UPC-A (North America)"],
  ["CODE39", "CODE39"],
  ["ITF14", "ITF-14 (Shipping)"],
  ["MSI", "MSI (Warehouse)"],
  ["pharmacode", "Pharmacode"],
  ["QR", "QR Code (2D)"],
] as const;

export const BARCODE_SIZES = [50, 60, 70, 80, 90, 100, 125, 150];

/** The barcode maker's name of a format. */
export const makerFormat = (f: string) => (f === "ITF14" ? "ITF" : f);

export interface LabelItem {
  id: string;
  item_name?: unknown;
  barcode?: unknown;
  retail_price?: unknown;
}

export const defaultBarcodeData = (item: LabelItem) =>
  (typeof item.barcode === "string" && item.barcode.trim()) || item.id.slice(0, 12).toUpperCase();
export const labelSku = (item: LabelItem) => item.id.slice(0, 8).toUpperCase();
export const clampQuantity = (n: number) => (Number.isFinite(n) ? Math.min(999, Math.max(1, Math.round(n))) : 1);

export function defaultLabelSize(): Dp30pLabelSize {
  const preferred = getPreferredLabelSize();
  return DP30P_LABEL_SIZES.find((s) => s.key === preferred.key) ?? DP30P_LABEL_SIZES.find((s) => s.key === "50x80") ?? DP30P_LABEL_SIZES[0];
}

export interface LabelChoices {
  barcodeData: string;
  productName: boolean;
  price: boolean;
  sku: boolean;
  barcodeText: boolean;
  orientation: "portrait" | "landscape";
  scale: number;
}

/** The label content: the shop's barcode layout with the chosen fields, the direction and the barcode size. */
export function stockLabelContent(shopId: string, item: LabelItem, c: LabelChoices, money: (n: number) => string): LabelRasterContent {
  const template = getStoredLabelTemplates(shopId).barcode;
  const on: Record<string, boolean> = { product_name: c.productName, price: c.price, sku: c.sku, barcode: true };
  const sections = template.sections.map((s) => (s.type in on ? { ...s, enabled: on[s.type] } : s));
  const price = Number(item.retail_price);
  const content = buildLabelRasterContent(
    { ...template, sections },
    {
      productName: typeof item.item_name === "string" ? item.item_name : "",
      sku: c.sku ? labelSku(item) : undefined,
      price: c.price && Number.isFinite(price) && item.retail_price !== null && item.retail_price !== "" ? money(price) : undefined,
      barcodeData: c.barcodeData,
    },
  );
  const items = (content.items ?? []).map((i) =>
    i.kind === "barcode" ? (c.barcodeText ? { ...i, captionText: c.barcodeData } : { ...i, captionText: undefined, showText: false }) : i,
  );
  return { ...content, items, orientation: c.orientation, barcodeScale: c.scale };
}

/** ZPL II for `count` labels; every command line ends with a line feed. */
export function stockLabelZpl(
  o: { name: string; sku: string; price: string; data: string; format: string; widthMm: number; heightMm: number; scale: number },
  c: Pick<LabelChoices, "productName" | "sku" | "price" | "barcodeText">,
  count: number,
): string {
  // ^ and ~ begin commands: in a field they are written as ^FH hex escapes. A field is one line: line
  // breaks and other control characters become spaces.
  const field = (text: string) =>
    `^FH^FD${text.replace(/\p{Cc}+/gu, " ").replace(/[\^~_]/g, (ch) => `_${ch.charCodeAt(0).toString(16).toUpperCase()}`)}^FS`;
  const W = 8 * o.widthMm;
  const H = 8 * o.heightMm;
  // The fields are sent as UTF-8 ("£"), which ^CI28 selects.
  const one: string[] = ["^XA", `^PW${W}`, `^LL${H}`, "^CI28"];
  let y = 10;
  if (c.productName && o.name) {
    one.push(`^FO10,${y}^A0N,20,20${field(o.name.slice(0, 30))}`);
    y += 24;
  }
  if (c.sku) {
    one.push(`^FO10,${y}^A0N,14,14${field(`SKU: ${o.sku}`)}`);
    y += 18;
  }
  const d = Math.min(80, Math.round((H - y - 40) * o.scale));
  const w = Math.round((W - 20) * o.scale);
  const x = Math.round((W - w) / 2);
  const code =
    o.format === "EAN13"
      ? `^BEN,${d},Y,N`
      : o.format === "UPC"
        ? `^BUN,${d},Y,N`
        : o.format === "CODE39"
          ? `^B3N,${d},Y,N`
          : `^BY${Math.max(1, Math.round(2 * o.scale))}^BCN,${d},Y,N,N`;
  one.push(`^FO${x},${y}${code}${field(o.data)}`);
  y += d + 4;
  if (c.barcodeText) {
    one.push(`^FO10,${y}^A0N,16,16${field(o.data)}`);
    y += 20;
  }
  if (c.price && o.price) one.push(`^FO10,${y}^A0N,24,24${field(o.price)}`);
  one.push("^XZ");
  const label = one.map((l) => `${l}\n`).join("");
  return label.repeat(Math.max(1, count));
}

function barcodeSvg(data: string, format: string, scale: number): string {
  if (typeof document === "undefined") return "";
  try {
    const svg = document.createElementNS("http://www.w3.org/2000/svg", "svg");
    JsBarcode(svg, data, {
      format: makerFormat(format),
      width: Math.max(1, Math.round(15 * scale) / 10),
      height: Math.round(40 * scale),
      displayValue: false,
      margin: 0,
    });
    return new XMLSerializer().serializeToString(svg);
  } catch {
    return "";
  }
}

/** The sheet of labels for the system print dialog; every text is escaped. */
export function stockLabelSheetHtml(
  o: { name: string; sku: string; price: string; data: string; format: string; widthMm: number; heightMm: number; scale: number },
  c: Pick<LabelChoices, "productName" | "sku" | "price" | "barcodeText">,
  count: number,
): string {
  const tall = o.heightMm > 30;
  const bars = barcodeSvg(o.data, o.format, o.scale);
  const label = `<div class="label">${
    c.productName && o.name ? `<div class="name">${escapeHtml(o.name)}</div>` : ""
  }${c.sku ? `<div class="sku">SKU: ${escapeHtml(o.sku)}</div>` : ""}<div class="bars">${bars}</div>${
    c.barcodeText ? `<div class="code">${escapeHtml(o.data)}</div>` : ""
  }${c.price && o.price ? `<div class="price">${escapeHtml(o.price)}</div>` : ""}</div>`;
  const css = `@page { margin: 0; } body { margin: 0; font-family: Arial, Helvetica, sans-serif; }
.sheet { width: 210mm; padding: 5mm; box-sizing: border-box; display: flex; flex-wrap: wrap; gap: 2mm; }
.label { width: ${o.widthMm}mm; height: ${o.heightMm}mm; padding: 2mm; box-sizing: border-box; border: 0.2mm dashed #999; display: flex; flex-direction: column; align-items: center; justify-content: center; text-align: center; overflow: hidden; break-inside: avoid; page-break-inside: avoid; }
.name { font-weight: bold; font-size: ${tall ? 10 : 8}px; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; max-width: 100%; }
.sku { font-size: 7px; color: #555; }
.bars svg { max-width: ${Math.round(o.scale * 100)}%; max-height: ${o.heightMm / 2}mm; }
.bars { width: 100%; display: flex; justify-content: center; }
.code { font-family: "Courier New", monospace; font-size: ${tall ? 9 : 7}px; letter-spacing: 1px; }
.price { font-weight: bold; font-size: ${tall ? 11 : 9}px; }`;
  return `<!DOCTYPE html><html><head><meta charset="utf-8"><title>Barcode Labels</title><style>${css}</style></head><body><div class="sheet">${label.repeat(
    Math.max(1, count),
  )}</div></body></html>`;
}
