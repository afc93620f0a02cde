// The table registry: one declaration per local store. The Dexie schema, the
// typed tables, the store lists, the store ↔ back-end name maps, the write-only
// columns, the change-time columns and the delta columns all come from here, so
// a new table is declared once.
import type { BackendTable, BackendView, BackendViewRow, Json } from "./backendTypes";
import type { Tables } from "./rows";

export type SyncStatus = "pending" | "synced";

/** Bookkeeping carried by every synchronised local row; never sent to the back-end. */
export interface SyncBookkeeping {
  _syncStatus?: SyncStatus;
  _localOnly?: boolean;
  _modifiedAt?: string;
}

export const BOOKKEEPING_FIELDS = ["_syncStatus", "_localOnly", "_modifiedAt"] as const;

/**
 * How rows pulled from the back-end meet local ones:
 * - "pending-kept": a pending local row stays unless it is a local-only insert
 *   the back-end now holds; a synced row takes the newer back-end copy.
 * - "pending-kept-tombstoned": the same, and rows deleted on this device never
 *   come back (repairs).
 * - "replace": the back-end copy always wins (derived views).
 * - "local": the store has no back-end copy.
 */
export type MergeRule = "pending-kept" | "pending-kept-tombstoned" | "replace" | "local";

/** A relative column written as a delta and the absolute column it moves. */
export interface DeltaColumn {
  delta: string;
  absolute: string;
  /** The back-end procedure that applies the delta atomically. */
  procedure: "adjust_inventory_stock" | "adjust_batch_remaining" | "adjust_promo_uses";
}

export type SchemaVersion = 10 | 11 | 12 | 13 | 14 | 15 | 16 | 17 | 18;

interface EarlierIndexes {
  upTo: SchemaVersion;
  indexes: string;
}

export interface TableDeclaration {
  /** The local store (Dexie table) name. */
  store: string;
  /** The back-end table or view it mirrors; null for local-only stores. */
  backend: BackendTable | BackendView | null;
  /** The Dexie key and index list; the first entry is the primary key. */
  indexes: string;
  /** The schema version that added the store. */
  since: SchemaVersion;
  /**
   * The index lists the store had up to a version, when a later version added indexes: one, or
   * several with the earliest first.
   */
  earlierIndexes?: EarlierIndexes | readonly EarlierIndexes[];
  /** A store of the shop's own rows, loaded and pulled per shop (in declaration order). */
  shop: boolean;
  /** Emptied when another user signs in on this device. */
  cleared: boolean;
  merge: MergeRule;
  /** Column holding the row's change time, for conflict checks and pull cursors. */
  changeTime?: "updated_at" | "created_at";
  /** Columns written to the back-end but never kept on the device. */
  writeOnly?: readonly string[];
  /** Writes of these columns are relative changes, merged by adding up. */
  deltas?: readonly DeltaColumn[];
  /** Other names the queue accepts for this store. */
  aliases?: readonly string[];
  /**
   * Text columns kept as a journal of stamped entries: two devices' changes are
   * joined entry by entry instead of one text replacing the other.
   */
  journals?: readonly string[];
}

const STOCK_DELTA: DeltaColumn = { delta: "stock_delta", absolute: "stock_level", procedure: "adjust_inventory_stock" };
const BATCH_DELTA: DeltaColumn = { delta: "qty_delta", absolute: "qty_remaining", procedure: "adjust_batch_remaining" };
const PROMO_USES_DELTA: DeltaColumn = { delta: "uses_delta", absolute: "uses_count", procedure: "adjust_promo_uses" };

const SYNCED = ", _syncStatus, _modifiedAt";

/** Every local store, in the order IndexedDB was first given them. */
export const TABLES = [
  {
    store: "customers",
    backend: "customers",
    indexes: `id, shop_id, name, mobile, email${SYNCED}, [shop_id+last_visit]`,
    since: 10,
    // The list reads a shop's latest visits first, a screenful before the rest.
    earlierIndexes: { upTo: 13, indexes: `id, shop_id, name, mobile, email${SYNCED}` },
    shop: true,
    cleared: true,
    merge: "pending-kept",
    changeTime: "updated_at",
  },
  {
    store: "repairs",
    backend: "repairs",
    indexes: `id, shop_id, customer_id, status, ticket_number, staff_id${SYNCED}, [shop_id+status], [shop_id+created_at]`,
    since: 10,
    // The list reads a shop's newest repairs first, a screenful before the rest.
    earlierIndexes: { upTo: 12, indexes: `id, shop_id, customer_id, status, ticket_number, staff_id${SYNCED}, [shop_id+status]` },
    shop: true,
    cleared: true,
    merge: "pending-kept-tombstoned",
    changeTime: "updated_at",
    journals: ["technician_notes", "customer_reported_issue"],
  },
  {
    store: "repairDrafts",
    backend: "repair_drafts",
    indexes: `id, shop_id, user_id, created_at${SYNCED}, [shop_id+created_at]`,
    since: 10,
    shop: false,
    cleared: false,
    merge: "pending-kept",
  },
  {
    store: "inventory",
    backend: "inventory",
    indexes: `id, shop_id, barcode, item_name, category, stock_level, low_stock_threshold${SYNCED}, [shop_id+item_name]`,
    since: 10,
    // The stock list reads a screenful by name before the rest; the dashboard finds low stock by
    // the level and by the thresholds above the usual one.
    earlierIndexes: [
      { upTo: 13, indexes: `id, shop_id, barcode, item_name, category, stock_level${SYNCED}` },
      { upTo: 15, indexes: `id, shop_id, barcode, item_name, category, stock_level${SYNCED}, [shop_id+item_name]` },
    ],
    shop: true,
    cleared: true,
    merge: "pending-kept",
    changeTime: "updated_at",
    deltas: [STOCK_DELTA],
  },
  {
    store: "transactions",
    backend: "transactions",
    indexes: `id, shop_id, type, receipt_number, staff_id, repair_id${SYNCED}, [shop_id+created_at]`,
    since: 10,
    shop: true,
    cleared: true,
    merge: "pending-kept",
    changeTime: "created_at",
  },
  {
    store: "staff",
    backend: "staff",
    indexes: `id, shop_id, name, role, is_active${SYNCED}`,
    since: 10,
    shop: true,
    cleared: true,
    merge: "pending-kept",
  },
  {
    store: "posServices",
    backend: "pos_services",
    indexes: `id, shop_id, parent_id, type, sort_order, is_active${SYNCED}`,
    since: 10,
    shop: true,
    cleared: true,
    merge: "pending-kept",
    changeTime: "updated_at",
  },
  {
    store: "shopSettings",
    backend: "shop_settings",
    indexes: `id, shop_id${SYNCED}`,
    since: 10,
    shop: true,
    cleared: true,
    merge: "pending-kept",
    changeTime: "updated_at",
    writeOnly: ["smtp_pass"],
  },
  {
    store: "stockBatches",
    backend: "stock_batches",
    indexes: `id, shop_id, inventory_id, received_at${SYNCED}, [inventory_id+received_at]`,
    since: 10,
    shop: true,
    cleared: true,
    merge: "pending-kept",
    deltas: [BATCH_DELTA],
  },
  {
    store: "stockAuditLog",
    backend: "stock_audit_log",
    indexes: `id, shop_id, inventory_id, created_at, source${SYNCED}`,
    since: 10,
    shop: true,
    cleared: true,
    merge: "pending-kept",
    changeTime: "created_at",
  },
  {
    store: "syncQueue",
    backend: null,
    indexes: "id, table, operation, recordId, createdAt, error",
    since: 10,
    // The sync mark counts the entries waiting for another account by their error, not by reading the whole queue.
    earlierIndexes: { upTo: 14, indexes: "id, table, operation, recordId, createdAt" },
    shop: false,
    cleared: true,
    merge: "local",
  },
  { store: "syncMeta", backend: null, indexes: "table", since: 10, shop: false, cleared: true, merge: "local" },
  {
    store: "promoCodes",
    backend: "promo_codes",
    indexes: `id, shop_id, code, enabled${SYNCED}`,
    since: 10,
    shop: true,
    cleared: true,
    merge: "pending-kept",
    deltas: [PROMO_USES_DELTA],
  },
  {
    store: "paymentGateways",
    backend: "payment_gateways",
    indexes: `id, shop_id, provider, enabled${SYNCED}`,
    since: 10,
    shop: true,
    cleared: true,
    merge: "pending-kept",
    changeTime: "updated_at",
  },
  {
    store: "paymentTerminals",
    backend: "payment_terminals",
    indexes: `id, shop_id, gateway_id, terminal_id, status${SYNCED}`,
    since: 10,
    shop: true,
    cleared: true,
    merge: "pending-kept",
    changeTime: "updated_at",
  },
  {
    store: "pendingPhotos",
    backend: null,
    indexes: "id, shop_id, repair_id, bucket, createdAt, attempts",
    since: 10,
    shop: false,
    cleared: true,
    merge: "local",
  },
  {
    store: "emailQueue",
    backend: null,
    indexes: "id, shop_id, purpose, created_at, attempts",
    since: 10,
    shop: false,
    cleared: true,
    merge: "local",
  },
  {
    store: "dailySales",
    backend: "v_daily_sales",
    indexes: "id, shop_id, sale_date, _modifiedAt",
    since: 10,
    shop: false,
    cleared: false,
    merge: "replace",
  },
  {
    store: "inventoryPosServices",
    backend: "inventory_pos_services",
    indexes: "id, shop_id, inventory_id, pos_service_id, [shop_id+pos_service_id], [shop_id+inventory_id]",
    since: 11,
    shop: true,
    cleared: true,
    merge: "pending-kept",
    changeTime: "created_at",
    aliases: ["inventory_pos_services"],
  },
  { store: "saleTombstones", backend: null, indexes: "id, shop_id", since: 12, shop: false, cleared: false, merge: "local" },
  // The figures of a shop's closed days, worked out on this device from its own sales; never synced.
  { store: "dayTotals", backend: null, indexes: "id, [shop_id+day]", since: 17, shop: false, cleared: true, merge: "local" },
  // How many of a shop's repairs stand at each status, kept with every write of the repairs; never synced.
  { store: "repairCounts", backend: null, indexes: "[shop_id+status]", since: 18, shop: false, cleared: false, merge: "local" },
] as const satisfies readonly TableDeclaration[];

export type StoreName = (typeof TABLES)[number]["store"];
type DeclarationOf<S extends StoreName> = Extract<(typeof TABLES)[number], { store: S }>;

/** Stores that mirror a back-end table (the queue, cursors, photos, e-mails and the daily view do not). */
export type SyncedStore = Extract<(typeof TABLES)[number], { backend: BackendTable }>["store"];
export type ShopStore = Extract<(typeof TABLES)[number], { shop: true }>["store"];
export type BackendTableOf<S extends SyncedStore> = Extract<DeclarationOf<S>["backend"], BackendTable>;

/** The back-end columns of a row; a JSON column without a declared shape is read where it is used. */
type Columns<R> = { [K in keyof R]?: Json extends R[K] ? unknown : R[K] };

/**
 * A row of a mirrored store: the table's row (any column may be missing on an
 * older copy), the bookkeeping, and columns this device keeps that the
 * back-end schema does not list.
 */
export type LocalRowOf<T extends BackendTable> = Columns<Tables<T>> &
  SyncBookkeeping & { id: string; shop_id: string; [column: string]: unknown };

export type StoreRow<S extends SyncedStore> = LocalRowOf<BackendTableOf<S>>;

export type DailySalesRow = Partial<BackendViewRow<"v_daily_sales">> & {
  id: string;
  shop_id: string;
  sale_date: string;
  _modifiedAt?: string;
  [column: string]: unknown;
};

/** One shop-day's figures as the statistics engine works them out, kept while none of the day's sales changes. */
export interface KeptDayTotalsRow {
  /** The shop and the day: `dayTotalsId`. */
  id: string;
  shop_id: string;
  /** The local date, "YYYY-MM-DD". */
  day: string;
  /** What the figures were worked out with besides the sales (stock costs and categories, the till's tree). */
  stamp: string;
  /** When the sales they were worked out from were read (milliseconds). */
  readAt: number;
  figures: unknown;
}

const BY_STORE = new Map<string, TableDeclaration>();
for (const t of TABLES as readonly TableDeclaration[]) {
  BY_STORE.set(t.store, t);
  for (const alias of t.aliases ?? []) BY_STORE.set(alias, t);
}

/** The declaration of a store (or of one of its queue aliases); undefined for unknown names. */
function declarationOf(store: string): TableDeclaration | undefined {
  return BY_STORE.get(store);
}

function storesWhere(test: (t: TableDeclaration) => boolean): string[] {
  return (TABLES as readonly TableDeclaration[]).filter(test).map((t) => t.store);
}

/** The Dexie store strings of one schema version. */
export function schemaOfVersion(version: SchemaVersion): Record<string, string> {
  const out: Record<string, string> = {};
  for (const t of TABLES as readonly TableDeclaration[]) {
    if (t.since > version) continue;
    const earlier = t.earlierIndexes === undefined ? [] : "upTo" in t.earlierIndexes ? [t.earlierIndexes] : t.earlierIndexes;
    out[t.store] = earlier.find((e) => version <= e.upTo)?.indexes ?? t.indexes;
  }
  return out;
}

/** The stores that hold a shop's own rows, in the order a shop is first loaded. */
export const SHOP_STORES = storesWhere((t) => t.shop) as ShopStore[];

/** Local stores that mirror a back-end table. */
export const SYNCED_STORES = [
  ...SHOP_STORES,
  ...storesWhere((t) => !t.shop && t.backend !== null && t.merge !== "replace"),
] as SyncedStore[];

/** Stores emptied for a different user, in declaration order. */
export const CLEARED_STORES = storesWhere((t) => t.cleared) as StoreName[];

/** A table or view of the back-end's schema. */
export type BackendName = BackendTable | BackendView;

/**
 * The back-end table behind a local store name. An unknown name passes through as it is (a queued
 * write of a store this version no longer declares): the back-end refuses a table it does not hold,
 * and that refusal is the write's error.
 */
export function backendTableName(store: string): BackendName {
  return declarationOf(store)?.backend ?? (store as BackendName);
}

/** The local store for a queued table name (aliases resolved); unknown names pass through. */
export function localStoreName(table: string): string {
  return declarationOf(table)?.store ?? table;
}

export function writeOnlyColumns(store: string): readonly string[] {
  return declarationOf(store)?.writeOnly ?? [];
}

export function changeTimeColumn(store: string): "updated_at" | "created_at" | null {
  return declarationOf(store)?.changeTime ?? null;
}

export function journalColumns(store: string): readonly string[] {
  return declarationOf(store)?.journals ?? [];
}

export function deltaColumns(store: string): readonly DeltaColumn[] {
  return declarationOf(store)?.deltas ?? [];
}

/** Every delta column of every store, for payload merging and the conflict check. */
export const ALL_DELTA_COLUMNS: readonly DeltaColumn[] = [STOCK_DELTA, BATCH_DELTA, PROMO_USES_DELTA];

/** The columns a list of sales reads from the back-end (the pull's recent sales, a period's records). */
export const SALE_LIST_COLUMNS =
  "id, shop_id, created_at, type, total_amount, subtotal, tax_amount, tax_rate, discount_amount, promo_code_id, promo_discount_amount, items, receipt_number, repair_id, customer_id, payment_method, payment_gateway_id, payment_attempt_id, payment_details, staff_id, staff_name, notes, original_transaction_id, refund_reason";
