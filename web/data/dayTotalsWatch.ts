// Kept day totals go stale the moment one of the day's sales, refunds or exchanges is written or
// pulled. Every write of the sales store passes through here (whatever wrote it: a repository, the
// pull, a recovery), so each such write forgets the days it touches: at once in memory, for the reads
// and keeps already under way, and on disk once the write is done.
import Dexie, { type DBCoreMutateRequest, type DBCoreTable } from "dexie";
import { localDayKeys } from "../shared/localDays";

const SALES = "transactions";
const KEPT = "dayTotals";

/** The key of a shop's kept day. */
export function dayTotalsId(shopId: string, day: string): string {
  return `${shopId}:${day}`;
}

// When each shop-day was last forgotten on this page, and when every kept day was.
const forgotten = new Map<string, number>();
let allForgottenAt = -Infinity;

/** Whether a day's figures read at `readAt` may still be used: none of its sales was written since. */
export function keptDayHolds(id: string, readAt: number): boolean {
  return readAt > allForgottenAt && readAt > (forgotten.get(id) ?? -Infinity);
}

const dayKey = localDayKeys();

type ForgottenListener = (ids: readonly string[] | "all") => void;
const listeners = new Set<ForgottenListener>();

/**
 * Calls `listener` with the kept days each write of the sales store forgets (their ids, or "all"),
 * so they can be worked out again; answers the function that stops it.
 */
export function onKeptDaysForgotten(listener: ForgottenListener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function daysOf(rows: readonly unknown[]): string[] {
  const ids = new Set<string>();
  for (const row of rows) {
    const r = row as { shop_id?: unknown; created_at?: unknown } | undefined;
    if (!r || typeof r.shop_id !== "string" || !r.created_at) continue;
    const t = Date.parse(String(r.created_at));
    if (Number.isFinite(t)) ids.add(dayTotalsId(r.shop_id, dayKey(t)));
  }
  return [...ids];
}

/** Registers the watch on a database connection: the sales store's writes forget their kept days. */
export function forgetKeptDaysOnWrites(database: Dexie): void {
  const forget = (ids: readonly string[] | "all") => {
    const now = Date.now();
    if (ids === "all") allForgottenAt = now;
    else for (const id of ids) forgotten.set(id, now);
    if (ids === "all" || ids.length)
      for (const listener of listeners) {
        try {
          listener(ids);
        } catch (error) {
          console.warn("[DB] A kept days listener failed:", error);
        }
      }
  };
  const drop = (ids: readonly string[] | "all") => {
    if (ids !== "all" && ids.length === 0) return;
    // Outside the write's own transaction, which holds only the sales store.
    void Dexie.ignoreTransaction(() => (ids === "all" ? database.table(KEPT).clear() : database.table(KEPT).bulkDelete([...ids]))).catch(
      (error: unknown) => console.warn("[DB] Could not forget kept day totals:", error),
    );
  };
  database.use({
    stack: "dbcore",
    name: "forgetKeptDays",
    create(down) {
      return {
        ...down,
        table(name: string): DBCoreTable {
          const table = down.table(name);
          if (name !== SALES) return table;
          return {
            ...table,
            // Chained on the database layer's own promises rather than awaited: a sale's write goes on
            // from request to request without the turns an await in its transaction would take.
            mutate(req: DBCoreMutateRequest) {
              const write = (ids: string[] | "all") => {
                forget(ids);
                return table.mutate(req).then((result) => {
                  // Once the write has committed: a sale's own durable commit does not wait on a second one
                  // beside it, and a write that is rolled back leaves the kept days alone on disk.
                  // The database layer types its transaction as opaque; under it is the browser's own, whose events we ask for.
                  const tx = req.trans as unknown as Partial<IDBTransaction>;
                  if (typeof tx.addEventListener === "function") tx.addEventListener("complete", () => drop(ids), { once: true });
                  else drop(ids);
                  return result;
                });
              };
              if (req.type === "deleteRange") return write("all");
              // A sale's time never changes (it is the store's change time), so a written row's own
              // day is the day it leaves; a delete, or a row written without them, reads the stored one.
              const values = req.type === "delete" ? [] : req.values;
              const unknown =
                req.type === "delete"
                  ? req.keys
                  : (req.keys ?? []).filter((_, i) => !(values[i] as { created_at?: unknown } | undefined)?.created_at);
              if (!unknown.length) return write(daysOf(values));
              return table
                .getMany({ trans: req.trans, keys: unknown })
                .then((before) => write([...new Set([...daysOf(values), ...daysOf(before)])]));
            },
          };
        },
      };
    },
  });
}
