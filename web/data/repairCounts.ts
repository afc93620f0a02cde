// How many of each shop's repairs stand at each status, kept beside the repairs as they are written.
// Counting a status through the repairs' index walks every key of it (tens of thousands in a big
// shop); the kept counts are read in one request of a few rows. Every write of the repairs store,
// whoever makes it (a local change, a pull, a delete, a clear), passes through `keepRepairCounts`,
// which reads the rows it replaces and moves their counts in the same transaction: the counts can
// never drift from the rows.
import type Dexie from "dexie";
import type { DBCore, DBCoreMutateRequest, DBCoreMutateResponse, DBCoreTable, DBCoreTransaction } from "dexie";

/** The store of the kept counts, one row a shop and status. */
export const REPAIR_COUNTS = "repairCounts";
const REPAIRS = "repairs";
/** Key ranges of the database layer: between two keys, and over the whole store (what `clear()` deletes). */
const KEY_RANGE = 2;
const ANY_RANGE = 3;

export interface RepairCountRow {
  shop_id: string;
  status: string;
  count: number;
}

type Row = Record<string, unknown> | undefined;

/** The count a repair row is in: its shop and status, both texts (the rows a status index holds for a shop). */
function countKeyOf(row: Row): [string, string] | null {
  if (!row || typeof row.shop_id !== "string" || typeof row.status !== "string") return null;
  return [row.shop_id, row.status];
}

const joined = (key: readonly [string, string]) => `${key[0]}\u0000${key[1]}`;

/** The counts' changes of one write, by shop and status. */
class CountMoves {
  private readonly moves = new Map<string, { key: [string, string]; by: number }>();

  move(row: Row, by: number): void {
    const key = countKeyOf(row);
    if (!key) return;
    const at = this.moves.get(joined(key));
    if (at) at.by += by;
    else this.moves.set(joined(key), { key, by });
  }

  get changed(): { key: [string, string]; by: number }[] {
    return [...this.moves.values()].filter((m) => m.by !== 0);
  }
}

type Before = { keys: unknown[]; rows: Row[] };

/** The stored rows a write replaces or deletes, by their keys in the write's order. */
function rowsBefore(table: DBCoreTable, req: DBCoreMutateRequest): Promise<Before> {
  const trans = req.trans;
  if (req.type === "deleteRange") {
    const extract = table.schema.primaryKey.extractKey;
    return table.query({ trans, values: true, query: { index: table.schema.primaryKey, range: req.range } }).then((found) => {
      const rows = found.result as Row[];
      return { keys: rows.map((r) => (extract ? extract(r) : undefined)), rows };
    });
  }
  const keys = req.type === "delete" ? [...req.keys] : req.values.map((v, i) => req.keys?.[i] ?? table.schema.primaryKey.extractKey?.(v));
  const wanted = keys.filter((k) => k !== undefined && k !== null);
  const read = (known: unknown[]) =>
    table.getMany({ trans, keys: known }).then((stored) => {
      const byKey = new Map<unknown, Row>();
      known.forEach((k, i) => byKey.set(k, stored[i] as Row));
      return { keys, rows: keys.map((k) => byKey.get(k)) };
    });
  if (wanted.length < MANY_KEYS || !wanted.every((k) => typeof k === "string")) return read(wanted);
  return storedAmong(table, trans, wanted as string[]).then((known) =>
    known.length ? read(known) : { keys, rows: keys.map(() => undefined) },
  );
}

/** From this many keys a write first asks which of them are stored (one request), not each on its own. */
const MANY_KEYS = 64;

/**
 * Of `keys`, those that may be stored. A big write of neighbouring ids (a page of a first load, in id
 * order) mostly holds new rows: the keys stored between its lowest and highest are read in one
 * request, and only those rows are read. Where many more are stored between, all the keys are.
 */
function storedAmong(table: DBCoreTable, trans: DBCoreTransaction, keys: string[]): Promise<string[]> {
  let lower = keys[0];
  let upper = keys[0];
  for (const k of keys) {
    if (k < lower) lower = k;
    if (k > upper) upper = k;
  }
  const limit = keys.length * 2;
  const range = { type: KEY_RANGE, lower, upper, lowerOpen: false, upperOpen: false };
  return table.query({ trans, values: false, limit: limit + 1, query: { index: table.schema.primaryKey, range } }).then((between) => {
    if (between.result.length > limit) return keys;
    const there = new Set(between.result as string[]);
    return keys.filter((k) => there.has(k));
  });
}

/** How a write moves the counts: each row it writes or deletes leaves its old count and joins its new one. */
function movesOf(req: DBCoreMutateRequest, before: { keys: unknown[]; rows: Row[] }, res: DBCoreMutateResponse): CountMoves {
  const moves = new CountMoves();
  if (req.type === "deleteRange") {
    for (const row of before.rows) moves.move(row, -1);
    return moves;
  }
  // A key written twice in one request: its second value replaces the first, not the stored row.
  const current = new Map<unknown, Row>();
  before.keys.forEach((k, i) => current.set(k, before.rows[i]));
  before.keys.forEach((key, i) => {
    if (res.failures[i] || key === undefined || key === null) return;
    moves.move(current.get(key), -1);
    const next = req.type === "delete" ? undefined : (req.values[i] as Row);
    moves.move(next, +1);
    current.set(key, next);
  });
  return moves;
}

function applyMoves(counts: DBCoreTable, trans: DBCoreTransaction, moves: CountMoves): Promise<unknown> {
  const changed = moves.changed;
  const keys = changed.map((m) => m.key);
  return counts.getMany({ trans, keys }).then((stored: (RepairCountRow | undefined)[]) => {
    const puts: RepairCountRow[] = [];
    const gone: [string, string][] = [];
    changed.forEach((m, i) => {
      const count = (stored[i]?.count ?? 0) + m.by;
      if (count > 0) puts.push({ shop_id: m.key[0], status: m.key[1], count });
      else gone.push(m.key);
    });
    return counts.mutate({ type: "put", trans, values: puts }).then(() => counts.mutate({ type: "delete", trans, keys: gone }));
  });
}

/**
 * Keeps the repair counts of `database` with its repairs: every transaction that may write the
 * repairs holds the counts too, and each write of the repairs moves them. A database without the
 * counts' store is left as it is.
 */
/** The last write of the repairs store each transaction has under way, the next one chained on it. */
const lastWriteOf = new WeakMap<DBCoreTransaction, Promise<void>>();

export function keepRepairCounts(database: Dexie): void {
  database.use({
    stack: "dbcore",
    name: "keepRepairCounts",
    create(down: DBCore): DBCore {
      if (!down.schema.tables.some((t) => t.name === REPAIR_COUNTS)) return down;
      return {
        ...down,
        transaction(stores, mode, options) {
          const scope =
            mode === "readwrite" && stores.includes(REPAIRS) && !stores.includes(REPAIR_COUNTS) ? [...stores, REPAIR_COUNTS] : stores;
          return down.transaction(scope, mode, options);
        },
        table(name: string): DBCoreTable {
          const table = down.table(name);
          if (name !== REPAIRS) return table;
          return {
            ...table,
            // Chained on the database layer's own promises, never awaited: the zone that holds
            // the caller's transaction goes on through them, and the layers below look for it.
            // The writes of one transaction move the counts one after another: two under way at once
            // would each read a count before the other had moved it, and one move would be lost.
            mutate(req: DBCoreMutateRequest) {
              const counts = down.table(REPAIR_COUNTS);
              const write = (): Promise<DBCoreMutateResponse> => {
                if (req.type === "deleteRange" && req.range.type === ANY_RANGE) {
                  // The store emptied: so are its counts, without reading the rows.
                  return table
                    .mutate(req)
                    .then((res) => counts.mutate({ type: "deleteRange", trans: req.trans, range: req.range }).then(() => res));
                }
                return rowsBefore(table, req).then((before) =>
                  table.mutate(req).then((res) => applyMoves(counts, req.trans, movesOf(req, before, res)).then(() => res)),
                );
              };
              const last = lastWriteOf.get(req.trans);
              const done = last ? last.then(write) : write();
              lastWriteOf.set(
                req.trans,
                done.then(
                  () => undefined,
                  () => undefined,
                ),
              );
              return done;
            },
          };
        },
      };
    },
  });
}

/** The counts of `rows` (a whole repairs store read), as `keepRepairCounts` keeps them. */
export function countRepairs(rows: Iterable<Row>): RepairCountRow[] {
  const byKey = new Map<string, RepairCountRow>();
  for (const row of rows) {
    const key = countKeyOf(row);
    if (!key) continue;
    const at = byKey.get(joined(key));
    if (at) at.count++;
    else byKey.set(joined(key), { shop_id: key[0], status: key[1], count: 1 });
  }
  return [...byKey.values()];
}
