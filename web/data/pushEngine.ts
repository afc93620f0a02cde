// One push run: the queue taken in batches of one back-end table, each batch
// sent in one call of the back-end's `push_changes`, the answers applied in one
// local write transaction per batch. Conflicts are joined by the table's
// declared rule and sent again with the back-end's values as their base.
import {
  asSyncedRow,
  backendTableName,
  db,
  isOnline,
  isRepairTombstoned,
  localStoreName,
  nowIso,
  storeTable,
  stripBookkeeping,
  withoutWriteOnly,
  type LocalRow,
  type SyncQueueEntry,
  WAITING_FOR_ACCOUNT,
} from "./db";
import { changeTimeColumn, deltaColumns, type BackendName, type DeltaColumn } from "./tables";
import { columnsToSend } from "./columnMerge";
import { notePromoOverLimit, noteRefusedRecord } from "./moneyConflicts";
import { queueInto } from "./syncQueue";
import { Settling } from "./pushSettle";
import { noteQueueChanged } from "./syncState";
import { tombstonedSaleIds } from "./saleTombstones";
import { isKeptShop } from "./keptWork";
import { forgetTillNumberOf } from "./tillNumber";
import { pushRule } from "./pushRules";
import { pushChanges, type Answer, type CallFailure, type CallResult, type Change, type Refusal } from "./pushProtocol";
import { errorMessage } from "./supabase";
import { bulkGetInTurns, yieldToPage } from "./shopReads";

type Row = Record<string, unknown>;

export const TOO_LARGE_TO_SEND =
  "Not sent: this change is larger than the server accepts (HTTP 413). It is kept on this device; make it smaller (fewer or smaller photos or lines) and save it again.";
export const ID_ALREADY_USED =
  "Not sent: the server already applied another change under this change's id (conflict). It is kept on this device; check the stock level and enter the change again.";

/** Changes in one call, and roughly the most bytes of them. */
const BATCH_CHANGES = 200;
const BATCH_BYTES = 1_000_000;
/** How far past other tables' entries a batch looks for more of its own table's. */
const LOOK_AHEAD = 2000;
/** Calls within one batch for its conflicts (joined and sent again) and its unlinked sales. */
const ROUNDS = 4;

/** Why an entry was not pushed. */
export interface Failure {
  message: string;
  /** Refused however often it is sent: kept and shown, not sent again until it is written anew. */
  final?: boolean;
  /** The signed-in account may not write it (or sees no such row). */
  access?: boolean;
  /** No answer at all: nothing is known of it. */
  unanswered?: boolean;
  /** The back-end holds no row of this record to change. */
  noRow?: boolean;
}

/**
 * How an effect of a record goes: `hold` (the back-end does not hold the record yet, or refused it),
 * `named` (sent naming its record, which the back-end checks), or `unnamed` (the record was deleted
 * on this device before it reached the back-end: its effects and the stock its deletion put back
 * both go, as before, and cancel out).
 */
type EffectRoute = "hold" | "named" | "unnamed";

/** What an entry sends, and what its answer means. */
type Kind = "write" | "sale" | "delta" | "delete" | "deletedHere" | "links" | "nothing";

interface Part {
  change: Change;
  /** An update joined with the back-end's row on a conflict. */
  merge?: { columns: Row; base: Row | undefined; changedAt: number };
  /** An update sent with its change time: the back-end's newer row wins. */
  serverWins?: boolean;
  /** A sale sent again without its link. */
  unlinked?: boolean;
  answer?: Answer;
  /** Gave up within the run (a conflict that kept changing). */
  failure?: Failure;
}

interface Item {
  entry: SyncQueueEntry;
  store: string;
  table: BackendName;
  shopId: string;
  kind: Kind;
  /** For stores that send the local row: that row as read for this batch. */
  local?: LocalRow;
  route?: EffectRoute;
  main?: Part;
  /** A delta's other columns, sent as an update after it. */
  rest?: Part;
  delta?: { declared: DeltaColumn; amount: number };
}

/** An entry's outcome, as the local settling applies it. */
type Outcome =
  | { kind: "done"; row?: Row }
  | { kind: "sale"; row?: Row; linkDeferred: boolean }
  | { kind: "delta"; value: number; restFailure?: Failure; restColumns: Row }
  | { kind: "deletedHere" }
  | { kind: "serverWins"; row: Row }
  | { kind: "kept" }
  | { kind: "failed"; failure: Failure };

function isNumber(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

function timeOf(value: unknown): number {
  if (typeof value !== "string" || value === "") return 0;
  const t = Date.parse(value);
  return Number.isNaN(t) ? 0 : t;
}

function serverTimeOf(row: Row | undefined): string | undefined {
  return row && typeof row.updated_at === "string" ? row.updated_at : undefined;
}

function pick(row: Row | undefined, keys: Iterable<string>): Row {
  const out: Row = {};
  for (const k of keys) out[k] = row?.[k] ?? null;
  return out;
}

const key = (store: string, id: string) => `${store}/${id}`;

/** The shop a queued entry is pushed for: its own, its payload's, else the run's active shop. */
function entryShop(entry: SyncQueueEntry, active: string): string {
  const payloadShop = typeof entry.payload?.shop_id === "string" ? entry.payload.shop_id : "";
  return entry.shop_id || payloadShop || active;
}

/** Keys of a queued update that are not columns it sets. */
const NOT_SET = new Set(["id", "shop_id", "updated_at"]);

/** A queued update of a sale that names no column (re-queued from a pending row): the row as it stands goes. */
function sendsWholeRow(entry: SyncQueueEntry): boolean {
  return Object.keys(entry.payload ?? {}).every((k) => k === "id" || k === "shop_id");
}

/** The code a change's refusal carries when the change alone is over the server's size limit. */
const TOO_LARGE = "413";

function refusalFailure(answer: Refusal): Failure {
  if (answer.code === TOO_LARGE) return { message: TOO_LARGE_TO_SEND, final: true };
  return { message: answer.message, ...(answer.code === "42501" ? { access: true } : {}) };
}

function callFailure(failure: CallFailure): Failure {
  if (failure.kind === "unanswered") return { message: failure.message || "Network error", unanswered: true };
  if (failure.kind === "too_large") return { message: TOO_LARGE_TO_SEND, final: true };
  return { message: failure.message, ...(failure.status === 401 || failure.status === 403 ? { access: true } : {}) };
}

/** A unique clash on a key holding `column` (by the constraint the back-end names). */
function clashesOn(answer: Refusal, column: string): boolean {
  return answer.code === "23505" && !!answer.constraint?.includes(column);
}

export interface RunOptions {
  /** The shop a push is run for: entries that name none are pushed for it. */
  active: string;
  /** Stop at the first entry that is not pushed (a record's writes sent now, in order). */
  stopAtFailure?: boolean;
}

/**
 * One push run over a list of entries in queue order. Its records (which sales it stored or could
 * not store), change times and counts live here, not in the module.
 */
export class PushRun {
  readonly stored = new Set<string>();
  readonly notStored = new Set<string>();
  private readonly routes = new Map<string, EffectRoute>();
  /** Change times this run's own writes produced, by store and record. */
  private readonly written = new Map<string, string>();
  /** Stores and shops whose records this run stored, to be announced. */
  readonly notify = new Map<string, Set<string>>();
  lastError: string | null = null;
  answered = 0;
  unanswered = 0;
  firstFailure: Failure | null = null;
  private stopped = false;

  constructor(private readonly options: RunOptions) {}

  /** Pushes `entries` (in queue order) batch by batch. */
  async push(entries: readonly SyncQueueEntry[]): Promise<void> {
    const taken = new Array<boolean>(entries.length).fill(false);
    let from = 0;
    const next = (): SyncQueueEntry[] | null => {
      while (from < entries.length && taken[from]) from++;
      return from < entries.length ? this.pickBatch(entries, taken, from) : null;
    };
    // The last batch's local settling runs while the next batch is read and sent; a batch that
    // holds one of its records (or stops at a failure) waits for it first.
    let settling: { records: Set<string>; done: Promise<void> } | null = null;
    // The next batch, read while the one before it is on its way (see `readsAhead`).
    let ahead: Promise<Item[]> | null = null;
    try {
      let picked = next();
      while (picked && !this.stopped && isOnline()) {
        if (!ahead) {
          if (settling && (this.options.stopAtFailure || picked.some((e) => settling!.records.has(e.recordId)))) {
            await settling.done;
            settling = null;
            if (this.stopped) break;
          }
          ahead = this.prepare(picked);
        }
        const items = await ahead;
        ahead = null;
        if (!items.length) {
          picked = next();
          continue;
        }
        const records = new Set(items.map((i) => i.entry.recordId));
        const sending = this.sendBatch(items);
        picked = next();
        if (picked && this.readsAhead(picked, records, settling?.records)) {
          ahead = this.prepare(picked);
          // A failed read is met when the batch's turn comes, not left unheard meanwhile.
          ahead.catch(() => undefined);
        }
        await sending;
        if (settling) await settling.done;
        settling = { records, done: this.settle(items) };
      }
    } finally {
      if (settling) await settling.done;
      await ahead?.catch(() => undefined);
    }
  }

  /**
   * Whether the next batch can be read while the one before it is on its way: only when nothing
   * it reads or decides waits on that batch's answer or on the settling still under way: none of
   * its entries (nor the record an entry is an effect of) is among their records.
   */
  private readsAhead(picked: readonly SyncQueueEntry[], sending: ReadonlySet<string>, settling: ReadonlySet<string> | undefined): boolean {
    if (this.options.stopAtFailure) return false;
    return picked.every(
      (e) =>
        !sending.has(e.recordId) && !settling?.has(e.recordId) && !(e.effectOf && (sending.has(e.effectOf) || settling?.has(e.effectOf))),
    );
  }

  /**
   * The next batch: from the first entry not yet taken, the entries of its back-end table, reaching
   * past other tables' entries only where nothing it needs could be among them: never past a delete,
   * an insert of a table its rows refer to, or the record an entry is an effect of.
   */
  private pickBatch(entries: readonly SyncQueueEntry[], taken: boolean[], from: number): SyncQueueEntry[] {
    const first = entries[from];
    const table = backendTableName(localStoreName(first.table));
    const refersTo = new Set(pushRule(localStoreName(first.table)).refersTo ?? []);
    const skippedRecords = new Set<string>();
    const picked: SyncQueueEntry[] = [];
    let bytes = 0;
    let skipped = 0;
    for (let i = from; i < entries.length && picked.length < BATCH_CHANGES && bytes < BATCH_BYTES; i++) {
      if (taken[i]) continue;
      const e = entries[i];
      const store = localStoreName(e.table);
      if (backendTableName(store) !== table) {
        if (e.operation === "delete" || (e.operation === "insert" && refersTo.has(store))) break;
        skippedRecords.add(e.recordId);
        if (++skipped > LOOK_AHEAD) break;
        continue;
      }
      if (e.effectOf && skippedRecords.has(e.effectOf)) break;
      taken[i] = true;
      picked.push(e);
      bytes += JSON.stringify(e.payload ?? {}).length;
    }
    return picked;
  }

  /** What the batch's entries send: local rows, deleted records and effects' records read for the whole batch at once. */
  private async prepare(picked: SyncQueueEntry[]): Promise<Item[]> {
    // Its relative changes are fixed under their ids now, just before they are first sent, from the
    // entries as they stand: one small write a batch, made while the batch before it is on its way.
    const entries = await fixDeltas(picked, yieldToPage);
    if (!entries.length) return [];
    const store = localStoreName(entries[0].table);
    const rule = pushRule(store);
    const ids = [...new Set(entries.filter((e) => e.operation !== "delete").map((e) => e.recordId))];
    const [rows, deleted] = await Promise.all([
      rule.sendsLocalRow && ids.length ? bulkGetInTurns(storeTable(store)!, ids) : [],
      rule.deletedHere === "saleTombstone" ? tombstonedSaleIds(ids) : new Set<string>(),
      this.readRoutes(entries),
    ]);
    const locals = new Map<string, LocalRow>();
    rows.forEach((row, i) => row && locals.set(ids[i], row));
    const items: Item[] = [];
    const written = new Set<string>();
    for (const entry of entries) {
      const route = entry.effectOf ? this.routes.get(entry.effectOf) : undefined;
      // What a record causes waits for the record: nothing of a refused or held sale or return moves.
      if (route === "hold") continue;
      const deletedHere =
        entry.operation !== "delete" &&
        (rule.deletedHere === "repairTombstone" ? isRepairTombstoned(entry.recordId) : deleted.has(entry.recordId));
      items.push(this.item(entry, store, locals.get(entry.recordId), route, deletedHere, written.has(entry.recordId)));
      written.add(entry.recordId);
    }
    return items;
  }

  /** How each effect of the batch goes, from what this run did and this device's copy of its record. */
  private async readRoutes(entries: SyncQueueEntry[]): Promise<void> {
    const unknown = [...new Set(entries.map((e) => e.effectOf).filter((id): id is string => !!id && !this.routes.has(id)))];
    for (const id of unknown) {
      if (this.stored.has(id)) this.routes.set(id, "named");
      else if (this.notStored.has(id)) this.routes.set(id, "hold");
    }
    const left = unknown.filter((id) => !this.routes.has(id));
    if (!left.length) return;
    const rows = await db.transactions.bulkGet(left);
    const gone = left.filter((_, i) => !rows[i]);
    const tombstoned = gone.length ? await tombstonedSaleIds(gone) : new Set<string>();
    left.forEach((id, i) => {
      const row = rows[i];
      this.routes.set(id, row ? (row._localOnly === true ? "hold" : "named") : tombstoned.has(id) ? "unnamed" : "named");
    });
  }

  /** `afterOwnWrite`: an earlier change of the batch writes the same record (and stamps its change time). */
  private item(
    entry: SyncQueueEntry,
    store: string,
    local: LocalRow | undefined,
    route: EffectRoute | undefined,
    deletedHere: boolean,
    afterOwnWrite: boolean,
  ): Item {
    const rule = pushRule(store);
    const item: Item = {
      entry,
      store,
      table: backendTableName(store),
      shopId: entryShop(entry, this.options.active),
      kind: "nothing",
      local,
      route,
    };
    const shop = item.shopId ? { shop_id: item.shopId } : {};
    const id = entry.recordId;
    if (deletedHere || entry.operation === "delete") {
      // Deleted on purpose on this device: if an earlier send did reach the back-end, it goes there too.
      const payload = entry.payload ?? {};
      if (rule.upsertOn && rule.upsertOn.every((c) => payload[c])) {
        item.main = { change: { op: "delete", match: pick(payload, rule.upsertOn) } };
      } else item.main = { change: { op: "delete", id, ...shop } };
      item.kind = deletedHere ? "deletedHere" : "delete";
      return item;
    }
    const queued = withoutWriteOnly(store, { ...(entry.payload ?? {}) });
    if (rule.upsertOn) {
      const rows = Array.isArray(queued.rows) ? (queued.rows as Row[]) : [queued];
      item.main = { change: { op: "upsert", on: rule.upsertOn, rows: rows.map((r) => stripBookkeeping(r)) } };
      item.kind = "links";
      return item;
    }
    if (entry.operation === "insert") {
      const source = rule.sendsLocalRow ? (local ?? queued) : queued;
      const row = withoutWriteOnly(store, rule.insertRow ? rule.insertRow(source) : stripBookkeeping(source));
      if (row.id === undefined || row.id === null) row.id = id;
      item.main = { change: { op: "insert", row } };
      item.kind = store === "transactions" ? "sale" : "write";
      return item;
    }
    const declared = deltaColumns(store).find((d) => isNumber(queued[d.delta]));
    if (declared) {
      const amount = queued[declared.delta] as number;
      const deltaShop = typeof queued.shop_id === "string" && queued.shop_id ? queued.shop_id : item.shopId;
      // The entry's id makes the change safe to repeat: one whose answer was lost is not applied again.
      const record = entry.effectOf && route !== "unnamed" ? { record: entry.effectOf } : {};
      item.main = {
        change: {
          op: "delta",
          id,
          ...(deltaShop ? { shop_id: deltaShop } : {}),
          column: declared.absolute,
          amount,
          op_id: entry.id,
          ...record,
        },
      };
      item.delta = { declared, amount };
      item.kind = "delta";
      const rest = this.columnsSet(store, queued, entry, local);
      delete rest[declared.absolute];
      if (Object.keys(rest).length) item.rest = { change: { op: "update", id, ...(deltaShop ? { shop_id: deltaShop } : {}), set: rest } };
      return item;
    }
    const set = this.columnsSet(store, queued, entry, local);
    if (!Object.keys(set).length) return item;
    item.kind = "write";
    const update: Extract<Change, { op: "update" }> = { op: "update", id, ...shop, set };
    const changedAt = timeOf(queued.updated_at) || timeOf(entry.createdAt);
    if (changeTimeColumn(store) === "updated_at" && entry.base) {
      // What this device last saw of the columns it changes: written only while the back-end still holds it.
      update.base = pick(
        entry.base,
        Object.keys(set).filter((c) => c in entry.base!),
      );
      item.main = { change: update, merge: { columns: queued, base: entry.base, changedAt } };
    } else if (changeTimeColumn(store) === "updated_at" && !afterOwnWrite && !deltaColumns(store).some((d) => d.absolute in set)) {
      // The back-end's clock stamps every write: a change time this device's own earlier write
      // produced is no sign of someone else's newer data.
      const seen = this.written.get(key(store, id)) ?? entry.seenServerAt;
      update.changed_at = new Date(Math.max(changedAt, timeOf(seen))).toISOString();
      item.main = { change: update, serverWins: true };
    } else item.main = { change: update };
    return item;
  }

  /** The columns an update entry sets: its payload's (a whole sale's row for one that names none), keys and deltas aside. */
  private columnsSet(store: string, queued: Row, entry: SyncQueueEntry, local: LocalRow | undefined): Row {
    const rule = pushRule(store);
    let columns: Row;
    if (rule.sendsLocalRow && store === "transactions" && sendsWholeRow(entry)) columns = stripBookkeeping(local ?? queued);
    else columns = rule.updateColumns ? rule.updateColumns(queued) : stripBookkeeping(queued);
    const out: Row = {};
    const deltas = new Set(deltaColumns(store).map((d) => d.delta));
    for (const [k, v] of Object.entries(columns)) if (!NOT_SET.has(k) && !deltas.has(k) && v !== undefined) out[k] = v;
    return out;
  }

  /** Sends a batch, with the rounds its conflicts need, then settles it. */
  private async sendBatch(items: Item[]): Promise<void> {
    let open: Part[] = items.flatMap((i) => [i.main, i.rest].filter((p): p is Part => !!p));
    const owner = new Map<Part, Item>();
    for (const i of items) for (const p of [i.main, i.rest]) if (p) owner.set(p, i);
    let failure: Failure | null = null;
    for (let round = 0; round < ROUNDS && open.length; round++) {
      const result = await this.call(items[0].table, open);
      if (!result.ok) {
        failure = callFailure(result.failure);
        for (const p of open) p.failure = failure;
        break;
      }
      const again: Part[] = [];
      result.answers.forEach((answer, i) => {
        const part = open[i];
        const item = owner.get(part)!;
        const dropped = "dropped" in answer ? answer.dropped : undefined;
        if (dropped?.length) console.warn(`[Sync] ${item.table} has no column ${dropped.join(", ")}: left out`);
        const next = this.followUp(part, answer, item);
        if (next && "change" in next) {
          owner.set(next, item);
          if (item.main === part) item.main = next;
          else item.rest = next;
          again.push(next);
        } else part.answer = next ?? answer;
      });
      open = again;
      if (round === ROUNDS - 1) {
        for (const p of open) {
          const i = owner.get(p)!;
          p.failure = { message: `Update ${i.table}/${i.entry.recordId} kept changing on the back-end; it will be tried again` };
        }
      }
    }
    if (failure?.unanswered) this.stopped = true;
  }

  /** One call; a batch over the server's size limit is sent in halves, and a single change over it is refused for good. */
  private async call(table: BackendName, parts: Part[]): Promise<CallResult> {
    const result = await pushChanges(
      table,
      parts.map((p) => p.change),
    );
    if (result.ok || result.failure.kind !== "too_large") return result;
    // One change over the limit is that change's refusal, for good; the rest of its batch goes on.
    if (parts.length === 1) return { ok: true, answers: [{ status: "refused", code: TOO_LARGE, message: TOO_LARGE_TO_SEND }] };
    const half = Math.ceil(parts.length / 2);
    const a = await this.call(table, parts.slice(0, half));
    if (!a.ok) return a;
    const b = await this.call(table, parts.slice(half));
    if (!b.ok) return b;
    return { ok: true, answers: [...a.answers, ...b.answers] };
  }

  /** The change to send again for this answer within the batch, if any: a conflict joined with the back-end's row, a sale without its link. */
  private followUp(part: Part, answer: Answer, item: Item): Part | Answer | null {
    const change = part.change;
    if (answer.status === "conflict" && part.merge && change.op === "update") {
      const server = answer.row;
      const send = columnsToSend(item.store, part.merge.columns, part.merge.base, server, part.merge.changedAt);
      // Nothing left to write: the back-end's row already holds every change of this entry.
      if (!Object.keys(send).length) return { status: "duplicate", row: server };
      return { ...part, change: { ...change, set: send, base: pick(server, Object.keys(send)) } };
    }
    const link = pushRule(item.store).deferredLink;
    if (answer.status === "refused" && answer.code === "23503" && link && change.op === "insert" && change.row[link]) {
      // The row it links to is not on the back-end yet: it goes without the link, which follows as an update.
      const row: Row = { ...change.row, [link]: null };
      if (row.staff_id === undefined) row.staff_id = null;
      return { change: { op: "insert", row }, unlinked: true };
    }
    return null;
  }

  /** An item's outcome from its parts' answers. */
  private outcomeOf(item: Item): Outcome {
    const main = item.main;
    if (!main) return { kind: "done" };
    if (main.failure) return { kind: "failed", failure: main.failure };
    const answer = main.answer!;
    const { entry, table } = item;
    const id = entry.recordId;
    switch (answer.status) {
      case "applied":
      case "duplicate":
        if (item.kind === "deletedHere") return { kind: "deletedHere" };
        if (item.kind === "sale") return { kind: "sale", row: answer.row, linkDeferred: !!main.unlinked };
        if (item.kind === "delta") {
          if (!isNumber(answer.value))
            return { kind: "failed", failure: { message: `${table} change matched no row for ${id}`, noRow: true, access: true } };
          const restColumns = item.rest?.change.op === "update" ? item.rest.change.set : {};
          const rest = item.rest;
          let restFailure: Failure | undefined;
          if (rest?.failure) restFailure = rest.failure;
          else if (rest?.answer && rest.answer.status !== "applied" && rest.answer.status !== "duplicate")
            restFailure = this.failureOf(item, rest.answer);
          return { kind: "delta", value: answer.value, restColumns, ...(restFailure ? { restFailure } : {}) };
        }
        return { kind: "done", row: answer.row };
      case "conflict":
        if (main.serverWins) return { kind: "serverWins", row: answer.row };
        return { kind: "failed", failure: { message: `Update ${table}/${id} kept changing on the back-end; it will be tried again` } };
      default:
        return { kind: "failed", failure: this.failureOf(item, answer) };
    }
  }

  private failureOf(item: Item, answer: Answer): Failure {
    const { table, entry } = item;
    switch (answer.status) {
      case "missing":
        return { message: `Update ${table}/${entry.recordId} matched no row`, noRow: true, access: true };
      case "held":
        return { message: answer.message };
      case "refused": {
        // A relative change whose id the back-end already holds for another change is refused for good.
        if (item.kind === "delta" && answer.code === "23505") return { message: ID_ALREADY_USED, final: true };
        const clash = pushRule(item.store).numberClash;
        if (clash && item.main?.change.op === "insert" && clashesOn(answer, clash.column)) {
          // The printed number is the sale's for good: a sale whose number another sale of the shop
          // holds is never renumbered, it stays on this till, queued, and says why.
          const value = item.main.change.row[clash.column];
          if (item.shopId) forgetTillNumberOf(item.shopId, value);
          return { message: clash.message(value) };
        }
        return refusalFailure(answer);
      }
      default:
        return { message: `Unexpected answer ${answer.status} for ${table}/${entry.recordId}` };
    }
  }

  /** Applies a batch's outcomes here, in one local write transaction: its entries and rows read together and written together. */
  private async settle(items: Item[]): Promise<void> {
    const outcomes = items.map((i) => this.outcomeOf(i));
    // What the back-end holds of each sale is known from its answer: the next batch's effects go by it.
    items.forEach((item, n) => {
      if (item.store === "transactions") (outcomes[n].kind === "failed" ? this.notStored : this.stored).add(item.entry.recordId);
    });
    const store = items[0].store;
    const table = storeTable(store);
    const refusedSales: { id: string; message: string }[] = [];
    const links: LocalRow[] = [];
    try {
      await db.transaction("rw", table ? [db.syncQueue, table] : [db.syncQueue], async () => {
        const s = await Settling.read(
          store,
          items.map((i) => i.entry.recordId),
          !!table,
        );
        items.forEach((item, n) => {
          const outcome = outcomes[n];
          if (outcome.kind === "failed") this.markFailed(s, item, outcome.failure);
          else outcomes[n] = this.markPushed(s, item, outcome, links);
        });
        await s.write();
        // A sale stored without its repair link keeps the link queued, as an update of its own.
        for (const sale of links) {
          await queueInto(db.syncQueue, "transactions", "update", sale.id, { repair_id: sale.repair_id, shop_id: sale.shop_id });
        }
      });
    } catch (error) {
      // A settling lost (a closed page, a full disk) only means the batch is sent again, which the
      // back-end absorbs (inserts by id, relative changes by entry id).
      console.warn("[Sync] Settling a pushed batch failed:", errorMessage(error));
      this.stopped = true;
      return;
    }
    noteQueueChanged();
    items.forEach((item, n) => {
      const outcome = outcomes[n];
      if (outcome.kind !== "failed") {
        this.answered++;
        if (item.store === "transactions" || item.store === "repairs") {
          const shop = this.options.active || item.shopId;
          if (!this.notify.has(item.store)) this.notify.set(item.store, new Set());
          this.notify.get(item.store)!.add(shop);
        }
        return;
      }
      const failure = outcome.failure;
      if (failure.unanswered) this.unanswered++;
      else this.answered++;
      this.lastError = failure.message;
      console.warn(`[Sync] Push failed for ${item.store}/${item.entry.operation}:`, failure.message);
      if (item.store === "transactions" && !failure.final) refusedSales.push({ id: item.entry.recordId, message: failure.message });
      if (!this.firstFailure) this.firstFailure = failure;
      if (this.options.stopAtFailure) this.stopped = true;
    });
    for (const sale of refusedSales) await noteRefusedRecord(sale.id, sale.message);
  }

  private markFailed(s: Settling, item: Item, failure: Failure, entry: SyncQueueEntry = item.entry): void {
    const attempts = (entry.attempts ?? 0) + 1;
    const error = failure.message;
    if (failure.final) {
      // Sending it again would be refused again: kept and shown, not sent until it is written anew.
      s.patchEntry(entry.id, { attempts, error, final: true });
    } else if (failure.access && isKeptShop(item.shopId)) {
      // Work of an account that is not signed in: kept and shown, not retried with this account's token.
      s.patchEntry(entry.id, { attempts, error: WAITING_FOR_ACCOUNT, waiting: true });
    } else s.patchEntry(entry.id, { attempts, error });
  }

  /** Settles a pushed entry; what it comes to (a rest that failed after its delta is a failure of the entry). */
  private markPushed(s: Settling, item: Item, outcome: Exclude<Outcome, { kind: "failed" }>, links: LocalRow[]): Outcome {
    const { entry, store } = item;
    switch (outcome.kind) {
      case "delta":
        return this.settleDelta(s, item, outcome);
      case "deletedHere":
        s.deleteRow(entry.recordId);
        s.dropPushed(entry);
        return outcome;
      case "serverWins":
        // The back-end won: keep its row, so the local copy is neither stale nor pending for ever.
        console.log(`[Sync] Skipping update ${item.table}/${entry.recordId} — server has newer data`);
        s.putRow(asSyncedRow(store, outcome.row));
        s.dropPushed(entry);
        return outcome;
      case "sale":
        return this.settleSale(s, item, outcome, links);
      case "kept":
        return outcome;
      case "done":
        break;
    }
    const serverTime = serverTimeOf(outcome.row);
    if (serverTime) this.written.set(key(store, entry.recordId), serverTime);
    const rule = pushRule(store);
    const keepsLocal = item.kind !== "delete" && item.kind !== "links" && !!storeTable(store);
    const row = keepsLocal ? s.row(entry.recordId) : undefined;
    // A row written again after it was read for this push keeps its newer state pending and queued.
    if (keepsLocal && rule.sendsLocalRow && row && row._modifiedAt !== item.local?._modifiedAt) return { kind: "kept" };
    const left = s.dropPushed(entry);
    if (serverTime) s.stampServerTime(entry, serverTime);
    if (!keepsLocal || left || s.entriesOf(entry.recordId).length > 0) return outcome;
    // The back-end's row after a repair's write or a joined update: what this device shows now.
    const keepsRow = rule.keepsAnsweredRow || (entry.operation === "update" && !!entry.base);
    if (outcome.row && keepsRow) s.putRow(asSyncedRow(store, outcome.row));
    else if (row && row._syncStatus !== "synced") s.putRow({ ...row, _syncStatus: "synced" });
    return outcome;
  }

  /**
   * A relative change the back-end applied: only what it added leaves the queue, and what is still
   * queued for the row decides what this device shows: a count, or the back-end's level moved by a
   * change not yet sent.
   */
  private settleDelta(s: Settling, item: Item, outcome: Extract<Outcome, { kind: "delta" }>): Outcome {
    const { entry, store } = item;
    const { declared, amount } = item.delta!;
    const left = s.dropPushed(entry, { [declared.delta]: amount });
    const row = s.row(entry.recordId);
    let kept = left;
    if (outcome.restFailure) {
      // The other columns stay queued; the relative change itself is on the back-end now.
      const shop = typeof entry.payload?.shop_id === "string" ? entry.payload.shop_id : item.shopId;
      kept = { ...(left ?? entry), payload: { ...outcome.restColumns, ...(left?.payload ?? {}), ...(shop ? { shop_id: shop } : {}) } };
      delete kept.sentAt;
      s.putEntry(kept);
    }
    if (row) {
      // A use past the code's limit (made while this till was offline) is counted and shown, never hidden.
      if (store === "promoCodes") notePromoOverLimit(row, outcome.value);
      const pendingDelta = kept?.payload?.[declared.delta];
      const pendingCount = kept?.payload?.[declared.absolute];
      s.putRow({
        ...row,
        [declared.absolute]: isNumber(pendingCount) ? pendingCount : outcome.value + (isNumber(pendingDelta) ? pendingDelta : 0),
        _syncStatus: kept ? "pending" : "synced",
      });
    }
    if (outcome.restFailure) {
      this.markFailed(s, item, outcome.restFailure, kept!);
      return { kind: "failed", failure: outcome.restFailure };
    }
    return outcome;
  }

  /**
   * A sale the back-end stored. One written again since it was read stays pending and queued: its
   * newer state goes next. One stored without its repair link keeps the link here, queued as an
   * update, until the repair is on the back-end.
   */
  private settleSale(s: Settling, item: Item, outcome: Extract<Outcome, { kind: "sale" }>, links: LocalRow[]): Outcome {
    const { entry } = item;
    const local = s.row(entry.recordId);
    if (local && local._modifiedAt !== item.local?._modifiedAt) return { kind: "kept" };
    if (!local) {
      s.dropPushed(entry);
      return outcome;
    }
    const stored = outcome.row ? { ...local, ...outcome.row } : local;
    s.dropRecord(local.id);
    if (outcome.linkDeferred) {
      s.putRow({ ...stored, repair_id: local.repair_id, _syncStatus: "pending", _localOnly: false } as LocalRow);
      links.push(local);
      return outcome;
    }
    s.putRow(asSyncedRow("transactions", stored));
    return outcome;
  }
}

/**
 * Fixes relative changes (stock, batches, use counts) before they are first sent: each is sent under
 * its entry's id, so a change queued afterwards starts an entry of its own instead of growing one that
 * may already be applied. The entries come back as they stand now (one gone meanwhile is left out).
 */
async function fixDeltas(entries: SyncQueueEntry[], yieldToPage: () => Promise<void>): Promise<SyncQueueEntry[]> {
  const open = entries.filter(
    (e) => !e.sentAt && e.operation === "update" && deltaColumns(localStoreName(e.table)).some((d) => isNumber(e.payload?.[d.delta])),
  );
  if (!open.length) return entries;
  const fixed = new Map<string, SyncQueueEntry>();
  const at = nowIso();
  for (let i = 0; i < open.length; i += FIX_CHUNK) {
    if (i) await yieldToPage();
    await db.transaction("rw", db.syncQueue, async () => {
      const current = await db.syncQueue.bulkGet(open.slice(i, i + FIX_CHUNK).map((e) => e.id));
      const marked = current.filter((e): e is SyncQueueEntry => !!e).map((e) => ({ ...e, sentAt: e.sentAt ?? at }));
      await db.syncQueue.bulkPut(marked);
      for (const e of marked) fixed.set(e.id, e);
    });
  }
  const opened = new Set(open);
  return entries.filter((e) => !opened.has(e) || fixed.has(e.id)).map((e) => fixed.get(e.id) ?? e);
}

/** Relative changes fixed per transaction: a big queue's are marked a chunk at a time, the page given its turn between. */
const FIX_CHUNK = 1000;

/**
 * The run's entries with each effect of a record moved after that record's last entry in the run,
 * so a sale, refund or exchange queued after its own movements still takes them along at once.
 */
export function effectsAfterTheirRecords(entries: SyncQueueEntry[]): SyncQueueEntry[] {
  const last = new Map<string, number>();
  entries.forEach((e, i) => {
    if (localStoreName(e.table) === "transactions") last.set(e.recordId, i);
  });
  if (!last.size) return entries;
  const out: SyncQueueEntry[] = [];
  const waiting = new Map<string, SyncQueueEntry[]>();
  entries.forEach((e, i) => {
    const record = e.effectOf ? last.get(e.effectOf) : undefined;
    if (record !== undefined && record > i) {
      const list = waiting.get(e.effectOf!) ?? [];
      list.push(e);
      waiting.set(e.effectOf!, list);
    } else out.push(e);
    if (localStoreName(e.table) === "transactions" && last.get(e.recordId) === i) out.push(...(waiting.get(e.recordId) ?? []));
  });
  return out;
}
