// How pages read a shop's rows without holding up each other or the screen.
// A store read whole in one request is decoded on the page's thread in one go
// (20,000 rows freeze it for a second or more) and every request after it
// waits. These reads ask for a chunk at a time and give the page back between
// chunks, so another page's small read, a keystroke or a frame gets in.
//
// - `readShopRows`: all of a shop's rows of a store, a chunk at a time.
// - `readShopNewest`: a first screenful by a [shop_id+<column>] index, newest
//   (highest) first, or lowest first for a list in ascending order.
// - `readShopNewestFirst`: both, the screenful handed over before the rest.
// - Upkeep that reads a whole store for itself (`readShopRows` with
//   `background`) holds back between its chunks while any read a page waits
//   for is under way, so it never doubles the wait for a list.
import Dexie, { type Table } from "dexie";
import { yieldToPage } from "../shared/pageTurn";
import { db, filterTombstonedRepairs, readTombstones, type LocalRow } from "./db";
import { REPAIR_COUNTS, type RepairCountRow } from "./repairCounts";

export { yieldToPage };

/** Rows decoded per request: a few milliseconds of the page's time each. */
const READ_CHUNK = 1000;

function tableOf(store: string): Table<LocalRow, string> {
  return db.table(store) as Table<LocalRow, string>;
}

const ofShop = (shopId: string) => (row: LocalRow) => row.shop_id === shopId;

/** Reads a page waits for, under way now; background reads wait for none to be left. */
let pageReads = 0;
let whenNoPageReads: Promise<void> | null = null;
let noPageReads: (() => void) | null = null;

async function asPageRead<T>(read: () => Promise<T>): Promise<T> {
  if (pageReads++ === 0) whenNoPageReads = new Promise((done) => (noPageReads = done));
  try {
    return await read();
  } finally {
    if (--pageReads === 0) {
      noPageReads?.();
      whenNoPageReads = noPageReads = null;
    }
  }
}

/**
 * How a read is made. `background`: upkeep no page waits for, each of its requests made once the
 * reads that pages wait for are done (none asked ahead). `signal`: once it is aborted (what the read
 * was for has gone: a page left, a newer read started), the read stops at its next chunk and fails
 * with the signal's reason.
 */
export interface ShopRead {
  background?: boolean;
  signal?: AbortSignal;
}

type Read = { background: boolean; signal?: AbortSignal };

const readOf = (how: boolean | ShopRead): Read =>
  typeof how === "boolean" ? { background: how } : { background: how.background === true, signal: how.signal };

/** The page's turn between two chunks of `read`, after the pages' own reads for a background one; fails once `read` is given up. */
async function turnOf(read: Read): Promise<void> {
  if (read.background) while (whenNoPageReads) await whenNoPageReads;
  await yieldToPage();
  read.signal?.throwIfAborted();
}

/**
 * Reads the rows with these ids (sorted), a chunk of neighbouring ids per
 * request, yielding between requests; rows that `keep` refuses (of other
 * shops, say) that fall between them are left out. The next chunk is asked
 * for before the page takes its turn, so the database reads it while the page
 * works.
 */
export async function readIdRuns<R extends { id: string }>(
  table: Table<R, string>,
  sortedIds: readonly string[],
  keep: (row: R) => boolean = () => true,
  chunk = READ_CHUNK,
  how: boolean | ShopRead = false,
): Promise<Map<string, R>> {
  const read = readOf(how);
  const byId = new Map<string, R>();
  const runAt = (i: number) =>
    table
      .where(":id")
      .between(sortedIds[i], sortedIds[Math.min(i + chunk, sortedIds.length) - 1], true, true)
      .toArray();
  // In the background a chunk is asked for only once the page's own reads are done, not ahead.
  let next = sortedIds.length && !read.background ? runAt(0) : null;
  for (let i = 0; i < sortedIds.length; i += chunk) {
    if (read.background) {
      await turnOf(read);
      next = runAt(i);
    }
    const rows = await next!;
    next = !read.background && i + chunk < sortedIds.length ? runAt(i + chunk) : null;
    // A failed read ahead is met when its turn comes, not left unheard meanwhile.
    next?.catch(() => undefined);
    for (const r of rows) if (keep(r)) byId.set(String(r.id), r);
    if (next) await turnOf(read);
  }
  return byId;
}

/** The rows with these ids (in any order), `chunk` ids a request, the page given its turn between requests. */
export async function bulkGetInTurns<R>(table: Table<R, string>, ids: readonly string[], chunk = READ_CHUNK): Promise<(R | undefined)[]> {
  const out: (R | undefined)[] = [];
  for (let i = 0; i < ids.length; i += chunk) {
    if (i) await yieldToPage();
    for (const row of await table.bulkGet(ids.slice(i, i + chunk))) out.push(row);
  }
  return out;
}

/**
 * Every row of the shop in `store`, in id order, read `chunk` rows per
 * request with the page given a turn between requests. A shop with fewer rows
 * than a chunk costs one request. Inside a local transaction (whose work must
 * not wait on anything else) the store is read in one request, as before.
 * `how`: in the background (true), or a `ShopRead`.
 */
export async function readShopRows(
  store: string,
  shopId: string,
  chunk = READ_CHUNK,
  how: boolean | ShopRead = false,
): Promise<LocalRow[]> {
  const table = tableOf(store);
  if (Dexie.currentTransaction) return table.where("shop_id").equals(shopId).toArray();
  const read = readOf(how);
  if (!read.background) return asPageRead(() => readShopRowsInChunks(table, shopId, chunk, read));
  return readShopRowsInChunks(table, shopId, chunk, read);
}

async function readShopRowsInChunks(table: Table<LocalRow, string>, shopId: string, chunk: number, read: Read): Promise<LocalRow[]> {
  if (read.background) await turnOf(read);
  const first = await table.where("shop_id").equals(shopId).limit(chunk).toArray();
  if (first.length < chunk) return first;
  await turnOf(read);
  return readShopAfter(table, shopId, first, chunk, read);
}

/**
 * `rows` (the shop's first rows in id order) followed by the rest of the shop's rows in id
 * order, a chunk a request. While the shop holds most of the rows read (a till keeps one shop's
 * rows), the store is read on by id and other shops' rows are left out: no index is read at all.
 * Once a chunk holds mostly other shops' rows, the shop's keys still to come are read and their
 * runs of neighbouring ids read instead.
 */
async function readShopAfter(
  table: Table<LocalRow, string>,
  shopId: string,
  rows: LocalRow[],
  chunk: number,
  read: Read,
): Promise<LocalRow[]> {
  const keep = ofShop(shopId);
  const after = (id: string) => table.where(":id").above(id).limit(chunk).toArray();
  let lastId = String(rows[rows.length - 1].id);
  // The next chunk is asked for before the page takes its turn (in the background, after it).
  let next: Promise<LocalRow[]> | null = read.background ? null : after(lastId);
  for (;;) {
    if (read.background) {
      await turnOf(read);
      next = after(lastId);
    }
    const got = await next!;
    let kept = 0;
    for (const r of got) if (keep(r) && ++kept) rows.push(r);
    if (got.length < chunk) return rows;
    lastId = String(got[got.length - 1].id);
    if (kept * 2 < got.length) break;
    if (!read.background) {
      next = after(lastId);
      // A failed read ahead is met when its turn comes, not left unheard meanwhile.
      next.catch(() => undefined);
      await turnOf(read);
    }
  }
  // The index keeps a shop's keys in id order: only the ids after the last one read are still to read.
  const ids = ((await table.where("shop_id").equals(shopId).primaryKeys()) as string[]).filter((id) => id > lastId);
  const rest = await readIdRuns(table, ids, keep, chunk, read);
  for (const id of ids) {
    const r = rest.get(id);
    if (r) rows.push(r);
  }
  return rows;
}

/**
 * The shop's `limit` newest rows by a `[shop_id+<time>]` index, newest first: a page's first screen;
 * `ascending` gives the lowest keys first instead (a list by name).
 */
export function readShopNewest(
  store: string,
  shopId: string,
  limit: number,
  index = "[shop_id+created_at]",
  ascending = false,
): Promise<LocalRow[]> {
  const range = tableOf(store).where(index).between([shopId, Dexie.minKey], [shopId, Dexie.maxKey]);
  return (ascending ? range : range.reverse()).limit(limit).toArray();
}

/**
 * The shop's rows newest first by a `[shop_id+<time>]` index, handed over
 * twice: the first `first` rows as soon as they are read, then all of them.
 * The order comes from the index's keys (read at once, without the rows); the
 * rows are read beside them in id order, a chunk at a time with the page given
 * a turn between chunks. Rows the index leaves out (no time) come last, in id
 * order. Answers how many rows were handed over.
 */
export function readShopNewestFirst(
  store: string,
  shopId: string,
  onChunk: (rows: LocalRow[], done: boolean) => void,
  sizes: { first?: number; chunk?: number; index?: string; ascending?: boolean } = {},
): Promise<number> {
  return asPageRead(() => readNewestFirst(store, shopId, onChunk, sizes));
}

async function readNewestFirst(
  store: string,
  shopId: string,
  onChunk: (rows: LocalRow[], done: boolean) => void,
  {
    first = 100,
    chunk = READ_CHUNK,
    index = "[shop_id+created_at]",
    ascending = false,
  }: { first?: number; chunk?: number; index?: string; ascending?: boolean },
): Promise<number> {
  const table = tableOf(store);
  const firstRows = await readShopNewest(store, shopId, first, index, ascending);
  const firstIds = new Set(firstRows.map((r) => String(r.id)));
  if (firstRows.length < first) {
    const rest = await rowsOutsideIndex(table, shopId, firstIds);
    const all = [...firstRows, ...rest];
    onChunk(all, true);
    return all.length;
  }
  onChunk(firstRows, false);
  await yieldToPage();
  const range = table.where(index).between([shopId, Dexie.minKey], [shopId, Dexie.maxKey]);
  // The order comes from the time index's keys; the rows are read in id order beside them, those
  // the time index leaves out among them.
  const [keys, inIdOrder] = await Promise.all([
    range.primaryKeys() as Promise<string[]>,
    readShopRowsInChunks(table, shopId, chunk, { background: false }),
  ]);
  const byId = new Map<string, LocalRow>();
  for (const r of inIdOrder) byId.set(String(r.id), r);
  // The first screen's rows stay the ones already handed over.
  for (const r of firstRows) byId.set(String(r.id), r);
  const all: LocalRow[] = [];
  for (const id of ascending ? keys : keys.reverse()) {
    const r = byId.get(id);
    if (r) all.push(r);
    byId.delete(id);
  }
  for (const r of byId.values()) all.push(r);
  onChunk(all, true);
  return all.length;
}

/** The shop's rows that a time index leaves out (no time, or not a text). */
async function rowsOutsideIndex(table: Table<LocalRow, string>, shopId: string, indexed: Set<string>): Promise<LocalRow[]> {
  const ids = (await table.where("shop_id").equals(shopId).primaryKeys()) as string[];
  const missing = ids.filter((id) => !indexed.has(id));
  return missing.length ? (await table.bulkGet(missing)).filter((r): r is LocalRow => !!r) : [];
}

/** A shop's repairs newest booking first, as `readShopNewestFirst` hands them over, tombstoned ones left out. */
export function readShopRepairsNewestFirst(
  shopId: string,
  onChunk: (rows: LocalRow[], done: boolean) => void,
  sizes: { first: number; chunk: number } = { first: 100, chunk: READ_CHUNK },
): Promise<number> {
  return readShopNewestFirst("repairs", shopId, (rows, done) => onChunk(filterTombstonedRepairs(rows), done), sizes);
}

/** The shop's rows whose `[shop_id+<time>]` index time is at or after `since` (an ISO time), oldest first. */
export function readShopSince(store: string, shopId: string, since: string, index = "[shop_id+created_at]"): Promise<LocalRow[]> {
  return tableOf(store).where(index).between([shopId, since], [shopId, Dexie.maxKey], true, true).toArray();
}

/** The shop's rows that a `[shop_id+<column>]` index holds at `value`. */
export function readShopRowsAt(store: string, shopId: string, value: string, index = "[shop_id+status]"): Promise<LocalRow[]> {
  return tableOf(store).where(index).equals([shopId, value]).toArray();
}

/**
 * The shop's rows whose `column` (an index over every shop's rows) is below `bound`, or above it
 * with `above`: a handful of rows found without reading the others.
 */
export async function readShopRowsBeyond(store: string, shopId: string, column: string, bound: number, above = false): Promise<LocalRow[]> {
  const where = tableOf(store).where(column);
  return (await (above ? where.above(bound) : where.below(bound)).toArray()).filter(ofShop(shopId));
}

/**
 * How many repairs the shop holds at each status, but those of `except`, from the counts kept as the
 * repairs are written (one request of a row a status, however many repairs the shop holds); repairs
 * deleted on this device are left out. Repairs without a status are not counted.
 */
export async function countShopRepairs(shopId: string, except: readonly string[] = []): Promise<Record<string, number>> {
  const dead = readTombstones();
  const [kept, deadRows] = await Promise.all([
    (db.table(REPAIR_COUNTS) as Table<RepairCountRow, [string, string]>)
      .where("[shop_id+status]")
      .between([shopId, Dexie.minKey], [shopId, Dexie.maxKey])
      .toArray(),
    dead.length ? tableOf("repairs").bulkGet(dead) : Promise.resolve([]),
  ]);
  const byStatus: Record<string, number> = {};
  for (const c of kept) if (!except.includes(c.status)) byStatus[c.status] = c.count;
  for (const r of deadRows) {
    if (r && r.shop_id === shopId && typeof r.status === "string" && Object.hasOwn(byStatus, r.status)) byStatus[r.status]--;
  }
  return byStatus;
}
