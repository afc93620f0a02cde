// The refund authorisation PIN: the shop settings keep a salted hash of it with
// its number of digits ("v1:<salt>:<digits>:<sha-256 hex>"), never the PIN.
const PREFIX = "v1";

export interface RefundPinSettings {
  refund_require_auth_pin?: unknown;
  refund_auth_pin?: unknown;
}

interface StoredPin {
  salt: string;
  digits: number;
  hash: string;
}

function readStored(value: unknown): StoredPin | null {
  if (typeof value !== "string") return null;
  const [prefix, salt, digits, hash] = value.split(":");
  const n = Number(digits);
  if (prefix !== PREFIX || !salt || !/^[0-9a-f]{64}$/.test(hash ?? "") || !Number.isInteger(n) || n < 4 || n > 8) return null;
  return { salt, digits: n, hash };
}

async function sha256Hex(text: string): Promise<string> {
  const bytes = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text));
  return [...new Uint8Array(bytes)].map((b) => b.toString(16).padStart(2, "0")).join("");
}

/** The stored form of a new refund PIN (4 to 8 digits), for the settings page. */
export async function hashRefundPin(pin: string, salt: string = crypto.randomUUID()): Promise<string> {
  if (!/^\d{4,8}$/.test(pin)) throw new Error("The refund PIN is 4 to 8 digits.");
  return `${PREFIX}:${salt}:${pin.length}:${await sha256Hex(`${salt}:${pin}`)}`;
}

/** True when refunds wait for the PIN: the shop asks for it and a PIN is set. */
export function isRefundPinRequired(settings: RefundPinSettings | null | undefined): boolean {
  return settings?.refund_require_auth_pin === true && typeof settings.refund_auth_pin === "string" && settings.refund_auth_pin !== "";
}

/** How many digits the PIN has (at least 4), or null when the setting cannot be read. */
export function refundPinLength(settings: RefundPinSettings | null | undefined): number | null {
  return readStored(settings?.refund_auth_pin)?.digits ?? null;
}

/** Whether `pin` is the shop's refund PIN; a setting that is not a stored hash never matches. */
export async function checkRefundPin(pin: string, settings: RefundPinSettings | null | undefined): Promise<boolean> {
  const stored = readStored(settings?.refund_auth_pin);
  if (!stored || !/^\d{4,8}$/.test(pin)) return false;
  const typed = await sha256Hex(`${stored.salt}:${pin}`);
  let diff = typed.length ^ stored.hash.length;
  for (let i = 0; i < typed.length; i++) diff |= typed.charCodeAt(i) ^ stored.hash.charCodeAt(i);
  return diff === 0;
}
