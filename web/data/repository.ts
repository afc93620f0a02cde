// Repositories: the one way feature code writes shop data. A write puts the
// local row and its queue entry in one local transaction (so no crash can leave
// a pending row without its queued write), then tells the pages and schedules
// the push. Several writes that belong together (a sale and its stock
// movements) share one transaction through `writeTogether`.
import type { IndexableType, Table, Transaction } from "dexie";
import {
  db,
  durableDb,
  isOnline,
  nowIso,
  notifyLocalDataChanged,
  stripBookkeeping,
  withoutWriteOnly,
  asSyncedRow,
  rowsWhereAnyOf,
} from "./db";
import { readShopRows, type ShopRead } from "./shopReads";
import { queueInsertsInto, queueInto } from "./syncQueue";
import { scheduleSyncTask } from "./syncChain";
import { supabase, tableByName, withNetworkTimeout, errorMessage } from "./supabase";
import { deltaColumns, backendTableName, localStoreName, type BackendTableOf, type StoreRow, type SyncedStore } from "./tables";
import { fail, ok, type Result } from "../shared/result";
import { isUnanswered, type BackendError } from "./backendErrors";
import { valuesBefore } from "./columnMerge";
import type { Tables } from "./rows";

type Columns = Record<string, unknown>;

/** A row as the back-end answered it: any of the table's columns, or columns read by name. */
type SyncedColumns<S extends SyncedStore> = Partial<Tables<BackendTableOf<S>>> | Columns;

/**
 * A row as feature code hands it over: the columns, without bookkeeping. The key columns are named
 * again so that code generic over the store still reads them as text.
 */
export type NewRow<S extends SyncedStore> = Omit<StoreRow<S>, "_syncStatus" | "_localOnly" | "_modifiedAt"> & {
  id: string;
  shop_id: string;
};

function tableOf<S extends SyncedStore>(store: S): Table<StoreRow<S>, string> {
  return db.table(store) as Table<StoreRow<S>, string>;
}

function shopOf(row: { shop_id?: unknown } | undefined, fallback?: string): string | undefined {
  return typeof row?.shop_id === "string" && row.shop_id ? row.shop_id : fallback;
}

/**
 * The reads and writes of one local transaction; what they touched is announced
 * once it commits. Every operation goes through the transaction's own tables,
 * so it belongs to it however deep the awaits that lead to it.
 */
export class Writes {
  /** Per store, per shop: the ids of the rows written or deleted. */
  readonly touched = new Map<string, Map<string | undefined, Set<string>>>();
  /** The record whose effects the writes from here on are (see `effectsOf`). */
  private effectOf: string | undefined;

  constructor(
    private readonly stores: ReadonlySet<string>,
    private readonly tx: Transaction,
  ) {}

  private tableIn<S extends SyncedStore>(store: S): Table<StoreRow<S>, string> {
    if (!this.stores.has(store)) throw new Error(`${store} is not part of this write`);
    return this.tx.table(store) as Table<StoreRow<S>, string>;
  }

  private use<S extends SyncedStore>(store: S, shopId: string | undefined, ids: Iterable<string>): Table<StoreRow<S>, string> {
    const table = this.tableIn(store);
    let shops = this.touched.get(store);
    if (!shops) this.touched.set(store, (shops = new Map()));
    let rows = shops.get(shopId);
    if (!rows) shops.set(shopId, (rows = new Set()));
    for (const id of ids) rows.add(id);
    return table;
  }

  private queue(store: string, operation: "insert" | "update" | "delete", id: string, payload: Columns, base?: Columns): Promise<void> {
    const effectOf = store === "transactions" ? undefined : this.effectOf;
    return queueInto(this.tx.table("syncQueue"), store, operation, id, payload, base, effectOf);
  }

  /**
   * Marks the writes that follow (of other stores than transactions) as what the sale, refund or
   * exchange `transactionId` causes: its stock movements and repair payments are sent only once the
   * back-end holds the record, and a record the back-end refuses takes them with it.
   */
  effectsOf(transactionId: string): void {
    this.effectOf = transactionId;
  }

  get<S extends SyncedStore>(store: S, id: string): Promise<StoreRow<S> | undefined> {
    return this.tableIn(store).get(id);
  }

  async getMany<S extends SyncedStore>(store: S, ids: readonly string[]): Promise<StoreRow<S>[]> {
    return (await this.tableIn(store).bulkGet([...ids])).filter((r): r is StoreRow<S> => !!r);
  }

  whereAnyOf<S extends SyncedStore>(store: S, index: string, values: readonly string[]): Promise<StoreRow<S>[]> {
    return rowsWhereAnyOf(this.tableIn(store), index, values, true);
  }

  /** Rows of `store` whose index `index` equals `value`, as this transaction sees them. */
  where<S extends SyncedStore>(store: S, index: string, value: IndexableType): Promise<StoreRow<S>[]> {
    return this.tableIn(store).where(index).equals(value).toArray();
  }

  /**
   * A new row, pending and local-only, with its queued insert. `localOnly`
   * false writes a row the back-end may hold already (the insert then becomes
   * an update there).
   */
  async insert<S extends SyncedStore>(store: S, row: NewRow<S>, at: string = nowIso(), localOnly = true): Promise<StoreRow<S>> {
    const bookkeeping = localOnly
      ? { _syncStatus: "pending", _localOnly: true, _modifiedAt: at }
      : { _syncStatus: "pending", _modifiedAt: at };
    const local = { ...withoutWriteOnly(store, row as Columns), ...bookkeeping } as StoreRow<S>;
    // Asked together: the queue's look-ups need nothing of the row's put, and the store runs them in order.
    await Promise.all([
      this.use(store, shopOf(row), [row.id]).put(local),
      this.queue(store, "insert", row.id, stripBookkeeping(row as Columns)),
    ]);
    return local;
  }

  /** Many new rows at once, each pending and local-only with its queued insert: as `insert`, in bulk. */
  async insertMany<S extends SyncedStore>(store: S, rows: readonly NewRow<S>[], at: string = nowIso()): Promise<StoreRow<S>[]> {
    if (this.effectOf && store !== "transactions") {
      // A record's effects are queued one by one, each naming the record.
      const out: StoreRow<S>[] = [];
      for (const row of rows) out.push(await this.insert(store, row, at));
      return out;
    }
    const locals = rows.map(
      (row) => ({ ...withoutWriteOnly(store, row as Columns), _syncStatus: "pending", _localOnly: true, _modifiedAt: at }) as StoreRow<S>,
    );
    const table = this.tableIn(store);
    for (const row of rows) this.use(store, shopOf(row), [row.id]);
    await table.bulkPut(locals);
    await queueInsertsInto(
      this.tx.table("syncQueue"),
      store,
      rows.map((row) => ({ id: row.id, payload: stripBookkeeping(row as Columns) })),
    );
    return locals;
  }

  /**
   * Lays `patch` over the local row (pending) and queues it as an update with
   * the row's shop; `queued` sends other columns than the patch. A missing
   * local row is left alone unless `base` gives one; nothing is queued then,
   * unless `orQueue` asks for the update to be queued all the same.
   */
  async update<S extends SyncedStore>(
    store: S,
    id: string,
    patch: Columns,
    options: { queued?: Columns; base?: StoreRow<S>; at?: string; orQueue?: boolean } = {},
  ): Promise<StoreRow<S> | undefined> {
    const current = (await this.tableIn(store).get(id)) ?? options.base;
    if (!current) {
      if (options.orQueue) await this.queue(store, "update", id, { ...(options.queued ?? patch) });
      return undefined;
    }
    const at = options.at ?? nowIso();
    const next = { ...current, ...withoutWriteOnly(store, patch), _syncStatus: "pending", _modifiedAt: at } as StoreRow<S>;
    await this.use(store, shopOf(current), [id]).put(next);
    const shopId = shopOf(patch, shopOf(current));
    const queued = { ...(options.queued ?? patch), ...(shopId ? { shop_id: shopId } : {}) };
    await this.queue(store, "update", id, queued, valuesBefore(store, queued, current as Columns));
    return next;
  }

  /**
   * A relative change of a delta column (see the registry): the local absolute
   * value moves by `amount` and never goes below 0, and the delta is queued for
   * the back-end's procedure. Returns the new local value; undefined when there
   * is no such row and no `base`.
   */
  async delta<S extends SyncedStore>(
    store: S,
    id: string,
    column: string,
    amount: number,
    options: { extra?: Columns; base?: StoreRow<S>; at?: string; orQueue?: boolean } = {},
  ): Promise<number | undefined> {
    const declared = deltaColumns(store).find((d) => d.delta === column);
    if (!declared) throw new Error(`${store}.${column} is not a delta column`);
    const current = (await this.tableIn(store).get(id)) ?? options.base;
    if (!current) {
      if (options.orQueue && amount !== 0) await this.queue(store, "update", id, { [column]: amount, ...(options.extra ?? {}) });
      return undefined;
    }
    const before = Number((current as Columns)[declared.absolute]) || 0;
    const value = Math.max(0, before + amount);
    const at = options.at ?? nowIso();
    const next = { ...current, [declared.absolute]: value, _syncStatus: "pending", _modifiedAt: at } as StoreRow<S>;
    await this.use(store, shopOf(current), [id]).put(next);
    if (amount !== 0) {
      const shopId = shopOf(current);
      await this.queue(store, "update", id, { [column]: amount, ...(shopId ? { shop_id: shopId } : {}), ...(options.extra ?? {}) });
    }
    return value;
  }

  /**
   * Writes `row` as given (its bookkeeping set by the caller) with one queued
   * `operation` carrying `payload`: for rows whose back-end form differs from
   * the local one. An update's `before` is the row as it stood before the change.
   */
  async write<S extends SyncedStore>(
    store: S,
    row: StoreRow<S>,
    operation: "insert" | "update",
    payload: Columns,
    before?: Columns,
  ): Promise<void> {
    await this.use(store, shopOf(row), [row.id]).put(row);
    await this.queue(store, operation, row.id, payload, operation === "update" ? valuesBefore(store, payload, before) : undefined);
  }

  /** Drops every queued write of one record (a delete that follows replaces them). */
  async dropQueued(store: SyncedStore, id: string): Promise<void> {
    const queue = this.tx.table("syncQueue") as Table<{ id: string; table: string }, string>;
    const ids = (await queue.where("recordId").equals(id).toArray()).filter((e) => localStoreName(e.table) === store).map((e) => e.id);
    if (ids.length) await queue.bulkDelete(ids);
  }

  /** Deletes the local row and queues the back-end delete; `payload` carries what the push needs besides the id. */
  async remove<S extends SyncedStore>(store: S, id: string, payload: Columns = {}): Promise<void> {
    const current = await this.tableIn(store).get(id);
    const shopId = shopOf(payload, shopOf(current));
    await this.use(store, shopId, [id]).delete(id);
    await this.queue(store, "delete", id, { ...(shopId ? { shop_id: shopId } : {}), ...payload });
  }

  /** Stores rows the back-end answered with, as synced; nothing is queued. */
  async storeSynced<S extends SyncedStore>(store: S, rows: readonly SyncedColumns<S>[]): Promise<StoreRow<S>[]> {
    const at = nowIso();
    const out = rows.map((r) => asSyncedRow(store, r as Columns, at) as StoreRow<S>);
    for (const row of out) this.use(store, shopOf(row), [row.id]);
    if (out.length) await this.tableIn(store).bulkPut(out);
    return out;
  }

  /** Writes the local row only (no queue entry): for local corrections such as a settled status. */
  async putLocal<S extends SyncedStore>(store: S, row: StoreRow<S>): Promise<void> {
    await this.use(store, shopOf(row), [row.id]).put(row);
  }

  async deleteLocal<S extends SyncedStore>(store: S, ids: string[], shopId?: string): Promise<void> {
    if (!ids.length) return;
    await this.use(store, shopId, ids).bulkDelete(ids);
  }
}

export interface WriteOptions {
  /** Announce the change to the pages (default true). */
  notify?: boolean;
  /** Schedule a queue push when online (default true). */
  push?: boolean;
  /** Commit only once the write is on disk, where the webview can tell (default false): for sales. */
  durable?: boolean;
}

const PUSH_DELAY_MS = 1500;

/** Pushes the queue now when online; the push engine applies each queued write once. */
export async function pushNow(shopId: string | undefined | null): Promise<void> {
  if (!isOnline()) return;
  const { pushSyncQueue } = await import("./syncPush");
  await pushSyncQueue(shopId ?? null);
}

/** Pushes the queue of a shop shortly, once for a burst of writes; nothing happens offline. */
export function schedulePush(shopId: string | undefined | null): void {
  if (!shopId || !isOnline()) return;
  void scheduleSyncTask(
    `push:${shopId}`,
    async () => {
      if (!isOnline()) return;
      const { pushSyncQueue } = await import("./syncPush");
      await pushSyncQueue(shopId);
    },
    PUSH_DELAY_MS,
  );
}

/**
 * Opens the connection durable writes go through ahead of the first one, so
 * that the first sale after a page load does not wait for it.
 */
export function prepareDurableWrites(): void {
  const database = durableDb();
  if (!database.isOpen()) void database.open().catch((error: unknown) => console.warn("[Data] Durable connection not opened:", error));
}

/**
 * Runs `write` in one local transaction over the given stores and the queue.
 * Either every row and queue entry is stored or none is. Once committed, the
 * touched stores are announced and the push is scheduled.
 */
export async function writeTogether<T>(
  stores: readonly SyncedStore[],
  write: (w: Writes) => Promise<T>,
  options: WriteOptions = {},
): Promise<Result<T>> {
  let w: Writes | null = null;
  let value: T;
  const database = options.durable ? durableDb() : db;
  try {
    value = await database.transaction("rw", [...stores, "syncQueue"], (tx) => {
      w = new Writes(new Set(stores), tx);
      return write(w);
    });
  } catch (error) {
    console.error(`[Data] Local write of ${stores.join(", ")} failed:`, error);
    return fail(errorMessage(error) || "Could not save on this device.");
  }
  const shops = new Set<string>();
  for (const [store, byShop] of (w as Writes | null)?.touched ?? []) {
    for (const [shopId, ids] of byShop) {
      if (options.notify !== false) notifyLocalDataChanged(store, shopId, ids);
      if (shopId) shops.add(shopId);
    }
  }
  if (options.push !== false) for (const shopId of shops) schedulePush(shopId);
  return ok(value);
}

/**
 * One table's door: reads of the local store, writes with their queue entries,
 * and the table's typed back-end queries for the area's logic modules.
 */
export class Repository<S extends SyncedStore, B extends BackendTableOf<S> = BackendTableOf<S>> {
  constructor(readonly store: S) {}

  get(id: string): Promise<StoreRow<S> | undefined> {
    return tableOf(this.store).get(id);
  }

  async getMany(ids: readonly string[]): Promise<StoreRow<S>[]> {
    return (await tableOf(this.store).bulkGet([...ids])).filter((r): r is StoreRow<S> => !!r);
  }

  /** Rows whose index `index` (or compound index, with a list) equals `value`. */
  where(index: string, value: IndexableType): Promise<StoreRow<S>[]> {
    return tableOf(this.store).where(index).equals(value).toArray();
  }

  /** Rows whose index `index` (or compound index, with lists) lies from `lower` to `upper`, both included. */
  between(index: string, lower: IndexableType, upper: IndexableType): Promise<StoreRow<S>[]> {
    return tableOf(this.store).where(index).between(lower, upper, true, true).toArray();
  }

  /** Rows whose index `index` is one of `values`. */
  whereAnyOf(index: string, values: readonly string[]): Promise<StoreRow<S>[]> {
    return rowsWhereAnyOf(tableOf(this.store), index, values);
  }

  /** Rows whose index `index` is one of `values`, letter case aside (barcodes typed or scanned in either case). */
  whereAnyOfIgnoreCase(index: string, values: readonly string[]): Promise<StoreRow<S>[]> {
    if (values.length === 0) return Promise.resolve([]);
    return tableOf(this.store)
      .where(index)
      .anyOfIgnoreCase([...values])
      .toArray();
  }

  /**
   * The shop's rows, read a chunk at a time so that no other read or frame waits behind the whole store.
   * `background`: for upkeep no page waits for, each chunk read once the pages' own reads are done;
   * a read stops, failing with the reason, once `signal` is aborted.
   */
  shopRows(shopId: string, how: ShopRead = {}): Promise<StoreRow<S>[]> {
    return readShopRows(this.store, shopId, undefined, how) as Promise<StoreRow<S>[]>;
  }

  insert(row: NewRow<S>, options?: WriteOptions): Promise<Result<StoreRow<S>>> {
    return writeTogether([this.store], (w) => w.insert(this.store, row), options);
  }

  update(
    id: string,
    patch: Columns,
    options?: WriteOptions & { queued?: Columns; base?: StoreRow<S>; orQueue?: boolean },
  ): Promise<Result<StoreRow<S> | undefined>> {
    return writeTogether([this.store], (w) => w.update(this.store, id, patch, options), options);
  }

  delta(
    id: string,
    column: string,
    amount: number,
    options?: WriteOptions & { extra?: Columns; base?: StoreRow<S>; at?: string; orQueue?: boolean },
  ): Promise<Result<number | undefined>> {
    return writeTogether([this.store], (w) => w.delta(this.store, id, column, amount, options), options);
  }

  remove(id: string, payload?: Columns, options?: WriteOptions): Promise<Result<void>> {
    return writeTogether([this.store], (w) => w.remove(this.store, id, payload), options);
  }

  storeSynced(rows: readonly SyncedColumns<S>[], options: WriteOptions = {}): Promise<Result<StoreRow<S>[]>> {
    return writeTogether([this.store], (w) => w.storeSynced(this.store, rows), { push: false, ...options });
  }

  putLocal(row: StoreRow<S>, options: WriteOptions = {}): Promise<Result<void>> {
    return writeTogether([this.store], (w) => w.putLocal(this.store, row), { push: false, notify: false, ...options });
  }

  /** Changes columns of the local row only (a correction of this device's copy); nothing is queued. */
  patchLocal(id: string, changes: Columns): Promise<Result<void>> {
    return writeTogether(
      [this.store],
      async (w) => {
        const current = await w.get(this.store, id);
        if (current) await w.putLocal(this.store, { ...current, ...changes } as StoreRow<S>);
      },
      { push: false, notify: false },
    );
  }

  deleteLocal(ids: string[], options: WriteOptions = {}): Promise<Result<void>> {
    return writeTogether([this.store], (w) => w.deleteLocal(this.store, ids), { push: false, notify: false, ...options });
  }

  /**
   * Changes columns of one row straight on the back-end when this device has
   * nothing of the row waiting to be sent, and stores them here as synced.
   * Otherwise, and whenever the back-end cannot be reached, the change is
   * stored with its queue entry, so the row is never pending without one. A
   * refusal of the back-end comes back as its message and changes nothing here.
   */
  async updateStraight(shopId: string, id: string, fields: Columns, timeoutMs = 4000): Promise<Result<{ queued: boolean }>> {
    const local = await this.get(id);
    if (isOnline() && local?._syncStatus !== "pending") {
      let answered: { error: BackendError | null } | null = null;
      try {
        answered = await withNetworkTimeout(
          // Columns by name of a store known only as a type parameter: the record-typed door of the table.
          tableByName(backendTableName(this.store)).update(fields).eq("id", id).eq("shop_id", shopId),
          timeoutMs,
        );
      } catch {
        answered = null;
      }
      if (answered?.error && !isUnanswered(answered.error)) return fail(answered.error.message || "The change was refused.");
      if (answered && !answered.error) {
        const stored = await writeTogether(
          [this.store],
          async (w) => {
            if (local)
              await w.putLocal(this.store, {
                ...local,
                ...withoutWriteOnly(this.store, fields),
                _syncStatus: "synced",
                _localOnly: false,
              } as StoreRow<S>);
          },
          { push: false },
        );
        return stored.ok ? ok({ queued: false }) : fail(stored.error);
      }
    }
    const queued = await this.update(id, fields, { base: local, orQueue: true });
    return queued.ok ? ok({ queued: true }) : fail(queued.error);
  }

  /** The back-end table behind this store, typed by the schema. */
  remote() {
    return supabase.from(backendTableName(this.store) as B);
  }

  /**
   * Online first: `remote` is tried within `timeoutMs` and its answer stored
   * as synced. When the back-end does not answer (or `fallBackWhenOnline`
   * allows it), `local` writes the row and its queue entry instead; the
   * back-end's refusal comes back as the error, for the page to show.
   */
  async saveOnlineFirst(
    remote: () => PromiseLike<{ data: unknown; error: { message: string } | null; status?: number }>,
    local: (w: Writes) => Promise<StoreRow<S> | undefined>,
    options: WriteOptions & { timeoutMs?: number; timeoutMessage?: string; fallBackWhenOnline?: boolean } = {},
  ): Promise<Result<{ row: StoreRow<S> | undefined; queued: boolean }, SaveFailure>> {
    try {
      const { data, error, status } = await withNetworkTimeout(remote(), options.timeoutMs ?? 20_000, options.timeoutMessage);
      // The client answers a request that reached no server with status 0.
      if (error) throw Object.assign(new Error(error.message), { cause: error, unanswered: status === 0 });
      const rows = (Array.isArray(data) ? data : data ? [data] : []) as Columns[];
      const stored = await this.storeSynced(rows, options);
      if (!stored.ok) return fail({ message: stored.error });
      return ok({ row: stored.value[0], queued: false });
    } catch (error) {
      // A refusal is the answer; no answer at all (no server reached, or none within the time) keeps
      // the row here with its queue entry, as offline.
      const timedOut = errorMessage(error) === (options.timeoutMessage ?? "network_timeout");
      const unanswered = timedOut || error instanceof TypeError || (error as { unanswered?: boolean }).unanswered === true;
      if (isOnline() && !options.fallBackWhenOnline && !unanswered) {
        return fail({ message: errorMessage(error), cause: error instanceof Error && error.cause ? error.cause : error, unanswered });
      }
    }
    const written = await writeTogether([this.store], local, options);
    return written.ok ? ok({ row: written.value, queued: true }) : fail({ message: written.error });
  }
}

/** Why an online-first save failed: the message, and the back-end's error when there was one. */
export interface SaveFailure {
  message: string;
  cause?: unknown;
  /** The request reached no server: no network, or fetch threw. */
  unanswered?: boolean;
}

export const repositories = {
  customers: new Repository("customers"),
  repairs: new Repository("repairs"),
  repairDrafts: new Repository("repairDrafts"),
  inventory: new Repository("inventory"),
  transactions: new Repository("transactions"),
  staff: new Repository("staff"),
  posServices: new Repository("posServices"),
  shopSettings: new Repository("shopSettings"),
  stockBatches: new Repository("stockBatches"),
  stockAuditLog: new Repository("stockAuditLog"),
  promoCodes: new Repository("promoCodes"),
  paymentGateways: new Repository("paymentGateways"),
  paymentTerminals: new Repository("paymentTerminals"),
  inventoryPosServices: new Repository("inventoryPosServices"),
} satisfies { [K in SyncedStore]: Repository<K> };
