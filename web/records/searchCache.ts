// The sales a search across all dates looks through: this device's, then the
// back-end's newest 4,000 of the shop, read again when older than three minutes.
import { isOnline, repositories, withNetworkTimeout } from "../data/storage";
import { deletedTransactionIds, type StoredTransaction } from "../transactions/transactionLoading";

const SEARCH_COLUMNS =
  "id, shop_id, created_at, type, total_amount, subtotal, tax_amount, tax_rate, discount_amount, items, receipt_number, repair_id, customer_id, payment_method, payment_details, staff_id, staff_name, notes, original_transaction_id, refund_reason";
const CACHE_MS = 180_000;
const SNAPSHOT_ROWS = 4000;

const cache = new Map<string, { at: number; rows: StoredTransaction[] }>();

async function backendSnapshot(shopId: string): Promise<StoredTransaction[]> {
  const held = cache.get(shopId);
  if (held && Date.now() - held.at < CACHE_MS) return held.rows;
  if (!isOnline()) return held?.rows ?? [];
  try {
    const { data, error } = await withNetworkTimeout(
      repositories.transactions
        .remote()
        .select(SEARCH_COLUMNS)
        .eq("shop_id", shopId)
        .order("created_at", { ascending: false })
        .limit(SNAPSHOT_ROWS),
      8000,
    );
    if (error || !Array.isArray(data)) return held?.rows ?? [];
    const rows = data as StoredTransaction[];
    cache.set(shopId, { at: Date.now(), rows });
    return rows;
  } catch {
    return held?.rows ?? [];
  }
}

const isLedger = (t: StoredTransaction) => {
  const d = t.payment_details as Record<string, unknown> | null | undefined;
  return !!d && typeof d === "object" && !!d.order_ledger;
};

export async function searchCandidates(shopId: string): Promise<StoredTransaction[]> {
  const local = (await repositories.transactions.shopRows(shopId).catch(() => [])) as StoredTransaction[];
  const remote = await backendSnapshot(shopId);
  const deleted = deletedTransactionIds(shopId);
  return [...local, ...remote].filter((t) => t.shop_id === shopId && !isLedger(t) && !deleted.has(t.id));
}
