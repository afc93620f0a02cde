// The till's repair lists: "Collection" (ready, with something to pay) and
// "Due" (collected in the last 7 days with something still to pay), and what
// each entry and the repair prompt say about the money.
import { isOnline, repositories, withNetworkTimeout } from "../data/storage";
import { NOTHING } from "../shared/money";
import { indexTransactionsByRepair, type RepairTransaction } from "../sale/repairLines";
import { mapInSlices } from "../shared/pageTurn";
import { repairGrandTotal } from "../repairs/repairMoney";
import { repairBalanceAtTill, type TillRepair } from "./repairBasket";

const DUE_WINDOW_MS = 604_800_000;

export interface RepairListEntry {
  repair: TillRepair;
  total: number;
  balance: number;
}

export interface RepairLists {
  collection: RepairListEntry[];
  due: RepairListEntry[];
}

/**
 * The two lists of the shop's repairs and sales. The sales are sorted out by the repair they name
 * once, not looked through again for each repair, and the entries are worked out a slice at a time,
 * the page given its turn between slices: a big shop has tens of thousands of both.
 */
export async function buildRepairLists(
  repairs: readonly TillRepair[],
  txs: readonly RepairTransaction[],
  now: number = Date.now(),
): Promise<RepairLists> {
  const isDue = (r: TillRepair) => r.status === "collected" && now - (Date.parse(String(r.collected_at ?? "")) || 0) <= DUE_WINDOW_MS;
  const listed = repairs.filter((r) => r.status === "ready" || isDue(r));
  const byRepair = indexTransactionsByRepair(
    txs,
    listed.map((r) => r.id),
  );
  const entries = (await mapInSlices(listed, (repair): RepairListEntry => {
    // The balance counts, of the sales indexed under a repair, only those that touch it.
    return { repair, total: repairGrandTotal(repair), balance: repairBalanceAtTill(repair, byRepair.get(repair.id) ?? []) };
  }))!;
  const owing = entries.filter((e) => e.balance > NOTHING);
  return { collection: owing.filter((e) => e.repair.status === "ready"), due: owing.filter((e) => e.repair.status !== "ready") };
}

/** What an entry says about the money: nothing to pay, part paid, paid, or due. */
export function entryMoneyText(e: RepairListEntry, money: (n: number) => string): string {
  if (e.total <= NOTHING) return `Paid ${money(0)}`;
  if (e.balance <= NOTHING) return `Paid ${money(e.total)}`;
  if (e.balance < e.total - NOTHING) return `Due ${money(e.balance)} (of ${money(e.total)})`;
  return `Due ${money(e.balance)}`;
}

export function customerOf(repair: TillRepair): string {
  const name = [repair.customer_first_name, repair.customer_last_name]
    .filter((s) => typeof s === "string" && s.trim())
    .join(" ")
    .trim();
  return name || (typeof repair.company_name === "string" && repair.company_name.trim()) || "Walk-in customer";
}

const KEEP_LOCAL_AFTER_MS = 5000;

/**
 * Reads the back-end's newest ready repairs and recently collected ones into
 * this device; a local copy changed well after the back-end's is kept.
 */
export async function refreshRepairListsFromBackend(shopId: string): Promise<void> {
  if (!isOnline()) return;
  const since = new Date(Date.now() - DUE_WINDOW_MS).toISOString();
  const table = () => repositories.repairs.remote().select("*").eq("shop_id", shopId);
  try {
    const [ready, collected] = await Promise.all([
      withNetworkTimeout(table().eq("status", "ready").order("updated_at", { ascending: false }).limit(50), 4000),
      withNetworkTimeout(
        table().eq("status", "collected").gte("collected_at", since).order("collected_at", { ascending: false }).limit(10),
        4000,
      ),
    ]);
    const rows = [...(ready.data ?? []), ...(collected.data ?? [])] as Record<string, unknown>[];
    const keep: Record<string, unknown>[] = [];
    for (const row of rows) {
      const local = (await repositories.repairs.get(String(row.id))) as Record<string, unknown> | undefined;
      const localTime = Date.parse(String(local?._modifiedAt ?? local?.updated_at ?? "")) || 0;
      const remoteTime = Date.parse(String(row.updated_at ?? "")) || 0;
      if (local && localTime > remoteTime + KEEP_LOCAL_AFTER_MS) continue;
      keep.push(row);
    }
    if (keep.length) await repositories.repairs.storeSynced(keep, { notify: false });
  } catch (error) {
    console.warn("[POS] Repair lists refresh failed:", error);
  }
}
