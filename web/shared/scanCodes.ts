// What a scanned or typed code is: a receipt number, a repair ticket number, or
// something else (a product barcode or an unknown code).

/** Trimmed, without leading "#", white space or "-", in upper case. */
export function normalizeScanCode(text: string | null | undefined): string {
  return (text ?? "")
    .trim()
    .replace(/^#+/, "")
    .replace(/[\s-]+/g, "")
    .toUpperCase();
}

/** The pattern of our own receipt and ticket numbers, taken from a scanner whatever its typing speed outside text fields. */
export const SHOP_SCAN_PATTERN = /^(TKT|RCP)?[\dA-Z-]{4,}$/i;

export type ScanCodeKind = "receipt" | "ticket" | "unknown";

export function classifyScanCode(text: string | null | undefined): ScanCodeKind {
  const c = normalizeScanCode(text);
  if (!c) return "unknown";
  if (c.startsWith("RCP")) return "receipt";
  if (c.startsWith("TKT")) return "ticket";
  if (/^\d{8}$/.test(c) || /^\d{12,14}$/.test(c)) return "unknown";
  if (/^\d{6}[A-Z0-9]{4,}$/.test(c)) return "ticket";
  return "unknown";
}

/** Exactly 8 digits, or 12 to 14: a product barcode, never a receipt or ticket by suffix. */
export function isProductBarcode(text: string | null | undefined): boolean {
  const c = (text ?? "").trim().replace(/^#+/, "").replace(/[\s-]/g, "");
  return /^\d{8}$/.test(c) || /^\d{12,14}$/.test(c);
}

/** A scan that is no code of ours: a link, an address scheme, a path, or a long text. */
export function looksLikeNonCode(text: string | null | undefined): boolean {
  const c = (text ?? "").trim();
  if (!c) return false;
  const lower = c.toLowerCase();
  if (/^(https?:\/\/|www\.)/.test(lower) || c.includes("://")) return true;
  if (/^(mailto|tel|sms|geo|upi):/.test(lower)) return true;
  if (c.includes("/") && c.length > 12) return true;
  if (c.length > 32) return true;
  return /\s/.test(c) && c.length > 16;
}

function normalizeScannedTicket(text: string | null | undefined): string {
  return normalizeScanCode(text).replace(/^TKT/, "");
}

export function looksLikeTicketCode(text: string | null | undefined): boolean {
  const t = normalizeScannedTicket(text);
  return /^\d{6}[A-Z0-9]{4}$/.test(t) || t.length >= 10;
}

function isBarcodeDigits(c: string): boolean {
  return /^\d{8}$/.test(c) || /^\d{12,14}$/.test(c);
}

export function ticketCodeMatches(stored: string | null | undefined, scanned: string | null | undefined): boolean {
  const a = normalizeScannedTicket(stored);
  const b = normalizeScannedTicket(scanned);
  if (!a || !b) return false;
  if (a === b) return true;
  if (isBarcodeDigits(b)) return false;
  if (b.length >= 4 && a.endsWith(b)) return true;
  return a.length >= 8 && b.endsWith(a);
}

export function filterRepairsByTicketCode<T extends { ticket_number?: string | null }>(repairs: readonly T[], code: string): T[] {
  return repairs.filter((r) => ticketCodeMatches(r.ticket_number, code));
}

export function looksLikeReceiptCode(text: string | null | undefined): boolean {
  const c = normalizeScanCode(text);
  return (c.startsWith("RCP") && c.length >= 11) || /^\d{6}[A-Z0-9]{4}$/.test(c) || c.length >= 10;
}

/**
 * Whether a stored receipt number is the one scanned: the same with or without
 * "RCP", one inside the other when long enough, or equal but for a misread last
 * character or two. Product barcodes never match by part.
 */
export function receiptCodeMatches(stored: string | null | undefined, scanned: string | null | undefined): boolean {
  const a = normalizeScanCode(stored);
  const b = normalizeScanCode(scanned);
  if (!a || !b) return false;
  if (a === b) return true;
  const a2 = a.replace(/^RCP/, "");
  const b2 = b.replace(/^RCP/, "");
  if (a2 && b2 && a2 === b2) return true;
  if (isBarcodeDigits(b2) || isBarcodeDigits(b)) return false;
  const [shorter, longer] = a.length <= b.length ? [a, b] : [b, a];
  if (shorter.length >= 8 && longer.includes(shorter)) return true;
  if (a2.length >= 10 && a2.length === b2.length) {
    for (const cut of [1, 2]) if (a2.slice(0, -cut) === b2.slice(0, -cut)) return true;
  }
  return false;
}
