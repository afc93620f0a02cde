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
} from "./db";
import type { Table } from "dexie";
import {
  backendMessage,
  isIdUniqueViolation,
  isUniqueViolation,
  strippableColumn,
  type BackendError,
} from "./backendErrors";
import { recordClient as supabase, errorMessage } from "./supabase";
import { runSerialSyncTask } from "./syncChain";
import { requeuePendingRepairs, toRepairCloudPayload } from "./repairWrites";
import { insertTransactionInCloud, requeuePendingTransactions, storePushedSaleInside } from "./saleWrites";

import { changeTimeColumn, deltaColumns, type DeltaColumn } from "./tables";

export { changeTimeColumn };

/** The stores the pull reads, in this order (repairs have their own reader). */
export const PULLED_STORES = SHOP_STORES.filter((store) => store !== "repairs");

const NEVER_GIVEN_UP = new Set(["repairs", "customers", "transactions"]);
const MAX_STRIP_ROUNDS = 6;
const CONFLICT_WINDOW_MS = 3000;

/** `skipped`: the handler settled the entry and the local row itself. */
type Outcome = { ok: true; done?: "emptied" | "skipped" } | { ok: false; error: string };

const ok: Outcome = { ok: true };
const failed = (error: string): Outcome => ({ ok: false, error });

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
  table: string;
  id: string;
  shopId: string;
  entry: SyncQueueEntry;
}

async function insertRow(ctx: Ctx, payload: Record<string, unknown>): Promise<Outcome> {
  const row: Record<string, unknown> = { ...payload };
  if (row.id === undefined || row.id === null) row.id = ctx.id;
  let error: BackendError | null = null;
  let returned: Record<string, unknown> | null = null;
  for (let round = 0; round <= MAX_STRIP_ROUNDS; round++) {
    const res = await supabase.from(ctx.table).insert(row).select();
    error = res.error;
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
  if (error) return failed(backendMessage(error));
  if (ctx.store === "repairs" && returned) {
    await db.repairs.put(asSyncedRow("repairs", returned));
  }
  return ok;
}

/** Updates the row by id within its shop, asking for the id back: no row back is a failure. */
async function updateById(ctx: Ctx, columns: Record<string, unknown>): Promise<Outcome> {
  const row: Record<string, unknown> = { ...columns };
  for (let round = 0; round < MAX_STRIP_ROUNDS; round++) {
    let query = supabase.from(ctx.table).update(row).eq("id", ctx.id);
    if (ctx.shopId) query = query.eq("shop_id", ctx.shopId);
    const res = await query.select("id");
    if (!res.error) {
      if (Array.isArray(res.data) && res.data.length > 0) return ok;
      return failed(`Update ${ctx.table}/${ctx.id} matched no row`);
    }
    const column = strippableColumn(res.error, row);
    if (!column) return failed(backendMessage(res.error));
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
  let query = supabase.from(ctx.table).select("*").eq("id", ctx.id);
  if (ctx.shopId) query = query.eq("shop_id", ctx.shopId);
  const { data, error } = await query.limit(1);
  if (error || !Array.isArray(data) || data.length === 0) return false;
  const server = data[0] as Record<string, unknown>;
  const serverTime = timeOf(server.updated_at);
  const localTime = timeOf(payload.updated_at) || timeOf(ctx.entry.createdAt);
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
  const { data, error } = await supabase.rpc("adjust_inventory_stock", {
    p_id: ctx.id,
    p_shop_id: shop ?? "",
    p_delta: delta,
  });
  if (error) return failed(backendMessage(error));
  const level = typeof data === "number" ? data : typeof data === "string" && data !== "" ? Number(data) : NaN;
  if (!Number.isFinite(level)) return failed(`adjust_inventory_stock matched no row for ${ctx.id}`);
  const rest: Record<string, unknown> = { ...payload };
  delete rest.stock_delta;
  delete rest.stock_level;
  delete rest.shop_id;
  delete rest.id;
  // The delta is applied: from here on the entry must not be pushed again for it.
  const remainder = await settleEntry(ctx.entry, { stock_delta: delta }, {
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
  });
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
  const { data, error } = await supabase.rpc(declared.procedure as "adjust_batch_remaining" | "adjust_promo_uses", {
    p_id: ctx.id,
    p_delta: amount,
  });
  if (error) return failed(backendMessage(error));
  const value = typeof data === "number" ? data : typeof data === "string" && data !== "" ? Number(data) : NaN;
  if (!Number.isFinite(value)) return failed(`${declared.procedure} matched no row for ${ctx.id}`);
  const table = storeTable(ctx.store);
  await settleEntry(ctx.entry, { [declared.delta]: amount }, table ? {
    table,
    update: async (left, row) => {
      if (!row) return;
      // The back-end's level, moved by what is still queued, is what this device shows from now on.
      const pending = left?.payload?.[declared.delta];
      await table.put({ ...row, [declared.absolute]: value + (isNumber(pending) ? pending : 0), _syncStatus: left ? "pending" : "synced" });
    },
  } : undefined);
  return { ok: true, done: "skipped" };
}

async function handleLinks(ctx: Ctx, payload: Record<string, unknown>): Promise<Outcome> {
  if (ctx.entry.operation === "delete") {
    let query = supabase.from(ctx.table).delete();
    if (payload.inventory_id && payload.pos_service_id) {
      query = query.eq("inventory_id", payload.inventory_id as string).eq("pos_service_id", payload.pos_service_id as string);
    } else {
      query = query.eq("id", ctx.id);
    }
    const { error } = await query;
    return error ? failed(backendMessage(error)) : ok;
  }
  const rows = Array.isArray(payload.rows) ? (payload.rows as Record<string, unknown>[]) : [payload];
  const { error } = await supabase
    .from(ctx.table)
    .upsert(rows.map((r) => stripBookkeeping(r)), { onConflict: "inventory_id,pos_service_id" });
  return error ? failed(backendMessage(error)) : ok;
}

/**
 * Removes a pushed entry. When the entry was merged with a newer write while it
 * was on its way, only what was pushed is taken out: a relative change merged
 * meanwhile stays queued. Returns the entry that is still queued, if any.
 * `local.update` gets what is still queued and the local row as it stands.
 */
async function settleEntry(
  pushed: SyncQueueEntry,
  appliedDeltas: Partial<Record<string, number>> = {},
  local?: {
    table: Table<LocalRow, string>;
    update: (left: SyncQueueEntry | null, row: LocalRow | undefined) => Promise<void>;
  },
): Promise<SyncQueueEntry | null> {
  // One transaction for the entry and the local row: fewer commits per pushed entry.
  const tables = local ? [db.syncQueue, local.table] : [db.syncQueue];
  return db.transaction("rw", tables, async () => {
    // The local row is read alongside the queue entry: settling touches only the queue.
    const [current, row] = await Promise.all([
      db.syncQueue.get(pushed.id),
      local ? local.table.get(pushed.recordId) : undefined,
    ]);
    const { left, written } = settleAgainst(pushed, current, appliedDeltas);
    // The queue write is already issued, so whatever the update reads or writes comes after it.
    await Promise.all([written, local?.update(left, row)]);
    return left;
  });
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
  if (ctx.store === "repairs") {
    const local = await db.repairs.get(ctx.id);
    return toRepairCloudPayload(local ?? payload);
  }
  if (ctx.store === "transactions") {
    const local = await db.transactions.get(ctx.id);
    return stripBookkeeping(local ?? payload);
  }
  return stripBookkeeping(payload);
}

async function handleEntry(ctx: Ctx): Promise<Outcome> {
  const { entry } = ctx;
  if (ctx.store === "repairs" && entry.operation !== "delete" && isRepairTombstoned(ctx.id)) {
    let query = supabase.from(ctx.table).delete().eq("id", ctx.id);
    if (ctx.shopId) query = query.eq("shop_id", ctx.shopId);
    const { error } = await query;
    if (error) return failed(backendMessage(error));
    await db.repairs.delete(ctx.id);
    return ok;
  }
  const payload = withoutWriteOnly(ctx.store, await entryPayload(ctx));
  if (ctx.store === "inventoryPosServices") return handleLinks(ctx, payload);
  if (ctx.store === "inventory" && entry.operation === "update" && isNumber(payload.stock_delta)) {
    return handleStockDelta(ctx, payload);
  }
  const rowDelta = entry.operation === "update" ? deltaColumns(ctx.store).find((d) => d.procedure !== "adjust_inventory_stock" && isNumber(payload[d.delta])) : undefined;
  if (rowDelta) return handleRowDelta(ctx, payload, rowDelta);
  if (entry.operation === "insert" && ctx.store === "transactions") {
    const result = await insertTransactionInCloud(ctx.id, payload);
    if (!result.ok) return failed(result.error);
    await db.transaction("rw", db.transactions, db.syncQueue, async () => {
      const [local, current] = await Promise.all([db.transactions.get(ctx.id), db.syncQueue.get(entry.id)]);
      // Stores the back-end's row as synced and drops the sale's queue entries.
      if (local) await storePushedSaleInside(local, result);
      // No local row to mark: only the entry goes.
      else await settleAgainst(entry, current, {}).written;
    });
    return { ok: true, done: "skipped" };
  }
  if (entry.operation === "insert") return insertRow(ctx, payload);
  if (entry.operation === "update") {
    if (await conflictSkip(ctx, payload)) {
      await settleEntry(ctx.entry);
      return { ok: true, done: "skipped" };
    }
    const columns = { ...payload };
    delete columns.id;
    for (const d of deltaColumns(ctx.store)) delete columns[d.delta];
    if (Object.keys(columns).length === 0) return ok;
    return updateById(ctx, columns);
  }
  let query = supabase.from(ctx.table).delete().eq("id", ctx.id);
  if (ctx.shopId) query = query.eq("shop_id", ctx.shopId);
  const { error } = await query;
  return error ? failed(backendMessage(error)) : ok;
}

async function markPushed(ctx: Ctx, outcome: Outcome): Promise<void> {
  // The handler has already settled the entry and the local row.
  if (outcome.ok && outcome.done === "skipped") return;
  const table = ctx.entry.operation === "delete" || ctx.store === "inventoryPosServices" ? null : storeTable(ctx.store);
  if (!table) {
    await settleEntry(ctx.entry);
    return;
  }
  await settleEntry(ctx.entry, {}, {
    table,
    update: async (left, row) => {
      if (left) return;
      const others = await db.syncQueue.where("recordId").equals(ctx.id).filter((e) => localStoreName(e.table) === ctx.store).count();
      if (others > 0) return;
      if (row && row._syncStatus !== "synced") await table.put({ ...row, _syncStatus: "synced" });
    },
  });
}

async function markFailed(ctx: Ctx, error: string): Promise<void> {
  console.warn(`[Sync] Push failed for ${ctx.store}/${ctx.entry.operation}:`, error);
  const attempts = (ctx.entry.attempts ?? 0) + 1;
  await db.syncQueue.update(ctx.entry.id, { attempts, error });
  if (attempts >= 3 && !NEVER_GIVEN_UP.has(ctx.store)) {
    console.warn(`[Sync] Giving up on ${ctx.store}/${ctx.id} after 3 attempts`);
  }
}

async function pushOnce(shopIds: Set<string>): Promise<void> {
  if (!isOnline()) return;
  for (const shop of shopIds) {
    if (!shop) continue;
    try {
      await requeuePendingRepairs(shop);
      await requeuePendingTransactions(shop);
    } catch (error) {
      console.warn("[Sync] Re-queue before push failed:", errorMessage(error));
    }
  }
  const entries = await db.syncQueue.orderBy("createdAt").toArray();
  if (entries.length === 0) return;
  console.log(`[Sync] Pushing ${entries.length} queued items...`);
  const active = [...shopIds].find(Boolean) ?? "";
  const notify = new Map<string, Set<string>>();
  for (const entry of entries) {
    if (!isOnline()) break;
    const store = localStoreName(entry.table);
    const payloadShop = typeof entry.payload?.shop_id === "string" ? (entry.payload.shop_id as string) : "";
    const ctx: Ctx = {
      store,
      table: backendTableName(store),
      id: entry.recordId,
      shopId: entry.shop_id || payloadShop || active,
      entry,
    };
    let outcome: Outcome;
    try {
      outcome = await handleEntry(ctx);
    } catch (error) {
      outcome = failed(errorMessage(error) || "Network error");
    }
    if (outcome.ok) {
      await markPushed(ctx, outcome);
      if (store === "transactions" || store === "repairs") {
        const shop = active || ctx.shopId;
        if (!notify.has(store)) notify.set(store, new Set());
        notify.get(store)!.add(shop);
      }
    } else {
      await markFailed(ctx, outcome.error);
    }
  }
  const now = nowIso();
  const metas = await db.syncMeta.bulkGet([...PULLED_STORES]);
  const touched = metas.filter((m): m is NonNullable<typeof m> => !!m).map((m) => ({ ...m, lastPushedAt: now }));
  if (touched.length) await db.syncMeta.bulkPut(touched);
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
  const table = (store === "repairs" ? db.repairs : db.transactions) as unknown as Table<LocalRow, string>;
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
  const result = await runSerialSyncTask(`push-retry:${shopId || "all"}`, () =>
    pushSyncWithRetryNow(rounds, pauseMs, shopId),
  );
  return result === true;
}
