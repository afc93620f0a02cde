/** The plain-text print debug report that Settings → Hardware copies for a support message. */
import { APP_VERSION } from "../bridge/appVersion";
import { errorText } from "../bridge/bridgeTypes";
import { getDesktopPlatform, getTauriUsbPrintingStatus, invokeWindowsPrintDiagnose, listTauriPrinters } from "../bridge/desktopBridge";
import { isDesktopShell } from "../bridge/edition";
import { getDeviceReceiptPrintPrefsSync } from "./devicePrintPrefs";
import { readPrintDebugLog, type PrintDebugEntry } from "./printDebugLog";
import { alignWindowsPrinterTarget } from "./printerRules";
import { getStoredDesktopPrinter, STORED_PRINTER_KIND_KEY } from "./storedPrinter";

function storedKindText(): string {
  try {
    return localStorage.getItem(STORED_PRINTER_KIND_KEY) || "(none)";
  } catch {
    return "(none)";
  }
}

export function formatPrintDebugEntry(e: PrintDebugEntry): string {
  let line = `[${e.at}] ${e.stage}`;
  if (e.printer) line += ` printer=${e.printer}`;
  if (e.kind) line += ` kind=${e.kind}`;
  if (e.error) line += ` ERROR=${e.error}`;
  if (e.detail) line += ` — ${e.detail}`;
  return line;
}

export async function buildWindowsPrintDebugReport(now: Date = new Date()): Promise<string> {
  const desktop = isDesktopShell();
  const platform = await getDesktopPlatform();
  const stored = getStoredDesktopPrinter();
  const out = [
    "=== Halvorine POS — Windows print debug ===",
    `Generated: ${now.toISOString()}`,
    `App version: ${APP_VERSION}`,
    `Desktop shell present: ${desktop}`,
    `Platform (native): ${platform}`,
    `UA: ${typeof navigator === "undefined" ? "" : navigator.userAgent}`,
    "",
    "--- Stored printer (Settings → Hardware) ---",
    `Name: ${stored ?? "(none)"}`,
    `Kind: ${storedKindText()}`,
    `Receipt alignment (dots): ${getDeviceReceiptPrintPrefsSync().horizontal_shift_dots}`,
    "",
  ];
  if (!desktop) {
    out.push("Not running in the desktop app — open this from the Windows Halvorine POS program.");
    return out.join("\n");
  }
  out.push("--- USB support (UsbDk) ---");
  try {
    const status = await getTauriUsbPrintingStatus();
    out.push(`usbdk_installed: ${status.usbdk_installed}`, `installer_available: ${status.installer_available}`, "");
  } catch (err) {
    out.push(`USB status error: ${errorText(err)}`, "");
  }
  out.push("--- Detected printers (native scan) ---");
  try {
    const list = await listTauriPrinters();
    if (list.length === 0) out.push("(none)");
    for (const p of list) out.push(`• [${p.kind || "?"}] ${p.name} — ${p.status}`);
    out.push("");
  } catch (err) {
    out.push(`Printer list error: ${errorText(err)}`, "");
  }
  if (platform === "windows" && stored) {
    out.push("--- Windows align target ---");
    try {
      const target = await alignWindowsPrinterTarget(stored, storedKindText());
      out.push(`Aligned name: ${target.name}`, `Aligned kind: ${target.kind}`, "");
    } catch (err) {
      out.push(`Align error: ${errorText(err)}`, "");
    }
  }
  const diagnosis = await invokeWindowsPrintDiagnose(stored ?? "");
  if (diagnosis) out.push("--- Native probes (cmd_windows_print_diagnose) ---", ...diagnosis.lines, "");
  else out.push("--- Native probes ---", "Unavailable (update desktop app to latest build for native diagnose).", "");
  out.push("--- Recent print log (newest last) ---");
  const log = readPrintDebugLog();
  if (log.length === 0) out.push("(empty — try Test Print first)");
  for (const e of log) out.push(formatPrintDebugEntry(e));
  out.push("", "=== End report ===");
  return out.join("\n");
}

/** Builds the report and puts it on the clipboard when there is one; the text comes back either way. */
export async function copyWindowsPrintDebugReport(): Promise<string> {
  const report = await buildWindowsPrintDebugReport();
  try {
    await navigator.clipboard?.writeText(report);
  } catch {
    // No clipboard access: the page shows the report to copy by hand.
  }
  return report;
}
