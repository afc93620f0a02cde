// Card payments a terminal answered, kept on this device the moment the answer
// comes, before the sale that pays with them is written. Kept synchronously in
// the page's local storage so that neither a failed sale write nor a reload
// loses the proof that a card was charged.
import { localStore } from "../shared/webStorage";

const KEY = "halvorine-card-attempts";
const OPEN_KEY = "halvorine-pos-card-checkout";

/** Told on the window whenever an attempt is kept or dropped (a late answer may change one at any time). */
export const CARD_ATTEMPTS_EVENT = "halvorine-card-attempts-changed";

function changed(): void {
  try {
    if (typeof window !== "undefined") window.dispatchEvent(new Event(CARD_ATTEMPTS_EVENT));
  } catch {
    // no window to tell
  }
}

export interface CardAttempt {
  /** The checkout the payment belongs to; stays the same across retries of that checkout. */
  checkoutKey: string;
  gatewayId: string;
  /** The terminal's or provider's reference, kept as the sale's payment attempt id. */
  reference: string;
  /** Pounds, as sent to the terminal. */
  amount: number;
  /** "approved": the card was charged; "unsettled": the till stopped waiting before an answer. */
  state: "approved" | "unsettled";
  at: string;
}

function isAttempt(x: unknown): x is CardAttempt {
  const a = x as CardAttempt;
  return (
    !!a &&
    typeof a.checkoutKey === "string" &&
    typeof a.gatewayId === "string" &&
    typeof a.reference === "string" &&
    typeof a.amount === "number" &&
    (a.state === "approved" || a.state === "unsettled")
  );
}

function readAll(): CardAttempt[] {
  try {
    const parsed: unknown = JSON.parse(localStore()?.getItem(KEY) ?? "[]");
    return Array.isArray(parsed) ? parsed.filter(isAttempt) : [];
  } catch {
    return [];
  }
}

function writeAll(list: CardAttempt[]): boolean {
  const store = localStore();
  if (!store) return false;
  try {
    if (list.length) store.setItem(KEY, JSON.stringify(list));
    else store.removeItem(KEY);
    return true;
  } catch {
    return false;
  }
}

// Where local storage is missing or full, attempts are held for the page session at least.
const memory = new Map<string, CardAttempt>();

/**
 * Keeps an attempt (replacing the one of the same checkout). False when it could
 * only be held in memory: it then still stops a second charge in this page
 * session, but not after a reload.
 */
export function keepCardAttempt(attempt: CardAttempt): boolean {
  const kept = writeAll([...readAll().filter((a) => a.checkoutKey !== attempt.checkoutKey), attempt]);
  if (kept) memory.delete(attempt.checkoutKey);
  else memory.set(attempt.checkoutKey, attempt);
  changed();
  return kept;
}

export function cardAttemptOf(checkoutKey: string): CardAttempt | null {
  return memory.get(checkoutKey) ?? readAll().find((a) => a.checkoutKey === checkoutKey) ?? null;
}

/** Every attempt still kept: approvals whose sale was not saved, and payments never settled. */
export function keptCardAttempts(): CardAttempt[] {
  return [...memory.values(), ...readAll().filter((a) => !memory.has(a.checkoutKey))];
}

/** Drops the attempt of a checkout once its sale is written, or the terminal said no card was charged. */
export function dropCardAttempt(checkoutKey: string): void {
  memory.delete(checkoutKey);
  writeAll(readAll().filter((a) => a.checkoutKey !== checkoutKey));
  changed();
}

/**
 * The key of the checkout the till has open, kept beside the attempts so that a
 * reload in the middle of a card payment finds that payment again.
 */
export function openCardCheckout(): string | null {
  try {
    const k = localStore()?.getItem(OPEN_KEY);
    return k && /^[\w-]{8,64}$/.test(k) ? k : null;
  } catch {
    return null;
  }
}

export function keepOpenCardCheckout(checkoutKey: string): void {
  try {
    localStore()?.setItem(OPEN_KEY, checkoutKey);
  } catch {
    // storage full or refused: the key lasts for this page session only
  }
}
