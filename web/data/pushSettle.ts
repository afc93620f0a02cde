// What a pushed batch changes here, worked out on the batch's queue entries and
// local rows read together, and written together: inside the batch's one local
// write transaction, with no read or write per entry.
import { db, localStoreName, rowsWhereAnyOf, storeTable, type LocalRow, type SyncQueueEntry } from "./db";

function isNumber(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

/** The queue entries of a batch's records and the records' local rows, as the batch leaves them. */
export class Settling {
  /** Entries by id (null: deleted by the settling). */
  private readonly entries = new Map<string, SyncQueueEntry | null>();
  /** Entry ids by record. */
  private readonly byRecord = new Map<string, Set<string>>();
  private readonly rows = new Map<string, LocalRow | null | undefined>();
  private readonly changedEntries = new Set<string>();
  private readonly changedRows = new Set<string>();

  private constructor(private readonly store: string) {}

  /** Reads the queue entries of these records and their local rows of `store`, inside the caller's transaction. */
  static async read(store: string, recordIds: readonly string[], withRows: boolean): Promise<Settling> {
    const s = new Settling(store);
    const ids = [...new Set(recordIds)];
    const entries = await rowsWhereAnyOf(db.syncQueue, "recordId", ids);
    for (const e of entries) {
      if (localStoreName(e.table) !== store) continue;
      s.entries.set(e.id, e);
      let set = s.byRecord.get(e.recordId);
      if (!set) s.byRecord.set(e.recordId, (set = new Set()));
      set.add(e.id);
    }
    const table = withRows ? storeTable(store) : null;
    if (table) {
      const rows = await table.bulkGet(ids);
      ids.forEach((id, i) => s.rows.set(id, rows[i]));
    }
    return s;
  }

  entry(id: string): SyncQueueEntry | undefined {
    return this.entries.get(id) ?? undefined;
  }

  putEntry(e: SyncQueueEntry): void {
    this.entries.set(e.id, e);
    let set = this.byRecord.get(e.recordId);
    if (!set) this.byRecord.set(e.recordId, (set = new Set()));
    set.add(e.id);
    this.changedEntries.add(e.id);
  }

  deleteEntry(id: string): void {
    if (!this.entries.get(id)) return;
    this.entries.set(id, null);
    this.changedEntries.add(id);
  }

  /** The record's queued entries still there. */
  entriesOf(recordId: string): SyncQueueEntry[] {
    const out: SyncQueueEntry[] = [];
    for (const id of this.byRecord.get(recordId) ?? []) {
      const e = this.entries.get(id);
      if (e) out.push(e);
    }
    return out;
  }

  /** Changes an entry in place (attempts, error, marks). */
  patchEntry(id: string, patch: Partial<SyncQueueEntry>): void {
    const e = this.entries.get(id);
    if (e) this.putEntry({ ...e, ...patch });
  }

  row(id: string): LocalRow | undefined {
    return this.rows.get(id) ?? undefined;
  }

  putRow(row: LocalRow): void {
    this.rows.set(row.id, row);
    this.changedRows.add(row.id);
  }

  deleteRow(id: string): void {
    this.rows.set(id, null);
    this.changedRows.add(id);
  }

  /** Drops every queued entry of the record. */
  dropRecord(recordId: string): void {
    for (const e of this.entriesOf(recordId)) this.deleteEntry(e.id);
  }

  /**
   * Removes a pushed entry. When it was merged with a newer write while it was on its way, only
   * what was pushed is taken out: a relative change merged meanwhile stays queued. Returns the
   * entry that is still queued, if any.
   */
  dropPushed(pushed: SyncQueueEntry, applied: Partial<Record<string, number>> = {}): SyncQueueEntry | null {
    const current = this.entry(pushed.id);
    if (!current) return null;
    if (current.createdAt === pushed.createdAt) {
      this.deleteEntry(pushed.id);
      return null;
    }
    const payload = { ...current.payload };
    let touched = false;
    for (const [column, amount] of Object.entries(applied)) {
      if (!isNumber(amount) || !isNumber(payload[column])) continue;
      const left = (payload[column] as number) - amount;
      if (Math.abs(left) < 1e-9) delete payload[column];
      else payload[column] = left;
      touched = true;
    }
    if (!touched) return current;
    if (!Object.keys(payload).some((k) => k !== "id" && k !== "shop_id")) {
      this.deleteEntry(pushed.id);
      return null;
    }
    const next = { ...current, payload };
    this.putEntry(next);
    return next;
  }

  /** Records on the record's other queued entries the change time this device's write produced. */
  stampServerTime(pushed: SyncQueueEntry, serverTime: string): void {
    for (const e of this.entriesOf(pushed.recordId)) if (e.id !== pushed.id) this.putEntry({ ...e, seenServerAt: serverTime });
  }

  /** Writes what changed, in bulk. */
  async write(): Promise<void> {
    const [put, gone] = split(this.changedEntries, this.entries);
    const [rows, rowsGone] = split(this.changedRows, this.rows);
    const table = storeTable(this.store);
    await Promise.all([
      gone.length ? db.syncQueue.bulkDelete(gone) : undefined,
      put.length ? db.syncQueue.bulkPut(put) : undefined,
      table && rows.length ? table.bulkPut(rows) : undefined,
      table && rowsGone.length ? table.bulkDelete(rowsGone) : undefined,
    ]);
  }
}

/** The changed keys' values still there, and the keys whose value went. */
function split<T>(changed: ReadonlySet<string>, values: ReadonlyMap<string, T | null | undefined>): [T[], string[]] {
  const kept: T[] = [];
  const gone: string[] = [];
  for (const id of changed) {
    const v = values.get(id);
    if (v) kept.push(v);
    else gone.push(id);
  }
  return [kept, gone];
}
