// The push engine: sends queued writes to the back-end in queue order, one at a time.
import {
  asSyncedRow,
  backendTableName,
  db,
  isOnline,
  isRepairTombstoned,
  localStoreName,
  notifyLocalDataChanged,
  nowIso,
  SHOP_STORES,
  storeTable,
  stripBookkeeping,
  withoutWriteOnly,
  type LocalRow,
  type SyncQueueEntry,
  WAITING_FOR_ACCOUNT,
} from "./db";
import type { Table } from "dexie";
import { backendMessage, isIdUniqueViolation, isUniqueViolation, strippableColumn, type BackendError } from "./backendErrors";
import { supabase, tableByName, errorMessage } from "./supabase";
import { runSerialSyncTask } from "./syncChain";
import { notePushRun, probeBackend } from "./syncState";
import { browserOnline } from "./reachability";
import { tombstonedSaleIds } from "./saleTombstones";
import { isKeptShop } from "./keptWork";
import { changedRepairColumns, requeuePendingRepairs, toRepairCloudPayload } from "./repairWrites";
import { insertTransactionInCloud, requeuePendingTransactions, storePushedSaleInside } from "./saleWrites";

import { changeTimeColumn, deltaColumns, type BackendName, type DeltaColumn } from "./tables";
import { columnsToSend } from "./columnMerge";
import { notePromoOverLimit, noteRefusedRecord } from "./moneyConflicts";
import { entryShop, ServerRowsAhead } from "./syncReadAhead";
import { SAVED_OFFLINE } from "./syncQueue";
import { bulkGetInTurns, readIdRuns, yieldToPage } from "./shopReads";
import { failWith, ok as resultOk, type Coded, type Result } from "../shared/result";

export { changeTimeColumn };

/** The stores the pull reads, in this order (repairs have their own reader). */
export const PULLED_STORES = SHOP_STORES.filter((store) => store !== "repairs");

const NEVER_GIVEN_UP = new Set(["repairs", "customers", "transactions"]);
const MAX_STRIP_ROUNDS = 6;
const CONFLICT_WINDOW_MS = 3000;

/**
 * `skipped`: the handler settled the entry and the local row itself. `row`: the
 * stored row the back-end sent back; `serverTime`: its change time after the write.
 */
type Outcome =
  | {
      ok: true;
      done?: "emptied" | "skipped";
      row?: Record<string, unknown> | null;
      serverTime?: string;
      /** The handler's own settling, still running: the next request need not wait for it. */
      settling?: Promise<unknown>;
    }
  | {
      ok: false;
      error: string;
      /** The back-end's answer will not change when the entry is sent again: it is kept, shown and not sent. */
      final?: boolean;
      /** `no_row`: the back-end holds no row of this record to change. */
      code?: "no_row";
    };

const ok: Outcome = { ok: true };
const failed = (error: string, code?: "no_row"): Outcome => (code ? { ok: false, error, code } : { ok: false, error });

export const TOO_LARGE_TO_SEND =
  "Not sent: this change is larger than the server accepts (HTTP 413). It is kept on this device; make it smaller (fewer or smaller photos or lines) and save it again.";
export const ID_ALREADY_USED =
  "Not sent: the server already applied another change under this change's id (conflict). It is kept on this device; check the stock level and enter the change again.";

/**
 * A refusal as an outcome. A body over the server's limit (413) is refused however often it is
 * sent, and so is a relative change whose id the server already holds for another change (a
 * conflict from the procedure, 23505): those are final, not retried as a network failure would be.
 */
function refused(error: BackendError, status: number, opts: { procedure?: boolean } = {}): Outcome {
  if (status === 413) return { ok: false, error: TOO_LARGE_TO_SEND, final: true };
  if (opts.procedure && status === 409 && isUniqueViolation(error)) return { ok: false, error: ID_ALREADY_USED, final: true };
  return failed(backendMessage(error));
}

function isNumber(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

function timeOf(value: unknown): number {
  if (typeof value !== "string" || value === "") return 0;
  const t = Date.parse(value);
  return Number.isNaN(t) ? 0 : t;
}

interface Ctx {
  store: string;
  table: BackendName;
  id: string;
  shopId: string;
  entry: SyncQueueEntry;
  /** For stores whose push sends the local row: that row as read for this run. */
  local?: LocalRow;
  /** The back-end's change time after this device last wrote the record (this run or before). */
  seenServerAt?: string;
  /** The record is a sale deleted on this device. */
  tombstoned?: boolean;
  /** The run's rows read ahead for its joined updates. */
  ahead?: ServerRowsAhead;
  /** For an effect of a record: how it goes (see `effectRoute`). */
  effectRoute?: EffectRoute;
}

/** The records (transactions) this run has stored on the back-end, and those it could not. */
interface RunRecords {
  stored: Set<string>;
  notStored: Set<string>;
  /** What this device's copy of each record said, read once a run. */
  known: Map<string, EffectRoute>;
}

/**
 * How an effect of a record goes: `hold` (the back-end does not hold the record yet, or refused it),
 * `named` (sent naming its record, which the back-end checks), or `unnamed` (the record was deleted
 * on this device before it reached the back-end: its effects and the stock its deletion put back
 * both go, as before, and cancel out).
 */
type EffectRoute = "hold" | "named" | "unnamed";

async function effectRoute(id: string, run?: RunRecords): Promise<EffectRoute> {
  if (run?.stored.has(id)) return "named";
  if (run?.notStored.has(id)) return "hold";
  const known = run?.known.get(id);
  if (known) return known;
  const local = await db.transactions.get(id);
  let route: EffectRoute;
  if (local) route = local._localOnly === true ? "hold" : "named";
  else route = (await tombstonedSaleIds([id])).has(id) ? "unnamed" : "named";
  run?.known.set(id, route);
  return route;
}

/** The record a relative change names, so the back-end applies it only with that record. */
function recordArg(ctx: Ctx): { p_transaction_id?: string } {
  return ctx.entry.effectOf && ctx.effectRoute !== "unnamed" ? { p_transaction_id: ctx.entry.effectOf } : {};
}

/** Stores whose push sends the current local row rather than the queued payload. */
const SENDS_LOCAL_ROW = new Set(["repairs", "transactions"]);

function serverTimeOf(row: Record<string, unknown> | null | undefined): string | undefined {
  return row && typeof row.updated_at === "string" ? row.updated_at : undefined;
}

async function insertRow(ctx: Ctx, payload: Record<string, unknown>): Promise<Outcome> {
  const row: Record<string, unknown> = { ...payload };
  if (row.id === undefined || row.id === null) row.id = ctx.id;
  let error: BackendError | null = null;
  let status = 0;
  let returned: Record<string, unknown> | null = null;
  for (let round = 0; round <= MAX_STRIP_ROUNDS; round++) {
    const res = await tableByName(ctx.table).insert(row).select();
    error = res.error;
    status = res.status;
    returned = Array.isArray(res.data) && res.data.length ? (res.data[0] as Record<string, unknown>) : null;
    if (!error || isUniqueViolation(error)) break;
    if (round === MAX_STRIP_ROUNDS) break;
    const column = strippableColumn(error, row);
    if (!column) break;
    delete row[column];
    console.warn(`[Sync] Removed unknown column ${column} from ${ctx.table} insert`);
    if (Object.keys(row).length === 0) return { ok: true, done: "emptied" };
  }
  if (error && isUniqueViolation(error)) {
    if (!isIdUniqueViolation(error)) return failed(backendMessage(error));
    const { id: _id, ...columns } = row;
    void _id;
    return updateById(ctx, columns);
  }
  if (error) return refused(error, status);
  return { ok: true, row: returned, serverTime: serverTimeOf(returned) };
}

/** Updates the row by id within its shop, asking for the id back: no row back is a failure. */
async function updateById(ctx: Ctx, columns: Record<string, unknown>): Promise<Outcome> {
  const row: Record<string, unknown> = { ...columns };
  for (let round = 0; round < MAX_STRIP_ROUNDS; round++) {
    let query = tableByName(ctx.table).update(row).eq("id", ctx.id);
    if (ctx.shopId) query = query.eq("shop_id", ctx.shopId);
    const res = await query.select<string, Record<string, unknown>>(changeTimeColumn(ctx.store) === "updated_at" ? "id,updated_at" : "id");
    if (!res.error) {
      const back = Array.isArray(res.data) && res.data.length > 0 ? res.data[0] : null;
      if (back) return { ok: true, serverTime: serverTimeOf(back) };
      return failed(`Update ${ctx.table}/${ctx.id} matched no row`, "no_row");
    }
    const column = strippableColumn(res.error, row);
    if (!column) return refused(res.error, res.status);
    delete row[column];
    console.warn(`[Sync] Removed unknown column ${column} from ${ctx.table} update`);
    if (Object.keys(row).length === 0) return { ok: true, done: "emptied" };
  }
  return failed(`Update ${ctx.table}/${ctx.id} failed after stripping columns`);
}

async function conflictSkip(ctx: Ctx, payload: Record<string, unknown>): Promise<boolean> {
  if (changeTimeColumn(ctx.store) !== "updated_at") return false;
  for (const d of deltaColumns(ctx.store)) {
    for (const k of [d.absolute, d.delta]) if (payload[k] !== undefined && payload[k] !== null) return false;
  }
  let query = tableByName(ctx.table).select("*").eq("id", ctx.id);
  if (ctx.shopId) query = query.eq("shop_id", ctx.shopId);
  const { data, error } = await query.limit(1);
  if (error || !Array.isArray(data) || data.length === 0) return false;
  const server = data[0] as Record<string, unknown>;
  const serverTime = timeOf(server.updated_at);
  // The back-end's clock stamps every write: a change time this device's own
  // earlier write produced is no sign of someone else's newer data.
  const localTime = Math.max(timeOf(payload.updated_at) || timeOf(ctx.entry.createdAt), timeOf(ctx.seenServerAt));
  if (serverTime - localTime <= CONFLICT_WINDOW_MS) return false;
  console.log(`[Sync] Skipping update ${ctx.table}/${ctx.id} — server has newer data`);
  // The back-end won: keep its row, so the local copy is neither stale nor pending for ever.
  const table = storeTable(ctx.store);
  if (table) await table.put(asSyncedRow(ctx.store, server));
  return true;
}

async function handleStockDelta(ctx: Ctx, payload: Record<string, unknown>): Promise<Outcome> {
  const delta = payload.stock_delta as number;
  const shop = typeof payload.shop_id === "string" && payload.shop_id ? payload.shop_id : ctx.shopId;
  // The entry's id makes the call safe to repeat: a change whose answer was lost is not applied again.
  const { data, error, status } = await supabase.rpc("adjust_inventory_stock", {
    p_id: ctx.id,
    p_shop_id: shop ?? "",
    p_delta: delta,
    p_op_id: ctx.entry.id,
    ...recordArg(ctx),
  });
  if (error) return refused(error, status, { procedure: true });
  const level = typeof data === "number" ? data : typeof data === "string" && data !== "" ? Number(data) : NaN;
  if (!Number.isFinite(level)) return failed(`adjust_inventory_stock matched no row for ${ctx.id}`, "no_row");
  const rest: Record<string, unknown> = { ...payload };
  delete rest.stock_delta;
  delete rest.stock_level;
  delete rest.shop_id;
  delete rest.id;
  // The back-end stamps the change time itself; the till's older one would move it backwards.
  delete rest.updated_at;
  // The delta is applied: from here on the entry must not be pushed again for it.
  const settling = settleEntry(
    ctx.entry,
    { stock_delta: delta },
    {
      table: db.inventory,
      update: async (left, row) => {
        if (!row) return;
        // What is still queued for the item decides what the shelf shows: a count, or the
        // back-end's level moved by a change not yet sent.
        const pendingDelta = left?.payload?.stock_delta;
        const pendingCount = left?.payload?.stock_level;
        await db.inventory.put({
          ...row,
          stock_level: isNumber(pendingCount) ? pendingCount : level + (isNumber(pendingDelta) ? pendingDelta : 0),
          _syncStatus: left || Object.keys(rest).length > 0 ? "pending" : "synced",
        });
      },
    },
  );
  if (Object.keys(rest).length === 0) return { ok: true, done: "skipped", settling };
  flushSettling();
  const remainder = await settling;
  if (Object.keys(rest).length > 0) {
    const res = await updateById({ ...ctx, shopId: shop }, rest);
    if (!res.ok) {
      // Keep the other columns queued; the stock change itself is on the back-end now.
      const kept = remainder ?? ctx.entry;
      await db.syncQueue.put({ ...kept, payload: { ...rest, ...(remainder?.payload ?? {}), shop_id: shop } });
      return res;
    }
  }
  if (Object.keys(rest).length > 0 && !remainder) {
    const row = await db.inventory.get(ctx.id);
    if (row) await db.inventory.put({ ...row, _syncStatus: "synced" });
  }
  return { ok: true, done: "skipped" };
}

/**
 * A relative change of a row that only moves one level (a batch's quantity, a promo's use count):
 * the declared procedure adds it on the back-end, and only what it added leaves the queue.
 */
async function handleRowDelta(ctx: Ctx, payload: Record<string, unknown>, declared: DeltaColumn): Promise<Outcome> {
  const amount = payload[declared.delta] as number;
  const { data, error, status } = await supabase.rpc(declared.procedure as "adjust_batch_remaining" | "adjust_promo_uses", {
    p_id: ctx.id,
    p_delta: amount,
    p_op_id: ctx.entry.id,
    ...recordArg(ctx),
  });
  if (error) return refused(error, status, { procedure: true });
  const value = typeof data === "number" ? data : typeof data === "string" && data !== "" ? Number(data) : NaN;
  if (!Number.isFinite(value)) return failed(`${declared.procedure} matched no row for ${ctx.id}`, "no_row");
  const table = storeTable(ctx.store);
  const settling = settleEntry(
    ctx.entry,
    { [declared.delta]: amount },
    table
      ? {
          table,
          update: async (left, row) => {
            if (!row) return;
            // A use past the code's limit (made while this till was offline) is counted and shown, never hidden.
            if (ctx.store === "promoCodes") notePromoOverLimit(row, value);
            // The back-end's level, moved by what is still queued, is what this device shows from now on.
            const pending = left?.payload?.[declared.delta];
            await table.put({
              ...row,
              [declared.absolute]: value + (isNumber(pending) ? pending : 0),
              _syncStatus: left ? "pending" : "synced",
            });
          },
        }
      : undefined,
  );
  return { ok: true, done: "skipped", settling };
}

async function handleLinks(ctx: Ctx, payload: Record<string, unknown>): Promise<Outcome> {
  if (ctx.entry.operation === "delete") {
    let query = tableByName(ctx.table).delete();
    if (payload.inventory_id && payload.pos_service_id) {
      query = query.eq("inventory_id", payload.inventory_id as string).eq("pos_service_id", payload.pos_service_id as string);
    } else {
      query = query.eq("id", ctx.id);
    }
    const { error } = await query;
    return error ? failed(backendMessage(error)) : ok;
  }
  const rows = Array.isArray(payload.rows) ? (payload.rows as Record<string, unknown>[]) : [payload];
  const { error, status } = await tableByName(ctx.table).upsert(
    rows.map((r) => stripBookkeeping(r)),
    { onConflict: "inventory_id,pos_service_id" },
  );
  return error ? refused(error, status) : ok;
}

/**
 * Removes a pushed entry. When the entry was merged with a newer write while it
 * was on its way, only what was pushed is taken out: a relative change merged
 * meanwhile stays queued. Returns the entry that is still queued, if any.
 * `local.update` gets what is still queued and the local row as it stands.
 * `local.keep`, given the local row, says that it changed after it was sent:
 * then nothing is settled. `serverTime` is stamped on the record's other entries.
 * One transaction for the entry and the local row.
 */
async function settleEntry(
  pushed: SyncQueueEntry,
  appliedDeltas: Partial<Record<string, number>> = {},
  local?: {
    table: Table<LocalRow, string>;
    update: (left: SyncQueueEntry | null, row: LocalRow | undefined) => Promise<void>;
    keep?: (row: LocalRow | undefined) => boolean;
  },
  serverTime?: string,
): Promise<SyncQueueEntry | null> {
  const tables = local ? [db.syncQueue, local.table] : [db.syncQueue];
  return inSettleBatch(() =>
    db.transaction("rw", tables, async () => {
      const [current, row] = await Promise.all([db.syncQueue.get(pushed.id), local ? local.table.get(pushed.recordId) : undefined]);
      if (local?.keep?.(row)) return current ?? null;
      const { left, written } = settleAgainst(pushed, current, appliedDeltas);
      const stamped = serverTime ? stampServerTime(pushed, serverTime) : undefined;
      // The queue write is already issued, so whatever the update reads or writes comes after it.
      await Promise.all([written, stamped, local?.update(left, row)]);
      return left;
    }),
  );
}

interface SettleJob {
  work: () => Promise<unknown>;
  done: (ok: boolean, value: unknown) => void;
}

let settleJobs: SettleJob[] = [];
let settlingBatch = false;
/** While a push run holds this above 0, settling waits for a batch to fill (or a flush). */
let deferSettling = 0;
const SETTLE_BATCH = 64;

/**
 * Runs local settling work in a shared write transaction: during a push run the
 * work of up to 64 entries shares one commit, taken while the next requests are
 * on their way. Each piece of work settles (or fails) once its batch has
 * committed. A batch lost to a closed page only means its entries are sent
 * again, which the back-end absorbs (inserts by id, stock changes by entry id).
 */
function inSettleBatch<T>(work: () => Promise<T>): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    settleJobs.push({ work, done: (ok, value) => (ok ? resolve(value as T) : reject(value)) });
    if (deferSettling === 0 || settleJobs.length >= SETTLE_BATCH) flushSettling();
  });
}

function flushSettling(): void {
  if (!settlingBatch && settleJobs.length) void drainSettleJobs();
}

async function drainSettleJobs(): Promise<void> {
  settlingBatch = true;
  while (settleJobs.length) {
    const batch = settleJobs;
    settleJobs = [];
    const results: [boolean, unknown][] = [];
    try {
      await db.transaction("rw", db.tables, async () => {
        for (const job of batch) {
          try {
            results.push([true, await job.work()]);
          } catch (error) {
            results.push([false, error]);
          }
        }
      });
      batch.forEach((job, i) => job.done(...results[i]));
    } catch (error) {
      for (const job of batch) job.done(false, error);
    }
  }
  settlingBatch = false;
}

/** Records on the record's other queued entries the change time this device's write produced. */
function stampServerTime(pushed: SyncQueueEntry, serverTime: string): Promise<unknown> {
  const store = localStoreName(pushed.table);
  return db.syncQueue
    .where("recordId")
    .equals(pushed.recordId)
    .filter((e) => e.id !== pushed.id && localStoreName(e.table) === store)
    .modify({ seenServerAt: serverTime });
}

/**
 * What is left of a pushed entry, given the entry as it stands now; issues the
 * queue write (inside the caller's transaction) without waiting for it.
 */
function settleAgainst(
  pushed: SyncQueueEntry,
  current: SyncQueueEntry | undefined,
  appliedDeltas: Partial<Record<string, number>>,
): { left: SyncQueueEntry | null; written: Promise<unknown> } {
  const done = Promise.resolve();
  if (!current) return { left: null, written: done };
  if (current.createdAt === pushed.createdAt) return { left: null, written: db.syncQueue.delete(pushed.id) };
  const payload = { ...current.payload };
  let touched = false;
  for (const [key, applied] of Object.entries(appliedDeltas)) {
    if (!isNumber(applied)) continue;
    if (isNumber(payload[key])) {
      const left = (payload[key] as number) - applied;
      if (Math.abs(left) < 1e-9) delete payload[key];
      else payload[key] = left;
      touched = true;
    }
  }
  if (!touched) return { left: current, written: done };
  const meaningful = Object.keys(payload).filter((k) => k !== "id" && k !== "shop_id");
  if (meaningful.length === 0) return { left: null, written: db.syncQueue.delete(pushed.id) };
  const next = { ...current, payload };
  return { left: next, written: db.syncQueue.put(next) };
}

async function entryPayload(ctx: Ctx): Promise<Record<string, unknown>> {
  const payload = { ...(ctx.entry.payload ?? {}) };
  if (ctx.entry.operation === "delete") return payload;
  // An insert sends the row as it stands here; an update only the columns its changes set.
  const insert = ctx.entry.operation === "insert";
  if (ctx.store === "repairs") return insert ? toRepairCloudPayload(ctx.local ?? payload) : changedRepairColumns(payload);
  if (ctx.store === "transactions") return stripBookkeeping(insert || sendsWholeRow(ctx.entry) ? (ctx.local ?? payload) : payload);
  return stripBookkeeping(payload);
}

/** A queued update of a sale that names no column (re-queued from a pending row): the row as it stands goes. */
function sendsWholeRow(entry: SyncQueueEntry): boolean {
  return Object.keys(entry.payload ?? {}).every((k) => k === "id" || k === "shop_id");
}

const MERGE_ROUNDS = 4;

/**
 * An update whose entry knows what its columns held before: the back-end's row is
 * read, only the columns still to change are sent (see `columnsToSend`), and
 * only while the row is as it was read, so a write of another device in between
 * is read and joined too rather than overwritten.
 */
async function mergedUpdate(ctx: Ctx, payload: Record<string, unknown>): Promise<Outcome> {
  const changedAt = timeOf(payload.updated_at) || timeOf(ctx.entry.createdAt);
  const columns: Record<string, unknown> = { ...payload };
  // The first read may come from the run's read ahead. Only a write made while that row was still
  // current is taken from it: otherwise the row is read again alone, in a round of its own.
  let ahead = await ctx.ahead?.take(ctx.store, ctx.id);
  for (let round = 0; round < MERGE_ROUNDS + MAX_STRIP_ROUNDS; round++) {
    let server: Record<string, unknown> | null;
    const readAhead = ahead;
    ahead = undefined;
    if (readAhead) server = readAhead;
    else {
      let read = tableByName(ctx.table).select("*").eq("id", ctx.id);
      if (ctx.shopId) read = read.eq("shop_id", ctx.shopId);
      const { data, error } = await read.limit(1);
      if (error) return failed(backendMessage(error));
      server = Array.isArray(data) && data.length ? (data[0] as Record<string, unknown>) : null;
    }
    if (!server) return updateById(ctx, withoutKeys(columns));
    const send = columnsToSend(ctx.store, columns, ctx.entry.base, server, changedAt);
    if (Object.keys(send).length === 0) {
      // Nothing to write is only decided on a row read just now.
      if (readAhead) {
        round--;
        continue;
      }
      return { ok: true, row: server, serverTime: serverTimeOf(server) };
    }
    let write = tableByName(ctx.table).update(send).eq("id", ctx.id);
    if (ctx.shopId) write = write.eq("shop_id", ctx.shopId);
    if (typeof server.updated_at === "string") write = write.eq("updated_at", server.updated_at);
    const res = await write.select("*");
    if (res.error) {
      const column = strippableColumn(res.error, send);
      if (!column) return failed(backendMessage(res.error));
      delete columns[column];
      console.warn(`[Sync] Removed unknown column ${column} from ${ctx.table} update`);
      if (Object.keys(withoutKeys(columns)).length === 0) return { ok: true, done: "emptied" };
      continue;
    }
    const back = Array.isArray(res.data) && res.data.length ? (res.data[0] as Record<string, unknown>) : null;
    if (back) return { ok: true, row: back, serverTime: serverTimeOf(back) };
    // Changed (or gone) since it was read: read it again.
    if (readAhead) {
      round--;
      continue;
    }
    if (round >= MERGE_ROUNDS - 1) break;
  }
  return failed(`Update ${ctx.table}/${ctx.id} kept changing on the back-end; it will be tried again`);
}

function withoutKeys(payload: Record<string, unknown>): Record<string, unknown> {
  const { id: _id, updated_at: _at, ...rest } = payload;
  void _id;
  void _at;
  return rest;
}

async function handleEntry(ctx: Ctx): Promise<Outcome> {
  const { entry } = ctx;
  if (entry.operation !== "delete" && (await isDeletedHere(ctx))) {
    // Deleted on purpose on this device: if an earlier send did reach the back-end, it goes there too.
    const outcome = await deleteOnBackend(ctx);
    if (outcome.ok) await storeTable(ctx.store)?.delete(ctx.id);
    return outcome;
  }
  const payload = withoutWriteOnly(ctx.store, await entryPayload(ctx));
  if (ctx.store === "inventoryPosServices") return handleLinks(ctx, payload);
  if (ctx.store === "inventory" && entry.operation === "update" && isNumber(payload.stock_delta)) {
    return handleStockDelta(ctx, payload);
  }
  const rowDelta =
    entry.operation === "update"
      ? deltaColumns(ctx.store).find((d) => d.procedure !== "adjust_inventory_stock" && isNumber(payload[d.delta]))
      : undefined;
  if (rowDelta) return handleRowDelta(ctx, payload, rowDelta);
  if (entry.operation === "insert" && ctx.store === "transactions") {
    const result = await insertTransactionInCloud(ctx.id, payload);
    if (!result.ok) return failed(result.error);
    const settling = inSettleBatch(() =>
      db.transaction("rw", db.transactions, db.syncQueue, async () => {
        const [local, current] = await Promise.all([db.transactions.get(ctx.id), db.syncQueue.get(entry.id)]);
        // A sale written again since it was read stays pending and queued: its newer state goes next.
        if (local && local._modifiedAt !== ctx.local?._modifiedAt) return;
        // Stores the back-end's row as synced and drops the sale's queue entries.
        if (local) await storePushedSaleInside(local, result.value);
        // No local row to mark: only the entry goes.
        else await settleAgainst(entry, current, {}).written;
      }),
    );
    return { ok: true, done: "skipped", settling };
  }
  if (entry.operation === "insert") return insertRow(ctx, payload);
  if (entry.operation === "update") {
    if (entry.base && changeTimeColumn(ctx.store) === "updated_at") return mergedUpdate(ctx, payload);
    if (await conflictSkip(ctx, payload)) return { ok: true, done: "skipped", settling: settleEntry(ctx.entry) };
    const columns = { ...payload };
    delete columns.id;
    for (const d of deltaColumns(ctx.store)) delete columns[d.delta];
    if (Object.keys(columns).length === 0) return ok;
    return updateById(ctx, columns);
  }
  return deleteOnBackend(ctx);
}

async function isDeletedHere(ctx: Ctx): Promise<boolean> {
  if (ctx.store === "repairs") return isRepairTombstoned(ctx.id);
  return ctx.tombstoned === true;
}

async function deleteOnBackend(ctx: Ctx): Promise<Outcome> {
  let query = tableByName(ctx.table).delete().eq("id", ctx.id);
  if (ctx.shopId) query = query.eq("shop_id", ctx.shopId);
  const { error } = await query;
  return error ? failed(backendMessage(error)) : ok;
}

async function markPushed(ctx: Ctx, outcome: Extract<Outcome, { ok: true }>): Promise<void> {
  // The handler has already settled the entry and the local row.
  if (outcome.done === "skipped") return;
  const table = ctx.entry.operation === "delete" || ctx.store === "inventoryPosServices" ? null : storeTable(ctx.store);
  if (!table) {
    await settleEntry(ctx.entry);
    return;
  }
  const sentRow = SENDS_LOCAL_ROW.has(ctx.store);
  await settleEntry(
    ctx.entry,
    {},
    {
      table,
      // A row written again after it was read for this push keeps its newer state pending and queued.
      keep: (row) => sentRow && !!row && row._modifiedAt !== ctx.local?._modifiedAt,
      update: async (left, row) => {
        if (left) return;
        const others = await db.syncQueue
          .where("recordId")
          .equals(ctx.id)
          .filter((e) => localStoreName(e.table) === ctx.store)
          .count();
        // The back-end's row after a repair's write or a joined update: what this device shows now.
        const stored = outcome.row && (ctx.store === "repairs" || (ctx.entry.operation === "update" && ctx.entry.base));
        if (stored && outcome.row && others === 0) {
          await table.put(asSyncedRow(ctx.store, outcome.row));
          return;
        }
        if (others > 0) return;
        if (row && row._syncStatus !== "synced") await table.put({ ...row, _syncStatus: "synced" });
      },
    },
    outcome.serverTime,
  );
}

/** An answer that says the signed-in account may not write this record. */
const REFUSED = /row-level security|permission denied|42501|matched no row/i;

/** Network failures: the request got no answer. */
const UNANSWERED = /fetch|network|timed? ?out|ECONN|socket|load failed/i;

async function markFailed(ctx: Ctx, error: string, final = false): Promise<void> {
  console.warn(`[Sync] Push failed for ${ctx.store}/${ctx.entry.operation}:`, error);
  const attempts = (ctx.entry.attempts ?? 0) + 1;
  if (final) {
    // Sending it again would be refused again: kept and shown, not sent until it is written anew.
    await inSettleBatch(() => db.syncQueue.update(ctx.entry.id, { attempts, error, final: true }));
    return;
  }
  if (REFUSED.test(error) && isKeptShop(ctx.shopId)) {
    // Work of an account that is not signed in: kept and shown, not retried with this account's token.
    await inSettleBatch(() => db.syncQueue.update(ctx.entry.id, { attempts, error: WAITING_FOR_ACCOUNT, waiting: true }));
    return;
  }
  await inSettleBatch(() => db.syncQueue.update(ctx.entry.id, { attempts, error }));
  if (ctx.store === "transactions") await noteRefusedRecord(ctx.id, error);
  if (attempts >= 3 && !NEVER_GIVEN_UP.has(ctx.store)) {
    console.warn(`[Sync] Giving up on ${ctx.store}/${ctx.id} after 3 attempts`);
  }
}

/** The whole queue in the order it is sent, read a chunk at a time with the page given its turn between chunks. */
async function readQueueInOrder(): Promise<SyncQueueEntry[]> {
  const order = (await db.syncQueue.orderBy("createdAt").primaryKeys()) as string[];
  const byId = await readIdRuns(db.syncQueue, [...order].sort());
  const out: SyncQueueEntry[] = [];
  for (const id of order) {
    const entry = byId.get(id);
    if (entry) out.push(entry);
  }
  return out;
}

/** Relative changes fixed per transaction: a big queue's are marked a chunk at a time, the page given its turn between. */
const FIX_CHUNK = 1000;

/**
 * Fixes the relative changes (stock, batches, use counts) of this run before any is sent: each is sent
 * under its entry's id, so a change queued meanwhile starts an entry of its own
 * instead of growing one that may already be applied.
 */
async function fixDeltas(entries: SyncQueueEntry[]): Promise<SyncQueueEntry[]> {
  const open = entries.filter(
    (e) => !e.sentAt && e.operation === "update" && deltaColumns(e.table).some((d) => isNumber(e.payload?.[d.delta])),
  );
  if (!open.length) return entries;
  const fixed = new Map<string, SyncQueueEntry>();
  const at = nowIso();
  for (let i = 0; i < open.length; i += FIX_CHUNK) {
    if (i) await yieldToPage();
    await db.transaction("rw", db.syncQueue, async () => {
      const current = await db.syncQueue.bulkGet(open.slice(i, i + FIX_CHUNK).map((e) => e.id));
      const marked = current.filter((e): e is SyncQueueEntry => !!e).map((e) => ({ ...e, sentAt: e.sentAt ?? at }));
      await db.syncQueue.bulkPut(marked);
      for (const e of marked) fixed.set(e.id, e);
    });
  }
  const opened = new Set(open);
  return entries.filter((e) => !opened.has(e) || fixed.has(e.id)).map((e) => fixed.get(e.id) ?? e);
}

/**
 * The run's entries with each effect of a record moved after that record's last entry in the run,
 * so a sale, refund or exchange queued after its own movements still takes them along at once.
 */
function effectsAfterTheirRecords(entries: SyncQueueEntry[]): SyncQueueEntry[] {
  const last = new Map<string, number>();
  entries.forEach((e, i) => {
    if (localStoreName(e.table) === "transactions") last.set(e.recordId, i);
  });
  if (!last.size) return entries;
  const out: SyncQueueEntry[] = [];
  const waiting = new Map<string, SyncQueueEntry[]>();
  entries.forEach((e, i) => {
    const record = e.effectOf ? last.get(e.effectOf) : undefined;
    if (record !== undefined && record > i) {
      const list = waiting.get(e.effectOf!) ?? [];
      list.push(e);
      waiting.set(e.effectOf!, list);
    } else out.push(e);
    if (localStoreName(e.table) === "transactions" && last.get(e.recordId) === i) out.push(...(waiting.get(e.recordId) ?? []));
  });
  return out;
}

/** The local rows a run sends, read ahead of it a chunk at a time, and the run's deleted sales. */
async function readRunRows(entries: SyncQueueEntry[]): Promise<{ rows: Map<string, Map<string, LocalRow>>; deletedSales: Set<string> }> {
  const wanted = new Map<string, Set<string>>();
  for (const e of entries) {
    const store = localStoreName(e.table);
    if (!SENDS_LOCAL_ROW.has(store) || e.operation === "delete") continue;
    if (!wanted.has(store)) wanted.set(store, new Set());
    wanted.get(store)!.add(e.recordId);
  }
  const out = new Map<string, Map<string, LocalRow>>();
  for (const [store, ids] of wanted) {
    const list = [...ids];
    const found = await bulkGetInTurns(storeTable(store)!, list);
    const byId = new Map<string, LocalRow>();
    found.forEach((row, i) => {
      if (row) byId.set(list[i], row);
    });
    out.set(store, byId);
  }
  return { rows: out, deletedSales: await tombstonedSaleIds([...(wanted.get("transactions") ?? [])]) };
}

async function pushOnce(shopIds: Set<string>): Promise<void> {
  // No network at all skips the run; while the back-end is known not to answer, one light question
  // first, and the run goes only when it answers again.
  if (!browserOnline() || (!isOnline() && !(await probeBackend()))) return;
  for (const shop of shopIds) {
    if (!shop) continue;
    try {
      await requeuePendingRepairs(shop);
      await requeuePendingTransactions(shop);
    } catch (error) {
      console.warn("[Sync] Re-queue before push failed:", errorMessage(error));
    }
  }
  const queued = (await readQueueInOrder()).filter((e) => !e.waiting && !e.final);
  if (queued.length === 0) {
    notePushRun(null, true);
    return;
  }
  console.log(`[Sync] Pushing ${queued.length} queued items...`);
  const entries = effectsAfterTheirRecords(await fixDeltas(queued));
  const { rows, deletedSales } = await readRunRows(entries);
  const active = [...shopIds].find(Boolean) ?? "";
  const ahead = new ServerRowsAhead(entries, active);
  const notify = new Map<string, Set<string>>();
  // Change times this run's own writes produced, by store and record.
  const written = new Map<string, string>();
  const settling = new Map<string, Promise<unknown>>();
  const settlements: Promise<unknown>[] = [];
  const records: RunRecords = { stored: new Set(), notStored: new Set(), known: new Map() };
  let lastError: string | null = null;
  let answered = 0;
  let unanswered = 0;
  deferSettling++;
  try {
    for (const entry of entries) {
      if (!isOnline()) break;
      const store = localStoreName(entry.table);
      const ctx: Ctx = {
        store,
        table: backendTableName(store),
        id: entry.recordId,
        shopId: entryShop(entry, active),
        entry,
        local: rows.get(store)?.get(entry.recordId),
        seenServerAt: written.get(`${store}/${entry.recordId}`) ?? entry.seenServerAt,
        tombstoned: store === "transactions" && deletedSales.has(entry.recordId),
        ahead,
      };
      // Requests go one at a time, in queue order; settling an entry locally runs alongside
      // the next request, except that a record's next entry waits for its previous one.
      const key = `${store}/${entry.recordId}`;
      const before = settling.get(key);
      if (before) {
        // Settle at once while this record's previous entry finishes.
        deferSettling--;
        flushSettling();
        try {
          await before;
        } finally {
          deferSettling++;
        }
      }
      // What a record causes waits for the record: nothing of a refused or held sale or return moves.
      if (entry.effectOf) {
        ctx.effectRoute = await effectRoute(entry.effectOf, records);
        if (ctx.effectRoute === "hold") continue;
      }
      let outcome: Outcome;
      try {
        outcome = await handleEntry(ctx);
      } catch (error) {
        outcome = failed(errorMessage(error) || "Network error");
      }
      if (store === "transactions") (outcome.ok ? records.stored : records.notStored).add(entry.recordId);
      // Whatever this entry did to the record, a row read ahead for it is no longer what the back-end holds.
      ahead.forget(store, entry.recordId);
      let settled: Promise<unknown>;
      if (outcome.ok) {
        answered++;
        const pushed = outcome;
        if (pushed.serverTime) written.set(key, pushed.serverTime);
        settled = Promise.resolve(pushed.settling).then(() => markPushed(ctx, pushed));
        if (store === "transactions" || store === "repairs") {
          const shop = active || ctx.shopId;
          if (!notify.has(store)) notify.set(store, new Set());
          notify.get(store)!.add(shop);
        }
      } else {
        if (!outcome.final && UNANSWERED.test(outcome.error)) unanswered++;
        else answered++;
        lastError = outcome.error;
        settled = markFailed(ctx, outcome.error, outcome.final);
      }
      const guarded = settled.catch((error: unknown) => console.warn("[Sync] Settling a pushed entry failed:", errorMessage(error)));
      settling.set(key, guarded);
      settlements.push(guarded);
    }
  } finally {
    deferSettling--;
    flushSettling();
  }
  await Promise.all(settlements);
  notePushRun(lastError, answered > 0 || unanswered === 0);
  const now = nowIso();
  const pulled = new Set<string>(PULLED_STORES);
  await db.syncMeta.filter((m) => !!m.store && pulled.has(m.store)).modify({ lastPushedAt: now });
  for (const [store, shops] of notify) for (const shop of shops) notifyLocalDataChanged(store, shop);
}

let running: Promise<void> | null = null;
let followUp: Promise<void> | null = null;
let followUpShops = new Set<string>();

/**
 * Pushes the whole queue once. Only one push runs at a time: a caller that finds
 * one running waits for it and then for one more run that covers its shop too,
 * so a queued stock change is never applied twice by overlapping runs.
 */
export function pushSyncQueue(shopId?: string | null): Promise<void> {
  if (!running) {
    running = pushOnce(new Set(shopId ? [shopId] : [])).finally(() => {
      running = null;
    });
    return running;
  }
  if (shopId) followUpShops.add(shopId);
  if (!followUp) {
    followUp = running
      .catch(() => undefined)
      .then(() => {
        const shops = followUpShops;
        followUpShops = new Set();
        followUp = null;
        return pushSyncQueue([...shops][0] ?? null).then(async () => {
          for (const extra of [...shops].slice(1)) await pushSyncQueue(extra);
        });
      });
  }
  return followUp;
}

async function pendingCount(store: "repairs" | "transactions", shopId?: string | null): Promise<number> {
  const table = (store === "repairs" ? db.repairs : db.transactions) as Table<LocalRow, string>;
  const pending = table.where("_syncStatus").equals("pending");
  if (!shopId) return pending.count();
  return pending.filter((r) => r.shop_id === shopId).count();
}

/** Pushes in rounds until nothing is left; false when the rounds run out. */
export async function pushSyncWithRetryNow(rounds = 8, pauseMs = 1500, shopId?: string | null): Promise<boolean> {
  for (let round = 0; round < rounds; round++) {
    if (shopId) {
      try {
        await requeuePendingRepairs(shopId);
        await requeuePendingTransactions(shopId);
      } catch (error) {
        console.warn("[Sync] Re-queue failed:", errorMessage(error));
      }
    }
    try {
      await pushSyncQueue(shopId ?? null);
    } catch (error) {
      console.warn("[Sync] Push round failed:", errorMessage(error));
    }
    const queued = await db.syncQueue.count();
    const repairs = await pendingCount("repairs", shopId);
    const sales = await pendingCount("transactions", shopId);
    if (queued === 0 && repairs === 0 && sales === 0) return true;
    if (round < rounds - 1) await new Promise((r) => setTimeout(r, pauseMs));
  }
  return false;
}

export async function pushSyncWithRetry(rounds = 8, pauseMs = 1500, shopId?: string | null): Promise<boolean> {
  const result = await runSerialSyncTask(`push-retry:${shopId || "all"}`, () => pushSyncWithRetryNow(rounds, pauseMs, shopId));
  return result === true;
}

/** Why a record's writes were not sent now: `offline`, `no_row` (the back-end lacks the record), or `failed`. */
export type PushFailure = Coded<"offline" | "no_row" | "failed">;

/**
 * Sends the queued writes of one record now, outside a push run, in queue order;
 * the first failure stops and comes back (the entry keeps it, as in a run).
 */
export async function pushQueuedRecord(store: string, id: string, shopId: string): Promise<Result<void, PushFailure>> {
  if (!isOnline()) return failWith("offline", SAVED_OFFLINE);
  const name = localStoreName(store);
  const entries = (await db.syncQueue.where("recordId").equals(id).toArray())
    .filter((e) => localStoreName(e.table) === name && !e.waiting)
    .sort((a, b) => a.createdAt.localeCompare(b.createdAt));
  const local = SENDS_LOCAL_ROW.has(name) ? await storeTable(name)?.get(id) : undefined;
  for (const entry of entries) {
    const ctx: Ctx = { store: name, table: backendTableName(name), id, shopId: entry.shop_id || shopId, entry, local };
    if (entry.effectOf) {
      ctx.effectRoute = await effectRoute(entry.effectOf);
      if (ctx.effectRoute === "hold") continue;
    }
    let outcome: Outcome;
    try {
      outcome = await handleEntry(ctx);
    } catch (error) {
      outcome = failed(errorMessage(error) || "Network error");
    }
    if (!outcome.ok) {
      const marking = markFailed(ctx, outcome.error);
      flushSettling();
      await marking;
      return failWith(outcome.code ?? "failed", outcome.error);
    }
    flushSettling();
    await outcome.settling;
    const marking = markPushed(ctx, outcome);
    flushSettling();
    await marking;
  }
  if (entries.length) notifyLocalDataChanged(name, shopId);
  return resultOk();
}
