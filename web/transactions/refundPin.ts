// The refund authorisation PIN as the shop settings keep it: the PIN's number
// of digits and a salted bcrypt hash of it ("<digits>:<hash>"), never the digits.
// The stored form is the settings area's; this is what a refund asks of it.
import { hasRefundPin, hashRefundPin as hashStoredPin, refundPinDigits, verifyRefundPin } from "../settings/refundPin";

export interface RefundPinSettings {
  refund_require_auth_pin?: unknown;
  refund_auth_pin?: unknown;
}

/** The stored form of a refund PIN (4 to 8 digits). */
export async function hashRefundPin(pin: string): Promise<string> {
  if (!/^\d{4,8}$/.test(pin)) throw new Error("The refund PIN is 4 to 8 digits.");
  return hashStoredPin(pin);
}

/** True when refunds wait for the PIN: the shop asks for it and a PIN is set. */
export function isRefundPinRequired(settings: RefundPinSettings | null | undefined): boolean {
  return settings?.refund_require_auth_pin === true && typeof settings.refund_auth_pin === "string" && settings.refund_auth_pin !== "";
}

/** How many digits the PIN has (4 to 8), or null when the setting is not a kept hash. */
export function refundPinLength(settings: RefundPinSettings | null | undefined): number | null {
  return hasRefundPin(settings?.refund_auth_pin) ? Math.min(8, refundPinDigits(settings?.refund_auth_pin)) : null;
}

/** Whether `pin` is the shop's refund PIN; a setting that is not a kept hash never matches. */
export async function checkRefundPin(pin: string, settings: RefundPinSettings | null | undefined): Promise<boolean> {
  return /^\d{4,8}$/.test(pin) && verifyRefundPin(pin, settings?.refund_auth_pin);
}
