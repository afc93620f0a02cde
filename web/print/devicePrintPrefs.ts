/** The per-computer horizontal shift of Star receipts, which the user tunes in the settings. */
import { isDesktopShell } from "../bridge/edition";
import { printHooks } from "./printHooks";

export interface DeviceReceiptPrintPrefs {
  horizontal_shift_dots: number;
  alignment_epoch: number;
}

export const DEVICE_RECEIPT_PRINT_KEY = "halvorine-pos-device-receipt-print";
export const DEVICE_RECEIPT_PRINT_EVENT = "halvorine-pos-device-receipt-print-changed";
const CURRENT_EPOCH = 2;
const DEFAULT_DEVICE_RECEIPT_PRINT_PREFS: DeviceReceiptPrintPrefs = Object.freeze({
  horizontal_shift_dots: 0,
  alignment_epoch: CURRENT_EPOCH,
});

let held: DeviceReceiptPrintPrefs | null = null;

function clampShift(value: unknown): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return 0;
  return Math.max(-24, Math.min(24, Math.round(value)));
}

function writeCopies(prefs: DeviceReceiptPrintPrefs): void {
  const text = JSON.stringify(prefs);
  try {
    localStorage.setItem(DEVICE_RECEIPT_PRINT_KEY, text);
  } catch {
    // Kept in memory for this session.
  }
  try {
    const id = printHooks().installId();
    if (id) localStorage.setItem(`${id}:${DEVICE_RECEIPT_PRINT_KEY}`, text);
  } catch {
    // The second copy is a convenience.
  }
}

export function getDeviceReceiptPrintPrefsSync(): DeviceReceiptPrintPrefs {
  if (held) return { ...held };
  let stored: Record<string, unknown> | null = null;
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(DEVICE_RECEIPT_PRINT_KEY) ?? "null");
    if (parsed && typeof parsed === "object") stored = parsed as Record<string, unknown>;
  } catch {
    stored = null;
  }
  if (!stored) {
    held = { ...DEFAULT_DEVICE_RECEIPT_PRINT_PREFS };
    return { ...held };
  }
  let shift = clampShift(stored.horizontal_shift_dots);
  let epoch = typeof stored.alignment_epoch === "number" ? stored.alignment_epoch : 1;
  if (isDesktopShell() && epoch < CURRENT_EPOCH) {
    // Earlier builds placed the image 7 dots further right; shifts tuned then move back once.
    if (shift < 0) shift = clampShift(shift + 7);
    epoch = CURRENT_EPOCH;
    held = { horizontal_shift_dots: shift, alignment_epoch: epoch };
    writeCopies(held);
    return { ...held };
  }
  held = { horizontal_shift_dots: shift, alignment_epoch: epoch };
  return { ...held };
}

export function saveDeviceReceiptPrintPrefs(prefs: Partial<DeviceReceiptPrintPrefs>): DeviceReceiptPrintPrefs {
  const saved: DeviceReceiptPrintPrefs = {
    horizontal_shift_dots: clampShift(prefs.horizontal_shift_dots),
    alignment_epoch: prefs.alignment_epoch ?? held?.alignment_epoch ?? CURRENT_EPOCH,
  };
  held = saved;
  writeCopies(saved);
  try {
    window.dispatchEvent(new CustomEvent(DEVICE_RECEIPT_PRINT_EVENT, { detail: { ...saved } }));
  } catch {
    // No window to tell.
  }
  return { ...saved };
}

/** Forgets the value held in memory; for tests. */
export function resetDeviceReceiptPrintPrefsCache(): void {
  held = null;
}
