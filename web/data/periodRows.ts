// A period of a shop's transactions as this device holds them, shaped the way the records pages
// show them: newest first, without the sync bookkeeping, each receipt's newest row alone. The read
// itself (`readPeriodRows`) goes straight to the database by the shop's time index, without the
// page's database handle, so the statistics worker reads a year of sales off the page's thread and
// the page hands it only the period.
import { storedTimeOf } from "../shared/localDays";
import { mapInSlices, sliceClock } from "../shared/pageTurn";
import { receiptOf } from "../shared/repairLines";
import { sortInSlices } from "../shared/sortInSlices";
import { DB_NAME } from "./dbName";

type Row = Record<string, unknown>;

export function timeOfRow(tx: { created_at?: unknown }): number {
  const t = storedTimeOf(String(tx.created_at ?? ""));
  return Number.isFinite(t) ? t : 0;
}

export function isPendingTransaction(row: Row): boolean {
  return row._syncStatus === "pending" || row._localOnly === true;
}

/** A row of the order ledger, kept with the transactions but no sale of its own. */
export function isLedgerRow(row: Row): boolean {
  const details = row.payment_details;
  return !!details && typeof details === "object" && !!(details as Row).order_ledger;
}

/** The row without its sync bookkeeping. */
export function strippedRow<T>(row: Row): T {
  // Left out rather than deleted: a deleted property turns the copy into a slow dictionary, and a
  // year of sales is read field by field afterwards.
  const { _syncStatus, _localOnly, _modifiedAt, ...copy } = row;
  return copy as T;
}

const always = () => true;

/**
 * The rows `keep` holds, newest first (a stable sort by time), the page given its turn while a
 * year of them is looked through and sorted.
 */
export async function newestFirstInSlices<T extends { created_at?: unknown }>(rows: readonly T[], keep: (row: T) => boolean): Promise<T[]> {
  const clock = sliceClock();
  const timed: { row: T; time: number }[] = [];
  for (const row of rows) {
    if (keep(row)) timed.push({ row, time: timeOfRow(row) });
    if (clock.due()) await clock.turn();
  }
  const sorted = (await sortInSlices(timed, (a, b) => b.time - a.time, always))!;
  return (await mapInSlices(sorted, (e) => e.row))!;
}

/**
 * Rows newest first, each receipt's newest alone, in the order `dedupeTransactionsByReceipt` keeps
 * them (a receipt's row before those without one of the same time), in slices that give the page its
 * turn: a year of a busy shop's sales in one go holds a frame.
 */
async function oncePerReceiptInSlices<T extends { created_at?: unknown; receipt_number?: unknown }>(rows: readonly T[]): Promise<T[]> {
  const clock = sliceClock();
  const seen = new Set<string>();
  const out: T[] = [];
  // The rows without a receipt of the time met last, until a row of another time comes.
  let held: T[] = [];
  let heldTime = NaN;
  for (const row of rows) {
    const time = timeOfRow(row);
    if (time !== heldTime) {
      for (const r of held) out.push(r);
      held = [];
      heldTime = time;
    }
    const receipt = receiptOf(row);
    if (!receipt) held.push(row);
    else if (!seen.has(receipt)) {
      seen.add(receipt);
      out.push(row);
    }
    if (clock.due()) await clock.turn();
  }
  for (const r of held) out.push(r);
  return out;
}

export interface LocalPeriodRows<T> {
  transactions: T[];
  pendingLocalCount: number;
}

/** This device's rows of a period, newest first (as `newestFirstInSlices` orders them), as a page is handed them. */
export async function shapeLocalPeriod<T extends { created_at?: unknown; receipt_number?: unknown }>(
  newestFirst: Row[],
): Promise<LocalPeriodRows<T>> {
  return {
    transactions: await oncePerReceiptInSlices((await mapInSlices(newestFirst, (r) => strippedRow<T>(r)))!),
    pendingLocalCount: newestFirst.filter(isPendingTransaction).length,
  };
}

/** Opens the database as it is, never making it: a device without one has no rows yet. */
function openExisting(factory: IDBFactory): Promise<IDBDatabase | null> {
  return new Promise((ok, bad) => {
    let fresh = false;
    const request = factory.open(DB_NAME);
    request.onupgradeneeded = () => {
      // Opened before the app ever made it: leave the making to the app.
      fresh = true;
      request.transaction?.abort();
    };
    request.onsuccess = () => ok(request.result);
    request.onerror = () => (fresh ? ok(null) : bad(request.error));
    request.onblocked = () => bad(new Error("The local database is being upgraded"));
  });
}

/** The span of time each request of a period's read covers: a fortnight of a busy shop is a few thousand rows. */
const SPAN_MS = 14 * 86_400_000;

/**
 * `start`..`end` (stored times) cut into spans of `SPAN_MS`, each from its start up to the next one's,
 * the last one with `end`: together they hold each stored time of the period once.
 */
function spansOf(start: string, end: string): { lower: string; upper: string; upperOpen: boolean }[] {
  const cuts = [start];
  const to = Date.parse(end);
  for (let t = Date.parse(start) + SPAN_MS; Number.isFinite(t) && t < to; t += SPAN_MS) cuts.push(new Date(t).toISOString());
  return cuts.map((lower, i) =>
    i + 1 < cuts.length ? { lower, upper: cuts[i + 1], upperOpen: true } : { lower, upper: end, upperOpen: false },
  );
}

/**
 * This device's transactions of the shop from `start` to `end` (stored times, both included), as the
 * shop's time index holds them, without the deleted ids and the order ledger's rows, then shaped as
 * `shapeLocalPeriod` shapes them. Runs on the page or in a worker.
 */
export async function readPeriodRows<T extends { created_at?: unknown; receipt_number?: unknown } = Row>(
  shopId: string,
  start: string,
  end: string,
  deleted: ReadonlySet<string>,
  factory: IDBFactory = indexedDB,
): Promise<LocalPeriodRows<T>> {
  const database = await openExisting(factory);
  if (!database) return { transactions: [], pendingLocalCount: 0 };
  const rows: Row[] = [];
  try {
    // All spans asked for at once: the database answers one after another without waiting for each
    // answer to be taken, and each is decoded as it comes.
    const index = database.transaction(["transactions"], "readonly").objectStore("transactions").index("[shop_id+created_at]");
    const reads = spansOf(start, end).map(
      (span) =>
        new Promise<Row[]>((ok, bad) => {
          const request = index.getAll(IDBKeyRange.bound([shopId, span.lower], [shopId, span.upper], false, span.upperOpen));
          request.onsuccess = () => ok(request.result as Row[]);
          request.onerror = () => bad(request.error);
        }),
    );
    for (const read of await Promise.all(reads)) for (const r of read) rows.push(r);
  } finally {
    database.close();
  }
  return shapeLocalPeriod<T>(await newestFirstInSlices(rows, (r) => !deleted.has(String(r.id)) && !isLedgerRow(r)));
}
