/**
 * Receipt images rendered ahead of printing, so that a receipt is not drawn twice. Memory only.
 *
 * Entries are keyed by the caller's key and by the content of the receipt they were drawn from,
 * so an edited ticket with the same number never reprints its old image. Beneath them,
 * `renderReceiptOnce` keeps the render of each content: whoever asks for the same receipt again
 * (the prefetch, the print, a reprint) gets the same promise instead of a second drawing.
 */
import { withTimeout } from "../shared/withTimeout";
import { renderReceiptToPngBase64, type RenderReceiptOptions } from "./receiptRaster";
import { prepareReceiptDataForThermalPrint } from "./receiptTemplates";
import type { ReceiptData } from "./receiptTypes";

const MAX_AGE_MS = 300_000;
const MAX_ENTRIES = 12;
const PREFETCH_TIMEOUT_MS = 45_000;
const PREFETCH_TIMEOUT_MESSAGE = "Ticket image preparation timed out.";

const cache = new Map<string, { png: string; at: number }>();
const renders = new Map<string, { png: Promise<string>; at: number }>();
let oneShot: { key: string; png: string; at: number } | null = null;
const inFlight = new Map<string, Promise<void>>();

/** A short content hash of the receipt record (FNV-1a over its JSON text). */
function receiptContentKey(data: ReceiptData): string {
  const text = JSON.stringify(data);
  let h1 = 0x811c9dc5;
  let h2 = 0x01000193 ^ text.length;
  for (let i = 0; i < text.length; i += 1) {
    const c = text.charCodeAt(i);
    h1 = Math.imul(h1 ^ c, 0x01000193);
    h2 = Math.imul(h2 ^ c, 0x5bd1e995);
  }
  return `${(h1 >>> 0).toString(16)}${(h2 >>> 0).toString(16)}`;
}

/** The cache key of a receipt: its number together with what it says. */
export function receiptRasterKey(number: string, data: ReceiptData): string {
  return `${number.trim()}#${receiptContentKey(data)}`;
}

function pruneMap(map: Map<string, { at: number }>, now: number): void {
  for (const [k, v] of map) if (now - v.at > MAX_AGE_MS) map.delete(k);
  while (map.size > MAX_ENTRIES) {
    let oldest: string | null = null;
    let at = Infinity;
    for (const [k, v] of map) {
      if (v.at < at) {
        at = v.at;
        oldest = k;
      }
    }
    if (oldest === null) break;
    map.delete(oldest);
  }
}

function prune(now = Date.now()): void {
  pruneMap(cache, now);
}

/**
 * The receipt's image, rendered once per content: the first call renders (on the receipt render
 * chain, off the page's thread where the platform allows), later calls with the same receipt and
 * options get the same promise for five minutes. A failed render is forgotten, so the next call
 * tries again. Printing uses it too, so a receipt rendered ahead is never drawn a second time.
 */
export function renderReceiptOnce(
  receiptData: ReceiptData,
  options: RenderReceiptOptions = { applyThermalSideNudge: false },
): Promise<string> {
  const data = prepareReceiptDataForThermalPrint(receiptData);
  const key = `${options.applyThermalSideNudge === undefined ? "default" : String(options.applyThermalSideNudge)}#${receiptContentKey(data)}`;
  pruneMap(renders, Date.now());
  const known = renders.get(key);
  if (known) return known.png;
  const png = renderReceiptToPngBase64(data, options);
  renders.set(key, { png, at: Date.now() });
  png.catch(() => {
    if (renders.get(key)?.png === png) renders.delete(key);
  });
  return png;
}

export function rememberReceiptRaster(key: string, png: string): void {
  const k = key.trim();
  if (!k || !png) return;
  cache.set(k, { png, at: Date.now() });
  prune();
}

export function getCachedReceiptRaster(key: string): string | null {
  prune();
  return cache.get(key.trim())?.png ?? null;
}

export function takePrefetchedReceiptRaster(key: string): string | null {
  if (!oneShot) return null;
  if (Date.now() - oneShot.at > MAX_AGE_MS) {
    oneShot = null;
    return null;
  }
  if (oneShot.key !== key) return null;
  const png = oneShot.png;
  oneShot = null;
  return png;
}

export function clearPrefetchedReceiptRaster(): void {
  oneShot = null;
}

export async function awaitPrefetchedReceiptRaster(key: string): Promise<string | null> {
  if (oneShot && oneShot.key === key) return takePrefetchedReceiptRaster(key);
  const pending = inFlight.get(key);
  if (pending) {
    await pending.catch(() => undefined);
    return takePrefetchedReceiptRaster(key) ?? getCachedReceiptRaster(key);
  }
  return getCachedReceiptRaster(key);
}

export async function prefetchReceiptRaster(key: string, receiptData: ReceiptData): Promise<void> {
  const pending = inFlight.get(key);
  if (pending) {
    await pending;
    return;
  }
  const attempt = (async () => {
    try {
      const data = prepareReceiptDataForThermalPrint(receiptData);
      const png = await withTimeout(
        renderReceiptOnce(data, { applyThermalSideNudge: false }),
        PREFETCH_TIMEOUT_MS,
        PREFETCH_TIMEOUT_MESSAGE,
      );
      oneShot = { key, png, at: Date.now() };
      rememberReceiptRaster(key, png);
      if (data.ticketNumber) rememberReceiptRaster(receiptRasterKey(String(data.ticketNumber), data), png);
      if (data.receiptNumber) rememberReceiptRaster(receiptRasterKey(String(data.receiptNumber), data), png);
    } catch (err) {
      console.warn("[PrintCache] Prefetch failed:", err);
    }
  })();
  inFlight.set(key, attempt);
  try {
    await attempt;
  } finally {
    if (inFlight.get(key) === attempt) inFlight.delete(key);
  }
}

/** Empties every cache; for tests. */
export function resetReceiptRasterCache(): void {
  cache.clear();
  renders.clear();
  oneShot = null;
  inFlight.clear();
}
