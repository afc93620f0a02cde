// This till's number within its shop. The back-end hands it out the first time
// the till signs in to the shop (one number per browser profile on a device,
// never the same for two tills of the shop), and it is kept here. Every receipt
// number the till prints carries it, so two tills can never print one number,
// however long either is offline.
import { generateUuid } from "../shared/ids";
import { readStoredJson, removeStored, writeStored } from "../shared/storage";
import { localStore } from "../shared/webStorage";
import { isOnline } from "./db";
import { errorMessage, supabase, withNetworkTimeout } from "./supabase";

const KEY = "halvorine-pos-till-";
/** Numbers the back-end hands out; a till that has none yet picks one above them for itself. */
const CLAIMED_TILLS = 192;
const CLAIM_TIMEOUT_MS = 8000;

interface KeptTill {
  /** This till's own id towards the back-end (one per shop, made here). */
  deviceId: string;
  /** The number the back-end handed out, when it has. */
  number?: number;
  /** Until then, a number of the upper range picked here at random. */
  provisional?: number;
}

function kept(shopId: string): KeptTill | null {
  const v = readStoredJson<KeptTill>("local", KEY + shopId);
  return v && typeof v === "object" && typeof v.deviceId === "string" && v.deviceId.length >= 8 ? v : null;
}

function keep(shopId: string, till: KeptTill): void {
  writeStored("local", KEY + shopId, JSON.stringify(till));
}

function validNumber(n: unknown, from: number, to: number): n is number {
  return typeof n === "number" && Number.isInteger(n) && n >= from && n < to;
}

function randomProvisional(): number {
  const b = new Uint8Array(1);
  globalThis.crypto.getRandomValues(b);
  return CLAIMED_TILLS + (b[0] % (256 - CLAIMED_TILLS));
}

/**
 * The two hex digits this till prints in its receipt numbers for the shop: the
 * back-end's number once it has handed one out, else one of the upper range
 * that only tills not yet signed in use (kept, so it stays the same).
 */
export function tillCode(shopId: string): string {
  let till = kept(shopId) ?? { deviceId: generateUuid() };
  let n: number;
  if (validNumber(till.number, 0, CLAIMED_TILLS)) n = till.number;
  else {
    if (!validNumber(till.provisional, CLAIMED_TILLS, 256)) {
      till = { ...till, provisional: randomProvisional() };
      keep(shopId, till);
    }
    n = till.provisional!;
  }
  return n.toString(16).padStart(2, "0");
}

/** The number the back-end handed this till for the shop, or null before it has. */
export function claimedTillNumber(shopId: string): number | null {
  const n = kept(shopId)?.number;
  return validNumber(n, 0, CLAIMED_TILLS) ? n : null;
}

const claiming = new Map<string, Promise<number | null>>();

/**
 * Asks the back-end for this till's number in the shop (the same one every
 * time for this till) and keeps it. Offline, or without an answer, the kept
 * number (or none) stays; the next sign-in or reconnection asks again.
 */
export function claimTillNumber(shopId: string): Promise<number | null> {
  if (!shopId || !isOnline()) return Promise.resolve(claimedTillNumber(shopId));
  const running = claiming.get(shopId);
  if (running) return running;
  const work = (async () => {
    const till = kept(shopId) ?? { deviceId: generateUuid() };
    if (!kept(shopId)) keep(shopId, till);
    try {
      const { data, error } = await withNetworkTimeout(
        supabase.rpc("claim_till_number", { p_shop_id: shopId, p_device_id: till.deviceId }),
        CLAIM_TIMEOUT_MS,
      );
      if (error || !validNumber(data, 0, CLAIMED_TILLS)) {
        if (error) console.warn("[Sync] Till number not handed out:", error.message);
        return claimedTillNumber(shopId);
      }
      const now = kept(shopId) ?? till;
      if (now.deviceId === till.deviceId && now.number !== data) keep(shopId, { deviceId: till.deviceId, number: data });
      return data;
    } catch (error) {
      console.warn("[Sync] Till number not handed out:", errorMessage(error));
      return claimedTillNumber(shopId);
    } finally {
      claiming.delete(shopId);
    }
  })();
  claiming.set(shopId, work);
  return work;
}

/**
 * A sale of this till met another sale with its number on the back-end. When
 * the number carries the provisional digits this till picked for itself before
 * the back-end handed it one, another till picked them too: the till drops
 * them, and prints a new provisional (or the back-end's) number from then on.
 * A number the back-end handed out is this till's for good and is never
 * forgotten here, nor is the till's id towards the back-end.
 */
export function forgetTillNumberOf(shopId: string, receipt: unknown): void {
  const digits = typeof receipt === "string" ? /^RCP-\d{6}-([0-9a-f]{2})[0-9a-f]{4}$/.exec(receipt)?.[1] : undefined;
  const till = shopId ? kept(shopId) : null;
  if (!till || !digits || !validNumber(till.provisional, CLAIMED_TILLS, 256)) return;
  if (digits !== till.provisional.toString(16).padStart(2, "0")) return;
  const { provisional: _dropped, ...rest } = till;
  void _dropped;
  keep(shopId, rest);
}

/**
 * Forgets this till's numbers, for every shop or all but `keepShops`: done when
 * the shop's sales leave this device, so that the till, no longer able to check
 * its new numbers against its earlier ones, is handed a number of its own again.
 */
export function forgetTillNumbers(keepShops: readonly string[] = []): void {
  const store = localStore();
  if (!store) return;
  const keys: string[] = [];
  for (let i = 0; i < store.length; i++) {
    const key = store.key(i);
    if (key?.startsWith(KEY) && !keepShops.includes(key.slice(KEY.length))) keys.push(key);
  }
  removeStored("local", ...keys);
}
