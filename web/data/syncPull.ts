// Bringing back-end rows into the local database without losing local changes.
import {
  asSyncedRow,
  backendTableName,
  db,
  filterTombstonedRepairs,
  isOnline,
  isRepairTombstoned,
  localStoreName,
  notifyLocalDataChanged,
  nowIso,
  rowsWhereAnyOf,
  SHOP_STORES,
  storeTable,
  syncCursorKey,
  withoutWriteOnly,
  type LocalRow,
  type SyncMeta,
} from "./db";
import type { Table } from "dexie";
import { dropDeletedSales, tombstonedSaleIds } from "./saleTombstones";
import { queuedRecordsOf } from "./syncQueue";
import { holdsLocalState } from "./sentState";
import { layQueuedOver } from "./columnMerge";
import { errorMessage, supabase, tableByName } from "./supabase";
import { localStore, sessionStore } from "../shared/webStorage";
import { yieldToPage } from "../shared/pageTurn";
import { bulkGetInTurns } from "./shopReads";
import { noteSeedEnd, noteSeedRows, noteSeedStart, noteSeedStoreDone } from "./seedProgress";
import { changeTimeColumn, PULLED_STORES } from "./syncPush";
import { SALE_LIST_COLUMNS, type BackendName } from "./tables";

type Row = Record<string, unknown>;

const MERGE_WINDOW_MS = 1500;
const PULL_PENDING_WINDOW_MS = 5000;

function timeOf(value: unknown): number {
  if (typeof value !== "string" || value === "") return 0;
  const t = Date.parse(value);
  return Number.isNaN(t) ? 0 : t;
}

function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  try {
    return JSON.stringify(a) === JSON.stringify(b);
  } catch {
    return false;
  }
}

/** Whether a back-end row may replace the local copy (null: no local copy). */
export function shouldStoreServerRow(local: LocalRow | undefined | null, server: Row): boolean {
  if (!local) return true;
  const serverTime = timeOf(server.updated_at);
  const localTime = timeOf(local.updated_at) || timeOf(local._modifiedAt);
  if (local._syncStatus === "pending") {
    // The record reached the back-end; its copy replaces the local row only when it holds
    // everything the row holds (a change made after the insert was sent is still to go).
    return local._localOnly === true && serverTime >= localTime - MERGE_WINDOW_MS && holdsLocalState(server, local);
  }
  if (localTime > serverTime + MERGE_WINDOW_MS) return false;
  if (local._syncStatus === "synced" && local._localOnly !== true) {
    const unchanged = Object.keys(server).every((k) => sameValue(server[k], local[k]));
    if (unchanged) return false;
  }
  return true;
}

/**
 * Column a store's pull cursor follows: the back-end's change time. Sales, audit
 * rows and tile links pushed late keep an old `created_at`, so they are paged by
 * `updated_at`, which only the back-end sets.
 */
function pullTimeColumn(store: string): "updated_at" | "created_at" | null {
  const column = changeTimeColumn(store);
  return column ? "updated_at" : null;
}

/**
 * Ids among `ids` that a pull must not store: rows with a delete still queued on
 * this device, deleted repairs and deleted sales.
 */
export async function blockedIds(store: string, ids: string[]): Promise<Set<string>> {
  const name = localStoreName(store);
  const blocked = new Set<string>();
  if (!ids.length) return blocked;
  const deletes = await db.syncQueue.where("operation").equals("delete").toArray();
  for (const e of deletes) if (localStoreName(e.table) === name) blocked.add(e.recordId);
  if (name === "transactions") for (const id of await tombstonedSaleIds(ids)) blocked.add(id);
  if (name === "repairs") for (const id of ids) if (isRepairTombstoned(id)) blocked.add(id);
  return blocked;
}

/** The queued updates of the given records of a store, by record id. */
async function queuedUpdates(store: string, ids: string[]): Promise<Map<string, { payload: Row; createdAt: string }[]>> {
  const out = new Map<string, { payload: Row; createdAt: string }[]>();
  if (!ids.length) return out;
  const entries = await rowsWhereAnyOf(db.syncQueue, "recordId", ids);
  for (const e of entries) {
    if (e.operation !== "update" || localStoreName(e.table) !== store) continue;
    if (!out.has(e.recordId)) out.set(e.recordId, []);
    out.get(e.recordId)!.push({ payload: e.payload ?? {}, createdAt: e.createdAt });
  }
  return out;
}

/**
 * A pending row (already on the back-end) meeting the back-end's copy: the copy
 * with this device's queued changes laid over it, still pending, so another
 * device's changes show here at once and none of this device's is lost. "same"
 * when that is what the row holds already; null when the row's changes are not
 * queued column by column.
 */
function pendingOverServer(
  store: string,
  local: LocalRow,
  server: Row,
  updates: { payload: Row; createdAt: string }[] | undefined,
): LocalRow | "same" | null {
  if (local._localOnly === true || !updates) return null;
  const laid = layQueuedOver(store, server, updates);
  if (!laid) return null;
  const next = { ...laid, _syncStatus: "pending", _localOnly: false, _modifiedAt: local._modifiedAt } as LocalRow;
  return Object.keys(next).every((k) => sameValue(next[k], local[k])) ? "same" : next;
}

/** Rows merged per slice: a few milliseconds of the page's time each, the page given its turn between slices. */
const MERGE_SLICE = 250;

/**
 * The local copies as the merge treats them: a pending row of which no queued write waits (its push
 * settled, or nothing was ever queued) holds nothing to send, and meets the back-end as a synced one.
 */
async function withSettledPending(store: string, locals: (LocalRow | undefined)[]): Promise<(LocalRow | undefined)[]> {
  const pending = locals.filter((l): l is LocalRow => !!l && l._syncStatus === "pending").map((l) => String(l.id));
  if (!pending.length) return locals;
  const queued = await queuedRecordsOf(store, pending);
  return locals.map((l) => (l && l._syncStatus === "pending" && !queued.has(String(l.id)) ? { ...l, _syncStatus: "synced" } : l));
}

/**
 * Stores pulled rows. A row is kept pending only while a queued write of it waits, looked up as the
 * rows are stored: a push that settled the record since the pull read it leaves no entry behind, and
 * the row is then what the back-end holds, not pending for ever.
 */
async function storePulledRows(store: string, table: Table<LocalRow, string>, writes: LocalRow[]): Promise<void> {
  await db.transaction("rw", table, db.syncQueue, async () => {
    const pending = writes.filter((w) => w._syncStatus === "pending").map((w) => String(w.id));
    const queued = pending.length ? await queuedRecordsOf(store, pending) : new Set<string>();
    await table.bulkPut(
      writes.map((w) => (w._syncStatus === "pending" && !queued.has(String(w.id)) ? { ...w, _syncStatus: "synced" } : w)),
    );
  });
}

/**
 * Merges back-end rows into a store by the merge rule; returns how many were written.
 * `arriving` (the ids of the shop's rows a store held when its first load began) lets that load
 * skip reading the local copies of every other row (`storeArriving`).
 * The rows are merged a slice at a time, each slice read and written on its own with the page
 * given its turn between slices, so that a big page of rows never holds up a frame or a keystroke.
 */
export async function mergeServerRows(store: string, rows: Row[], arriving?: ReadonlySet<string>): Promise<number> {
  const name = localStoreName(store);
  const table = storeTable(name);
  if (!table) return 0;
  let incoming = rows.filter((r) => r && r.id !== undefined && r.id !== null);
  if (name === "repairs") incoming = filterTombstonedRepairs(incoming);
  if (!incoming.length) return 0;
  const blocked = await blockedIds(
    name,
    incoming.map((r) => String(r.id)),
  );
  if (blocked.size) incoming = incoming.filter((r) => !blocked.has(String(r.id)));
  if (arriving && table.schema.idxByName._syncStatus) return storeArriving(name, table, incoming, arriving);
  let written = 0;
  for (let from = 0; from < incoming.length; from += MERGE_SLICE) {
    if (from) await yieldToPage();
    written += await mergeSlice(name, table, incoming.slice(from, from + MERGE_SLICE));
  }
  return written;
}

/**
 * Writes rows a slice a request, two requests under way at once: the database writes one slice
 * while the next is copied into it, and each slice is copied in a task of its own (the one in which
 * a slice before it was stored), so the page gets its turn between slices. Only the database's own
 * promises are awaited, so the caller's transaction holds throughout.
 */
async function putInSlices(table: Table<LocalRow, string>, rows: Row[], stored: (row: Row) => LocalRow): Promise<void> {
  let next = 0;
  const lane = async () => {
    while (next < rows.length) {
      const from = next;
      next += MERGE_SLICE;
      await table.bulkPut(rows.slice(from, from + MERGE_SLICE).map(stored));
    }
  };
  await Promise.all([lane(), lane()]);
}

/**
 * Stores pulled rows into a store during its first load, without reading the local copies of
 * rows it did not hold when that load began (`arriving` names those it held: an earlier load cut
 * short by leaving the page, a page's own pull meanwhile). Only rows written here since (a sale on
 * the till meanwhile changes a stock item) can be there besides, and those still to be sent are
 * pending. They are looked up in the write's own transaction, so none slips in between, and with the
 * rows held before are left out of it and merged by the rule after. One transaction holds all the
 * other rows (a transaction's start and commit cost more than its writes), stored a slice a request
 * (`putInSlices`). For a store that indexes its rows' sync state.
 */
async function storeArriving(
  name: string,
  table: Table<LocalRow, string>,
  incoming: Row[],
  arriving: ReadonlySet<string>,
): Promise<number> {
  const now = nowIso();
  const stored = await db.transaction("rw", table, async () => {
    const pending = new Set((await table.where("_syncStatus").equals("pending").primaryKeys()).map(String));
    const isMine = (r: Row) => pending.has(String(r.id)) || arriving.has(String(r.id));
    const mine = pending.size || arriving.size ? incoming.filter(isMine) : [];
    const theirs = mine.length ? incoming.filter((r) => !isMine(r)) : incoming;
    await putInSlices(table, theirs, (r) => asSyncedRow(name, withoutWriteOnly(name, r), now));
    return { written: theirs.length, mine };
  });
  let written = stored.written;
  for (let from = 0; from < stored.mine.length; from += MERGE_SLICE) {
    await yieldToPage();
    written += await mergeSlice(name, table, stored.mine.slice(from, from + MERGE_SLICE));
  }
  return written;
}

async function mergeSlice(name: string, table: NonNullable<ReturnType<typeof storeTable>>, incoming: Row[]): Promise<number> {
  const locals = await withSettledPending(name, await table.bulkGet(incoming.map((r) => String(r.id))));
  const pendingIds = locals.filter((l): l is LocalRow => !!l && l._syncStatus === "pending").map((l) => l.id);
  const updates = await queuedUpdates(name, pendingIds);
  const now = nowIso();
  const writes: LocalRow[] = [];
  incoming.forEach((server, i) => {
    const clean = withoutWriteOnly(name, server);
    const local = locals[i];
    if (local && local._syncStatus === "pending" && local._localOnly !== true) {
      const laid = pendingOverServer(name, local, clean, updates.get(local.id));
      if (laid && laid !== "same") writes.push(laid);
      return;
    }
    if (shouldStoreServerRow(local, clean)) writes.push(asSyncedRow(name, clean, now));
  });
  if (writes.length) await storePulledRows(name, table, writes);
  return writes.length;
}

/**
 * Local rows of a shop a first load still reads the copies of, at most: a store that holds more
 * (the shop loaded here before) has every row merged by the rule.
 */
const ARRIVING_KNOWN_LIMIT = 5000;

/** The ids of the shop's rows a store holds, when it holds few of them (null: more, or no such store). */
async function fewLocalIdsOf(store: string, shopId: string): Promise<Set<string> | null> {
  const table = storeTable(store);
  if (!table) return null;
  const ids = await table
    .where("shop_id")
    .equals(shopId)
    .limit(ARRIVING_KNOWN_LIMIT + 1)
    .primaryKeys();
  return ids.length > ARRIVING_KNOWN_LIMIT ? null : new Set(ids.map(String));
}

/**
 * A position in a store's change order: every row up to (`time`, `id`) has been
 * read. While `inRun` is set, rows at `time` with a later id may still come (all
 * of them when `id` is null).
 */
interface PullCursor {
  time: string | null;
  id: string | null;
  inRun: boolean;
}

/**
 * Where a pull starts: after the stored (time, id). Without a stored id the rows
 * at the stored time are read again from the first.
 */
function startCursor(time: string | null | undefined, id?: string | null): PullCursor {
  return { time: time ?? null, id: time ? (id ?? null) : null, inRun: !!time };
}

/**
 * Reads up to `limit` rows of the shop after the cursor, ordered by (column, id):
 * first the rest of the rows that share the cursor's time (by id after the
 * cursor's id), then later ones. The cursor that comes back stands on the last
 * row read, so a run of equal times longer than a page is neither skipped nor
 * read again.
 */
async function readPageAfter(
  table: BackendName,
  shopId: string,
  column: string,
  cursor: PullCursor,
  limit: number,
  columns = "*",
): Promise<{ rows: Row[]; next: PullCursor; error: string | null }> {
  const rows: Row[] = [];
  let next = cursor;
  if (cursor.time && cursor.inRun) {
    let same = tableByName(table).select<string, Row>(columns).eq("shop_id", shopId).eq(column, cursor.time);
    if (cursor.id) same = same.gt("id", cursor.id);
    const res = await same.order("id", { ascending: true }).limit(limit);
    if (res.error) return { rows, next, error: res.error.message };
    rows.push(...(res.data ?? []));
    const lastId = rows.length ? String(rows[rows.length - 1].id) : cursor.id;
    next = { time: cursor.time, id: lastId, inRun: true };
    if (rows.length >= limit) return { rows, next, error: null };
  }
  let query = tableByName(table).select<string, Row>(columns).eq("shop_id", shopId);
  if (next.time) query = query.gt(column, next.time);
  const later = await query
    .order(column, { ascending: true })
    .order("id", { ascending: true })
    .limit(limit - rows.length);
  if (later.error) return { rows, next, error: later.error.message };
  const laterRows = later.data ?? [];
  rows.push(...laterRows);
  for (const r of laterRows) {
    const t = r[column];
    if (typeof t === "string" && t !== "") next = { time: t, id: String(r.id), inRun: true };
  }
  return { rows, next, error: null };
}

async function readCursor(shopId: string, store: string): Promise<SyncMeta | undefined> {
  return db.syncMeta.get(syncCursorKey(shopId, store));
}

/** Stores a shop's cursor of one store (time and the id read last at it); keeps `lastPushedAt`. */
async function writeCursor(shopId: string, store: string, cursor: PullCursor | null): Promise<void> {
  if (!cursor?.time || timeOf(cursor.time) <= 0) return;
  const key = syncCursorKey(shopId, store);
  const existing = await db.syncMeta.get(key);
  const meta: SyncMeta = {
    table: key,
    shop_id: shopId,
    store,
    lastPulledAt: cursor.time,
    lastPulledId: cursor.id,
    lastPushedAt: existing?.lastPushedAt ?? null,
  };
  await db.syncMeta.put(meta);
}

/** Forgets a shop's cursor of one store (its next pull reads the store whole); keeps `lastPushedAt`. */
async function clearCursor(shopId: string, store: string): Promise<void> {
  const existing = await db.syncMeta.get(syncCursorKey(shopId, store));
  if (existing) await db.syncMeta.put({ ...existing, lastPulledAt: null, lastPulledId: null });
}

const PAGE_CAP: Record<string, number> = { transactions: 50, customers: 50 };

export interface PullOptions {
  pageLimit?: number;
  incrementalOnly?: boolean;
}

async function pullStore(shopId: string, store: string, options: PullOptions): Promise<void> {
  const pageSize = options.pageLimit ?? 500;
  const meta = await readCursor(shopId, store);
  const column = pullTimeColumn(store);
  if (options.incrementalOnly && meta?.lastPulledAt && !column) return;
  const orderColumn = column ?? "created_at";
  // Stores without a change time are read whole, paged by creation time within this pull.
  let cursor = column ? startCursor(meta?.lastPulledAt, meta?.lastPulledId) : startCursor(null);
  const table = storeTable(store)!;
  const cap = PAGE_CAP[store] ?? 10;
  let pulled = 0;
  let updated = 0;
  let skipped = 0;
  let pages = 0;
  const written: string[] = [];
  for (let page = 0; page < cap; page++) {
    const { rows, next, error } = await readPageAfter(backendTableName(store), shopId, orderColumn, cursor, pageSize);
    if (error) {
      console.warn(`[Sync] Pull failed for ${store}:`, error);
      break;
    }
    if (!rows.length) break;
    pages++;
    pulled += rows.length;
    const ids = rows.map((r) => String(r.id));
    const [read, blocked] = await Promise.all([table.bulkGet(ids), blockedIds(store, ids)]);
    const locals = await withSettledPending(store, read);
    const updates = await queuedUpdates(
      store,
      locals.filter((l): l is LocalRow => !!l && l._syncStatus === "pending").map((l) => l.id),
    );
    const now = nowIso();
    const writes: LocalRow[] = [];
    rows.forEach((server, i) => {
      const local = locals[i];
      if (blocked.has(ids[i])) {
        skipped++;
        return;
      }
      const clean = withoutWriteOnly(store, server);
      if (local && local._syncStatus === "pending") {
        const laid = pendingOverServer(store, local, clean, updates.get(local.id));
        if (laid === "same") {
          skipped++;
          return;
        }
        if (laid) {
          writes.push(laid);
          updated++;
          return;
        }
        const localTime = timeOf(local._modifiedAt) || timeOf(local.updated_at);
        if (timeOf(server.updated_at) > localTime + PULL_PENDING_WINDOW_MS) {
          writes.push({ ...clean, _syncStatus: "pending", _localOnly: false, _modifiedAt: now } as LocalRow);
          updated++;
        } else skipped++;
        return;
      }
      if (local && local._syncStatus === "synced" && Object.keys(clean).every((k) => sameValue(clean[k], local[k]))) {
        return; // read again at the cursor's time, and unchanged
      }
      writes.push(asSyncedRow(store, clean, now));
      updated++;
    });
    if (writes.length) await storePulledRows(store, table, writes);
    for (const w of writes) written.push(String(w.id));
    cursor = next;
    await writeCursor(shopId, store, cursor);
    if (rows.length < pageSize) break;
  }
  if (pulled > 0) {
    console.log(`[Sync] Pulled ${pulled} from ${store} across ${pages} page(s) (${updated} updated, ${skipped} skipped)`);
    if (updated > 0) notifyLocalDataChanged(store, shopId, written);
  }
}

/** Pulls one store or every pulled store, in order. Never throws. */
export async function pullTablesFromServer(shopId: string, store?: string | null, options: PullOptions = {}): Promise<void> {
  if (!isOnline() || !shopId) return;
  const stores = store ? [localStoreName(store)] : [...PULLED_STORES];
  for (const name of stores) {
    try {
      if (name === "transactions") await pullSaleDeletions(shopId);
      await pullStore(shopId, name, options);
    } catch (error) {
      console.warn(`[Sync] Pull exception for ${name}:`, errorMessage(error));
    }
  }
}

const DELETIONS = "deletedTransactions";

/**
 * Reads the back-end's records of deleted sales since the last read and removes
 * those sales here, with anything still queued for them, so that neither a pull,
 * a recovery nor a queued write brings one back.
 */
async function pullSaleDeletions(shopId: string): Promise<number> {
  const meta = await readCursor(shopId, DELETIONS);
  let cursor = startCursor(meta?.lastPulledAt, meta?.lastPulledId);
  let removed = 0;
  for (let page = 0; page < 20; page++) {
    const { rows, next, error } = await readPageAfter("deleted_transactions", shopId, "deleted_at", cursor, 1000, "id,shop_id,deleted_at");
    if (error) {
      console.warn("[Sync] Pull failed for deleted sales:", error);
      break;
    }
    if (!rows.length) break;
    removed += await dropDeletedSales(rows.map((r) => ({ id: String(r.id), shop_id: String(r.shop_id) })));
    cursor = next;
    await writeCursor(shopId, DELETIONS, cursor);
    if (rows.length < 1000) break;
  }
  if (removed > 0) notifyLocalDataChanged("transactions", shopId);
  return removed;
}

const REPAIR_PAGE = 1000;
const CATCH_UP_ROWS = 40;
const CATCH_UP_WINDOW_MS = 8 * 3600_000;

/** Pulls the shop's repairs (whole the first time, then changes plus a catch-up). */
export async function syncRepairsFromServer(shopId: string): Promise<number> {
  if (!isOnline() || !shopId) return 0;
  try {
    let meta = await readCursor(shopId, "repairs");
    const localCount = await db.repairs.where("shop_id").equals(shopId).count();
    if (localCount === 0 && meta?.lastPulledAt) {
      console.log("[Sync] Local repairs empty — resetting cursor for full pull");
      meta = { ...meta, lastPulledAt: null, lastPulledId: null };
      await db.syncMeta.put(meta);
    }
    if (meta?.lastPulledAt) {
      const changed = await readPageAfter("repairs", shopId, "updated_at", startCursor(meta.lastPulledAt, meta.lastPulledId), REPAIR_PAGE);
      if (changed.error) {
        console.warn("[Sync] Repairs incremental fetch failed:", changed.error);
        return 0;
      }
      const since = new Date(Date.now() - CATCH_UP_WINDOW_MS).toISOString();
      const created = await supabase
        .from("repairs")
        .select("*")
        .eq("shop_id", shopId)
        .gte("created_at", since)
        .order("created_at", { ascending: false })
        .limit(CATCH_UP_ROWS);
      if (created.error) console.warn("[Sync] Repairs recent catch-up failed:", created.error.message);
      const touched = await supabase
        .from("repairs")
        .select("*")
        .eq("shop_id", shopId)
        .gte("updated_at", since)
        .order("updated_at", { ascending: false })
        .limit(CATCH_UP_ROWS);
      if (touched.error) console.warn("[Sync] Repairs recent-updated catch-up failed:", touched.error.message);
      const joined = new Map<string, Row>();
      for (const list of [changed.rows, created.error ? [] : (created.data ?? []), touched.error ? [] : (touched.data ?? [])]) {
        for (const r of list as Row[]) if (r.id !== undefined && r.id !== null) joined.set(String(r.id), r);
      }
      const rows = [...joined.values()].filter((r) => !isRepairTombstoned(String(r.id)));
      const written = await mergeServerRows("repairs", rows);
      if (written > 0) notifyLocalDataChanged("repairs", shopId);
      if (changed.rows.length) await writeCursor(shopId, "repairs", changed.next);
      return joined.size;
    }
    const read = await seedWhole(shopId, "repairs");
    return read.count;
  } catch (error) {
    console.warn("[Sync] Repairs pull failed:", errorMessage(error));
    return 0;
  }
}

function supplierOrderOf(row: Row): unknown {
  const details = row.payment_details;
  return details && typeof details === "object" ? (details as Row).supplier_order : undefined;
}

function layOverDetails(local: LocalRow, server: Row): LocalRow {
  const localDetails = local.payment_details && typeof local.payment_details === "object" ? (local.payment_details as Row) : {};
  const serverDetails = (server.payment_details ?? {}) as Row;
  return { ...local, payment_details: { ...localDetails, ...serverDetails }, _modifiedAt: nowIso() };
}

/** Caches the shop's sales of the last `days` days; returns the local rows written. */
export async function pullRecentTransactions(shopId: string, days = 14): Promise<number> {
  if (!isOnline() || !shopId) return 0;
  const span = Math.min(90, Math.max(1, Math.floor(days) || 1));
  const start = new Date();
  start.setHours(0, 0, 0, 0);
  start.setDate(start.getDate() - (span - 1));
  const end = new Date();
  end.setHours(23, 59, 59, 999);
  let written = 0;
  try {
    for (let page = 0; page < 20; page++) {
      const { data, error } = await supabase
        .from("transactions")
        .select<string, Row>(SALE_LIST_COLUMNS)
        .eq("shop_id", shopId)
        .gte("created_at", start.toISOString())
        .lte("created_at", end.toISOString())
        .order("created_at", { ascending: true })
        .order("id", { ascending: true })
        .range(page * 500, page * 500 + 499);
      if (error) {
        console.warn("[Sync] pull recent transactions failed:", error.message);
        break;
      }
      const rows = data ?? [];
      const ids = rows.map((r) => String(r.id));
      const [locals, blocked] = await Promise.all([db.transactions.bulkGet(ids), blockedIds("transactions", ids)]);
      const writes: LocalRow[] = [];
      for (let i = 0; i < rows.length; i++) {
        const server = rows[i];
        const local = locals[i];
        if (blocked.has(ids[i])) continue;
        const order = supplierOrderOf(server);
        if (local && local._syncStatus === "pending") {
          if (order !== undefined) writes.push(layOverDetails(local, server));
          continue;
        }
        if (order !== undefined && server.receipt_number) {
          const twin = (await db.transactions.where("receipt_number").equals(String(server.receipt_number)).toArray()).find(
            (t) => t.shop_id === shopId && t.id !== server.id && t._syncStatus === "pending",
          );
          if (twin) writes.push(layOverDetails(twin, server));
        }
        // Only some columns were read: lay them over the local row, never replace it.
        writes.push(asSyncedRow("transactions", { ...(local ?? {}), ...server }));
      }
      if (writes.length) await db.transactions.bulkPut(writes);
      written += writes.length;
      if (rows.length < 500) break;
    }
  } catch (error) {
    console.warn("[Sync] pull recent transactions failed:", errorMessage(error));
  }
  if (written > 0) {
    console.log(`[Sync] Cached ${written} transaction row(s) from CRM (${span}d)`);
    notifyLocalDataChanged("transactions", shopId);
  }
  return written;
}

const SEED_SESSION_KEY = "halvorine-seed-session-";
const FULL_SEED_KEY = "halvorine-full-seed-";
const FULL_SEED_MAX_AGE_MS = 24 * 3600_000;

/** Deletes the shop's synced rows the back-end no longer holds; answers whether any went. */
async function prune(store: string, shopId: string, seen: Set<string>): Promise<boolean> {
  const table = storeTable(store)!;
  // The store's keys a page at a time with the page given its turn between them: a big shop's keys
  // read in one request (and sifted in the same task) held the page up for a tenth of a second.
  // Other shops' rows are among the keys not read back, and are left out once read.
  const unseen: string[] = [];
  for (let after: string | null = null; ;) {
    const page: string[] = (await (after === null ? table.orderBy(":id") : table.where(":id").above(after))
      .limit(PRUNE_KEYS_PAGE)
      .primaryKeys()) as string[];
    for (const id of page) if (!seen.has(String(id))) unseen.push(String(id));
    if (page.length < PRUNE_KEYS_PAGE) break;
    after = page[page.length - 1];
    await yieldToPage();
  }
  // Only the rows that were not read back are loaded: usually none of this shop's.
  const gone = (await bulkGetInTurns(table, unseen))
    .filter((r): r is LocalRow => !!r && r.shop_id === shopId && r._syncStatus === "synced" && r._localOnly !== true)
    .map((r) => r.id);
  if (!gone.length) return false;
  await table.bulkDelete(gone);
  console.log(`[Seed] Pruned ${gone.length} deleted records from ${store}`);
  return true;
}

/** Keys read per request when a first load looks for the rows the back-end no longer holds. */
const PRUNE_KEYS_PAGE = 5000;
/** Rows read per request of a first load. */
const SEED_PAGE = 1000;
/**
 * The pages are told of what came after this long while a store arrives, then after twice as long
 * each time up to the longest (and once at its end): they see the first rows soon, a page that reads
 * its store again at each telling reads it a few times, not once a page, and one that takes in the
 * rows told (the till's search) takes a bounded number at a time.
 */
const SEED_NOTIFY_MS = 1500;
const SEED_NOTIFY_LONGEST_MS = 8000;

/** The back-end's newest change time of the shop's rows of a store: where the next incremental pull goes on after a first load. */
async function newestChangeTime(shopId: string, store: string, column: string): Promise<string | null> {
  const { data, error } = await tableByName(backendTableName(store))
    .select<string, Row>(column)
    .eq("shop_id", shopId)
    .order(column, { ascending: false })
    .limit(1);
  if (error) return null;
  const t = data?.[0]?.[column];
  return typeof t === "string" && t !== "" ? t : null;
}

/** How many rows of the shop the back-end holds in a store; null when it does not say. */
async function countOnServer(shopId: string, store: string): Promise<number | null> {
  const { count, error } = await tableByName(backendTableName(store)).select("id", { count: "exact", head: true }).eq("shop_id", shopId);
  return error || typeof count !== "number" ? null : count;
}

function readAfterId(shopId: string, store: string, afterId: string | null) {
  let query = tableByName(backendTableName(store)).select<string, Row>("*").eq("shop_id", shopId);
  if (afterId) query = query.gt("id", afterId);
  return query.order("id", { ascending: true }).limit(SEED_PAGE);
}

interface WholeRead {
  /** Rows read. */
  count: number;
  /** Every id read. */
  ids: Set<string>;
  /** The read came to the end of the store without an error. */
  complete: boolean;
}

/** A page's write as it ended: null when stored, else what stopped it. */
type PageStored = { error: unknown } | null;

function settled(write: Promise<unknown>): Promise<PageStored> {
  return write.then(
    () => null,
    (error: unknown) => ({ error }),
  );
}

/**
 * Brings every row of the shop's store onto this device: read in id order (each page after the
 * last id read, so no page costs more than the one before it), the next page asked for while this
 * one is merged, to the end. A page's write begins while the one before it is still being stored:
 * its transaction waits for that one's commit, so the pages land in order with no pause between
 * them, and a page that could not be stored ends the read before any page after the next one
 * begins. Its progress is told as it goes, and the pages are told of the rows that came at most
 * every so often. First the store's cursor is set to the back-end's newest change time: a pull
 * meanwhile reads only what changes from now on, and the next one goes on from there.
 */
async function seedWhole(shopId: string, store: string): Promise<WholeRead> {
  const column = pullTimeColumn(store);
  // Taken before the first page is asked for: a change made after it is read again by the next pull.
  const newest = column ? await newestChangeTime(shopId, store, column) : null;
  let pending = readAfterId(shopId, store, null);
  const [total, held] = await Promise.all([countOnServer(shopId, store), fewLocalIdsOf(store, shopId)]);
  if (newest) await writeCursor(shopId, store, startCursor(newest));
  noteSeedRows(shopId, store, 0, total);
  const ids = new Set<string>();
  let stored = 0;
  let unannounced: string[] = [];
  let announcedAt = Date.now();
  let complete = true;
  let notifyAfter = SEED_NOTIFY_MS;
  const told = (rows: Row[]) => {
    stored += rows.length;
    for (const r of rows) unannounced.push(String(r.id));
    noteSeedRows(shopId, store, stored, total);
    if (Date.now() - announcedAt < notifyAfter) return;
    notifyLocalDataChanged(store, shopId, unannounced);
    unannounced = [];
    announcedAt = Date.now();
    notifyAfter = Math.min(SEED_NOTIFY_LONGEST_MS, notifyAfter * 2);
  };
  // The page before, while it is still being stored.
  let storing: Promise<PageStored> = Promise.resolve(null);
  try {
    for (;;) {
      const { data, error } = await pending;
      if (error) {
        console.warn(`[Seed] Failed ${store}:`, error.message);
        complete = false;
        break;
      }
      const rows = data ?? [];
      const full = rows.length === SEED_PAGE;
      if (full) pending = readAfterId(shopId, store, String(rows[rows.length - 1].id));
      for (const r of rows) ids.add(String(r.id));
      const page = settled(mergeServerRows(store, rows, held ?? undefined));
      const before = await storing;
      if (before) {
        if (!(await page)) told(rows);
        throw before.error;
      }
      storing = page.then((failed) => {
        if (!failed) told(rows);
        return failed;
      });
      if (!full) break;
    }
    const last = await storing;
    if (last) throw last.error;
  } catch (error) {
    // A page that could not be stored (the database closed or full) ends the read as a failed one.
    console.warn(`[Seed] Failed ${store}:`, errorMessage(error));
    complete = false;
  }
  if (unannounced.length) notifyLocalDataChanged(store, shopId, unannounced);
  // Rows before the cursor are missing: the next pull reads the store from its start instead.
  if (!complete && newest) await clearCursor(shopId, store);
  return { count: ids.size, ids, complete };
}

/** Stores whose rows a first load never deletes here: sales (for their safety) and repairs (their tombstones rule). */
const NEVER_PRUNED = new Set(["transactions", "repairs"]);

async function seedStore(shopId: string, store: string): Promise<void> {
  const read = await seedWhole(shopId, store);
  if (!read.count) {
    if (read.complete) console.log(`[Seed] ${store}: no remote records (keeping local)`);
    return;
  }
  if (store === "transactions") {
    console.log(`[Seed] ${read.count} transactions cached (prune skipped for sales safety)`);
  } else if (!read.complete) {
    console.log(`[Seed] ${store}: incomplete fetch — skipped prune`);
  } else if (!NEVER_PRUNED.has(store) && (await prune(store, shopId, read.ids))) {
    notifyLocalDataChanged(store, shopId);
  }
  console.log(`[Seed] ${read.count} records from ${store}`);
}

/** The loads under way, by shop: a second call while one runs (a shop chosen, then opened) waits for it. */
const seeding = new Map<string, Promise<void>>();

/** The first load of a shop's data on this device; later calls in the session only catch up. */
export function seedShopData(shopId: string, options: { force?: boolean } = {}): Promise<void> {
  const running = seeding.get(shopId);
  if (running) return running;
  const run = seedShopDataNow(shopId, options).finally(() => seeding.delete(shopId));
  seeding.set(shopId, run);
  return run;
}

async function seedShopDataNow(shopId: string, options: { force?: boolean }): Promise<void> {
  if (!isOnline() || !shopId) return;
  const session = sessionStore();
  const local = localStore();
  if (!options.force) {
    const seededThisSession = session?.getItem(SEED_SESSION_KEY + shopId) === "1";
    const last = Number(local?.getItem(FULL_SEED_KEY + shopId) ?? 0);
    if (seededThisSession || (last > 0 && Date.now() - last < FULL_SEED_MAX_AGE_MS)) {
      console.log("[Seed] Skipping full seed — running incremental sync only");
      await syncRepairsFromServer(shopId);
      await pullTablesFromServer(shopId, null, { incrementalOnly: true });
      session?.setItem(SEED_SESSION_KEY + shopId, "1");
      return;
    }
  }
  console.log("[Seed] Running full seed from Supabase…");
  noteSeedStart(shopId, SHOP_STORES);
  try {
    for (const store of SHOP_STORES) {
      try {
        if (store === "repairs") await syncRepairsFromServer(shopId);
        else await seedStore(shopId, store);
      } catch (error) {
        console.warn(`[Seed] Exception ${store}:`, errorMessage(error));
      }
      noteSeedStoreDone(shopId, store);
    }
  } finally {
    noteSeedEnd(shopId);
  }
  try {
    local?.setItem(FULL_SEED_KEY + shopId, String(Date.now()));
    session?.setItem(SEED_SESSION_KEY + shopId, "1");
  } catch {
    // Markers only save work; without them the next start seeds again.
  }
}
