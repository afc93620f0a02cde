/**
 * Which listed printers can print receipts, which take a Star raster image, which one to use when
 * nobody chose, and which Windows queue a Star print should really go to. The native side keeps
 * rules of its own; these are the pages' and differ from them on purpose.
 */
import { getDesktopPlatform, listTauriPrinters, type PrinterKind, type PrinterListEntry } from "../bridge/desktopBridge";

export interface WindowsPrinterTarget {
  name: string;
  kind: PrinterKind;
}

export function isVirtualPdfPrinter(name: string): boolean {
  const lower = name.toLowerCase();
  return lower.includes("microsoft print to pdf") || lower.includes("print to pdf");
}

/** The product's own leftover Star queue, which a re-scan removes from storage. */
export function isLeftoverStarQueueName(name: string): boolean {
  const lower = name.toLowerCase();
  return lower.includes("halvo pos star") || lower.includes("halvorine pos star");
}

export function isStarLikePrinter(name: string): boolean {
  if (isLeftoverStarQueueName(name)) return false;
  const lower = name.toLowerCase();
  return lower.includes("star") || lower.includes("tsp") || lower.includes("mc-print");
}

export function isStarUsbPrinterName(name: string): boolean {
  const lower = name.toLowerCase();
  return /star tsp \(usb/i.test(name) || (lower.includes("star") && lower.includes("usb")) || /usb\s[0-9a-f]{4}/i.test(name);
}

function isDetongPrinter(name: string): boolean {
  return name.toLowerCase().includes("detong");
}

const RECEIPT_WORDS = /\b(receipt|thermal|pos|escpos)\b/;
const OFFICE_BRANDS = /\b(brother|hp|hewlett|canon|epson|lexmark|samsung|xerox|ricoh|konica|dell|kyocera|oki)\b/;

function isOfficePrinter(name: string): boolean {
  const lower = name.toLowerCase();
  return !isStarLikePrinter(name) && !RECEIPT_WORDS.test(lower) && OFFICE_BRANDS.test(lower);
}

export function isReceiptPrinter(name: string, kind?: string | null): boolean {
  if (isVirtualPdfPrinter(name)) return false;
  if (isOfficePrinter(name)) return false;
  if (isStarLikePrinter(name)) return true;
  if (RECEIPT_WORDS.test(name.toLowerCase())) return true;
  if (kind === "usb" && (isStarUsbPrinterName(name) || isDetongPrinter(name))) return true;
  return kind === "serial";
}

export function isTauriStarRasterPrinter(name: string, kind?: string | null): boolean {
  if (kind === "serial") return false;
  return /star|tsp|mc-print|mcp/i.test(name);
}

/**
 * The printer to use when none is stored. A DeTong label printer counts as a receipt printer when
 * chosen by hand, but is never picked for receipts on its own.
 */
export function pickDesktopPrinter(
  list: readonly PrinterListEntry[],
  { preferSpooler }: { preferSpooler: boolean },
): PrinterListEntry | null {
  const candidates = list.filter((e) => isReceiptPrinter(e.name, e.kind) && !isDetongPrinter(e.name));
  if (candidates.length === 0) return null;
  const a = candidates.find((e) => e.kind === "usb" && isStarLikePrinter(e.name));
  const b = candidates.find((e) => e.kind === "spooler" && isStarLikePrinter(e.name));
  const preferred = preferSpooler ? (b ?? a) : (a ?? b);
  if (preferred) return preferred;
  return candidates.find((e) => isStarLikePrinter(e.name)) ?? candidates.find((e) => e.kind === "usb") ?? candidates[0];
}

const ALIGN_CACHE_MS = 120_000;
const alignCache = new Map<string, { at: number; target: WindowsPrinterTarget }>();

export function clearAlignmentCache(): void {
  alignCache.clear();
}

function fallbackKind(name: string, kind: string | null | undefined): PrinterKind {
  if (kind === "spooler" || kind === "usb" || kind === "serial") return kind;
  return isStarUsbPrinterName(name) ? "usb" : "spooler";
}

/** On Windows, any listed Star queue takes the job of a requested receipt printer. */
export async function alignWindowsPrinterTarget(name: string, kind?: string | null): Promise<WindowsPrinterTarget> {
  if ((await getDesktopPlatform()) !== "windows") {
    return { name, kind: kind === "usb" || kind === "serial" || kind === "spooler" ? kind : "spooler" };
  }
  const key = `${name}|${kind ?? ""}`;
  const hit = alignCache.get(key);
  if (hit && Date.now() - hit.at < ALIGN_CACHE_MS) return hit.target;
  const target = await resolveTarget(name, kind);
  alignCache.set(key, { at: Date.now(), target });
  return target;
}

async function resolveTarget(name: string, kind?: string | null): Promise<WindowsPrinterTarget> {
  if (kind === "serial") return { name, kind: "serial" };
  let list: PrinterListEntry[];
  try {
    list = await listTauriPrinters();
  } catch {
    return { name, kind: fallbackKind(name, kind) };
  }
  const queue = list.find((e) => e.kind === "spooler" && isStarLikePrinter(e.name));
  if (queue) return { name: queue.name, kind: "spooler" };
  const usb = list.find((e) => e.kind === "usb" && isStarLikePrinter(e.name));
  if (usb) return { name: usb.name, kind: "usb" };
  if (kind === "usb" || isStarUsbPrinterName(name)) return { name, kind: "usb" };
  return { name, kind: fallbackKind(name, kind) };
}

function rescanSortKey(e: PrinterListEntry, windows: boolean): number {
  if (!isReceiptPrinter(e.name, e.kind)) return 10;
  const star = isStarLikePrinter(e.name);
  if (star && e.kind === "spooler") return windows ? 0 : 1;
  if (star && e.kind === "usb") return windows ? 1 : 0;
  if (e.kind === "usb") return 2;
  if (e.kind === "spooler") return 3;
  return 4;
}

/** The printer menu's order: receipt printers first, Star ones first of all. */
export function sortPrintersForMenu(list: readonly PrinterListEntry[], windows: boolean): PrinterListEntry[] {
  return list
    .map((e, i) => ({ e, i, k: rescanSortKey(e, windows) }))
    .sort((x, y) => x.k - y.k || x.i - y.i)
    .map((x) => x.e);
}

/** The re-scan's own choice: only a Star-like receipt printer is ever taken. */
export function chooseRescannedPrinter(list: readonly PrinterListEntry[], windows: boolean): PrinterListEntry | null {
  const receipt = list.filter((e) => isReceiptPrinter(e.name, e.kind));
  const starOf = (kind: string) => receipt.find((e) => e.kind === kind && isStarLikePrinter(e.name));
  const first = windows ? (starOf("spooler") ?? starOf("usb")) : (starOf("usb") ?? starOf("spooler"));
  return first ?? receipt.find((e) => isStarLikePrinter(e.name)) ?? null;
}

export interface RescanOutcome {
  /** The printer menu, receipt printers first. */
  printers: PrinterListEntry[];
  /** The stored printer after the scan. */
  stored: string | null;
  message?: string;
  error?: string;
}

/**
 * Settings → Hardware's Re-scan: lists the printers, drops a stored printer that is gone or can
 * never print receipts, and stores a Star receipt printer when none is kept. The store is passed
 * in so that this stays free of the page's state.
 */
export async function rescanDesktopPrinters(store: {
  get(): string | null;
  set(name: string | null, kind?: string | null): void;
}): Promise<RescanOutcome> {
  try {
    const windows = (await getDesktopPlatform()) === "windows";
    const printers = sortPrintersForMenu(await listTauriPrinters(), windows);
    let stored = store.get();
    let error: string | undefined;
    if (stored && (isLeftoverStarQueueName(stored) || stored.toLowerCase().includes("print to pdf"))) {
      store.set(null);
      stored = null;
    }
    if (stored && !printers.some((p) => p.name === stored)) {
      store.set(null);
      stored = null;
      error = "Previously selected printer is no longer available. Choose a printer from the list below.";
    }
    if (printers.length === 0) {
      return { printers, stored, error: "No printers found. Plug in your Star TSP via USB, power it on, then click Re-scan." };
    }
    if (stored) {
      const kept = printers.find((p) => p.name === stored)!;
      store.set(kept.name, kept.kind);
      return { printers, stored, error };
    }
    const choice = chooseRescannedPrinter(printers, windows);
    if (!choice) {
      return {
        printers,
        stored: null,
        error:
          "No receipt thermal printer found. Select your Star TSP (USB …) from the list — office printers like Brother cannot print receipts.",
      };
    }
    store.set(choice.name, choice.kind);
    return { printers, stored: choice.name, message: `Selected printer: ${choice.name}`, error };
  } catch (err) {
    const text = err instanceof Error ? err.message : typeof err === "string" ? err : "";
    return { printers: [], stored: store.get(), error: text || "Failed to list printers" };
  }
}

/** The printer menu's choice; on Windows a Star-like name goes to the queue that will print it. */
export async function choosePrinterManually(
  entry: PrinterListEntry | null,
  store: { set(name: string | null, kind?: string | null): void },
): Promise<string> {
  if (!entry || !entry.name) {
    store.set(null);
    return "Printer cleared";
  }
  let target: { name: string; kind?: string | null } = { name: entry.name, kind: entry.kind };
  const windows = (await getDesktopPlatform()) === "windows";
  if (windows && isStarLikePrinter(entry.name)) target = await alignWindowsPrinterTarget(entry.name, entry.kind);
  store.set(target.name, target.kind);
  let message = `Printer set to: ${target.name}`;
  if (windows && entry.kind === "usb" && target.name !== entry.name) {
    message += ` (Star USB → Windows queue "${target.name}" for printing)`;
  }
  return message;
}
