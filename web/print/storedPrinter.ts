/** The receipt printer this computer prints to, kept in the webview's local storage. */
import type { PrinterKind } from "../bridge/desktopBridge";
import { isStarUsbPrinterName, isVirtualPdfPrinter } from "./printerRules";

export const STORED_PRINTER_KEY = "halvorine-pos-tauri-printer";
export const STORED_PRINTER_KIND_KEY = "halvorine-pos-tauri-printer-kind";
const USB_RESTART_HINT_KEY = "halvorine-pos-usbdk-restart-hint";

function read(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function write(key: string, value: string | null): void {
  try {
    if (value === null) localStorage.removeItem(key);
    else localStorage.setItem(key, value);
  } catch {
    // Storage unavailable: the choice lasts only for this print.
  }
}

export function asPrinterKind(value: unknown): PrinterKind | null {
  return value === "spooler" || value === "usb" || value === "serial" ? value : null;
}

export function getStoredDesktopPrinter(): string | null {
  const name = read(STORED_PRINTER_KEY);
  return name ? name : null;
}

export function getStoredDesktopPrinterKind(): PrinterKind | null {
  return asPrinterKind(read(STORED_PRINTER_KIND_KEY));
}

export function normalizeDesktopPrinterKind(name: string, kind: string | null | undefined): PrinterKind | null {
  if (isVirtualPdfPrinter(name)) return null;
  if (isStarUsbPrinterName(name)) return "usb";
  return asPrinterKind(kind);
}

export function setStoredDesktopPrinter(name: string | null, kind?: string | null): void {
  if (!name) {
    write(STORED_PRINTER_KEY, null);
    write(STORED_PRINTER_KIND_KEY, null);
    return;
  }
  write(STORED_PRINTER_KEY, name);
  const normal = normalizeDesktopPrinterKind(name, kind);
  if (normal) write(STORED_PRINTER_KIND_KEY, normal);
}

export function hasReceiptPrinterConfigured(): boolean {
  return getStoredDesktopPrinter() !== null;
}

export function markUsbRestartHint(): void {
  write(USB_RESTART_HINT_KEY, String(Date.now()));
}

export function hasUsbRestartHint(): boolean {
  return read(USB_RESTART_HINT_KEY) !== null;
}

export function clearUsbRestartHint(): void {
  write(USB_RESTART_HINT_KEY, null);
}
