// The repairs a transaction pays for, and the sale of a repair: read from this
// device first, the back-end's copy taken only where this device has no newer one.
import { isOnline, repositories, withNetworkTimeout, type StoreRow } from "../data/storage";
import { transactionTouchesRepair } from "../sale/repairLines";
import { dedupeTransactionsByReceipt, isPendingTransaction, type StoredTransaction } from "./transactionLoading";

type RepairRecord = StoreRow<"repairs">;

const NEWER_BY_MS = 2000;

type Row = Record<string, unknown>;

// What a transaction paid towards a repair is the repairs area's own rule.
export { transactionAmountForRepair } from "../sale/repairLines";

async function backendRepair(repairId: string, shopId: string): Promise<Row | null> {
  try {
    const { data, error } = await withNetworkTimeout(
      repositories.repairs.remote().select("*").eq("id", repairId).eq("shop_id", shopId).limit(1),
      4000,
    );
    return !error && Array.isArray(data) && data.length ? (data[0] as Row) : null;
  } catch {
    return null;
  }
}

export async function getRepairLocalFirst(repairId: string, shopId: string): Promise<Row | null> {
  const local = (await repositories.repairs.get(repairId)) as Row | undefined;
  if (local && local.shop_id === shopId) return local;
  return isOnline() ? backendRepair(repairId, shopId) : null;
}

function timeOf(v: unknown): number {
  const t = Date.parse(String(v ?? ""));
  return Number.isFinite(t) ? t : 0;
}

/** The back-end's repair, unless this device holds a copy not pushed yet or clearly newer. */
export async function fetchRepairCloudFirst(repairId: string, shopId: string): Promise<Row | null> {
  if (!isOnline()) return getRepairLocalFirst(repairId, shopId);
  const remote = await backendRepair(repairId, shopId);
  if (!remote) return getRepairLocalFirst(repairId, shopId);
  const local = (await repositories.repairs.get(repairId)) as (Row & RepairRecord) | undefined;
  if (local && local.shop_id === shopId) {
    const localTime = timeOf(local.updated_at) || timeOf(local._modifiedAt);
    if (isPendingTransaction(local) || localTime - timeOf(remote.updated_at) > NEWER_BY_MS) return local;
  }
  const stored = await repositories.repairs.storeSynced([remote]);
  return stored.ok ? ((stored.value[0] as Row) ?? remote) : remote;
}

/** The newest transaction that is not a refund and pays towards the repair. */
export async function findSaleForRepair(repairId: string, shopId: string): Promise<StoredTransaction | null> {
  const pick = (rows: StoredTransaction[]) =>
    dedupeTransactionsByReceipt(rows.filter((r) => r.type !== "refund" && transactionTouchesRepair(r, repairId)))[0] ?? null;
  const local = pick((await repositories.transactions.shopRows(shopId)) as StoredTransaction[]);
  if (local || !isOnline()) return local;
  const read = async (query: () => PromiseLike<{ data: unknown; error: unknown }>) => {
    try {
      const { data, error } = await withNetworkTimeout(query(), 4000);
      return !error && Array.isArray(data) ? pick(data as StoredTransaction[]) : null;
    } catch {
      return null;
    }
  };
  const remote = () => repositories.transactions.remote().select("*").eq("shop_id", shopId).order("created_at", { ascending: false });
  return (await read(() => remote().eq("repair_id", repairId).limit(20))) ?? (await read(() => remote().limit(80)));
}
