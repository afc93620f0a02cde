/**
 * The label sizes and printer presets this computer offers, and the choices it keeps of them: the
 * preset, the preferred label size, the DP30P's roll width and the print orientation. The templates,
 * the renderer and the printer all read these, so they stand below all three.
 */
import { readStored, readStoredJson, removeStored, writeStored } from "../shared/storage";

/** Keeps a choice (null forgets it); where storage is full or blocked it lasts for this page only. */
function keepJson(key: string, value: unknown): void {
  if (value === null) removeStored("local", key);
  else writeStored("local", key, JSON.stringify(value));
}

export type LabelLanguage = "zpl" | "cpcl" | "escpos" | "brother" | "niimbot";

export interface LabelProfile {
  id: string;
  name: string;
  language: LabelLanguage;
  widthMm: number;
  heightMm: number;
  dpi: number;
  baudRate: number;
  driver?: "niimbot";
}

export interface Dp30pLabelSize {
  key: string;
  label: string;
  widthMm: number;
  heightMm: number;
  autoHeight: boolean;
}

const LABEL_PROFILE_KEY = "halvorine-pos-label-printer-profile";
const PREFERRED_LABEL_SIZE_KEY = "halvorine-pos-preferred-label-size";
const DP30_ROLL_WIDTH_KEY = "halvorine-pos-dp30-roll-width-mm";
const LABEL_ORIENTATION_KEY = "halvorine-pos-label-print-orientation";

export const DP30P_LABEL_SIZES: readonly Dp30pLabelSize[] = (
  [
    ["30x15", "30 × 15 mm", 30, 15],
    ["30x20", "30 × 20 mm", 30, 20],
    ["40x20", "40 × 20 mm", 40, 20],
    ["40x30", "40 × 30 mm", 40, 30],
    ["50x25", "50 × 25 mm", 50, 25],
    ["50x30", "50 × 30 mm", 50, 30],
    ["50x40", "50 × 40 mm", 50, 40],
    ["50x80", "50 × 80 mm", 50, 80],
    ["60x40", "60 × 40 mm", 60, 40],
    ["72x40", "72 × 40 mm (max width)", 72, 40],
  ] as const
).map(([key, label, widthMm, heightMm]) => ({ key, label, widthMm, heightMm, autoHeight: false }));

export const DP30_ROLL_WIDTHS = [30, 40, 50, 60, 72] as const;

const sized = (w: number, h: number) => `${w}×${h}mm`;
const profile = (id: string, name: string, language: LabelLanguage, widthMm: number, heightMm: number, dpi: number, baudRate = 9600) =>
  ({ id, name, language, widthMm, heightMm, dpi, baudRate }) as LabelProfile;
const pairs = (list: string) => list.split(" ").map((p) => p.split("x").map(Number) as [number, number]);

export const LABEL_PROFILES: readonly LabelProfile[] = [
  ...pairs("20x10 30x15 30x20 40x30 50x30 50x40 60x40 80x60").map(([w, h]) => ({
    ...profile(`niimbot-${w}x${h}`, `Niimbot B1 ${sized(w, h)}`, "niimbot", w, h, 203),
    driver: "niimbot" as const,
  })),
  ...pairs("25x15 30x15 30x20 38x25 50x25 50x38 100x50").map(([w, h]) =>
    profile(`zebra-${w}x${h}`, `Zebra ${sized(w, h)}`, "zpl", w, h, 203),
  ),
  profile("dymo-57x32", "Dymo LabelWriter 57×32mm", "escpos", 57, 32, 203),
  profile("brother-29x90", "Brother DK-11201 29×90mm", "brother", 29, 90, 300, 115200),
  profile("brother-38x90", "Brother DK-11202 38×90mm", "brother", 38, 90, 300, 115200),
  profile("brother-62x100", "Brother DK-11208 62×100mm", "brother", 62, 100, 300, 115200),
  ...pairs("30x15 30x20 58x40").map(([w, h]) => profile(`generic-${w}x${h}`, `Generic ${sized(w, h)} Thermal`, "escpos", w, h, 203)),
  profile("dp30p-auto", "DeTong DP30P — Auto (fit roll)", "escpos", 50, 80, 300),
  ...DP30P_LABEL_SIZES.map((s) => profile(`dp30p-${s.key}`, `DeTong DP30P ${s.label}`, "escpos", s.widthMm, s.heightMm, 300)),
  profile("cpcl-4x2", "CPCL 4×2 inch", "cpcl", 102, 51, 203),
  profile("custom", "Custom Size", "zpl", 50, 30, 203),
];

export const DEFAULT_LABEL_PRESET = "dp30p-50x80";

export function getStoredLabelProfile(): LabelProfile | null {
  const p = readStoredJson("local", LABEL_PROFILE_KEY) as Partial<LabelProfile> | null;
  return p && typeof p.id === "string" && typeof p.language === "string" ? (p as LabelProfile) : null;
}
export const storeLabelProfile = (p: LabelProfile | null) => keepJson(LABEL_PROFILE_KEY, p);

export const isDp30pAutoSize = (id: string) => id === "dp30p-auto" || id === "auto";

export function getDp30pRollWidthMm(): number {
  const stored = Number(readStored("local", DP30_ROLL_WIDTH_KEY));
  return (DP30_ROLL_WIDTHS as readonly number[]).includes(stored) ? stored : 50;
}
export function setDp30pRollWidthMm(mm: number): void {
  writeStored("local", DP30_ROLL_WIDTH_KEY, String(mm));
}

export function dp30pAutoLabelSize(roll = getDp30pRollWidthMm()): Dp30pLabelSize {
  const heights = DP30P_LABEL_SIZES.filter((s) => s.widthMm === roll).map((s) => s.heightMm);
  return {
    key: "auto",
    label: `Auto — ${roll} mm roll`,
    widthMm: roll,
    heightMm: heights.length ? Math.max(...heights) : 80,
    autoHeight: true,
  };
}

export function getPreferredLabelSize(): Dp30pLabelSize {
  const s = readStoredJson("local", PREFERRED_LABEL_SIZE_KEY) as Partial<Dp30pLabelSize> | null;
  if (s?.key === "auto") return dp30pAutoLabelSize();
  const known = DP30P_LABEL_SIZES.find((k) => k.key === s?.key || (k.widthMm === s?.widthMm && k.heightMm === s?.heightMm));
  if (s && known) return { ...known, autoHeight: s.autoHeight === true };
  if (s && typeof s.widthMm === "number" && typeof s.heightMm === "number" && s.widthMm <= 72)
    return {
      key: "custom",
      label: `${s.widthMm} × ${s.heightMm} mm`,
      widthMm: s.widthMm,
      heightMm: s.heightMm,
      autoHeight: s.autoHeight === true,
    };
  return { ...DP30P_LABEL_SIZES.find((k) => k.key === "50x80")!, autoHeight: false };
}
export const setPreferredLabelSize = (s: Pick<Dp30pLabelSize, "key" | "widthMm" | "heightMm" | "autoHeight">) =>
  keepJson(PREFERRED_LABEL_SIZE_KEY, { key: s.key, widthMm: s.widthMm, heightMm: s.heightMm, autoHeight: s.autoHeight });

export function getLabelPrintOrientation(): "portrait" | "landscape" {
  return readStored("local", LABEL_ORIENTATION_KEY) === "landscape" ? "landscape" : "portrait";
}
export function setLabelPrintOrientation(value: unknown): void {
  writeStored("local", LABEL_ORIENTATION_KEY, value === "landscape" ? "landscape" : "portrait");
}

export function resolveDp30pLabelSize(p: LabelProfile | null): Dp30pLabelSize {
  if (p && isDp30pAutoSize(p.id)) return dp30pAutoLabelSize();
  const known = p?.id.startsWith("dp30p-") ? DP30P_LABEL_SIZES.find((s) => `dp30p-${s.key}` === p.id) : undefined;
  if (known) return { ...known };
  if (p?.language === "escpos" && p.widthMm && p.heightMm) {
    const same = DP30P_LABEL_SIZES.find((s) => s.widthMm === p.widthMm && s.heightMm === p.heightMm);
    return same
      ? { ...same }
      : { key: "custom", label: `${p.widthMm} × ${p.heightMm} mm`, widthMm: p.widthMm, heightMm: p.heightMm, autoHeight: false };
  }
  const preferred = getPreferredLabelSize();
  return { ...preferred, autoHeight: preferred.autoHeight || preferred.key === "auto" || p?.language === "escpos" };
}
