// What a scanned or typed code is: a receipt number, a repair ticket number, or
// something else (a product barcode or an unknown code).

/** Trimmed, without leading "#", white space or "-", in upper case. */
export function normalizeScanCode(text: string | null | undefined): string {
  return (text ?? "").trim().replace(/^#+/, "").replace(/[\s-]+/g, "").toUpperCase();
}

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
