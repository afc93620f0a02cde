/**
 * The Niimbot label layout: where the name, barcode, price and SKU stand on a label at 203 dpi, with
 * the content scale and the offsets from the top that the layout preview edits and keeps on this
 * device.
 */
const SETTINGS_KEY = "halvorine-pos-niimbot-settings";
const NIIMBOT_DPI = 203;

export interface NiimbotOffsets {
  nameY: number;
  barcodeY: number;
  priceY: number;
  skuY: number;
}
export interface NiimbotSettings {
  contentScale: number;
  offsets: NiimbotOffsets;
}

export const DEFAULT_NIIMBOT_SETTINGS: NiimbotSettings = { contentScale: 1, offsets: { nameY: 8, barcodeY: 22, priceY: 72, skuY: 72 } };

const clamp = (n: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, n));
const numberOr = (v: unknown, fallback: number) => (typeof v === "number" && Number.isFinite(v) ? v : fallback);

/** The stored layout, the scale held to 30–100 % and each offset to 0–95 %; the defaults for what is missing or unreadable. */
export function readNiimbotSettings(): NiimbotSettings {
  let stored: { contentScale?: unknown; offsets?: Record<string, unknown> } | null = null;
  try {
    stored = JSON.parse(localStorage.getItem(SETTINGS_KEY) ?? "null");
  } catch {
    stored = null;
  }
  const d = DEFAULT_NIIMBOT_SETTINGS;
  const o = stored && typeof stored.offsets === "object" && stored.offsets ? stored.offsets : {};
  const offset = (k: keyof NiimbotOffsets) => clamp(numberOr(o[k], d.offsets[k]), 0, 95);
  return {
    contentScale: clamp(numberOr(stored?.contentScale, d.contentScale), 0.3, 1),
    offsets: { nameY: offset("nameY"), barcodeY: offset("barcodeY"), priceY: offset("priceY"), skuY: offset("skuY") },
  };
}

export function saveNiimbotSettings(s: NiimbotSettings): void {
  try {
    localStorage.setItem(SETTINGS_KEY, JSON.stringify(s));
  } catch {
    // Storage full or blocked: the layout lasts for this page only.
  }
}

/** The content scale one step (10 %) smaller or larger, within 30–100 %. */
export const stepContentScale = (scale: number, grow: boolean) => clamp(Math.round(scale * 10 + (grow ? 1 : -1)) / 10, 0.3, 1);

export interface NiimbotItem {
  name: string;
  barcode: string;
  price: string;
  sku?: string;
}

type NiimbotLayoutPart =
  | { kind: "text"; text: string; x: number; y: number; sizePt: number; bold: boolean }
  | { kind: "barcode"; code: string; x: number; y: number; width: number; height: number };

/** The label in dots at 203 dpi, and its parts before the content scale is applied. */
export function niimbotLayout(item: NiimbotItem, widthMm: number, heightMm: number, s: NiimbotSettings) {
  const W = Math.round((widthMm / 25.4) * NIIMBOT_DPI);
  const H = Math.round((heightMm / 25.4) * NIIMBOT_DPI);
  const at = (percent: number) => Math.round((H * percent) / 100);
  const w = Math.round(0.85 * W * s.contentScale);
  const parts: NiimbotLayoutPart[] = [
    {
      kind: "text",
      text: item.name,
      x: Math.round(0.05 * W),
      y: at(s.offsets.nameY),
      sizePt: Math.max(8, Math.round(0.35 * heightMm)),
      bold: true,
    },
    {
      kind: "barcode",
      code: item.barcode,
      x: Math.round((W - w) / 2),
      y: at(s.offsets.barcodeY),
      width: w,
      height: Math.round(0.35 * H * s.contentScale),
    },
    {
      kind: "text",
      text: item.price,
      x: Math.round(0.05 * W),
      y: at(s.offsets.priceY),
      sizePt: Math.max(10, Math.round(0.4 * heightMm)),
      bold: true,
    },
  ];
  if (item.sku)
    parts.push({
      kind: "text",
      text: `SKU: ${item.sku}`,
      x: Math.round(0.55 * W),
      y: at(s.offsets.skuY),
      sizePt: Math.max(6, Math.round(0.25 * heightMm)),
      bold: false,
    });
  return { W, H, parts };
}

/** A text size in points as dots at 203 dpi, at least 8. */
export const pointsToDots = (pt: number) => Math.max(8, Math.round((pt / 72) * NIIMBOT_DPI));
