// Sales: written locally by the till, pushed by a short debounce that waits
// while a sale is still being saved, and recovered when the back-end lacks them.
import { asSyncedRow, db, isOnline, notifyLocalDataChanged, nowIso, stripBookkeeping, valuesIndexed, type LocalRow } from "./db";
import { noteRefusedRefund } from "./moneyConflicts";
import {
  backendMessage,
  isForeignKeyError,
  isIdUniqueViolation,
  isUniqueViolation,
  strippableColumn,
  type BackendError,
} from "./backendErrors";
import { columnsFor, errorMessage, supabase } from "./supabase";
import { localStore } from "../shared/webStorage";
import { deleteQueueEntriesFor, queueSyncOperation } from "./syncQueue";
import { dropDeletedSales, tombstonedSaleIds } from "./saleTombstones";
import { writeTogether } from "./repository";
import { forgetTillNumberOf } from "./tillNumber";
import { fail, ok, type Result } from "../shared/result";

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

const MAX_STRIP_ROUNDS = 6;

/** What the back-end holds of a sent sale: its row as answered, and whether its repair link waits. */
export interface PushedSale {
  row: Record<string, unknown> | null;
  linkDeferred?: boolean;
}

async function updateSaleById(
  id: string,
  row: Record<string, unknown>,
): Promise<{ error: BackendError | null; data: Record<string, unknown> | null; matched: boolean }> {
  const columns: Record<string, unknown> = { ...row };
  delete columns.id;
  let query = supabase.from("transactions").update(columnsFor("transactions", columns)).eq("id", id);
  if (typeof row.shop_id === "string") query = query.eq("shop_id", row.shop_id);
  const res = await query.select();
  const data = Array.isArray(res.data) && res.data.length ? (res.data[0] as Record<string, unknown>) : null;
  return { error: res.error, data, matched: !!data };
}

/** Why a sale whose receipt number another sale of the shop holds on the back-end is not sent. */
function receiptNumberTaken(receipt: unknown, error: BackendError): string {
  const text = `${error.details ?? ""} ${error.message ?? ""}`;
  if (typeof receipt !== "string" || !/receipt_number/i.test(text)) return backendMessage(error);
  return `Receipt ${receipt} is already used by another sale of this shop on the back-end, so this sale stays on this till. Ask your administrator to look at both sales before either is changed.`;
}

/**
 * Inserts a sale, stripping columns the back-end lacks; an existing id becomes
 * an update. A sale whose repair is not on the back-end yet is stored without
 * the link there, and reported as `linkDeferred` so the caller keeps it locally.
 */
export async function insertTransactionInCloud(id: string, payload: Record<string, unknown>): Promise<Result<PushedSale>> {
  try {
    const row: Record<string, unknown> = { ...payload, id };
    let error: BackendError | null = null;
    let data: Record<string, unknown> | null = null;
    for (let round = 0; round <= MAX_STRIP_ROUNDS; round++) {
      const res = await supabase.from("transactions").insert(columnsFor("transactions", row)).select();
      error = res.error;
      data = Array.isArray(res.data) && res.data.length ? (res.data[0] as Record<string, unknown>) : null;
      if (!error || isUniqueViolation(error) || round === MAX_STRIP_ROUNDS) break;
      const column = strippableColumn(error, row);
      if (!column) break;
      delete row[column];
    }
    if (!error) return ok({ row: data });
    if (isUniqueViolation(error)) {
      // The printed number is the sale's for good: a sale whose number another sale of the shop
      // holds is never renumbered, it stays on this till, queued, and says why.
      if (!isIdUniqueViolation(error)) {
        if (typeof row.shop_id === "string") forgetTillNumberOf(row.shop_id, row.receipt_number);
        return fail(receiptNumberTaken(row.receipt_number, error));
      }
      const up = await updateSaleById(id, row);
      if (!up.error) {
        return up.matched ? ok({ row: up.data }) : fail(`Update transactions/${id} matched no row`);
      }
      error = up.error;
    }
    if (isForeignKeyError(error) && row.repair_id) {
      const unlinked: Record<string, unknown> = { ...row, repair_id: null };
      if (unlinked.staff_id === undefined) unlinked.staff_id = null;
      const retry = await supabase.from("transactions").insert(columnsFor("transactions", unlinked)).select();
      if (!retry.error) {
        const back = Array.isArray(retry.data) && retry.data.length ? (retry.data[0] as Record<string, unknown>) : null;
        return ok({ row: back, linkDeferred: true });
      }
      if (isIdUniqueViolation(retry.error)) {
        const up = await updateSaleById(id, unlinked);
        if (up.error) return fail(backendMessage(up.error));
        if (!up.matched) return fail(`Update transactions/${id} matched no row`);
        return ok({ row: up.data, linkDeferred: true });
      }
      return fail(backendMessage(retry.error));
    }
    return fail(backendMessage(error));
  } catch (error) {
    return fail(errorMessage(error) || "Network error");
  }
}

/**
 * Stores what the back-end answered for a pushed sale, sent as `sent`. A sale
 * written again meanwhile stays pending and queued: its newer state goes next.
 */
async function storePushedSale(sent: LocalRow, pushed: PushedSale): Promise<void> {
  await db.transaction("rw", db.transactions, db.syncQueue, async () => {
    const local = await db.transactions.get(sent.id);
    if (!local || local._modifiedAt !== sent._modifiedAt) return;
    await storePushedSaleInside(local, pushed);
  });
}

/** The same, inside a transaction the caller holds over transactions and the queue. */
export async function storePushedSaleInside(local: LocalRow, pushed: PushedSale): Promise<void> {
  const base = pushed.row ? { ...local, ...pushed.row } : local;
  if (pushed.linkDeferred) {
    // The back-end holds the sale without its repair link; keep the link here and
    // retry it (as an update) once the repair is on the back-end.
    await db.transactions.put({ ...base, repair_id: local.repair_id, _syncStatus: "pending", _localOnly: false } as LocalRow);
    await deleteQueueEntriesFor("transactions", local.id);
    await queueSyncOperation("transactions", "update", local.id, { repair_id: local.repair_id, shop_id: local.shop_id });
    return;
  }
  await db.transactions.put(asSyncedRow("transactions", base));
  await deleteQueueEntriesFor("transactions", local.id);
}

async function pendingSales(shopId?: string | null): Promise<LocalRow[]> {
  const rows = await db.transactions.where("_syncStatus").equals("pending").toArray();
  return shopId ? rows.filter((r) => r.shop_id === shopId) : rows;
}

export async function requeuePendingTransactions(shopId?: string | null): Promise<number> {
  if (!isOnline()) return 0;
  // Keys first: usually every pending sale has its entry, and no row needs reading.
  const pendingIds = await db.transactions.where("_syncStatus").equals("pending").primaryKeys();
  if (!pendingIds.length) return 0;
  const queued = await valuesIndexed(db.syncQueue, "recordId", pendingIds);
  const unqueued = (await db.transactions.bulkGet(pendingIds.filter((id) => !queued.has(id)))).filter(
    (r): r is LocalRow => !!r && r._syncStatus === "pending" && (!shopId || r.shop_id === shopId),
  );
  let added = 0;
  for (const sale of unqueued) {
    await queueSyncOperation("transactions", sale._localOnly ? "insert" : "update", sale.id, toTransactionCloudPayload(sale));
    added++;
  }
  return added;
}

export async function forcePushPendingTransactions(shopId: string): Promise<{ synced: number; errors: string[] }> {
  if (!isOnline() || !shopId) return { synced: 0, errors: [] };
  await requeuePendingTransactions(shopId);
  let synced = 0;
  const errors = new Set<string>();
  for (const sale of await pendingSales(shopId)) {
    const result = await insertTransactionInCloud(sale.id, toTransactionCloudPayload(sale));
    if (result.ok) {
      await storePushedSale(sale, result.value);
      if (!result.value.linkDeferred) synced++;
    } else {
      errors.add(`${sale.receipt_number || sale.id}: ${result.error}`);
      await noteRefusedRefund(sale.id, result.error);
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
