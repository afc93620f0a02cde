/** The pages' client of the desktop shell: the invoke function and the non-printing commands. */
import { withTimeout } from "../shared/withTimeout";
import { bridgeGlobal, type BridgeInvoke } from "./bridgeTypes";
import { getCachedDesktopPlatform, isDesktopShell, isWindows, setCachedDesktopPlatform, type DesktopPlatform } from "./edition";

export const NOT_IN_DESKTOP_MESSAGE = "Not running in Tauri desktop app";
export const BRIDGE_MISSING_MESSAGE = "Tauri API not available";
export const LIST_PRINTERS_TIMEOUT_MS = 12_000;
export const LIST_PRINTERS_TIMEOUT_MESSAGE = "Listing printers timed out. Check USB cables, then try again in Settings → Hardware.";

export type PrinterKind = "spooler" | "usb" | "serial";

export interface PrinterListEntry {
  name: string;
  status: string;
  kind?: PrinterKind | string;
}

export interface UsbPrintingStatus {
  usbdk_installed: boolean;
  installer_available: boolean;
}

let cachedInvoke: BridgeInvoke | null = null;

export async function getDesktopInvoke(): Promise<BridgeInvoke> {
  if (cachedInvoke) return cachedInvoke;
  if (!isDesktopShell()) throw new Error(NOT_IN_DESKTOP_MESSAGE);
  const bridge = bridgeGlobal();
  if (!bridge || typeof bridge.invoke !== "function") throw new Error(BRIDGE_MISSING_MESSAGE);
  const invoke: BridgeInvoke = (cmd, args) => bridge.invoke(cmd, args);
  cachedInvoke = invoke;
  return invoke;
}

/** Forgets the cached invoke function and platform; for tests that swap the bridge. */
export function resetDesktopBridgeCache(): void {
  cachedInvoke = null;
  setCachedDesktopPlatform(null);
}

function isKnownPlatform(value: unknown): value is DesktopPlatform {
  return value === "windows" || value === "macos" || value === "linux";
}

export async function getDesktopPlatform(): Promise<DesktopPlatform | "unknown"> {
  if (!isDesktopShell()) return "unknown";
  const cached = getCachedDesktopPlatform();
  if (cached) return cached;
  try {
    const invoke = await getDesktopInvoke();
    const answer = await invoke("cmd_get_platform");
    if (isKnownPlatform(answer)) {
      setCachedDesktopPlatform(answer);
      return answer;
    }
  } catch {
    // The browser's own hints decide below.
  }
  const ua = typeof navigator === "undefined" ? "" : navigator.userAgent || "";
  let platform: DesktopPlatform;
  if (isWindows()) platform = "windows";
  else if (/Mac/i.test(ua)) platform = "macos";
  else if (/Linux/i.test(ua)) platform = "linux";
  else platform = "windows";
  setCachedDesktopPlatform(platform);
  return platform;
}

export async function listTauriPrinters(): Promise<PrinterListEntry[]> {
  const invoke = await getDesktopInvoke();
  const list = await withTimeout(invoke("cmd_list_printers"), LIST_PRINTERS_TIMEOUT_MS, LIST_PRINTERS_TIMEOUT_MESSAGE);
  return Array.isArray(list) ? (list as PrinterListEntry[]) : [];
}

export async function getTauriUsbPrintingStatus(): Promise<UsbPrintingStatus> {
  const invoke = await getDesktopInvoke();
  return (await invoke("cmd_usb_printing_status")) as UsbPrintingStatus;
}

export async function installDesktopUsbPrintingSupport(): Promise<string> {
  const invoke = await getDesktopInvoke();
  return String(await invoke("cmd_install_usb_printing_support"));
}

export async function removeDesktopStarQueue(): Promise<string> {
  const invoke = await getDesktopInvoke();
  return String(await invoke("cmd_remove_halvorine_star_queue"));
}

export interface WindowsPrintDiagnosis {
  lines: string[];
}

/**
 * The native print diagnosis for a printer (or for none), or null outside the desktop edition. The
 * cached invoke is tried first, then the page's bridge object once more; a failure of that second
 * call is passed on.
 */
export async function invokeWindowsPrintDiagnose(printerName: string | null): Promise<WindowsPrintDiagnosis | null> {
  if (!isDesktopShell()) return null;
  const args = { printerName: printerName ? printerName : null };
  const read = (answer: unknown): WindowsPrintDiagnosis => {
    const lines = answer && typeof answer === "object" ? (answer as { lines?: unknown }).lines : undefined;
    return { lines: Array.isArray(lines) ? lines.map(String) : [] };
  };
  try {
    const invoke = await getDesktopInvoke();
    return read(await invoke("cmd_windows_print_diagnose", args));
  } catch {
    const bridge = bridgeGlobal();
    if (!bridge || typeof bridge.invoke !== "function") return null;
    return read(await bridge.invoke("cmd_windows_print_diagnose", args));
  }
}

/** Closes the native print session after a failure or a time-out. Never rejects. */
export async function tauriResetNativePrintSession(): Promise<void> {
  if (!isDesktopShell()) return;
  try {
    const invoke = await getDesktopInvoke();
    await invoke("cmd_reset_native_print");
  } catch {
    // A reset that fails leaves nothing worse than before.
  }
}

const FOREGROUND_REQUESTS = [
  "plugin:window|show",
  "plugin:window|unminimize",
  "plugin:window|maximize",
  "plugin:window|set_focus",
] as const;

/**
 * Asks the shell to bring the window up. The permission sets refuse these requests today (the
 * shell's start-up raises the window itself), so every refusal is swallowed.
 */
export async function ensureDesktopWindowForeground(): Promise<void> {
  let invoke: BridgeInvoke;
  try {
    invoke = await getDesktopInvoke();
  } catch {
    return;
  }
  for (const request of FOREGROUND_REQUESTS) {
    try {
      await invoke(request);
    } catch {
      // Refused or unsupported: the next request still gets its turn.
    }
  }
}
