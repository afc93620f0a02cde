// The refund authorisation PIN as the shop settings keep it: the PIN's number
// of digits and a salted bcrypt hash of it ("<digits>:<hash>"), never the digits.
import bcrypt from "bcryptjs";

const COST = 10;

export interface RefundPinSettings {
  refund_require_auth_pin?: unknown;
  refund_auth_pin?: unknown;
}

function parse(stored: unknown): { digits: number; hash: string } | null {
  if (typeof stored !== "string") return null;
  const match = /^(\d+):(\$2[aby]\$.+)$/.exec(stored);
  return match ? { digits: Number(match[1]), hash: match[2] } : null;
}

/** The stored form of a refund PIN (4 to 8 digits). */
export async function hashRefundPin(pin: string): Promise<string> {
  if (!/^\d{4,8}$/.test(pin)) throw new Error("The refund PIN is 4 to 8 digits.");
  return `${pin.length}:${await bcrypt.hash(pin, COST)}`;
}

/** True when refunds wait for the PIN: the shop asks for it and a PIN is set. */
export function isRefundPinRequired(settings: RefundPinSettings | null | undefined): boolean {
  return settings?.refund_require_auth_pin === true && typeof settings.refund_auth_pin === "string" && settings.refund_auth_pin !== "";
}

/** How many digits the PIN has (at least 4), or null when the setting is not a kept hash. */
export function refundPinLength(settings: RefundPinSettings | null | undefined): number | null {
  const kept = parse(settings?.refund_auth_pin);
  return kept ? Math.min(8, Math.max(4, kept.digits)) : null;
}

/** Whether `pin` is the shop's refund PIN; a setting that is not a kept hash never matches. */
export async function checkRefundPin(pin: string, settings: RefundPinSettings | null | undefined): Promise<boolean> {
  const kept = parse(settings?.refund_auth_pin);
  return kept !== null && /^\d{4,8}$/.test(pin) && bcrypt.compare(pin, kept.hash);
}
