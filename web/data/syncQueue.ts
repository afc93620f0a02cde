// The queue of back-end writes that have not been pushed yet.
import {
  db,
  generateUuid,
  localStoreName,
  rowsWhereAnyOf,
  withoutWriteOnly,
  type LocalRow,
  type SyncOperation,
  type SyncQueueEntry,
} from "./db";
import type { Table } from "dexie";
import { ALL_DELTA_COLUMNS } from "./tables";
import { noteQueueChanged } from "./syncState";
import { joinBases } from "./columnMerge";

/** Why a write that is on this device and queued was not sent now. */
export const SAVED_OFFLINE = "Offline — saved on this device and will sync later";

let lastQueuedAt = 0;

/**
 * The time a queued write is stamped with. The push sends entries in this
 * order and tells a merged entry from the one it sent by it, so it only ever
 * grows: past this page's last stamp and past `after` (the queue's newest
 * entry, which another page or this page before a reload may have written),
 * even within one millisecond.
 */
function queueTime(after?: string): string {
  const latest = after ? Date.parse(after) : NaN;
  let at = Math.max(Date.now(), lastQueuedAt + 1);
  if (Number.isFinite(latest) && latest >= at) at = latest + 1;
  lastQueuedAt = at;
  return new Date(at).toISOString();
}

function isNumber(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

function holdsDelta(payload: Record<string, unknown> | undefined): boolean {
  return !!payload && ALL_DELTA_COLUMNS.some(({ delta }) => isNumber(payload[delta]));
}

/**
 * Whether a new write may be merged into a queued entry. A relative change that
 * has been sent may already be applied under the entry's id, so no further
 * relative change joins it.
 */
function mergeable(queued: SyncQueueEntry, next: Record<string, unknown>, effectOf: string | undefined): boolean {
  // The effect of one record never joins another's, nor a write of its own: each goes (or goes away) with its record.
  if (queued.effectOf !== effectOf) return false;
  return !(queued.sentAt && holdsDelta(next));
}

/**
 * Lays a new update payload over a queued one. Relative changes add up; an
 * absolute stock count laid over a queued relative change replaces it (the count
 * is what the shop saw on the shelf), and a relative change after a queued count
 * moves that count.
 */
export function mergeUpdatePayload(queued: Record<string, unknown>, next: Record<string, unknown>): Record<string, unknown> {
  const merged: Record<string, unknown> = { ...queued, ...next };
  for (const { delta, absolute } of ALL_DELTA_COLUMNS) {
    const oldDelta = queued[delta];
    const newDelta = next[delta];
    if (isNumber(next[absolute])) {
      // A count taken now supersedes every earlier relative change.
      if (!isNumber(newDelta)) delete merged[delta];
      continue;
    }
    if (isNumber(newDelta) && isNumber(queued[absolute]) && !isNumber(next[absolute])) {
      merged[absolute] = (queued[absolute] as number) + newDelta + (isNumber(oldDelta) ? oldDelta : 0);
      delete merged[delta];
      continue;
    }
    if (isNumber(oldDelta) && isNumber(newDelta)) merged[delta] = oldDelta + newDelta;
  }
  return merged;
}

/** Stores one pending back-end write, merging it into a queued write of the same record. */
export async function queueSyncOperation(
  table: string,
  operation: SyncOperation,
  recordId: string,
  payload: Record<string, unknown>,
  base?: Record<string, unknown>,
): Promise<void> {
  await db.transaction("rw", db.syncQueue, () => queueInto(db.syncQueue, table, operation, recordId, payload, base));
}

/**
 * The same inside a transaction the caller holds: `queue` is that transaction's
 * queue table, so the entry commits (or not) with the caller's row. `base`
 * (updates): what the changed columns held before this change.
 */
export async function queueInto(
  queue: Table<SyncQueueEntry, string>,
  table: string,
  operation: SyncOperation,
  recordId: string,
  payload: Record<string, unknown>,
  base?: Record<string, unknown>,
  effectOf?: string,
): Promise<void> {
  const store = table === "inventory_pos_services" ? localStoreName(table) : table;
  const clean = withoutWriteOnly(store, { ...payload });
  const shopId = typeof clean.shop_id === "string" ? clean.shop_id : undefined;
  // Most writes are a record's first queued one, stamped later than anything queued before: the new
  // entry goes in with this page's next stamp in the same round as the two look-ups that check it
  // (issued first, so they see the queue without it), and nothing waits for them before it is written.
  const fresh: SyncQueueEntry = {
    id: generateUuid(),
    table: store,
    operation,
    recordId,
    payload: clean,
    createdAt: queueTime(),
    attempts: 0,
  };
  if (shopId) fresh.shop_id = shopId;
  if (operation === "update" && base) fresh.base = base;
  if (effectOf) fresh.effectOf = effectOf;
  const [allOfRecord, newestEntry] = await Promise.all([
    queue.where("recordId").equals(recordId).toArray(),
    queue.orderBy("createdAt").last(),
    queue.add(fresh),
  ]);
  // The stamp must pass the queue's newest entry (whoever wrote it: another page of this device, or
  // this page before a reload) and the record's own entries, so two writes keep the order they were made in.
  const ofRecord = allOfRecord.filter((e) => localStoreName(e.table) === store);
  const newest = ofRecord.reduce((latest, e) => (e.createdAt > latest ? e.createdAt : latest), newestEntry?.createdAt ?? "");
  const matches = ofRecord
    .filter((e) => e.operation === operation && mergeable(e, clean, effectOf))
    .sort((a, b) => a.createdAt.localeCompare(b.createdAt));
  const merged = matches.length > 0;
  if (merged) {
    // The write joins the record's queued entry instead: the entry put in above goes again.
    const [first, ...rest] = matches;
    const nextPayload = operation === "update" ? mergeUpdatePayload(first.payload ?? {}, clean) : clean;
    const entry: SyncQueueEntry = {
      ...first,
      payload: nextPayload,
      createdAt: queueTime(newest),
      attempts: 0,
      shop_id: shopId ?? first.shop_id,
    };
    // An entry kept for another account stays kept, and says so: its error is how it is counted.
    if (!entry.waiting) delete entry.error;
    delete entry.final;
    const joined = operation === "update" ? joinBases(first.base, base) : undefined;
    if (joined) entry.base = joined;
    else delete entry.base;
    await Promise.all([queue.delete(fresh.id), queue.put(entry), rest.length ? queue.bulkDelete(rest.map((e) => e.id)) : undefined]);
  } else if (newest >= fresh.createdAt) {
    // Another page stamped later than this page's clock: the entry moves past it.
    await queue.put({ ...fresh, createdAt: queueTime(newest) });
  }
  console.log(`[Sync] ${merged ? "Updated queued" : "Queued"} ${operation} on ${store}/${recordId}`);
  noteQueueChanged();
}

/**
 * Queues the inserts of many new records inside the caller's transaction: one
 * read finds any record that already has queued writes (those merge one by
 * one, as `queueInto` does), and every other entry is added in one go.
 */
export async function queueInsertsInto(
  queue: Table<SyncQueueEntry, string>,
  table: string,
  rows: readonly { id: string; payload: Record<string, unknown> }[],
): Promise<void> {
  if (!rows.length) return;
  const store = table === "inventory_pos_services" ? localStoreName(table) : table;
  // Both look-ups asked together: neither needs the other.
  const [ofRecords, newestEntry] = await Promise.all([
    rowsWhereAnyOf(
      queue,
      "recordId",
      rows.map((r) => r.id),
      true,
    ),
    queue.orderBy("createdAt").last(),
  ]);
  const named = new Set(ofRecords.filter((e) => localStoreName(e.table) === store).map((e) => e.recordId));
  const at = queueTime(newestEntry?.createdAt);
  // One stamp for the whole batch; entries of one stamp are sent in the order of their ids, so the
  // batch's ids are drawn first and given out in order, and the batch goes in the order it was written.
  const ids = rows.map(() => generateUuid()).sort();
  const fresh: SyncQueueEntry[] = [];
  for (const row of rows) {
    if (named.has(row.id)) continue;
    const payload = withoutWriteOnly(store, { ...row.payload });
    const entry: SyncQueueEntry = {
      id: ids[fresh.length],
      table: store,
      operation: "insert",
      recordId: row.id,
      payload,
      createdAt: at,
      attempts: 0,
    };
    if (typeof payload.shop_id === "string") entry.shop_id = payload.shop_id;
    fresh.push(entry);
  }
  if (fresh.length) await queue.bulkAdd(fresh);
  for (const row of rows) if (named.has(row.id)) await queueInto(queue, table, "insert", row.id, row.payload);
  console.log(`[Sync] Queued ${fresh.length} inserts on ${store}`);
  noteQueueChanged();
}

/** Deletes every queued entry of one record of one store. */
export async function deleteQueueEntriesFor(store: string, recordId: string): Promise<void> {
  const name = localStoreName(store);
  const ids = (await db.syncQueue.where("recordId").equals(recordId).toArray())
    .filter((e) => localStoreName(e.table) === name)
    .map((e) => e.id);
  if (ids.length) await db.syncQueue.bulkDelete(ids);
  noteQueueChanged();
}

/**
 * Settles a record whose local row was sent as it stood at `sentMark` (its
 * `_modifiedAt`): the row is rewritten by `settle` and (unless `dropEntries` is
 * false) its queue entries go, in one transaction. When the row was written
 * again meanwhile, nothing changes and false comes back: the newer local state
 * stays pending and queued.
 */
export async function settleSentRecord(
  store: string,
  table: Table<LocalRow, string>,
  id: string,
  sentMark: string | undefined,
  settle: (row: LocalRow | undefined) => LocalRow | null,
  dropEntries = true,
): Promise<boolean> {
  const done = await db.transaction("rw", table, db.syncQueue, async () => {
    const row = await table.get(id);
    if (row && row._modifiedAt !== sentMark) return false;
    const next = settle(row);
    if (next) await table.put(next);
    if (dropEntries) await deleteQueueEntriesFor(store, id);
    return true;
  });
  noteQueueChanged();
  return done;
}

export async function queueEntriesFor(store: string, recordId: string): Promise<SyncQueueEntry[]> {
  const name = localStoreName(store);
  return (await db.syncQueue.where("recordId").equals(recordId).toArray()).filter((e) => localStoreName(e.table) === name);
}

/** Which of these records of `store` have queued entries. */
export async function queuedRecordsOf(store: string, recordIds: readonly string[]): Promise<Set<string>> {
  const name = localStoreName(store);
  const entries = await rowsWhereAnyOf(db.syncQueue, "recordId", recordIds);
  return new Set(entries.filter((e) => localStoreName(e.table) === name).map((e) => e.recordId));
}
