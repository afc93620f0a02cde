// The back-end's rows that a push run's joined updates start from, read many
// at a time: one request for the next entries of a table instead of one per
// entry. A row read ahead is only a starting point: the joined update writes
// only while the row is as it was read, and reads it again alone otherwise.
import { backendTableName, localStoreName, type SyncQueueEntry } from "./db";
import { tableByName } from "./supabase";
import { changeTimeColumn, deltaColumns, type BackendName } from "./tables";

type Row = Record<string, unknown>;

/** Rows asked for in one request: their ids go in the address. */
export const READ_AHEAD = 100;

/** The shop a queued entry is pushed for: its own, its payload's, else the run's active shop. */
export function entryShop(entry: SyncQueueEntry, active: string): string {
  const payloadShop = typeof entry.payload?.shop_id === "string" ? (entry.payload.shop_id as string) : "";
  return entry.shop_id || payloadShop || active;
}

/** A queued update that the push joins with the back-end's row (it knows what its columns held before). */
function joinsWithServerRow(entry: SyncQueueEntry): boolean {
  if (entry.operation !== "update" || !entry.base) return false;
  const store = localStoreName(entry.table);
  if (changeTimeColumn(store) !== "updated_at") return false;
  return !deltaColumns(store).some((d) => typeof entry.payload?.[d.delta] === "number");
}

interface Wanted {
  key: string;
  table: BackendName;
  shop: string;
  id: string;
}

const keyOf = (store: string, id: string) => `${store}/${id}`;

export class ServerRowsAhead {
  private readonly wanted: Wanted[];
  private readonly position = new Map<string, number>();
  private readonly rows = new Map<string, Row>();
  /** Records whose read-ahead row can no longer be trusted: read alone from now on. */
  private readonly spent = new Set<string>();
  private readonly asked = new Set<string>();

  constructor(entries: readonly SyncQueueEntry[], active: string) {
    this.wanted = entries.filter(joinsWithServerRow).map((e) => {
      const store = localStoreName(e.table);
      return { key: keyOf(store, e.recordId), table: backendTableName(store), shop: entryShop(e, active), id: e.recordId };
    });
    this.wanted.forEach((w, i) => {
      if (!this.position.has(w.key)) this.position.set(w.key, i);
    });
  }

  /**
   * The back-end's row of this record as read ahead, once; undefined when it
   * was not read ahead (or not found, or already used): the caller reads it alone.
   */
  async take(store: string, id: string): Promise<Row | undefined> {
    const key = keyOf(store, id);
    if (this.spent.has(key)) return undefined;
    const at = this.position.get(key);
    if (at === undefined) return undefined;
    if (!this.asked.has(key)) await this.readFrom(at);
    const row = this.rows.get(key);
    this.forget(store, id);
    return row;
  }

  /** The record was written (or read) on its own since: a row read ahead for it would be stale. */
  forget(store: string, id: string): void {
    const key = keyOf(store, id);
    this.spent.add(key);
    this.rows.delete(key);
  }

  /** Reads the rows of the entry at `at` and of the next ones of the same table and shop. */
  private async readFrom(at: number): Promise<void> {
    const first = this.wanted[at];
    const batch: Wanted[] = [];
    for (let i = at; i < this.wanted.length && batch.length < READ_AHEAD; i++) {
      const w = this.wanted[i];
      if (w.table !== first.table || w.shop !== first.shop || this.asked.has(w.key) || this.spent.has(w.key)) continue;
      if (!batch.some((b) => b.key === w.key)) batch.push(w);
    }
    for (const w of batch) this.asked.add(w.key);
    let query = tableByName(first.table)
      .select("*")
      .in(
        "id",
        batch.map((w) => w.id),
      );
    if (first.shop) query = query.eq("shop_id", first.shop);
    const { data, error } = await query;
    // Nothing read ahead: each entry reads its own row, as it would have anyway.
    if (error || !Array.isArray(data)) return;
    const byId = new Map((data as Row[]).map((r) => [String(r.id), r]));
    for (const w of batch) {
      const row = byId.get(w.id);
      if (row && !this.spent.has(w.key)) this.rows.set(w.key, row);
    }
  }
}
