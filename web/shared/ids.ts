// Identifiers made on this device. Always drawn from the platform's
// cryptographic generator: record ids double as the random part of receipt
// and ticket numbers, so a predictable source would make them collide.

function randomBytes(count: number): Uint8Array {
  const bytes = new Uint8Array(count);
  const c = (globalThis as { crypto?: Crypto }).crypto;
  if (!c || typeof c.getRandomValues !== "function") {
    throw new Error("No cryptographic random generator available");
  }
  c.getRandomValues(bytes);
  return bytes;
}

/** A version-4 UUID in lower-case text form. */
export function generateUuid(): string {
  const c = (globalThis as { crypto?: Crypto }).crypto;
  if (c && typeof c.randomUUID === "function") return c.randomUUID().toLowerCase();
  const b = randomBytes(16);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const hex = Array.from(b, (x) => x.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

function two(n: number): string {
  return String(n).padStart(2, "0");
}

function datedNumber(prefix: string, id: string | undefined, now: Date, digits = 4): string {
  const source = id && id.replace(/-/g, "").length >= 4 ? id : generateUuid();
  const tail = source.replace(/-/g, "").slice(0, Math.max(4, digits)).toLowerCase();
  const date = `${two(now.getFullYear() % 100)}${two(now.getMonth() + 1)}${two(now.getDate())}`;
  return `${prefix}-${date}-${tail}`;
}

/** "TKT-yymmdd-hhhh": local date of now and the first four hex digits of the id. */
export function makeTicketNumber(id?: string, now: Date = new Date()): string {
  return datedNumber("TKT", id, now);
}

/**
 * "RCP-yymmdd-hhhh": local date of now and the first four hex digits of the id; `digits` takes more
 * of them (up to the id's 32) where four would repeat another sale's number.
 */
export function makeReceiptNumber(id?: string, now: Date = new Date(), digits = 4): string {
  return datedNumber("RCP", id, now, digits);
}
