// Before a push: pending sales and repairs that lost their queue entry are
// queued again, queued repair inserts are refreshed from the row as it stands,
// and repairs the back-end already holds are settled.
import { asSyncedRow, db, isOnline, stripBookkeeping, valuesIndexed, type LocalRow } from "./db";
import { supabase } from "./supabase";
import { queueEntriesFor, queuedRecordsOf, queueSyncOperation, settleSentRecord } from "./syncQueue";
import { holdsLocalState } from "./sentState";
import { toRepairCloudPayload } from "./pushRules";

/**
 * Queues again the pending sales that have no queue entry. `queued`: the records the queue holds,
 * when the caller has just read it whole.
 */
export async function requeuePendingTransactions(shopId?: string | null, queued?: ReadonlySet<string>): Promise<number> {
  if (!isOnline()) return 0;
  // Keys first: usually every pending sale has its entry, and no row needs reading.
  const pendingIds = await db.transactions.where("_syncStatus").equals("pending").primaryKeys();
  if (!pendingIds.length) return 0;
  queued ??= await valuesIndexed(db.syncQueue, "recordId", pendingIds);
  const unqueued = (await db.transactions.bulkGet(pendingIds.filter((id) => !queued.has(id)))).filter(
    (r): r is LocalRow => !!r && r._syncStatus === "pending" && (!shopId || r.shop_id === shopId),
  );
  let added = 0;
  for (const sale of unqueued) {
    await queueSyncOperation("transactions", sale._localOnly ? "insert" : "update", sale.id, stripBookkeeping(sale));
    added++;
  }
  return added;
}

/**
 * Stores the back-end's copy of a repair sent as it stood at `sentMark` (its
 * `_modifiedAt`); a repair edited since keeps its newer state pending and queued.
 */
export async function storeCloudRow(row: Record<string, unknown>, sentMark: string | undefined): Promise<void> {
  await settleSentRecord("repairs", db.repairs, String(row.id), sentMark, () => asSyncedRow("repairs", row));
}

export async function markRepairSynced(id: string, sentMark: string | undefined): Promise<void> {
  await settleSentRecord("repairs", db.repairs, id, sentMark, (local) =>
    local ? { ...local, _syncStatus: "synced", _localOnly: false } : null,
  );
}

export async function pendingRepairs(shopId?: string): Promise<LocalRow[]> {
  const rows = await db.repairs.where("_syncStatus").equals("pending").toArray();
  return shopId ? rows.filter((r) => r.shop_id === shopId) : rows;
}

const contactsCleanedAt = new Map<string, number>();
const CONTACT_CLEAN_INTERVAL_MS = 600_000;

export async function removeContactFields(shopId: string): Promise<void> {
  const rows = await db.repairs.where("shop_id").equals(shopId).toArray();
  const dirty = rows.filter((r) => "repair_contacts" in r || "repair_contact" in r);
  if (!dirty.length) return;
  await db.repairs.bulkPut(
    dirty.map((r) => {
      const copy = { ...r };
      delete copy.repair_contacts;
      delete copy.repair_contact;
      return copy;
    }),
  );
}

/** An insert sends the row as it stands; an update keeps the columns its changes set. */
export async function refreshQueuedRepairPayloads(): Promise<void> {
  const entries = (await db.syncQueue.where("table").equals("repairs").toArray()).filter((e) => e.operation === "insert");
  for (const entry of entries) {
    const local = await db.repairs.get(entry.recordId);
    if (!local) continue;
    // An entry kept for another account keeps the error that tells why (and by which it is counted).
    await db.syncQueue.update(entry.id, {
      payload: toRepairCloudPayload(local),
      attempts: 0,
      ...(entry.waiting ? {} : { error: undefined }),
    });
  }
}

export async function reconcilePendingRepairs(shopId: string): Promise<number> {
  if (!isOnline()) return 0;
  const pending = await pendingRepairs(shopId);
  if (!pending.length) return 0;
  const found: Record<string, unknown>[] = [];
  for (let i = 0; i < pending.length; i += 100) {
    const ids = pending.slice(i, i + 100).map((r) => r.id);
    const { data, error } = await supabase.from("repairs").select("*").eq("shop_id", shopId).in("id", ids);
    if (error) {
      console.warn("[Sync] Repair cloud reconcile failed:", error.message);
      return 0;
    }
    found.push(...((data ?? []) as Record<string, unknown>[]));
  }
  const byId = new Map(pending.map((r) => [r.id, r]));
  let count = 0;
  for (const server of found) {
    const local = byId.get(String(server.id));
    if (!local) continue;
    const serverTime = Date.parse(String(server.updated_at ?? "")) || 0;
    const localTime = Date.parse(String(local.updated_at ?? local._modifiedAt ?? "")) || 0;
    // A change still queued cannot be on the back-end yet, however close in time the two copies are:
    // the push joins it with the back-end's row.
    const queued = (await queueEntriesFor("repairs", local.id)).length > 0;
    const byTime = local._localOnly !== true && !queued && serverTime >= localTime - 2000;
    if (holdsLocalState(server, toRepairCloudPayload(local)) || byTime) {
      await storeCloudRow(server, local._modifiedAt);
      count++;
    } else if (local._localOnly === true) {
      // The insert arrived, but the repair was edited after it was sent: it is on the back-end
      // now, and its newer state stays pending and queued.
      await settleSentRecord(
        "repairs",
        db.repairs,
        local.id,
        local._modifiedAt,
        (row) => (row ? { ...row, _localOnly: false } : null),
        false,
      );
    }
  }
  if (count) console.log(`[Sync] Reconciled ${count} repair(s) already present in cloud`);
  return count;
}

export async function requeuePendingRepairs(shopId?: string | null): Promise<number> {
  if (shopId) {
    const last = contactsCleanedAt.get(shopId) ?? 0;
    if (Date.now() - last >= CONTACT_CLEAN_INTERVAL_MS) {
      contactsCleanedAt.set(shopId, Date.now());
      await removeContactFields(shopId);
    }
  }
  await refreshQueuedRepairPayloads();
  if (shopId) await reconcilePendingRepairs(shopId);
  else {
    const shops = new Set((await pendingRepairs()).map((r) => r.shop_id));
    for (const shop of shops) await reconcilePendingRepairs(shop);
  }
  let added = 0;
  const pending = await pendingRepairs();
  const queued = await queuedRecordsOf(
    "repairs",
    pending.map((r) => String(r.id)),
  );
  for (const repair of pending) {
    if (queued.has(String(repair.id))) continue;
    await queueSyncOperation("repairs", repair._localOnly ? "insert" : "update", repair.id, toRepairCloudPayload(repair));
    added++;
  }
  return added;
}
