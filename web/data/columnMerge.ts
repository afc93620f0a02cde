// Joining this device's queued changes of a row with what the back-end (or another
// device, through it) holds now: a queued update carries only the columns its
// change set, with the values they had before, so only those columns are sent, a
// column another device changed since is left to that change, and journal
// columns are joined entry by entry.
import { deltaColumns, journalColumns } from "./tables";
import { journalEntries } from "../shared/journalEntries";

type Row = Record<string, unknown>;

/** Keys of a queued update that are not changes of their own. */
const NOT_CHANGES = new Set(["id", "shop_id", "updated_at", "created_at"]);

export function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  try {
    return JSON.stringify(a ?? null) === JSON.stringify(b ?? null);
  } catch {
    return false;
  }
}

/** The columns a queued update of `store` changes, relative changes aside. */
function changedColumns(store: string, payload: Row | undefined): string[] {
  if (!payload) return [];
  const deltas = new Set(deltaColumns(store).map((d) => d.delta));
  return Object.keys(payload).filter((k) => !NOT_CHANGES.has(k) && !deltas.has(k) && payload[k] !== undefined);
}

/** What the changed columns of `payload` held in `before`, the local row as it was before the change. */
export function valuesBefore(store: string, payload: Row, before: Row | undefined): Row | undefined {
  if (!before) return undefined;
  const out: Row = {};
  for (const c of changedColumns(store, payload)) out[c] = before[c] ?? null;
  return out;
}

/** Lays the base of a later change under the earlier one's: each column keeps the value it had before the first change. */
export function joinBases(earlier: Row | undefined, later: Row | undefined): Row | undefined {
  if (!earlier) return later;
  if (!later) return earlier;
  return { ...later, ...earlier };
}

const STAMP = /^\[?\s*(\d{1,2})\/(\d{1,2})\/(\d{2}|\d{4}),?\s+(\d{1,2}):(\d{2})(?::(\d{2}))?/;

/**
 * An entry's stamp as a sortable number (year, month, day, hour, minute, second); null without one.
 * An entry stamped to the minute (as older ones are) sorts as that minute's first second.
 */
function stampOf(entry: string): number | null {
  const m = STAMP.exec(entry);
  if (!m) return null;
  const year = m[3].length === 2 ? 2000 + Number(m[3]) : Number(m[3]);
  const minute = (((year * 100 + Number(m[2])) * 100 + Number(m[1])) * 100 + Number(m[4])) * 100 + Number(m[5]);
  return minute * 100 + Number(m[6] ?? 0);
}

/** Each entry with the stamp it sorts by: an unstamped entry goes with the entry before it. */
function keyed(entries: string[]): { entry: string; key: number }[] {
  let last = -Infinity;
  return entries.map((entry) => {
    const stamp = stampOf(entry);
    if (stamp !== null) last = stamp;
    return { entry, key: last };
  });
}

/**
 * Two copies of one journal joined: every entry of either, each once, in the
 * order of their stamps. `theirs` keeps its own order; entries only `mine` has
 * go in among them by time (after theirs at the same minute).
 */
export function joinJournals(theirs: unknown, mine: unknown): string | null {
  const ours = journalEntries(theirs);
  const seen = new Set(ours);
  const added: string[] = [];
  for (const entry of journalEntries(mine)) {
    if (seen.has(entry)) continue;
    seen.add(entry);
    added.push(entry);
  }
  if (!added.length) return typeof theirs === "string" ? theirs : ours.length ? ours.join("\n") : ((mine as string | null) ?? null);
  const a = keyed(ours);
  const b = keyed(added);
  const out: string[] = [];
  let i = 0;
  let j = 0;
  while (i < a.length || j < b.length) {
    if (j >= b.length || (i < a.length && a[i].key <= b[j].key)) out.push(a[i++].entry);
    else out.push(b[j++].entry);
  }
  return out.join("\n");
}

/**
 * The columns of one queued update still to send over the back-end's `server`
 * row: a column the back-end already holds is left out; a column another device
 * changed since this one read it (it differs from `base`) is left to that change
 * when the back-end's row changed at or after `changedAt`; a journal column is
 * the two journals joined; a counted level (stock) always goes.
 */
export function columnsToSend(store: string, payload: Row, base: Row | undefined, server: Row, changedAt: number): Row {
  const journals = new Set(journalColumns(store));
  // A count taken on the shelf (stock, a batch's units) is what is there now, whoever moved it since.
  const counts = new Set(deltaColumns(store).map((d) => d.absolute));
  const serverTime = Date.parse(String(server.updated_at ?? "")) || 0;
  const out: Row = {};
  for (const c of changedColumns(store, payload)) {
    const mine = payload[c];
    const theirs = server[c];
    if (counts.has(c)) {
      if (!sameValue(theirs, mine)) out[c] = mine;
      continue;
    }
    if (journals.has(c)) {
      const joined = joinJournals(theirs, mine);
      if (!sameValue(joined, theirs)) out[c] = joined;
      continue;
    }
    if (sameValue(theirs, mine)) continue;
    const changedElsewhere = !!base && c in base && !sameValue(theirs, base[c]);
    if (changedElsewhere && serverTime >= changedAt) continue;
    out[c] = mine;
  }
  return out;
}

/**
 * The back-end's row with this device's queued updates laid over it (journals
 * joined): what a pending local row becomes when a newer copy is pulled. Null
 * when the queue holds no such update, or one with a relative change (those keep
 * their own rule).
 */
export function layQueuedOver(store: string, server: Row, updates: readonly { payload: Row; createdAt: string }[]): Row | null {
  if (!updates.length) return null;
  const deltas = deltaColumns(store).map((d) => d.delta);
  if (updates.some((u) => deltas.some((d) => typeof u.payload?.[d] === "number"))) return null;
  const journals = new Set(journalColumns(store));
  const row: Row = { ...server };
  for (const u of [...updates].sort((x, y) => x.createdAt.localeCompare(y.createdAt))) {
    for (const c of changedColumns(store, u.payload)) {
      row[c] = journals.has(c) ? joinJournals(row[c], u.payload[c]) : u.payload[c];
    }
  }
  return row;
}
