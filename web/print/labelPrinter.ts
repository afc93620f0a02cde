/**
 * The label printer of this computer: the USB pairing with the DeTong DP30P found in the native
 * printer list, and the labels, which are drawn here, shaped for the DP30P, framed and sent as one
 * native print call of kind "usb" in the label queue. The presets and sizes it prints with are in
 * labelSizes.ts.
 */
import { getTauriUsbPrintingStatus, listTauriPrinters, tauriResetNativePrintSession } from "../bridge/desktopBridge";
import { isDesktopShell } from "../bridge/edition";
import { readStoredJson, removeStored, writeStored } from "../shared/storage";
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
import { getStoredLabelProfile, resolveDp30pLabelSize, type LabelProfile } from "./labelSizes";
import { buildLabelRasterContent, getStoredLabelTemplates, type LabelRasterContent } from "./labelTemplates";
import { tauriPrintEscPos } from "./nativePrint";
import { appendPrintDebugLog } from "./printDebugLog";
import { errorText } from "../bridge/bridgeTypes";
import { enqueueLabelPrintJob } from "./printQueue";

// ----- the DeTong over USB -----

const PAIRED_LABEL_USB_KEY = "halvorine-pos-paired-label-usb-printer";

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
  const p = readStoredJson("local", PAIRED_LABEL_USB_KEY) as Partial<PairedLabelUsbPrinter> | null;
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
  writeStored("local", PAIRED_LABEL_USB_KEY, JSON.stringify(info));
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
  removeStored("local", PAIRED_LABEL_USB_KEY);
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
  const job = dp30pLabelJob(content, {
    id: "dp30p-preview",
    name: "Preview",
    language: "escpos",
    widthMm,
    heightMm,
    dpi: DP30P_DPI,
    baudRate: 9600,
  });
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
