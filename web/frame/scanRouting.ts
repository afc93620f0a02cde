// A code scanned on a page that does not read scans itself becomes a jump to
// the repair or the sale it names.
import {
  classifyScanCode,
  looksLikeNonCode,
  normalizeScanCode,
  looksLikeReceiptCode,
  looksLikeTicketCode,
  SHOP_SCAN_PATTERN,
} from "../shared/scanCodes";
import type { ReceiptLookup } from "../sale/receiptData";
import { saleDetailPath } from "../sale/saleLookup";
import { normalizePath } from "./routeRules";

/** The pattern of our own receipt and ticket numbers, taken whatever the typing speed outside text fields. */
export const FRAME_SCAN_PATTERN = SHOP_SCAN_PATTERN;
export const FRAME_SCAN_MIN_LENGTH = 4;

const NOT_ROUTED_EXACT = new Set([
  "/",
  "/login",
  "/pricing",
  "/get-started",
  "/guide",
  "/contact",
  "/privacy-policy",
  "/terms-of-service",
  "/dpa",
  "/security",
  "/repairs",
  "/inventory",
  "/sales-records",
  "/pos",
]);
const NOT_ROUTED_PREFIX = ["/auth/", "/downloads", "/public/", "/.well-known/"];

/** The pages on which the frame routes scans: not the public ones, and not those that read scans themselves. */
export function routesScansOn(path: string): boolean {
  const p = normalizePath(path);
  return !NOT_ROUTED_EXACT.has(p) && !NOT_ROUTED_PREFIX.some((prefix) => p.startsWith(prefix));
}

export interface ScanLookups {
  repairByTicket: (code: string) => Promise<{ id: string } | null>;
  saleByReceipt: (code: string) => Promise<ReceiptLookup<{ id: string; receipt_number?: string | null }>>;
}

export type ScanRoute<S> = { kind: "go"; to: string } | { kind: "choose"; sales: S[]; near?: boolean } | { kind: "none" };

/** Where a scanned code leads: a repair, a sale, a choice between sales, or nowhere. Lookup failures lead nowhere. */
export async function routeScannedCode<S extends { id: string; receipt_number?: string | null }>(
  raw: string,
  lookups: { repairByTicket: ScanLookups["repairByTicket"]; saleByReceipt: (code: string) => Promise<ReceiptLookup<S>> },
): Promise<ScanRoute<S>> {
  const code = raw.trim();
  if (!code || looksLikeNonCode(code)) return { kind: "none" };
  const kind = classifyScanCode(code);
  try {
    if (kind === "ticket" || (kind === "unknown" && looksLikeTicketCode(code))) {
      const repair = await lookups.repairByTicket(code);
      if (repair) return { kind: "go", to: `/repairs?view_repair=${encodeURIComponent(repair.id)}` };
    }
    // A receipt number scanned without "RCP" reads like a ticket: when no repair has it, it may still name a sale.
    const namedTicket = normalizeScanCode(code).startsWith("TKT");
    if (kind === "receipt" || (!namedTicket && looksLikeReceiptCode(code))) {
      const found = await lookups.saleByReceipt(code);
      if (found.kind === "one" && found.match.receipt_number) return { kind: "go", to: saleDetailPath(found.match.receipt_number) };
      if (found.kind === "several") {
        // The parts of one sale share its number: that is one receipt, not a choice.
        const numbers = new Set(found.matches.map((m) => normalizeScanCode(m.receipt_number)));
        const only = found.matches[0].receipt_number;
        if (numbers.size === 1 && only) return { kind: "go", to: saleDetailPath(only) };
        return { kind: "choose", sales: found.matches };
      }
      // No sale has this number: the close ones are offered, never opened.
      if (found.kind === "near") return { kind: "choose", sales: found.matches, near: true };
    }
  } catch (err) {
    console.warn("[Scan] Lookup after a scan failed:", err);
  }
  return { kind: "none" };
}
