// Sales: written locally by the till, pushed by a short debounce that waits
// while a sale is still being saved, and recovered when the back-end lacks them.
import { db, isOnline, notifyLocalDataChanged, nowIso, stripBookkeeping, type LocalRow } from "./db";
import { errorMessage, supabase } from "./supabase";
import { localStore } from "../shared/webStorage";
import { queueEntriesFor } from "./syncQueue";
import { dropDeletedSales, tombstonedSaleIds } from "./saleTombstones";
import { writeTogether } from "./repository";
import { requeuePendingTransactions } from "./pushRequeue";

let saleCounter = 0;

export function beginPosSale(): void {
  saleCounter++;
}

export function endPosSale(): void {
  saleCounter = Math.max(0, saleCounter - 1);
}

export function isPosSaleBusy(): boolean {
  return saleCounter > 0;
}

function toTransactionCloudPayload(row: Record<string, unknown>): Record<string, unknown> {
  return stripBookkeeping(row);
}

async function pendingSales(shopId?: string | null): Promise<LocalRow[]> {
  const rows = await db.transactions.where("_syncStatus").equals("pending").toArray();
  return shopId ? rows.filter((r) => r.shop_id === shopId) : rows;
}

/**
 * Sends the shop's pending sales now, through the push (their queued writes, in queue order; one
 * that lost its entry is queued again first). The refusals come back, one per message.
 */
export async function forcePushPendingTransactions(shopId: string): Promise<{ synced: number; errors: string[] }> {
  if (!isOnline() || !shopId) return { synced: 0, errors: [] };
  await requeuePendingTransactions(shopId);
  const pending = await pendingSales(shopId);
  if (!pending.length) return { synced: 0, errors: [] };
  const { pushQueuedSales } = await import("./syncPush");
  await pushQueuedSales(
    pending.map((s) => s.id),
    shopId,
  );
  const after = await db.transactions.bulkGet(pending.map((s) => s.id));
  const synced = after.filter((r) => r?._syncStatus === "synced").length;
  const errors = new Set<string>();
  for (const sale of pending) {
    for (const entry of await queueEntriesFor("transactions", sale.id)) {
      if (!entry.error || entry.waiting) continue;
      errors.add(`${sale.receipt_number || sale.id}: ${entry.error}`);
    }
  }
  return { synced, errors: [...errors] };
}

export interface DateRange {
  start: Date | string;
  end: Date | string;
}

function iso(value: Date | string): string {
  return value instanceof Date ? value.toISOString() : new Date(value).toISOString();
}

/** Ids among `ids` that the back-end records as deleted sales of the shop; null when it cannot say. */
async function deletedOnBackend(shopId: string, ids: string[]): Promise<Set<string> | null> {
  const deleted = new Set<string>();
  for (let i = 0; i < ids.length; i += 100) {
    const { data, error } = await supabase
      .from("deleted_transactions")
      .select("id")
      .eq("shop_id", shopId)
      .in("id", ids.slice(i, i + 100));
    if (error) {
      console.warn("[Sync] transaction recover lookup failed:", error.message);
      return null;
    }
    for (const row of (data ?? []) as { id: string }[]) deleted.add(row.id);
  }
  return deleted;
}

/**
 * Finds local sales of the shop that the back-end does not hold and queues them
 * again. A sale counts as present only when the back-end holds its id; receipt
 * numbers are not unique enough to stand for it. A sale that is missing because
 * it was deleted (on this device, or recorded as deleted on the back-end) is
 * removed here instead: only what never arrived is sent again.
 */
export async function recoverMissingTransactions(shopId: string, range?: DateRange): Promise<number> {
  if (!isOnline() || !shopId) return 0;
  let locals = await db.transactions.where("shop_id").equals(shopId).toArray();
  if (range) {
    const start = Date.parse(iso(range.start));
    const end = Date.parse(iso(range.end));
    locals = locals.filter((r) => {
      const t = Date.parse(String(r.created_at ?? ""));
      return t >= start && t <= end;
    });
  }
  if (!locals.length) return 0;
  const present = new Set<string>();
  const checked = new Set<string>();
  for (let i = 0; i < locals.length; i += 100) {
    const ids = locals.slice(i, i + 100).map((r) => r.id);
    const { data, error } = await supabase.from("transactions").select("id").eq("shop_id", shopId).in("id", ids);
    if (error) {
      console.warn("[Sync] transaction recover lookup failed:", error.message);
      break;
    }
    for (const id of ids) checked.add(id);
    for (const row of (data ?? []) as { id: string }[]) present.add(row.id);
  }
  const missing = locals.filter((sale) => checked.has(sale.id) && !present.has(sale.id));
  if (!missing.length) return 0;
  const deleted = await deletedOnBackend(
    shopId,
    missing.map((s) => s.id),
  );
  // Without the back-end's word a missing sale may be a deleted one: it waits for the next recovery.
  if (!deleted) return 0;
  const tombstoned = await tombstonedSaleIds(missing.map((s) => s.id));
  const gone = missing.filter((s) => deleted.has(s.id) || tombstoned.has(s.id));
  if (gone.length) {
    await dropDeletedSales(gone.map((s) => ({ id: s.id, shop_id: shopId })));
    console.log(`[Sync] Removed ${gone.length} deleted sale(s) from this device`);
  }
  let requeued = 0;
  for (const sale of missing) {
    if (deleted.has(sale.id) || tombstoned.has(sale.id)) continue;
    const row: LocalRow = { ...sale, _syncStatus: "pending", _localOnly: true, _modifiedAt: nowIso() };
    // The row and its one queued insert are stored together.
    const written = await writeTogether(
      ["transactions"],
      async (w) => {
        await w.dropQueued("transactions", sale.id);
        await w.write("transactions", row, "insert", toTransactionCloudPayload(row));
      },
      { push: false, notify: false },
    );
    if (written.ok) requeued++;
  }
  if (requeued) console.log(`[Sync] Re-queued ${requeued} local transaction(s) missing from CRM`);
  return requeued;
}

const RECOVER_KEY = "halvorine-tx-recover-";
const RECOVER_INTERVAL_MS = 21_600_000;

/** Recovery at most every six hours per shop, then a forced push. */
export async function throttledTransactionRecovery(shopId: string, range?: DateRange): Promise<void> {
  try {
    const store = localStore();
    if (store) {
      const last = Number(store.getItem(RECOVER_KEY + shopId) ?? 0);
      if (Number.isFinite(last) && last > 0 && Date.now() - last < RECOVER_INTERVAL_MS) return;
      store.setItem(RECOVER_KEY + shopId, String(Date.now()));
    }
    await recoverMissingTransactions(shopId, range);
    await forcePushPendingTransactions(shopId);
  } catch (error) {
    console.warn("[Sync] transaction recover/flush failed:", errorMessage(error));
  }
}

const PUSH_DEBOUNCE_MS = 400;
let pushTimer: ReturnType<typeof setTimeout> | null = null;

/** Pushes pending sales 400 ms after the last call, never while a sale is being saved. */
export function scheduleTransactionPush(shopId: string): void {
  if (pushTimer) clearTimeout(pushTimer);
  pushTimer = setTimeout(() => {
    pushTimer = null;
    if (isPosSaleBusy()) {
      scheduleTransactionPush(shopId);
      return;
    }
    void (async () => {
      try {
        await forcePushPendingTransactions(shopId);
        if (isPosSaleBusy()) scheduleTransactionPush(shopId);
        else notifyLocalDataChanged("transactions", shopId);
      } catch (error) {
        console.warn("[Sync] transaction push failed:", errorMessage(error));
      }
    })();
  }, PUSH_DEBOUNCE_MS);
}
