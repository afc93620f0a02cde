// The refund authorisation PIN as the shop keeps it: the PIN's number of digits and a bcrypt hash
// of the PIN (salted, slow), never the digits. Stored as "<digits>:<hash>".
import bcrypt from "bcryptjs";

const COST = 10;

export async function hashRefundPin(pin: string): Promise<string> {
  return `${pin.length}:${await bcrypt.hash(pin, COST)}`;
}

function parse(stored: unknown): { digits: number; hash: string } | null {
  if (typeof stored !== "string") return null;
  const match = /^(\d+):(\$2[aby]\$.+)$/.exec(stored);
  return match ? { digits: Number(match[1]), hash: match[2] } : null;
}

/** Whether a refund PIN is kept (in the hashed form; an old clear-text value does not count). */
export function hasRefundPin(stored: unknown): boolean {
  return parse(stored) !== null;
}

/** The kept PIN's number of digits (at least 4), or 4 when none is kept. */
export function refundPinDigits(stored: unknown): number {
  return Math.max(4, parse(stored)?.digits ?? 4);
}

export async function verifyRefundPin(pin: string, stored: unknown): Promise<boolean> {
  const kept = parse(stored);
  return kept !== null && (await bcrypt.compare(pin, kept.hash));
}

/** What the PIN field keeps of a typed entry: digits only, at most 8. */
export function cleanPinEntry(text: string): string {
  return text.replace(/\D/g, "").slice(0, 8);
}
