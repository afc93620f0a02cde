// The local database: every page reads the shop's rows from here first and
// every write lands here first, marked pending, before the sync engine pushes it.
import { backendAnswers, browserOnline } from "./reachability";
import Dexie, { type IndexableType, type Table } from "dexie";
import { forgetKeptDaysOnWrites } from "./dayTotalsWatch";
import { DB_NAME } from "./dbName";
import { countRepairs, keepRepairCounts, REPAIR_COUNTS } from "./repairCounts";
import { generateUuid, makeReceiptNumber, makeTicketNumber } from "../shared/ids";
import { localStore } from "../shared/webStorage";
import {
  BOOKKEEPING_FIELDS,
  CLEARED_STORES,
  localStoreName,
  schemaOfVersion,
  writeOnlyColumns,
  type DailySalesRow,
  type KeptDayTotalsRow,
  type StoreRow,
  type SchemaVersion,
  type SyncBookkeeping,
} from "./tables";

export { generateUuid, makeReceiptNumber, makeTicketNumber };

export { DB_NAME };

export {
  SHOP_STORES,
  SYNCED_STORES,
  backendTableName,
  localStoreName,
  writeOnlyColumns,
  type DailySalesRow,
  type KeptDayTotalsRow,
  type StoreRow,
  type SyncBookkeeping,
} from "./tables";

/** A row of a mirrored store as generic sync code sees it: the back-end row, plus bookkeeping. */
export interface LocalRow extends SyncBookkeeping {
  id: string;
  shop_id: string;
  [column: string]: unknown;
}

export type SyncOperation = "insert" | "update" | "delete";

export interface SyncQueueEntry {
  id: string;
  table: string;
  operation: SyncOperation;
  recordId: string;
  payload: Record<string, unknown>;
  createdAt: string;
  attempts: number;
  error?: string;
  /** The shop the write belongs to; pushes use it before the active shop. */
  shop_id?: string;
  /**
   * Set before a relative stock change is first sent: from then on its delta is
   * fixed (the back-end knows it by this entry's id), and later changes queue anew.
   */
  sentAt?: string;
  /** The back-end's change time of the record after this device last wrote it. */
  seenServerAt?: string;
  /**
   * For an update: what each changed column held on this device before the first
   * queued change, so the push can tell a column another device changed since.
   */
  base?: Record<string, unknown>;
  /**
   * The back-end refused the signed-in account: kept, shown as waiting, not retried until the account
   * changes. Its `error` is then the waiting notice, by which the queue's index finds it.
   */
  waiting?: boolean;
  /**
   * The back-end refused the entry for good (too large, or its id already used for another change):
   * kept and shown with its error, not sent again until a new write of the record merges into it.
   */
  final?: boolean;
  /**
   * The sale, refund or exchange (a `transactions` id) this write is part of: its stock change or
   * repair payment goes to the back-end only once the back-end holds that record, and goes away
   * with it when the back-end refuses it.
   */
  effectOf?: string;
  /** A refused record's effect whose local change was already taken back on this device. */
  heldBack?: boolean;
}

export interface SyncMeta {
  /** The record's key: `syncCursorKey` of the shop and the store. */
  table: string;
  lastPulledAt: string | null;
  lastPushedAt: string | null;
  /** The id of the last row read at `lastPulledAt`: the pull goes on after it. */
  lastPulledId?: string | null;
  shop_id?: string;
  store?: string;
}

/** The key of a shop's pull cursor for one store: cursors of two shops never meet. */
export function syncCursorKey(shopId: string, store: string): string {
  return `${shopId}:${store}`;
}

/** A sale deleted on this device or known deleted on the back-end: never stored or sent again. */
export interface SaleTombstone {
  id: string;
  shop_id: string;
  deleted_at: string;
}

export type PhotoBucket = "repair-photos" | "inventory-photos" | "shop-assets";

/** What a photo belongs to, so that its link record goes to the right table (or to none). */
export type PhotoEntityKind = "repair" | "inventory" | "tile" | "logo";

export interface PendingPhoto {
  id: string;
  shop_id: string;
  /** The id of the record the photo belongs to (a repair's, an intake draft's, an item's, a tile's, or "logo"). */
  repair_id: string;
  /** Absent on photos queued before kinds were recorded: then it is read from the bucket. */
  entity_kind?: PhotoEntityKind;
  bucket: PhotoBucket;
  filename: string;
  blob: Blob;
  storage_path: string | null;
  url: string | null;
  createdAt: string;
  attempts: number;
  error: string | null;
}

export interface EmailAttachment {
  filename: string;
  content: string;
  contentType?: string;
  [key: string]: unknown;
}

export interface EmailQueueEntry {
  id: string;
  to: string;
  subject: string;
  html: string;
  shop_id: string | null;
  from_name: string | null;
  from_address: string | null;
  purpose: string;
  created_at: string;
  attempts: number;
  error: string | null;
  sent_at: string | null;
  cc?: string | string[] | null;
  bcc?: string | string[] | null;
  attachments?: EmailAttachment[] | null;
  reply_to?: string | null;
  text?: string | null;
}

/** The error of a queue entry kept for another account: the queue's error index finds those entries by it. */
export const WAITING_FOR_ACCOUNT = "Waiting: this change was made under another account. Sign in with that account again to send it.";

/**
 * Declares the schema versions (IndexedDB records them as 100, 110, 120 and so on).
 * Version 12 keys the pull cursors by shop as well as store (the records of
 * version 11, keyed by store alone, are dropped: the next pull of each store is
 * a full one) and adds the deleted-sale tombstones. Version 13 indexes repairs
 * by shop and booking time, version 14 customers by shop and last visit and
 * stock items by shop and name, version 15 queue entries by their error, version 16 stock items by
 * their low-stock threshold, version 17 adds the kept day totals, version 18 the kept repair counts
 * (counted from the repairs already here).
 */
export function declareSchema(database: Dexie, upTo: SchemaVersion = 18): void {
  database.version(10).stores(schemaOfVersion(10));
  if (upTo >= 11) database.version(11).stores(schemaOfVersion(11));
  if (upTo >= 12) {
    database
      .version(12)
      .stores(schemaOfVersion(12))
      .upgrade((tx) => tx.table("syncMeta").clear());
  }
  if (upTo >= 13) database.version(13).stores(schemaOfVersion(13));
  if (upTo >= 14) database.version(14).stores(schemaOfVersion(14));
  if (upTo >= 15) {
    database
      .version(15)
      .stores(schemaOfVersion(15))
      // Earlier versions dropped the notice of a waiting entry that a later change joined: without it
      // the index would not find the entry, and it would never be released to the account it waits for.
      .upgrade((tx) =>
        tx
          .table("syncQueue")
          .filter((e: SyncQueueEntry) => e.waiting === true && e.error !== WAITING_FOR_ACCOUNT)
          .modify((e: SyncQueueEntry) => {
            e.error = WAITING_FOR_ACCOUNT;
          }),
      );
  }
  if (upTo >= 16) database.version(16).stores(schemaOfVersion(16));
  if (upTo >= 17) database.version(17).stores(schemaOfVersion(17));
  if (upTo >= 18) {
    database
      .version(18)
      .stores(schemaOfVersion(18))
      .upgrade(async (tx) => tx.table(REPAIR_COUNTS).bulkPut(countRepairs(await tx.table("repairs").toArray())));
  }
}

export class HalvorineDatabase extends Dexie {
  customers!: Table<StoreRow<"customers">, string>;
  repairs!: Table<StoreRow<"repairs">, string>;
  repairDrafts!: Table<StoreRow<"repairDrafts">, string>;
  inventory!: Table<StoreRow<"inventory">, string>;
  transactions!: Table<StoreRow<"transactions">, string>;
  staff!: Table<StoreRow<"staff">, string>;
  posServices!: Table<StoreRow<"posServices">, string>;
  shopSettings!: Table<StoreRow<"shopSettings">, string>;
  stockBatches!: Table<StoreRow<"stockBatches">, string>;
  stockAuditLog!: Table<StoreRow<"stockAuditLog">, string>;
  syncQueue!: Table<SyncQueueEntry, string>;
  syncMeta!: Table<SyncMeta, string>;
  promoCodes!: Table<StoreRow<"promoCodes">, string>;
  paymentGateways!: Table<StoreRow<"paymentGateways">, string>;
  paymentTerminals!: Table<StoreRow<"paymentTerminals">, string>;
  pendingPhotos!: Table<PendingPhoto, string>;
  emailQueue!: Table<EmailQueueEntry, string>;
  dailySales!: Table<DailySalesRow, string>;
  inventoryPosServices!: Table<StoreRow<"inventoryPosServices">, string>;
  saleTombstones!: Table<SaleTombstone, string>;
  dayTotals!: Table<KeptDayTotalsRow, string>;

  constructor(name: string = DB_NAME, options: { durability?: "strict" | "relaxed" | "default" } = {}) {
    super(name, options.durability ? { chromeTransactionDurability: options.durability } : undefined);
    declareSchema(this);
    forgetKeptDaysOnWrites(this);
    keepRepairCounts(this);
  }
}

/** The one shared database instance. */
export const db = new HalvorineDatabase();

let durable: HalvorineDatabase | null = null;

/**
 * A second connection to the same database whose transactions commit only once
 * the data is on disk (strict durability, where the webview supports it), for
 * the writes a power cut must not undo: a completed sale. Everything else goes
 * through `db`, whose commits may still be in the system's write cache.
 */
export function durableDb(): HalvorineDatabase {
  durable ??= new HalvorineDatabase(db.name, { durability: "strict" });
  return durable;
}

/**
 * Each of `values` looked up by `index` on its own, all asked at once (in the caller's transaction,
 * or one of their own): Dexie's `anyOf` walks one cursor from key to key, each step waiting for the
 * last, and over a queue of 100,000 entries that took milliseconds a key.
 */
/**
 * The look-ups of `values`, in one read transaction of their own unless they run in one already.
 * `inTransaction` says so for a table taken from a transaction: after a few awaits the ambient scope
 * may no longer name it, and a read transaction opened around the look-ups then would leave the
 * write waiting on something that is not its own request, so that it commits before it is done.
 */
function eachOf<T, K, R>(
  table: Table<T, K>,
  values: readonly IndexableType[],
  lookup: (value: IndexableType) => Promise<R>,
  inTransaction = false,
): Promise<R[]> {
  const wanted = [...new Set(values)];
  if (!wanted.length) return Promise.resolve([]);
  const all = () => Promise.all(wanted.map(lookup));
  return inTransaction || Dexie.currentTransaction ? all() : table.db.transaction("r", table, all);
}

/** The rows of `table` whose `index` holds one of `values`, grouped by value (`inTransaction`: as `eachOf`). */
export async function rowsWhereAnyOf<T, K>(
  table: Table<T, K>,
  index: string,
  values: readonly IndexableType[],
  inTransaction = false,
): Promise<T[]> {
  return (await eachOf(table, values, (v) => table.where(index).equals(v).toArray(), inTransaction)).flat();
}

/** Which of `values` the index `index` of `table` holds. */
export async function valuesIndexed<T, K, V extends IndexableType>(
  table: Table<T, K>,
  index: string,
  values: readonly V[],
): Promise<Set<V>> {
  const wanted = [...new Set(values)];
  const counts = await eachOf(table, wanted, (v) => table.where(index).equals(v).count());
  return new Set(wanted.filter((_, i) => counts[i] > 0));
}

/** The table accessor for a store name, or null when there is no such store. */
export function storeTable(store: string): Table<LocalRow, string> | null {
  const name = localStoreName(store);
  const table = db.tables.find((t) => t.name === name);
  return (table as Table<LocalRow, string> | undefined) ?? null;
}

/** Removes the bookkeeping fields before a row travels to the back-end. */
export function stripBookkeeping<T extends Record<string, unknown>>(row: T): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(row)) {
    if ((BOOKKEEPING_FIELDS as readonly string[]).includes(k)) continue;
    out[k] = v;
  }
  return out;
}

export function nowIso(): string {
  return new Date().toISOString();
}

/**
 * Online means the back-end answers: the signal the sync mark shows, with the browser's offline flag
 * as the fast path. A write that finds it false keeps its change on this device.
 */
export function isOnline(): boolean {
  return browserOnline() && backendAnswers();
}

/** Empties the stores of the previous user (repair drafts and daily sales stay). */
export async function clearLocalDatabase(): Promise<void> {
  try {
    for (const name of CLEARED_STORES) {
      await db.table(name).clear();
    }
    console.log("[DB] Local database cleared for new user");
  } catch (error) {
    console.error("[DB] Failed to clear local database:", error);
  }
}

export const DB_UPDATED_EVENT = "halvorine-db-updated";
export const SHOP_DATA_REFRESHED_EVENT = "halvorine-shop-data-refreshed";

export interface DbUpdatedDetail {
  table: string;
  shopId?: string;
  /** The rows written or deleted, when the writer knows them; without it any row of the store may have changed. */
  ids?: string[];
}

/**
 * Tells the pages that a store's rows changed so they bring their lists up to
 * date: only the rows `ids` names when given, otherwise the whole store.
 */
export function notifyLocalDataChanged(table: string, shopId?: string | null, ids?: Iterable<string>): void {
  if (typeof window === "undefined" || typeof CustomEvent === "undefined") return;
  const detail: DbUpdatedDetail = { table };
  if (shopId) detail.shopId = shopId;
  if (ids) detail.ids = [...ids];
  window.dispatchEvent(new CustomEvent(DB_UPDATED_EVENT, { detail }));
}

const TOMBSTONE_KEY = "halvorine-repair-tombstones";
const TOMBSTONE_LIMIT = 500;

/** The ids of the repairs deleted on this device. */
export function readTombstones(): string[] {
  const raw = localStore()?.getItem(TOMBSTONE_KEY);
  if (!raw) return [];
  try {
    const parsed: unknown = JSON.parse(raw);
    if (!Array.isArray(parsed)) return [];
    return parsed.filter((x): x is string => typeof x === "string" && x.length > 0);
  } catch {
    return [];
  }
}

/** Remembers a repair deleted on this device so a stale back-end copy cannot bring it back. */
export function addRepairTombstone(id: string | null | undefined): void {
  if (!id) return;
  const list = readTombstones();
  if (list.includes(id)) return;
  list.push(id);
  const kept = list.slice(-TOMBSTONE_LIMIT);
  try {
    localStore()?.setItem(TOMBSTONE_KEY, JSON.stringify(kept));
  } catch (error) {
    console.warn("[DB] Could not store repair tombstones:", error);
  }
}

export function isRepairTombstoned(id: string | null | undefined): boolean {
  if (!id) return false;
  return readTombstones().includes(id);
}

export function filterTombstonedRepairs<T extends { id?: unknown }>(rows: T[]): T[] {
  const list = readTombstones();
  if (list.length === 0) return rows;
  const dead = new Set(list);
  return rows.filter((row) => typeof row.id !== "string" || !dead.has(row.id));
}

/** The active shop's rows of one store, optionally filtered; unknown stores give an empty list. */
export async function readLocalShopRows(store: string, shopId: string, filter?: (row: LocalRow) => boolean): Promise<LocalRow[]> {
  const table = storeTable(store);
  if (!table) return [];
  let rows = await table.where("shop_id").equals(shopId).toArray();
  if (localStoreName(store) === "repairs") rows = filterTombstonedRepairs(rows);
  return filter ? rows.filter(filter) : rows;
}

/** A copy of the row without the columns this device must never keep. */
export function withoutWriteOnly<T extends Record<string, unknown>>(store: string, row: T): T {
  const secret = writeOnlyColumns(store);
  if (secret.length === 0 || !secret.some((c) => c in row)) return row;
  const copy = { ...row };
  for (const c of secret) delete (copy as Record<string, unknown>)[c];
  return copy;
}

/** A back-end row as the local store keeps it once it is known to be on the back-end. */
export function asSyncedRow(store: string, row: Record<string, unknown>, at: string = nowIso()): LocalRow {
  return {
    ...withoutWriteOnly(store, row),
    _syncStatus: "synced",
    _localOnly: false,
    _modifiedAt: at,
  } as LocalRow;
}
