// Finding a sale by the receipt number a customer brings back, typed or
// scanned: this device's sales first, then, online, the back-end's. Every
// sale that fits is answered, so that staff choose when several do.
import { isOnline, repositories, withNetworkTimeout } from "../data/storage";
import { escapeLikePattern } from "../shared/backendFilters";
import { normalizeScanCode, receiptCodeMatches } from "../shared/scanCodes";
import { findByReceiptNumber, type ReceiptLookup, type TransactionRow } from "./receiptData";
import { tillAddress } from "./tillHandoff";

const LOOKUP_TIMEOUT_MS = 3000;

/** The stored form of a scanned receipt number ("RCP261216CE23" → "RCP-261216-ce23"), when it has one. */
export function storedReceiptForm(code: string): string | null {
  const m = /^RCP(\d{6})([0-9A-F]{4,32})$/.exec(normalizeScanCode(code));
  return m ? `RCP-${m[1]}-${m[2].toLowerCase()}` : null;
}

function lookupOf<T>(matches: T[]): ReceiptLookup<T> {
  if (matches.length === 0) return { kind: "none" };
  return matches.length === 1 ? { kind: "one", match: matches[0] } : { kind: "several", matches };
}

/** The exact matches when there are any, else those that match allowing a misread or a missing prefix. */
export function matchReceipt<T extends { receipt_number?: string | null }>(rows: readonly T[], code: string): ReceiptLookup<T> {
  const exact = findByReceiptNumber(rows, code);
  if (exact.kind !== "none") {
    // A sale that went up under a longer form of this number (its number was taken) printed this one too.
    const wanted = normalizeScanCode(code);
    const longer =
      wanted.length >= 11
        ? rows.filter((r) => {
            const n = normalizeScanCode(r.receipt_number ?? "");
            return n.length > wanted.length && n.startsWith(wanted);
          })
        : [];
    return longer.length ? lookupOf([...(exact.kind === "one" ? [exact.match] : exact.matches), ...longer]) : exact;
  }
  return lookupOf(rows.filter((r) => receiptCodeMatches(r.receipt_number, code)));
}

type Query = ReturnType<ReturnType<typeof repositories.transactions.remote>["select"]>;

/** The back-end's questions, most exact first; each is asked only when the ones before found nothing. */
function remoteQueries(shopId: string, code: string): ((q: Query) => PromiseLike<{ data: unknown; error: unknown }>)[] {
  const normal = normalizeScanCode(code);
  const bare = normal.replace(/^RCP/, "");
  const stored = storedReceiptForm(code);
  const steps: ((q: Query) => PromiseLike<{ data: unknown; error: unknown }>)[] = [];
  // The number itself, and the longer forms a sale takes when its number was already used.
  if (stored) steps.push((q) => q.ilike("receipt_number", `${escapeLikePattern(stored)}%`).limit(40));
  steps.push((q) => q.ilike("receipt_number", escapeLikePattern(normal)).limit(40));
  if (code.trim() !== normal) steps.push((q) => q.ilike("receipt_number", escapeLikePattern(code.trim())).limit(40));
  if (bare.length >= 6)
    steps.push((q) =>
      q
        .ilike("receipt_number", `%${escapeLikePattern(bare.slice(0, 6))}%`)
        .order("created_at", { ascending: false })
        .limit(40),
    );
  if (bare.length >= 4) {
    const tail = bare.slice(-Math.min(8, bare.length));
    steps.push((q) =>
      q
        .ilike("receipt_number", `%${escapeLikePattern(tail)}%`)
        .order("created_at", { ascending: false })
        .limit(40),
    );
  }
  steps.push((q) => q.order("created_at", { ascending: false }).limit(120));
  return steps.map((step) => (q) => step(q.eq("shop_id", shopId)));
}

/** Keeps fetched rows on this device as the pull would: a copy the device already has is left as it is. */
async function keepFetched(rows: TransactionRow[]): Promise<void> {
  const known = new Set((await repositories.transactions.getMany(rows.map((r) => String(r.id)))).map((r) => String(r.id)));
  const fresh = rows.filter((r) => !known.has(String(r.id)));
  if (fresh.length) await repositories.transactions.storeSynced(fresh);
}

export async function findSaleByReceipt(shopId: string, code: string): Promise<ReceiptLookup<TransactionRow>> {
  if (!normalizeScanCode(code)) return { kind: "none" };
  let found: ReceiptLookup<TransactionRow> = { kind: "none" };
  try {
    const local = (await repositories.transactions.shopRows(shopId)) as TransactionRow[];
    found = matchReceipt(local, code);
  } catch (err) {
    console.warn("[POS] Local receipt lookup failed:", err);
  }
  if (found.kind !== "none" || !isOnline()) return found;
  for (const step of remoteQueries(shopId, code)) {
    try {
      const { data, error } = await withNetworkTimeout(step(repositories.transactions.remote().select("*")), LOOKUP_TIMEOUT_MS);
      if (error || !Array.isArray(data)) return found;
      const matched = matchReceipt(data as TransactionRow[], code);
      if (matched.kind === "none") continue;
      await keepFetched(matched.kind === "one" ? [matched.match] : matched.matches);
      return matched;
    } catch {
      return found;
    }
  }
  return found;
}

/**
 * The till's address that opens a sale in the transaction dialog: by its receipt number, and by
 * its id when staff already chose among several sales with that number.
 */
export function saleDetailPath(receiptNumber: string, id?: string | null): string {
  return tillAddress({ to: "sale", receipt: receiptNumber, saleId: id });
}

/** The lookup under the name the frame's scan routing uses; the shop is required. */
export function findTransactionByReceiptCode(code: string, shopId: string): Promise<ReceiptLookup<TransactionRow>> {
  return findSaleByReceipt(shopId, code);
}
