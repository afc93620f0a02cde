/** The pages' client of the desktop shell: the invoke function and the non-printing commands. */
import { withTimeout } from "../shared/withTimeout";
import { bridgeGlobal, type BridgeInvoke } from "./bridgeTypes";
import { getCachedDesktopPlatform, isDesktopShell, isWindows, setCachedDesktopPlatform, type DesktopPlatform } from "./edition";
import {
  BridgeError,
  bridgeFailure,
  type NativeCommand,
  type NativeCommands,
  type PrinterListEntry,
  type UsbPrintingStatus,
} from "./nativeCommands";

export type { PrinterKind, PrinterListEntry, UsbPrintingStatus } from "./nativeCommands";

const NOT_IN_DESKTOP_MESSAGE = "Not running in Tauri desktop app";
const BRIDGE_MISSING_MESSAGE = "Tauri API not available";
const LIST_PRINTERS_TIMEOUT_MS = 12_000;
const LIST_PRINTERS_TIMEOUT_MESSAGE = "Listing printers timed out. Check USB cables, then try again in Settings → Hardware.";

let cachedInvoke: BridgeInvoke | null = null;

async function getDesktopInvoke(): Promise<BridgeInvoke> {
  if (cachedInvoke) return cachedInvoke;
  if (!isDesktopShell()) throw new BridgeError(NOT_IN_DESKTOP_MESSAGE, "not_desktop");
  const bridge = bridgeGlobal();
  if (!bridge || typeof bridge.invoke !== "function") throw new BridgeError(BRIDGE_MISSING_MESSAGE, "bridge_missing");
  // Every rejection reaches the pages as a BridgeError with its code.
  const invoke: BridgeInvoke = (cmd, args) =>
    bridge.invoke(cmd, args).catch((err: unknown) => {
      throw bridgeFailure(err);
    });
  cachedInvoke = invoke;
  return invoke;
}

type ArgsOf<K extends NativeCommand> = NativeCommands[K]["args"] extends undefined ? [] : [NativeCommands[K]["args"]];

/** One of the eight native commands, with its declared arguments; its answer as the shell gives it. */
export async function callNative<K extends NativeCommand>(cmd: K, ...args: ArgsOf<K>): Promise<NativeCommands[K]["answer"]> {
  const invoke = await getDesktopInvoke();
  return (await invoke(cmd, args[0])) as NativeCommands[K]["answer"];
}

/** A wait that gave up, as a bridge failure the pages can tell by its code. */
export async function withBridgeTimeout<T>(promise: Promise<T>, ms: number, message: string): Promise<T> {
  return withTimeout(promise, ms, message).catch((err: unknown) => {
    throw err instanceof BridgeError ? err : new BridgeError(err instanceof Error ? err.message : String(err), "timed_out");
  });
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
    const answer = await callNative("cmd_get_platform");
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
  const list = await withBridgeTimeout(callNative("cmd_list_printers"), LIST_PRINTERS_TIMEOUT_MS, LIST_PRINTERS_TIMEOUT_MESSAGE);
  return Array.isArray(list) ? list : [];
}

export async function getTauriUsbPrintingStatus(): Promise<UsbPrintingStatus> {
  return callNative("cmd_usb_printing_status");
}

export async function installDesktopUsbPrintingSupport(): Promise<string> {
  return String(await callNative("cmd_install_usb_printing_support"));
}

export async function removeDesktopStarQueue(): Promise<string> {
  return String(await callNative("cmd_remove_halvorine_star_queue"));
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
    return read(await callNative("cmd_windows_print_diagnose", args));
  } catch {
    const bridge = bridgeGlobal();
    if (!bridge || typeof bridge.invoke !== "function") return null;
    return read(
      await bridge.invoke("cmd_windows_print_diagnose", args).catch((err: unknown) => {
        throw bridgeFailure(err);
      }),
    );
  }
}

/** Closes the native print session after a failure or a time-out. Never rejects. */
export async function tauriResetNativePrintSession(): Promise<void> {
  if (!isDesktopShell()) return;
  try {
    await callNative("cmd_reset_native_print");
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
