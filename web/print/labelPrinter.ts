/**
 * The label printer of this computer: the presets offered in Settings → Hardware, the DP30P label
 * sizes, the USB pairing with the DeTong DP30P found in the native printer list, and the test label,
 * which is drawn here, shaped for the DP30P, framed and sent as one native print call of kind "usb"
 * in the label queue.
 */
import { getTauriUsbPrintingStatus, listTauriPrinters, tauriResetNativePrintSession } from "../bridge/desktopBridge";
import { isDesktopShell } from "../bridge/edition";
import { withTimeout } from "../shared/withTimeout";
import {
  buildDp30pRasterFrames,
  dp30pFeedRows,
  fitDp30pBitmap,
  lpapiFormFeed,
  packLpapiPackets,
  packLpapiStream,
  type LabelBitmap,
} from "./labelFrames";
import { labelBitmapDataUrl, renderLabelBitmap } from "./labelRender";
import { buildLabelRasterContent, getStoredLabelTemplates, type LabelRasterContent } from "./labelTemplates";
import { tauriPrintEscPos } from "./nativePrint";
import { appendPrintDebugLog } from "./printDebugLog";
import { errorText } from "../bridge/bridgeTypes";
import { enqueueLabelPrintJob } from "./printQueue";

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
const PAIRED_LABEL_USB_KEY = "halvorine-pos-paired-label-usb-printer";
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

function readJson(key: string): unknown {
  try {
    return JSON.parse(localStorage.getItem(key) ?? "null");
  } catch {
    return null;
  }
}
function writeJson(key: string, value: unknown): void {
  try {
    if (value === null) localStorage.removeItem(key);
    else localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // Storage full or blocked: the choice lasts for this page only.
  }
}

export function getStoredLabelProfile(): LabelProfile | null {
  const p = readJson(LABEL_PROFILE_KEY) as Partial<LabelProfile> | null;
  return p && typeof p.id === "string" && typeof p.language === "string" ? (p as LabelProfile) : null;
}
export const storeLabelProfile = (p: LabelProfile | null) => writeJson(LABEL_PROFILE_KEY, p);

export const isDp30pAutoSize = (id: string) => id === "dp30p-auto" || id === "auto";

export function getDp30pRollWidthMm(): number {
  let stored = NaN;
  try {
    stored = Number(localStorage.getItem(DP30_ROLL_WIDTH_KEY));
  } catch {
    // Default below.
  }
  return (DP30_ROLL_WIDTHS as readonly number[]).includes(stored) ? stored : 50;
}
export function setDp30pRollWidthMm(mm: number): void {
  try {
    localStorage.setItem(DP30_ROLL_WIDTH_KEY, String(mm));
  } catch {
    // As above.
  }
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
  const s = readJson(PREFERRED_LABEL_SIZE_KEY) as Partial<Dp30pLabelSize> | null;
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
  writeJson(PREFERRED_LABEL_SIZE_KEY, { key: s.key, widthMm: s.widthMm, heightMm: s.heightMm, autoHeight: s.autoHeight });

export function getLabelPrintOrientation(): "portrait" | "landscape" {
  try {
    return localStorage.getItem(LABEL_ORIENTATION_KEY) === "landscape" ? "landscape" : "portrait";
  } catch {
    return "portrait";
  }
}
export function setLabelPrintOrientation(value: unknown): void {
  try {
    localStorage.setItem(LABEL_ORIENTATION_KEY, value === "landscape" ? "landscape" : "portrait");
  } catch {
    // As above.
  }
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

// ----- the DeTong over USB -----

export interface PairedLabelUsbPrinter {
  vendorId: number;
  productId: number;
  productName: string;
  serialNumber: string;
  tauriPrinterName: string;
}

const DETONG_VENDOR_ID = 0x0483;
const DETONG_DEFAULT_PRODUCT_ID = 0x5a16;

let pairedName: string | null = null;

const isDetongUsbEntry = (e: { name: string; kind?: string | null }) => e.kind === "usb" && /detong|dp30/.test(e.name.toLowerCase());

function productIdFromName(name: string): number {
  const m = /USB\s+([0-9a-f]{4})/i.exec(name);
  return m ? parseInt(m[1], 16) : DETONG_DEFAULT_PRODUCT_ID;
}

function storedPairing(): PairedLabelUsbPrinter | null {
  const p = readJson(PAIRED_LABEL_USB_KEY) as Partial<PairedLabelUsbPrinter> | null;
  return p && typeof p.tauriPrinterName === "string" && p.tauriPrinterName ? (p as PairedLabelUsbPrinter) : null;
}

const USB_SUPPORT_MISSING_FOR_LABELS =
  "USB printing support is not installed. In Settings → Hardware → Receipt Printer, click Install USB support, approve the admin prompt, wait 30 seconds, then try Connect USB again.";
const NO_DETONG_FOUND =
  "No DeTong DP30P found via USB. Plug the printer into this PC with a data USB cable, power it on, then tap Connect USB again. If you just installed USB support, unplug and replug the cable or restart the PC once.";

/** Finds the DeTong in the native printer list and remembers it as this computer's label printer. */
export async function requestLabelUsbPrinter(): Promise<{ name: string; info: PairedLabelUsbPrinter }> {
  let installed: boolean | undefined;
  try {
    installed = (await getTauriUsbPrintingStatus()).usbdk_installed;
  } catch {
    // A failing status call does not stop the search.
  }
  if (installed === false) throw new Error(USB_SUPPORT_MISSING_FOR_LABELS);
  const entry = (await listTauriPrinters()).find(isDetongUsbEntry);
  if (!entry) throw new Error(NO_DETONG_FOUND);
  const info: PairedLabelUsbPrinter = {
    vendorId: DETONG_VENDOR_ID,
    productId: productIdFromName(entry.name),
    productName: "DeTong DP30P",
    serialNumber: "",
    tauriPrinterName: entry.name,
  };
  pairedName = entry.name;
  writeJson(PAIRED_LABEL_USB_KEY, info);
  return { name: entry.name, info };
}

function isLabelUsbPrinterReady(): boolean {
  if (pairedName) return true;
  const stored = storedPairing();
  if (stored) pairedName = stored.tauriPrinterName;
  return stored !== null;
}

/**
 * The paired DeTong as the native list shows it now: `listed` is false when the list could not be
 * read, so that a failed scan is not taken for an unplugged printer.
 */
export async function findLabelUsbDevice(): Promise<{ device: { name: string } | null; listed: boolean }> {
  const stored = storedPairing();
  if (!stored || !isDesktopShell()) return { device: null, listed: true };
  let entries;
  try {
    entries = await listTauriPrinters();
  } catch {
    return { device: null, listed: false };
  }
  if (!entries.some(isDetongUsbEntry)) return { device: null, listed: true };
  pairedName = stored.tauriPrinterName;
  return { device: { name: pairedName }, listed: true };
}

/** The paired DeTong when it is listed now; null otherwise. */
async function getLabelUsbDevice(): Promise<{ name: string } | null> {
  return (await findLabelUsbDevice()).device;
}

export function disconnectLabelUsbPrinter(): void {
  pairedName = null;
  writeJson(PAIRED_LABEL_USB_KEY, null);
}

async function labelUsbPrint(bytes: Uint8Array): Promise<void> {
  const name =
    pairedName ??
    storedPairing()?.tauriPrinterName ??
    (await getLabelUsbDevice())?.name ??
    (await requestLabelUsbPrinter().catch(() => null))?.name;
  if (!name) throw new Error("Label printer not connected. Pair USB in Settings → Hardware → Label Printer.");
  // Label jobs leave their steps in the print debug log too, so a failed label can be explained.
  appendPrintDebugLog({ stage: "tauri_print_start", printer: name, kind: "usb", detail: `label bytes=${bytes.length}` });
  try {
    await tauriPrintEscPos(name, bytes, "usb");
  } catch (err) {
    appendPrintDebugLog({ stage: "tauri_print_fail", printer: name, kind: "usb", error: errorText(err), detail: "label" });
    throw err;
  }
  appendPrintDebugLog({ stage: "tauri_print_ok", printer: name, kind: "usb", detail: "label" });
}

async function labelUsbPrintLpapiFrames(frames: readonly Uint8Array[]): Promise<void> {
  if (packLpapiPackets(frames).length === 0) return;
  await labelUsbPrint(packLpapiStream(frames));
}

// ----- label jobs -----

const LABEL_JOB_TIMEOUT_MS = 45_000;
const LABEL_TIMEOUT_MESSAGE = "Label print timed out. Check the label printer, then try again.";
const DP30P_DPI = 300;
const COPY_PAUSE_MS = 400;

export interface LabelJob {
  barcodeData?: string;
  productName?: string;
  price?: string;
  sku?: string;
  showText?: boolean;
  copies?: number;
  shopId?: string | null;
  templateContent?: LabelRasterContent;
}

const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

/**
 * A DP30P label for the content at the profile's size: the drawing at 300 dpi (`rendered`) and the
 * bitmap that prints (`bitmap`). A portrait drawing leaves the printer's feed rows free at its foot,
 * so that the shaping can move every inked row down below them without cutting any.
 */
export function dp30pLabelJob(
  content: LabelRasterContent,
  p: LabelProfile | null,
): { rendered: LabelBitmap; bitmap: LabelBitmap; orientation: "portrait" | "landscape"; leftOut: string[]; shortened: string[] } {
  const size = resolveDp30pLabelSize(p);
  const width = Math.round((size.widthMm / 25.4) * DP30P_DPI);
  const height = Math.round((size.heightMm / 25.4) * DP30P_DPI);
  const r = renderLabelBitmap(content, size.widthMm, size.heightMm, DP30P_DPI, { reserveRows: dp30pFeedRows(DP30P_DPI) });
  const rendered = { data: r.bitmap, width: r.width, height: r.height };
  return {
    rendered,
    bitmap: fitDp30pBitmap(rendered, width, height, DP30P_DPI),
    orientation: r.orientation,
    leftOut: r.leftOut,
    shortened: r.shortened,
  };
}

/** The label exactly as the DP30P prints it, the way it is read, as a PNG data address. */
export function dp30pLabelPreviewDataUrl(content: LabelRasterContent, widthMm: number, heightMm: number): string {
  const job = dp30pLabelJob(content, profile("dp30p-preview", "Preview", "escpos", widthMm, heightMm, DP30P_DPI));
  return labelBitmapDataUrl(job.bitmap, job.orientation === "landscape");
}

/** The bitmap a DP30P prints for the content at the profile's size. */
export const dp30pLabelBitmap = (content: LabelRasterContent, p: LabelProfile | null): LabelBitmap => dp30pLabelJob(content, p).bitmap;

/** How a label job ended: how many labels of how many went to the printer, and whether it was cancelled. */
export interface LabelBatchResult {
  printed: number;
  copies: number;
  cancelled: boolean;
}

export interface LabelBatchControl {
  /** Told after each label that reached the printer. */
  onProgress?: (printed: number, copies: number) => void;
  /** When aborted, the job stops after the label being sent. */
  signal?: AbortSignal;
}

/** A failure part-way through a batch, with the labels that did print. */
export class LabelBatchError extends Error {
  constructor(
    message: string,
    readonly printed: number,
    readonly copies: number,
  ) {
    super(message);
  }
}

/**
 * Prints the content as `copies` DP30P labels, 400 ms apart; the label is drawn and framed once. Each
 * label has its own time limit, so a long batch is never cut short by one limit for the whole.
 */
async function printDp30pLabel(
  content: LabelRasterContent,
  p: LabelProfile | null,
  copies: number,
  control: LabelBatchControl,
): Promise<LabelBatchResult> {
  const drawing = performance.now();
  const bitmap = dp30pLabelBitmap(content, p);
  const frames = buildDp30pRasterFrames(bitmap.data, bitmap.width, bitmap.height, { density: 8 });
  // The drawing's share of a batch shows in the page's performance timeline.
  performance.measure?.("label-render", { start: drawing });
  let printed = 0;
  for (let i = 0; i < copies; i++) {
    if (control.signal?.aborted) return { printed, copies, cancelled: true };
    if (i > 0) await sleep(COPY_PAUSE_MS);
    try {
      await withTimeout(
        (async () => {
          if (!isLabelUsbPrinterReady()) {
            if (isDesktopShell()) await requestLabelUsbPrinter();
            else throw new Error("Label printer not connected. Plug in the USB label printer, then try again.");
          }
          await labelUsbPrintLpapiFrames(frames);
        })(),
        LABEL_JOB_TIMEOUT_MS,
        LABEL_TIMEOUT_MESSAGE,
      );
    } catch (err) {
      // A time-out ends the wait, not the native call: the session is reset so the next job starts clean.
      if (errorText(err) === LABEL_TIMEOUT_MESSAGE) void tauriResetNativePrintSession();
      throw new LabelBatchError(errorText(err), printed, copies);
    }
    printed += 1;
    control.onProgress?.(printed, copies);
  }
  return { printed, copies, cancelled: false };
}

function jobContent(job: LabelJob): LabelRasterContent {
  if (job.templateContent) return job.templateContent;
  return buildLabelRasterContent(getStoredLabelTemplates(job.shopId).barcode, {
    productName: job.productName,
    sku: job.sku,
    price: job.price,
    barcodeData: job.barcodeData,
  });
}

async function printOneJob(job: LabelJob, control: LabelBatchControl): Promise<LabelBatchResult> {
  const p = getStoredLabelProfile();
  if (!p) throw new Error("No label printer configured. Please connect a printer first.");
  if (p.language === "escpos") return printDp30pLabel(jobContent(job), p, Math.max(1, job.copies ?? 1), control);
  // ZPL, CPCL and Brother printers are reached over a serial port, which the desktop edition does not have.
  throw new Error("Label printer not connected");
}

/**
 * Prints one job (its copies on a DP30P) in the label queue, each label within 45 seconds. A failure
 * part-way through is a `LabelBatchError` that tells how many labels printed.
 */
export function printLabel(job: LabelJob, control: LabelBatchControl = {}): Promise<LabelBatchResult> {
  return enqueueLabelPrintJob(() => printOneJob(job, control));
}

/** Feed to the next gap: a DP30P preset sends a lone form-feed packet to the paired printer. */
export async function calibrateLabelPrinter(p: LabelProfile | null): Promise<void> {
  if (p?.language === "escpos" && p.id.startsWith("dp30p-")) {
    if (!isLabelUsbPrinterReady()) throw new Error("Label printer not connected.");
    await labelUsbPrintLpapiFrames([lpapiFormFeed()]);
    return;
  }
  // The gap calibration of a ZPL printer goes through a serial port, which the desktop edition does not have.
  if (p?.language === "zpl") throw new Error("Label printer not connected.");
}
