// Keeping the shop's stored repairs tidy: a shop's own spelling of a make or
// model, renames applied to every repair, the one-time clean-up of device
// names and colours, and the repair of malformed ticket numbers. Every change
// is written locally as pending with its queued update.
import { notifyLocalDataChanged, nowIso, writeTogether, type Writes } from "../data/storage";
import { yieldToPage } from "../shared/pageTurn";
import { localStore } from "../shared/webStorage";
import { canonicalColour, canonicalMake, canonicalModel, normalizeText } from "./deviceNames";
import { ticketNumberFixes, type Repair } from "./repairRecord";

interface DisplaySpellings {
  makes: Record<string, string>;
  models: Record<string, string>;
}

const displayKey = (shopId: string) => `halvorine-device-display-${shopId}`;

function readSpellings(shopId: string): DisplaySpellings {
  try {
    const parsed = JSON.parse(localStore()?.getItem(displayKey(shopId)) ?? "null") as Partial<DisplaySpellings> | null;
    const map = (v: unknown) => (v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, string>) : {});
    return { makes: map(parsed?.makes), models: map(parsed?.models) };
  } catch {
    return { makes: {}, models: {} };
  }
}

function writeSpellings(shopId: string, spellings: DisplaySpellings): void {
  try {
    localStore()?.setItem(displayKey(shopId), JSON.stringify(spellings));
  } catch {
    // Without storage the built-in spelling is used.
  }
}

const collapse = (text: string) => text.trim().replace(/\s+/g, " ");
const modelKey = (make: string, model: string) => `${normalizeText(make)}|${normalizeText(model)}`;

export function displayMake(make: string, shopId: string): string {
  return readSpellings(shopId).makes[normalizeText(make)] ?? make;
}

export function displayModel(make: string, model: string, shopId: string): string {
  return readSpellings(shopId).models[modelKey(make, model)] ?? model;
}

export function rememberMakeDisplay(shopId: string, make: string, spelling: string): void {
  if (!shopId || !normalizeText(make) || !collapse(spelling)) return;
  const s = readSpellings(shopId);
  s.makes[normalizeText(make)] = collapse(spelling);
  writeSpellings(shopId, s);
}

export function rememberModelDisplay(shopId: string, make: string, model: string, spelling: string): void {
  if (!shopId || !normalizeText(model) || !collapse(spelling)) return;
  const s = readSpellings(shopId);
  s.models[modelKey(make, model)] = collapse(spelling);
  writeSpellings(shopId, s);
}

/** Applies `change` to every repair of the shop in one write; the number changed. */
async function rewriteRepairs(
  shopId: string,
  change: (r: Repair) => { patch: Record<string, unknown>; queued?: Record<string, unknown> } | null,
): Promise<number> {
  const written = await writeTogether(
    ["repairs"],
    async (w: Writes) => {
      let count = 0;
      for (const repair of await w.where("repairs", "shop_id", shopId)) {
        const next = change(repair);
        if (!next) continue;
        await w.update("repairs", repair.id, next.patch, { queued: next.queued });
        count++;
      }
      return count;
    },
    { notify: false },
  );
  if (!written.ok) {
    console.error("[Repairs] Rewriting stored repairs failed:", written.error);
    return 0;
  }
  if (written.value > 0) notifyLocalDataChanged("repairs", shopId);
  return written.value;
}

export function renameMakeEverywhere(shopId: string, make: string, newName: string): Promise<number> {
  const old = normalizeText(make);
  return rewriteRepairs(shopId, (r) => {
    const stored = String(r.device_make ?? "");
    if (normalizeText(stored) !== old && normalizeText(canonicalMake(stored)) !== old) return null;
    if (stored === newName) return null;
    const patch = { device_make: newName, updated_at: nowIso() };
    return { patch };
  });
}

export function renameModelEverywhere(shopId: string, make: string, model: string, newName: string): Promise<number> {
  const wantedMake = normalizeText(canonicalMake(make));
  const old = normalizeText(model);
  return rewriteRepairs(shopId, (r) => {
    if (normalizeText(canonicalMake(r.device_make)) !== wantedMake) return null;
    const stored = String(r.device_model ?? "");
    if (normalizeText(stored) !== old && normalizeText(canonicalModel(r.device_make, stored)) !== old) return null;
    if (stored === newName) return null;
    return { patch: { device_model: newName, updated_at: nowIso() } };
  });
}

/**
 * The name a clean-up keeps: this device's spelling of the shop's when it has one; else a stored name
 * that differs from the canonical only in its capitals, written so on purpose (another till made it the
 * shop's spelling, "SAMSUNG"), stays; else the canonical name.
 */
function shopSpelling(stored: string, canonical: string, display: string): string {
  if (display !== canonical) return display;
  const deliberate = /[A-Z]/.test(stored) && stored === collapse(stored) && normalizeText(stored) === normalizeText(canonical);
  return deliberate ? stored : canonical;
}

/**
 * The canonical device columns of a stored repair, in the shop's own spelling of the make and model
 * when it has one; null when they are already so.
 */
export function canonicalDevice(r: Repair, shopId: string): { device_make: string; device_model: string; colour: string | null } | null {
  let make = String(r.device_make ?? "").trim();
  let model = String(r.device_model ?? "").trim();
  if (/^(iphone|ipad)\s+\S/i.test(make) && !model) {
    model = make;
    make = "Apple";
  }
  const canonical = canonicalMake(make);
  const canonicalName = canonicalModel(make, model);
  const next = {
    device_make: canonical ? shopSpelling(make, canonical, displayMake(canonical, shopId)) : "",
    device_model: canonicalName ? shopSpelling(model, canonicalName, displayModel(canonical, canonicalName, shopId)) : "",
    colour: canonicalColour(r.colour ?? "") || null,
  };
  const same =
    next.device_make === String(r.device_make ?? "").trim() &&
    next.device_model === String(r.device_model ?? "").trim() &&
    (next.colour ?? "") === String(r.colour ?? "").trim();
  return same ? null : next;
}

const cleanedShops = new Set<string>();

/** The one-time clean-up of a shop's stored device names and colours, once per shop in a page's life. */
export async function normalizeShopRepairDevices(shopId: string): Promise<number> {
  if (cleanedShops.has(shopId)) return 0;
  cleanedShops.add(shopId);
  return rewriteRepairs(shopId, (r) => {
    const device = canonicalDevice(r, shopId);
    if (!device) return null;
    const patch = { ...device, updated_at: nowIso() };
    // Only the names go: the rest of the row is left to whoever changed it last.
    return { patch, queued: patch };
  });
}

/** Repairs whose ticket numbers are looked at between two turns of the page: a millisecond or two. */
const TICKET_SLICE = 1_000;

/** Rewrites malformed ticket numbers of the shop's repairs; each queued as a change of the number alone. */
export async function repairTicketNumbers(shopId: string, repairs: readonly Repair[]): Promise<number> {
  // Looked through in slices, the page given its turn between them: a big shop's list would hold it up.
  const fixes = new Map<string, string>();
  for (let from = 0; from < repairs.length; from += TICKET_SLICE) {
    if (from > 0) await yieldToPage();
    const slice = repairs.slice(from, from + TICKET_SLICE).filter((r) => r.shop_id === shopId);
    for (const f of ticketNumberFixes(slice)) fixes.set(f.id, f.ticket_number);
  }
  if (fixes.size === 0) return 0;
  return rewriteRepairs(shopId, (r) => {
    const ticket = fixes.get(r.id);
    return ticket ? { patch: { ticket_number: ticket }, queued: { ticket_number: ticket } } : null;
  });
}
