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
/** A key range over the whole store (what `clear()` deletes). */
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

/** The stored rows a write replaces or deletes, by their keys in the write's order. */
async function rowsBefore(table: DBCoreTable, req: DBCoreMutateRequest): Promise<{ keys: unknown[]; rows: Row[] }> {
  if (req.type === "deleteRange") {
    const found = await table.query({ trans: req.trans, values: true, query: { index: table.schema.primaryKey, range: req.range } });
    const rows = found.result as Row[];
    const extract = table.schema.primaryKey.extractKey;
    return { keys: rows.map((r) => (extract ? extract(r) : undefined)), rows };
  }
  const keys = req.type === "delete" ? [...req.keys] : req.values.map((v, i) => req.keys?.[i] ?? table.schema.primaryKey.extractKey?.(v));
  const known = keys.filter((k) => k !== undefined && k !== null);
  const stored = known.length ? await table.getMany({ trans: req.trans, keys: known }) : [];
  const byKey = new Map<unknown, Row>();
  known.forEach((k, i) => byKey.set(k, stored[i] as Row));
  return { keys, rows: keys.map((k) => byKey.get(k)) };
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

async function applyMoves(counts: DBCoreTable, trans: DBCoreTransaction, moves: CountMoves): Promise<void> {
  const changed = moves.changed;
  if (!changed.length) return;
  const keys = changed.map((m) => m.key);
  const stored = (await counts.getMany({ trans, keys })) as (RepairCountRow | undefined)[];
  const puts: RepairCountRow[] = [];
  const gone: [string, string][] = [];
  changed.forEach((m, i) => {
    const count = (stored[i]?.count ?? 0) + m.by;
    if (count > 0) puts.push({ shop_id: m.key[0], status: m.key[1], count });
    else gone.push(m.key);
  });
  if (puts.length) await counts.mutate({ type: "put", trans, values: puts });
  if (gone.length) await counts.mutate({ type: "delete", trans, keys: gone });
}

/**
 * Keeps the repair counts of `database` with its repairs: every transaction that may write the
 * repairs holds the counts too, and each write of the repairs moves them. A database without the
 * counts' store is left as it is.
 */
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
            async mutate(req: DBCoreMutateRequest) {
              const counts = down.table(REPAIR_COUNTS);
              if (req.type === "deleteRange" && req.range.type === ANY_RANGE) {
                // The store emptied: so are its counts, without reading the rows.
                const res = await table.mutate(req);
                await counts.mutate({ type: "deleteRange", trans: req.trans, range: req.range });
                return res;
              }
              const before = await rowsBefore(table, req);
              const res = await table.mutate(req);
              await applyMoves(counts, req.trans, movesOf(req, before, res));
              return res;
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
