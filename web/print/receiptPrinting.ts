/**
 * The single entry for printing a receipt or repair ticket and for opening the cash drawer. Jobs
 * run one at a time on the receipt chain; every outcome comes back as a PrintResult, never thrown.
 */
import { errorText } from "../bridge/bridgeTypes";
import { failureCode, type BridgeFailureCode } from "../bridge/nativeCommands";
import { getDesktopPlatform, listTauriPrinters, tauriResetNativePrintSession } from "../bridge/desktopBridge";
import { isDesktopShell, isWindows } from "../bridge/edition";
import { buildEscPosReceipt } from "./escPos";
import { desktopPrintStarPng, tauriPrintEscPos } from "./nativePrint";
import { appendPrintDebugLog } from "./printDebugLog";
import {
  alignWindowsPrinterTarget,
  isReceiptPrinter,
  isStarLikePrinter,
  isTauriStarRasterPrinter,
  isVirtualPdfPrinter,
  pickDesktopPrinter,
} from "./printerRules";
import { whileAppBusy } from "./printHooks";
import { enqueueReceiptPrintJob } from "./printQueue";
import { withTimeout } from "../shared/withTimeout";
import {
  prefetchReceiptRaster,
  receiptRasterKey,
  rememberReceiptRaster,
  renderReceiptOnce,
  takePrefetchedReceiptRaster,
} from "./rasterCache";
import { buildReceiptHtml } from "./receiptHtml";
import { prepareReceiptDataForThermalPrint } from "./receiptTemplates";
import type { ReceiptData, ReceiptShopSettings } from "./receiptTypes";
import {
  asPrinterKind,
  getStoredDesktopPrinter,
  getStoredDesktopPrinterKind,
  normalizeDesktopPrinterKind,
  setStoredDesktopPrinter,
} from "./storedPrinter";

export type PrintMethod = "spooler" | "usb" | "serial" | "tcp" | "iframe" | "none";

export interface PrintResult {
  success: boolean;
  method: PrintMethod;
  error?: string;
}

export interface PrintOptions {
  skipReconnect?: boolean;
  preRenderedRasterBase64?: string;
}

/** Shows receipt HTML through the browser's print dialog (plain browser only). */
export type PrintFrameCallback = (html: string) => void;

/**
 * Star line mode: ESC BEL n1 n2 sets the drive pulse of drawer 1 (n1 × 10 ms on, here 200 ms;
 * n2 × 10 ms delay, 200 ms) and BEL fires it. ESC BEL alone leaves the printer waiting for its
 * two parameters, which would swallow the first bytes of the next job.
 */
const DRAWER_KICK_BEL = Uint8Array.of(0x1b, 0x07, 0x14, 0x14, 0x07);
const DRAWER_KICK_ESC_ESC_BEL = Uint8Array.of(0x1b, 0x1b, 0x00, 0x07);
const DRAWER_KICK_ESC_P_50 = Uint8Array.of(0x1b, 0x70, 0x00, 0x32, 0xfa);
const DRAWER_KICK_ESC_P_25 = Uint8Array.of(0x1b, 0x70, 0x00, 0x19, 0xfa);
const STAR_USB_VENDOR_ID = 0x0519;

function drawerKickSequences(vendorId?: number | null): Uint8Array[] {
  if (vendorId === STAR_USB_VENDOR_ID) {
    return [DRAWER_KICK_BEL, DRAWER_KICK_ESC_ESC_BEL, DRAWER_KICK_ESC_P_50, DRAWER_KICK_ESC_P_25];
  }
  return [DRAWER_KICK_ESC_P_50, DRAWER_KICK_BEL, DRAWER_KICK_ESC_P_25];
}

const PRINT_TIMEOUT_MS = 55_000;
const PRINT_TIMEOUT_MESSAGE = "Print timed out. Check the printer cable/power, then try again.";
const NO_THERMAL_PRINTER_MESSAGE =
  "No thermal printer found. Plug in your Star TSP via USB, power it on, then Re-scan in Settings → Hardware.";
const PDF_PRINTER_MESSAGE = "Microsoft Print to PDF cannot print receipts. Select Star TSP (USB …) in Settings → Hardware.";
const NO_PRINTER_AVAILABLE_MESSAGE = "No printer available. Connect a USB, serial, or network printer in Settings > Hardware.";
const NO_DRAWER_PRINTER_MESSAGE =
  "No receipt printer connected — cash drawer kick requires the till drawer to be wired through the printer.";
const SETTLE_AFTER_PRINT_MS = 600;

// Native failures whose message already tells the user what to do: shown as they stand.
const SHOWN_AS_THEY_STAND: ReadonlySet<BridgeFailureCode> = new Set<BridgeFailureCode>(["usb_direct_failed", "virtual_printer"]);

/** Turns a native or page-side failure into the sentence the user sees. */
function mapPrintError(err: unknown): string {
  const m = errorText(err);
  const code = failureCode(err);
  if (code && SHOWN_AS_THEY_STAND.has(code)) {
    return m.startsWith("Printer error:") ? m : `Printer error: ${m}`;
  }
  return `Printer error: ${m}. Check the printer is on and connected via USB. On Windows, use Settings → Hardware → Install USB support if you have not already.`;
}

function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function fail(error: string): PrintResult {
  return { success: false, method: "none", error };
}

async function sendToPrinter(
  name: string,
  kind: string | null,
  data: ReceiptData,
  options: PrintOptions,
  kickDrawer: boolean,
): Promise<void> {
  if (isTauriStarRasterPrinter(name, kind)) {
    const image = options.preRenderedRasterBase64 || (await renderReceiptOnce(data, { applyThermalSideNudge: false }));
    if (data.ticketNumber) rememberReceiptRaster(receiptRasterKey(String(data.ticketNumber), data), image);
    await desktopPrintStarPng(name, image, kind);
    if (kickDrawer && data.openCashDrawer === true) {
      for (const sequence of drawerKickSequences(STAR_USB_VENDOR_ID)) {
        try {
          await tauriPrintEscPos(name, sequence, kind);
          break;
        } catch (err) {
          console.warn("[Drawer] Drawer sequence failed:", errorText(err));
        }
      }
    }
    return;
  }
  const bytes = buildEscPosReceipt(kickDrawer ? data : { ...data, openCashDrawer: false });
  await tauriPrintEscPos(name, bytes, kind);
}

async function runDesktopReceiptPrint(receiptData: ReceiptData, options: PrintOptions): Promise<PrintResult> {
  return whileAppBusy(60_000, async () => {
    const data = prepareReceiptDataForThermalPrint(receiptData);
    await getDesktopPlatform();
    let name = getStoredDesktopPrinter();
    let kind: string | null = getStoredDesktopPrinterKind();
    appendPrintDebugLog({ stage: "tauri_print_start", printer: name ?? undefined, kind: kind ?? undefined });
    try {
      if (!name) {
        const pick = pickDesktopPrinter(await listTauriPrinters(), { preferSpooler: isWindows() });
        if (pick) {
          setStoredDesktopPrinter(pick.name, pick.kind);
          name = pick.name;
          kind = asPrinterKind(pick.kind);
        }
      }
      if (!name) return fail(NO_THERMAL_PRINTER_MESSAGE);
      if (isVirtualPdfPrinter(name)) {
        setStoredDesktopPrinter(null);
        return fail(PDF_PRINTER_MESSAGE);
      }
      kind = normalizeDesktopPrinterKind(name, kind);
      if (!isReceiptPrinter(name, kind)) {
        return fail(`"${name}" is not a receipt thermal printer. Select your Star TSP (USB …) in Settings → Hardware.`);
      }
      if (kind) setStoredDesktopPrinter(name, kind);
      if (isWindows()) {
        const target = await alignWindowsPrinterTarget(name, kind);
        if (target.name !== name || target.kind !== kind) {
          name = target.name;
          kind = target.kind;
          setStoredDesktopPrinter(name, kind);
        }
      }
      await sendToPrinter(name, kind, data, options, true);
      appendPrintDebugLog({ stage: "tauri_print_ok", printer: name, kind: kind ?? undefined });
      console.info("[Print] Printed to", name, kind ?? "");
      await sleep(SETTLE_AFTER_PRINT_MS);
      return { success: true, method: kind === "spooler" ? "spooler" : "usb" };
    } catch (err) {
      console.warn("[Print] Desktop print failed:", errorText(err));
      appendPrintDebugLog({
        stage: "tauri_print_fail",
        printer: name ?? undefined,
        kind: kind ?? undefined,
        error: errorText(err),
      });
      await tauriResetNativePrintSession();
      if (kind === "usb" && isWindows() && name) {
        try {
          const queue = (await listTauriPrinters()).find((e) => e.kind === "spooler" && isStarLikePrinter(e.name));
          if (queue) {
            setStoredDesktopPrinter(queue.name, "spooler");
            await sendToPrinter(queue.name, "spooler", data, options, false);
            await sleep(SETTLE_AFTER_PRINT_MS);
            return { success: true, method: "spooler" };
          }
        } catch (retryErr) {
          console.warn("[Print] Windows queue retry failed:", errorText(retryErr));
        }
      }
      return fail(mapPrintError(err));
    }
  });
}

async function runBrowserReceiptPrint(data: ReceiptData, printFrame: PrintFrameCallback | undefined): Promise<PrintResult> {
  if (printFrame) {
    printFrame(buildReceiptHtml(prepareReceiptDataForThermalPrint(data)));
    return { success: true, method: "iframe" };
  }
  return fail(NO_PRINTER_AVAILABLE_MESSAGE);
}

export function printReceipt(receiptData: ReceiptData, printFrame?: PrintFrameCallback, options: PrintOptions = {}): Promise<PrintResult> {
  return enqueueReceiptPrintJob(async () => {
    const desktop = isDesktopShell();
    try {
      const run = desktop ? runDesktopReceiptPrint(receiptData, options) : runBrowserReceiptPrint(receiptData, printFrame);
      return await withTimeout(run, PRINT_TIMEOUT_MS, PRINT_TIMEOUT_MESSAGE);
    } catch (err) {
      if (desktop) void tauriResetNativePrintSession();
      const message = err instanceof Error || typeof err === "string" ? errorText(err) : "";
      return fail(message || "Print failed");
    }
  });
}

export async function printReceiptWithPrefetch(
  key: string,
  receiptData: ReceiptData,
  printFrame?: PrintFrameCallback,
  shopSettings?: ReceiptShopSettings | null,
): Promise<PrintResult> {
  const data = prepareReceiptDataForThermalPrint(receiptData, shopSettings);
  const contentKey = receiptRasterKey(key, data);
  const prefetch = prefetchReceiptRaster(contentKey, data);
  if (isDesktopShell()) void prefetch;
  else await prefetch;
  const png = takePrefetchedReceiptRaster(contentKey);
  return printReceipt(data, printFrame, png ? { preRenderedRasterBase64: png } : {});
}

/**
 * Reconnects the printers that a browser or phone remembers before a print. The desktop edition
 * prints through the shell, which opens the printer anew for every job, so there is nothing to do.
 */
export async function reconnectReceiptPrinters(): Promise<void> {}

function drawerVendor(name: string): number | undefined {
  return /star|tsp|mc-print/i.test(name) ? STAR_USB_VENDOR_ID : undefined;
}

/** The desktop's receipt printer: the one stored, else the best one listed (then stored). */
async function storedOrPickedPrinter(logTag: string): Promise<{ name: string | null; kind: string | null }> {
  let name = getStoredDesktopPrinter();
  let kind: string | null = getStoredDesktopPrinterKind();
  try {
    if (!name) {
      await getDesktopPlatform();
      const pick = pickDesktopPrinter(await listTauriPrinters(), { preferSpooler: isWindows() });
      if (pick) {
        setStoredDesktopPrinter(pick.name, pick.kind);
        name = pick.name;
        kind = asPrinterKind(pick.kind);
      }
    }
  } catch (err) {
    console.warn(`${logTag} Could not list printers:`, errorText(err));
  }
  return { name, kind };
}

const NO_IMAGE_PRINTER_MESSAGE = "No USB/Serial printer connected. Use Browser Print instead.";

/**
 * A picture of its own on the receipt printer (QR codes, say), on the receipt chain. The desktop edition
 * sends it through the native print command: the PNG to a Star raster printer, the ESC/POS bytes to any
 * other. The browser edition has no receipt-printer transport of its own, so it answers with the hint.
 */
export function printImageOnReceiptPrinter(job: { escPos: Uint8Array; pngBase64: string }): Promise<PrintResult> {
  return enqueueReceiptPrintJob(() =>
    whileAppBusy(60_000, async (): Promise<PrintResult> => {
      if (!isDesktopShell()) return fail(NO_IMAGE_PRINTER_MESSAGE);
      const picked = await storedOrPickedPrinter("[Print]");
      if (!picked.name || isVirtualPdfPrinter(picked.name)) return fail(NO_IMAGE_PRINTER_MESSAGE);
      const name = picked.name;
      const kind = normalizeDesktopPrinterKind(name, picked.kind);
      try {
        const run = isTauriStarRasterPrinter(name, kind)
          ? desktopPrintStarPng(name, job.pngBase64, kind)
          : tauriPrintEscPos(name, job.escPos, kind);
        await withTimeout(run, PRINT_TIMEOUT_MS, PRINT_TIMEOUT_MESSAGE);
        return { success: true, method: kind === "spooler" ? "spooler" : "usb" };
      } catch (err) {
        console.warn("[Print] Image print failed:", errorText(err));
        return fail(mapPrintError(err));
      }
    }),
  );
}

export function kickCashDrawer(): Promise<PrintResult> {
  return enqueueReceiptPrintJob(() =>
    whileAppBusy(15_000, async (): Promise<PrintResult> => {
      if (isDesktopShell()) {
        const { name, kind } = await storedOrPickedPrinter("[Drawer]");
        if (name && !isVirtualPdfPrinter(name)) {
          for (const sequence of drawerKickSequences(drawerVendor(name))) {
            try {
              await tauriPrintEscPos(name, sequence, kind);
              return { success: true, method: "usb" };
            } catch (err) {
              console.warn("[Drawer] Drawer sequence failed:", errorText(err));
            }
          }
        }
      }
      return fail(NO_DRAWER_PRINTER_MESSAGE);
    }),
  );
}
