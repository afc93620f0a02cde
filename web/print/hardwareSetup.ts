/**
 * The receipt printer actions of Settings → Hardware. They read and write the same stored printer
 * that the till's receipt print uses, so the printer chosen here is the one the till prints to.
 * Each action answers with a message for the page and never throws.
 */
import { errorText } from "../bridge/bridgeTypes";
import { fail, ok, type Result } from "../shared/result";
import {
  getDesktopPlatform,
  getTauriUsbPrintingStatus,
  installDesktopUsbPrintingSupport,
  removeDesktopStarQueue,
  type PrinterListEntry,
  type UsbPrintingStatus,
} from "../bridge/desktopBridge";
import { isDesktopShell } from "../bridge/edition";
import { clearPrintDebugLog } from "./printDebugLog";
import { copyWindowsPrintDebugReport } from "./printDebugReport";
import { choosePrinterManually, rescanDesktopPrinters } from "./printerRules";
import { printReceipt, type PrintFrameCallback } from "./receiptPrinting";
import { buildTestPrintData } from "./receiptTemplates";
import type { ReceiptShopSettings } from "./receiptTypes";
import {
  clearUsbRestartHint,
  getStoredDesktopPrinter,
  getStoredDesktopPrinterKind,
  hasUsbRestartHint,
  markUsbRestartHint,
  setStoredDesktopPrinter,
} from "./storedPrinter";

const storedPrinterStore = { get: getStoredDesktopPrinter, set: setStoredDesktopPrinter };

export { getStoredDesktopPrinter, getStoredDesktopPrinterKind };

export interface UsbStatusOutcome {
  status: UsbPrintingStatus | null;
  showRestartHint: boolean;
}

/** The USB support status; none outside the desktop edition and on macOS and Linux. */
export async function refreshUsbPrintingStatus(): Promise<UsbStatusOutcome> {
  if (!isDesktopShell()) return { status: null, showRestartHint: false };
  const platform = await getDesktopPlatform();
  if (platform === "macos" || platform === "linux") return { status: null, showRestartHint: false };
  try {
    return { status: await getTauriUsbPrintingStatus(), showRestartHint: hasUsbRestartHint() };
  } catch {
    return { status: null, showRestartHint: false };
  }
}

export interface RescanResult extends UsbStatusOutcome {
  printers: PrinterListEntry[];
  stored: string | null;
  message?: string;
  error?: string;
}

export async function rescanAndRefresh(): Promise<RescanResult> {
  const scan = await rescanDesktopPrinters(storedPrinterStore);
  return { ...scan, ...(await refreshUsbPrintingStatus()) };
}

export async function choosePrinter(entry: PrinterListEntry | null): Promise<Result<string>> {
  try {
    return ok(await choosePrinterManually(entry, storedPrinterStore));
  } catch (err) {
    return fail(errorText(err) || "Could not set the printer");
  }
}

export async function installUsbSupport(): Promise<Result<string>> {
  try {
    const message = await installDesktopUsbPrintingSupport();
    markUsbRestartHint();
    return ok(`${message} Then restart your PC once before Test Print.`);
  } catch (err) {
    return fail(errorText(err) || "USB support install failed");
  }
}

export async function removeLeftoverStarQueue(): Promise<Result<string>> {
  try {
    return ok(await removeDesktopStarQueue());
  } catch (err) {
    return fail(errorText(err) || "Could not remove the Halvo Star queue");
  }
}

export const PRINT_DEBUG_COPIED = "Windows print debug copied to clipboard. Paste it in your support message (or use View below).";

/** The report that was copied, to show it below. */
export async function copyPrintDebugReport(): Promise<Result<string>> {
  try {
    return ok(await copyWindowsPrintDebugReport());
  } catch (err) {
    return fail(errorText(err) || "Could not build print debug report.");
  }
}

export function clearPrintDebug(): Result<string> {
  clearPrintDebugLog();
  return ok("Print debug log cleared.");
}

const TEST_PRINT_MESSAGES: Record<string, string> = {
  usb: "Test print sent directly to USB printer.",
  serial: "Test print sent directly to serial printer.",
  tcp: "Test print sent via network to local print server.",
  iframe: "Browser print ready. Click Print in the preview.",
};

/** Prints the sample receipt from the settings being edited; success clears the restart reminder. */
export async function printTestReceipt(settings: ReceiptShopSettings, printFrame?: PrintFrameCallback): Promise<Result<string>> {
  const result = await printReceipt(buildTestPrintData(settings), printFrame);
  if (!result.success) return fail(result.error || "Print failed");
  clearUsbRestartHint();
  return ok(TEST_PRINT_MESSAGES[result.method] ?? "Test print sent to receipt printer.");
}

export { clearUsbRestartHint };
