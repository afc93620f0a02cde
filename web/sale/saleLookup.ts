// Finding a sale by the receipt number a customer brings back, typed or
// scanned: this device's sales first, then, online, the back-end's. Every
// sale that fits is answered, so that staff choose when several do; numbers that
// are only close come back as near matches, and only when no sale has the number.
import { isOnline, repositories, withNetworkTimeout } from "../data/storage";
import { escapeLikePattern } from "../shared/backendFilters";
import { normalizeScanCode, receiptCodeMatches } from "../shared/scanCodes";
import { type ReceiptLookup, type TransactionRow } from "./receiptData";
import { tillAddress } from "./tillHandoff";

const LOOKUP_TIMEOUT_MS = 3000;

/** The stored form of a scanned receipt number ("RCP261216CE23" → "RCP-261216-ce23"), when it has one. */
function storedReceiptForm(code: string): string | null {
  const m = /^RCP(\d{6})([0-9A-F]{4,32})$/.exec(normalizeScanCode(code));
  return m ? `RCP-${m[1]}-${m[2].toLowerCase()}` : null;
}

function lookupOf<T>(matches: T[]): ReceiptLookup<T> {
  if (matches.length === 0) return { kind: "none" };
  return matches.length === 1 ? { kind: "one", match: matches[0] } : { kind: "several", matches };
}

/** A receipt number as printed, typed or scanned, without "RCP", blanks, hyphens or case. */
function bareNumber(text: string | null | undefined): string {
  return normalizeScanCode(text).replace(/^RCP/, "");
}

/**
 * The sales with exactly this number (with or without "RCP"), and those that went up under a longer form
 * of it because the number was taken; only when there are none, as near ones, those that match allowing a
 * misread or a part of the number.
 */
export function matchReceipt<T extends { receipt_number?: string | null }>(rows: readonly T[], code: string): ReceiptLookup<T> {
  const wanted = bareNumber(code);
  if (!wanted) return { kind: "none" };
  const exact = rows.filter((r) => bareNumber(r.receipt_number) === wanted);
  if (exact.length) {
    const longer =
      wanted.length >= 8
        ? rows.filter((r) => {
            const n = bareNumber(r.receipt_number);
            return n.length > wanted.length && n.startsWith(wanted);
          })
        : [];
    return lookupOf([...exact, ...longer]);
  }
  const near = rows.filter((r) => receiptCodeMatches(r.receipt_number, code));
  return near.length ? { kind: "near", matches: near } : { kind: "none" };
}

function foundRows<T>(found: ReceiptLookup<T>): T[] {
  return found.kind === "none" ? [] : found.kind === "one" ? [found.match] : found.matches;
}

/** What staff are told when no sale has the number and close ones are offered instead. */
export function nearReceiptText(code: string, to: "open" | "refund" | "exchange"): string {
  return `No sale has receipt ${code.trim()}. Check the number on the receipt, or choose the one to ${to} from these close numbers.`;
}

/** Near matches from two places as one list, each sale once. */
export function joinNear<T extends { id: string }>(a: ReceiptLookup<T>, b: ReceiptLookup<T>): ReceiptLookup<T> {
  const seen = new Set<string>();
  const matches = [...foundRows(a), ...foundRows(b)].filter((r) => !seen.has(r.id) && seen.add(r.id));
  return matches.length ? { kind: "near", matches } : { kind: "none" };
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
  // A near match here may be the neighbour of a sale with exactly this number that only the back-end has.
  if (found.kind === "one" || found.kind === "several" || !isOnline()) return found;
  let near: ReceiptLookup<TransactionRow> = found;
  for (const step of remoteQueries(shopId, code)) {
    try {
      const { data, error } = await withNetworkTimeout(step(repositories.transactions.remote().select("*")), LOOKUP_TIMEOUT_MS);
      if (error || !Array.isArray(data)) return near;
      const matched = matchReceipt(data as TransactionRow[], code);
      if (matched.kind === "none") continue;
      await keepFetched(foundRows(matched));
      if (matched.kind !== "near") return matched;
      near = joinNear(near, matched);
    } catch {
      return near;
    }
  }
  return near;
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
