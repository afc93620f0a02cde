// One period of the shop's transactions, read from this device first and merged
// with the back-end; the labels, repair links, deleted list and sale
// permissions the sales pages share.
import { isOnline, repositories, SALE_LIST_COLUMNS, type StoreRow, type TransactionLine } from "../data/storage";
import { isMissingColumnError } from "../data/backendErrors";
import { recoverAndPushTransactions, recoverTransactionsInBackground } from "../data/saleRecovery";
import { isLedgerRow, isPendingTransaction, newestFirstInSlices, shapeLocalPeriod, strippedRow, timeOfRow } from "../data/periodRows";
import { dedupeTransactionsByReceipt, receiptOf } from "../shared/repairLines";
import { localStore } from "../shared/webStorage";
import type { TransactionRow } from "../sale/transactionRecord";

/** A stored sale, refund, exchange or repair payment: the transaction row with its lines and payment read as such. */
export type StoredTransaction = StoreRow<"transactions"> & TransactionRow;

const RECEIPT_PROMO_COLUMN = "receipt_promo_code_id";
const PAGE_ROWS = 1000;
const MAX_PAGES = 50;

export interface LoadedPeriod {
  transactions: StoredTransaction[];
  pendingLocalCount: number;
  source: "local" | "server" | "server+pending";
  cloudError?: string;
}

export interface PeriodRange {
  start: Date | string;
  end: Date | string;
}

export interface LoadOptions {
  localOnly?: boolean;
  forceFlush?: boolean;
  backgroundFlush?: boolean;
}

// ---- The deleted list -----------------------------------------------------------

const deletedKey = (shopId: string) => `halvorine-pos-deleted-tx:${shopId}`;

function readDeleted(shopId: string): Set<string> {
  try {
    const raw = localStore()?.getItem(deletedKey(shopId));
    const list: unknown = raw ? JSON.parse(raw) : [];
    return new Set(Array.isArray(list) ? list.filter((v): v is string => typeof v === "string") : []);
  } catch {
    return new Set();
  }
}

function writeDeleted(shopId: string, ids: Set<string>): void {
  try {
    const store = localStore();
    if (!store) return;
    if (ids.size === 0) store.removeItem(deletedKey(shopId));
    else store.setItem(deletedKey(shopId), JSON.stringify([...ids]));
  } catch {
    // The list only hides rows this device deleted; a full storage is no reason to fail.
  }
}

/** The ids this device deleted in the shop, read once for a long list. */
export function deletedTransactionIds(shopId: string): ReadonlySet<string> {
  return readDeleted(shopId);
}

export function isTransactionDeleted(shopId: string, id: string): boolean {
  return readDeleted(shopId).has(id);
}

export function markTransactionDeleted(shopId: string, id: string): void {
  const ids = readDeleted(shopId);
  ids.add(id);
  writeDeleted(shopId, ids);
}

/** Keeps only the listed ids that are among `ids`. */
function pruneDeletedTransactions(shopId: string, ids: readonly string[]): void {
  const keep = new Set(ids);
  const current = readDeleted(shopId);
  writeDeleted(shopId, new Set([...current].filter((id) => keep.has(id))));
}

// ---- Labels and repair links ----------------------------------------------------

function linesOf(tx: { items?: unknown }): (TransactionLine & { source?: string })[] {
  return Array.isArray(tx.items) ? (tx.items as (TransactionLine & { source?: string })[]) : [];
}

export function transactionIncludesRepair(tx: StoredTransaction): boolean {
  return !!tx.repair_id || tx.type === "repair_payment" || linesOf(tx).some((l) => !!l.repair_id);
}

export function transactionTypeLabel(tx: StoredTransaction): string {
  switch (tx.type) {
    case "sale":
      return transactionIncludesRepair(tx) ? "Payment" : "Sale";
    case "repair_payment":
      return "Payment";
    case "refund":
      return "Refund";
    case "exchange":
      return "Exchange";
    case "warranty_claim":
      return "Warranty";
    default:
      return String(tx.type || "unknown")
        .replace(/_/g, " ")
        .replace(/\b\w/g, (c) => c.toUpperCase());
  }
}

export { linkedRepairIds } from "../shared/repairLines";
export { isPendingTransaction };

// The repair a transaction is mainly for, and one row per receipt number: the repairs' money reads them too.
export { dedupeTransactionsByReceipt, primaryRepairIdOfTransaction } from "../sale/repairLines";

// ---- Permissions ----------------------------------------------------------------

export interface SalesPermissionSubject {
  isOwner: boolean;
  isAdmin: boolean;
  staffRole?: string | null;
}

const MANAGING_ROLES = ["director", "manager", "admin"];

const SALE_STAFF_REASSIGN_ROLE_OPTIONS = [
  { id: "director", label: "Director" },
  { id: "admin", label: "Admin" },
  { id: "manager", label: "Manager" },
] as const;

function managesSales(subject: SalesPermissionSubject): boolean {
  return subject.isOwner || subject.isAdmin || MANAGING_ROLES.includes(String(subject.staffRole ?? ""));
}

export function canDeleteSale(type: string | null | undefined, subject: SalesPermissionSubject): boolean {
  return type === "sale" && managesSales(subject);
}

export function canDeleteTransaction(type: string | null | undefined, subject: SalesPermissionSubject): boolean {
  if (type === "repair_payment") return subject.isOwner;
  return canDeleteSale(type, subject);
}

function saleStaffReassignRoles(setting: unknown): string[] {
  const valid = new Set<string>(SALE_STAFF_REASSIGN_ROLE_OPTIONS.map((o) => o.id));
  const roles = Array.isArray(setting) ? setting.filter((r): r is string => typeof r === "string" && valid.has(r)) : [];
  return roles.length ? roles : ["director"];
}

export function canReassignSaleStaff(
  subject: SalesPermissionSubject,
  settings: { sale_staff_reassign_roles?: unknown } | null | undefined,
): boolean {
  if (subject.isOwner || subject.isAdmin) return true;
  return saleStaffReassignRoles(settings?.sale_staff_reassign_roles).includes(String(subject.staffRole ?? ""));
}

// ---- Loading a period -----------------------------------------------------------

/** Newest first, each time read once: the sort compares each row many times. */
function newestFirst<T extends { created_at?: unknown }>(rows: readonly T[]): T[] {
  return rows
    .map((row) => ({ row, time: timeOfRow(row) }))
    .sort((a, b) => b.time - a.time)
    .map((e) => e.row);
}

const stripped = (row: Record<string, unknown>) => strippedRow<StoredTransaction>(row);

const isoOf = (v: Date | string) => (v instanceof Date ? v : new Date(v)).toISOString();

async function readLocalPeriod(shopId: string, start: string, end: string): Promise<Record<string, unknown>[]> {
  try {
    const deleted = readDeleted(shopId);
    const rows = (await repositories.transactions.shopRows(shopId)) as Record<string, unknown>[];
    return await newestFirstInSlices(rows, (r) => {
      const at = String(r.created_at ?? "");
      return at >= start && at <= end && !deleted.has(String(r.id)) && !isLedgerRow(r);
    });
  } catch (error) {
    console.error("[Transactions] IndexedDB load failed:", error);
    return [];
  }
}

/**
 * This device's sales of some spans of time as a period's local read holds them, each span read by
 * the shop's time index alone: the rows of the days a page has no kept figures for.
 */
export async function loadLocalSpans(shopId: string, spans: readonly { start: Date; end: Date }[]): Promise<StoredTransaction[]> {
  const deleted = readDeleted(shopId);
  const read = await Promise.all(
    spans.map((s) => repositories.transactions.between("[shop_id+created_at]", [shopId, isoOf(s.start)], [shopId, isoOf(s.end)])),
  );
  const rows = read.flat() as Record<string, unknown>[];
  return (await localResult(await newestFirstInSlices(rows, (r) => !deleted.has(String(r.id)) && !isLedgerRow(r)))).transactions;
}

/** This device's rows of a period (newest first) as the page is handed them. */
async function localResult(rows: Record<string, unknown>[], cloudError?: string): Promise<LoadedPeriod> {
  const result: LoadedPeriod = { ...(await shapeLocalPeriod<StoredTransaction>(rows)), source: "local" };
  if (cloudError !== undefined) result.cloudError = cloudError;
  return result;
}

/** Whether the back-end has the receipt promo column: unknown until a read tells. */
let receiptColumnKnown: boolean | null = null;

/** For tests: forget what the back-end was found to have. */
export function resetReceiptColumnFlag(): void {
  receiptColumnKnown = null;
}

async function readBackendPeriod(shopId: string, start: string, end: string): Promise<Record<string, unknown>[]> {
  const read = async (withPromo: boolean) => {
    const columns = withPromo ? `${SALE_LIST_COLUMNS}, ${RECEIPT_PROMO_COLUMN}` : SALE_LIST_COLUMNS;
    const out: Record<string, unknown>[] = [];
    for (let page = 0; page < MAX_PAGES; page++) {
      const from = page * PAGE_ROWS;
      const { data, error } = await repositories.transactions
        .remote()
        .select<string, Record<string, unknown>>(columns)
        .eq("shop_id", shopId)
        .gte("created_at", start)
        .lte("created_at", end)
        .order("created_at", { ascending: false })
        .range(from, from + PAGE_ROWS - 1);
      if (error) return { rows: out, error: error.message || "Failed to load transactions from server" };
      // A column list built at run time is not parsed by the client: its rows are read by name.
      const rows = Array.isArray(data) ? data : [];
      out.push(...rows);
      if (rows.length < PAGE_ROWS) break;
    }
    return { rows: out, error: null };
  };
  const withPromo = receiptColumnKnown !== false;
  let result = await read(withPromo);
  if (result.error && withPromo && receiptColumnKnown === null && isMissingColumnError(result.error, RECEIPT_PROMO_COLUMN)) {
    receiptColumnKnown = false;
    console.warn("[Transactions] receipt_promo_code_id column missing — run migration 122_receipt_promo_and_auto_rules.sql");
    result = await read(false);
    if (!result.error) return result.rows;
  }
  if (result.error) throw new Error(result.error);
  receiptColumnKnown = withPromo;
  return result.rows;
}

export async function loadTransactionsMerged(shopId: string, range: PeriodRange, options: LoadOptions = {}): Promise<LoadedPeriod> {
  if (!shopId) return { transactions: [], pendingLocalCount: 0, source: "local" };
  const start = isoOf(range.start);
  const end = isoOf(range.end);
  let local = await readLocalPeriod(shopId, start, end);
  if (!isOnline() || options.localOnly) return localResult(local);

  if (options.forceFlush) {
    try {
      await recoverAndPushTransactions(shopId, range);
    } catch (error) {
      console.warn("[Transactions] forced flush before range load failed:", error);
    }
    local = await readLocalPeriod(shopId, start, end);
  } else if (options.backgroundFlush !== false) {
    void recoverTransactionsInBackground(shopId, range).catch(() => undefined);
  }

  let server: Record<string, unknown>[];
  try {
    server = await readBackendPeriod(shopId, start, end);
  } catch (error) {
    console.error("[Transactions] Supabase range fetch failed:", error);
    return localResult(local, error instanceof Error ? error.message : String(error));
  }
  const deleted = readDeleted(shopId);
  server = server.filter((r) => !deleted.has(String(r.id)) && !isLedgerRow(r));
  pruneDeletedTransactions(
    shopId,
    server.map((r) => String(r.id)),
  );

  // A back-end row never replaces a copy this device has not pushed yet.
  const localById = new Map(local.map((r) => [String(r.id), r]));
  const storable = server.filter((r) => {
    const mine = localById.get(String(r.id));
    return !mine || !isPendingTransaction(mine);
  });
  const stored = await repositories.transactions.storeSynced(storable, { notify: false });
  if (!stored.ok) console.warn("[Transactions] storing the back-end rows failed:", stored.error);
  local = await readLocalPeriod(shopId, start, end);

  const merged = new Map<string, Record<string, unknown>>();
  const receipts = new Set<string>();
  for (const row of server) {
    const mine = localById.get(String(row.id));
    // A pending copy of the same id is what this device holds as true.
    merged.set(String(row.id), mine && isPendingTransaction(mine) ? mine : row);
    const receipt = receiptOf(row);
    if (receipt) receipts.add(receipt);
  }
  let pendingLocalCount = 0;
  for (const row of local) {
    if (!isPendingTransaction(row) || merged.has(String(row.id))) continue;
    const receipt = receiptOf(row);
    if (receipt && receipts.has(receipt)) continue;
    merged.set(String(row.id), row);
    if (receipt) receipts.add(receipt);
    pendingLocalCount++;
  }
  return {
    transactions: dedupeTransactionsByReceipt([...merged.values()].map(stripped)),
    pendingLocalCount,
    source: pendingLocalCount > 0 ? "server+pending" : "server",
  };
}

/**
 * The shop's newest transactions for the refund panel: this device's, merged
 * online with the back-end's by id (a copy not pushed yet stays as it is here).
 */
export async function loadRecentTransactions(shopId: string, count = 40): Promise<StoredTransaction[]> {
  const newest = (rows: Record<string, unknown>[]) => newestFirst(rows.filter((r) => r.type !== "warranty_claim")).slice(0, count);
  const local = newest((await repositories.transactions.shopRows(shopId).catch(() => [])) as Record<string, unknown>[]);
  const byId = new Map(local.map((r) => [String(r.id), r]));
  if (isOnline()) {
    try {
      const { data, error } = await repositories.transactions
        .remote()
        .select(SALE_LIST_COLUMNS)
        .eq("shop_id", shopId)
        .neq("type", "warranty_claim")
        .order("created_at", { ascending: false })
        .limit(count);
      if (!error && Array.isArray(data)) {
        for (const row of data as Record<string, unknown>[]) {
          const mine = byId.get(String(row.id));
          if (!mine || !isPendingTransaction(mine)) byId.set(String(row.id), row);
        }
      }
    } catch {
      // This device's rows are the list.
    }
  }
  return newest([...byId.values()]).map(stripped);
}
