// Which repair a sold line pays for. A line names its repair outright, or, for
// older service lines, through a deposit id or a "Repair:" line keyed by the
// repair's own id. Stock lines never belong to a repair unless they say so.

import { storedTimeOf } from "./localDays";
import { TextIndex } from "./textIndex";

const UUID_TEXT = "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}";
const UUID = new RegExp(`^${UUID_TEXT}$`, "i");
const DEPOSIT = new RegExp(`^deposit-(${UUID_TEXT})-`, "i");

export interface RepairLineFields {
  id?: string | null;
  name?: string | null;
  repair_id?: string | null;
  source?: string | null;
}

export function repairIdOfLine(line: RepairLineFields): string | null {
  if (typeof line.repair_id === "string" && line.repair_id !== "") return line.repair_id;
  if (line.source === "inventory") return null;
  const id = typeof line.id === "string" ? line.id : "";
  const deposit = DEPOSIT.exec(id);
  if (deposit) return deposit[1];
  if (typeof line.name === "string" && line.name.startsWith("Repair:") && UUID.test(id)) return id;
  return null;
}

/** The distinct repairs of the lines, in the order they first appear. */
export function repairIdsOfLines(lines: RepairLineFields[]): string[] {
  const out: string[] = [];
  for (const line of lines) {
    const id = repairIdOfLine(line);
    if (id && !out.includes(id)) out.push(id);
  }
  return out;
}

/** The transaction's own repair, then each line's (a line's `source` counts as a service unless it says "inventory"). */
export function linkedRepairIds(tx: { repair_id?: unknown; items?: unknown }): string[] {
  const out: string[] = [];
  const add = (id: string | null | undefined) => {
    if (id && !out.includes(id)) out.push(id);
  };
  add(typeof tx.repair_id === "string" ? tx.repair_id : null);
  const lines = Array.isArray(tx.items) ? (tx.items as (RepairLineFields & { id?: unknown })[]) : [];
  for (const line of lines) {
    if (!line || typeof line !== "object") continue;
    add(
      repairIdOfLine({
        id: line.id == null ? null : String(line.id),
        name: line.name ?? null,
        repair_id: line.repair_id ?? null,
        source: line.source === "inventory" ? "inventory" : "service",
      }),
    );
  }
  return out;
}

export function firstLinkedRepairId(tx: { repair_id?: unknown; items?: unknown }): string | null {
  // The first of `linkedRepairIds`, read without building the list: the figures ask it of every sale.
  if (typeof tx.repair_id === "string" && tx.repair_id !== "") return tx.repair_id;
  if (!Array.isArray(tx.items)) return null;
  for (const line of tx.items as (RepairLineFields & { id?: unknown })[]) {
    if (!line || typeof line !== "object") continue;
    if (typeof line.repair_id === "string" && line.repair_id !== "") return line.repair_id;
    if (line.source === "inventory") continue;
    const id = repairIdOfLine({
      id: line.id == null ? null : String(line.id),
      name: line.name ?? null,
      repair_id: null,
      source: "service",
    });
    if (id) return id;
  }
  return null;
}

// ---- Transactions and the repairs they pay for -----------------------------

interface RepairTransactionLine extends RepairLineFields {
  qty?: unknown;
  unit_price?: unknown;
  line_total?: unknown;
}

export interface RepairTransaction {
  id?: string;
  type?: unknown;
  repair_id?: unknown;
  receipt_number?: unknown;
  total_amount?: unknown;
  created_at?: unknown;
  items?: unknown;
}

function linesOf(tx: RepairTransaction): RepairTransactionLine[] {
  return Array.isArray(tx.items) ? tx.items.filter((l): l is RepairTransactionLine => !!l && typeof l === "object") : [];
}

function finite(v: unknown): number | null {
  return typeof v === "number" && Number.isFinite(v) ? v : null;
}

/** The transaction's first repair by its lines, else its own repair id. */
export function primaryRepairIdOfTransaction(tx: RepairTransaction): string | null {
  // A line id stored as a number is still the line's id.
  const [first] = repairIdsOfLines(linesOf(tx).map((l) => (typeof l.id === "number" ? { ...l, id: String(l.id) } : l)));
  if (first) return first;
  return typeof tx.repair_id === "string" && tx.repair_id !== "" ? tx.repair_id : null;
}

function lineIsForRepair(line: RepairTransactionLine, repairId: string): boolean {
  if (line.repair_id === repairId) return true;
  const id = typeof line.id === "string" ? line.id : "";
  if (id.startsWith(`deposit-${repairId}-`)) return true;
  if (id !== repairId) return false;
  return line.source !== "inventory" || (typeof line.name === "string" && line.name.startsWith("Repair:"));
}

/** What a transaction paid towards one repair; a refund counts as minus what it gave back. */
export function transactionAmountForRepair(tx: RepairTransaction, repairId: string): number {
  const lines = linesOf(tx);
  const named = repairIdsOfLines(lines);
  if (named.length && !named.includes(repairId)) return 0;
  const own = lines.filter((l) => lineIsForRepair(l, repairId));
  const refund = tx.type === "refund";
  if (own.length) {
    const sum = own.reduce((s, l) => s + (finite(l.line_total) ?? (finite(l.unit_price) ?? 0) * (finite(l.qty) ?? 1)), 0);
    return refund ? -Math.abs(sum) : sum;
  }
  if (named.length === 0 && tx.repair_id === repairId) {
    const total = finite(tx.total_amount) ?? 0;
    return refund ? -Math.abs(total) : total;
  }
  return 0;
}

export function transactionTouchesRepair(tx: RepairTransaction, repairId: string): boolean {
  return Math.abs(transactionAmountForRepair(tx, repairId)) > 0.009;
}

/**
 * The transactions that may concern each wanted repair (each transaction once
 * per repair); with `repairIds` null, under every id a transaction may name, so
 * that a long list of repairs need not be gathered first.
 */
export function indexTransactionsByRepair<T extends RepairTransaction>(
  txs: readonly T[],
  repairIds: readonly string[] | null,
): Map<string, T[]> {
  const wanted = repairIds ? new Set(repairIds) : null;
  const out = new Map<string, T[]>();
  for (const tx of txs) {
    const keys = new Set<string>();
    const add = (v: unknown) => {
      if (typeof v === "string" && v !== "" && (!wanted || wanted.has(v))) keys.add(v);
    };
    add(tx.repair_id);
    for (const line of linesOf(tx)) {
      add(line.repair_id);
      add(line.id);
      const id = typeof line.id === "string" ? line.id : "";
      if (!id.startsWith("deposit-")) continue;
      const rest = id.slice("deposit-".length);
      for (let i = rest.indexOf("-"); i >= 0; i = rest.indexOf("-", i + 1)) add(rest.slice(0, i));
    }
    for (const key of keys) {
      if (!out.has(key)) out.set(key, []);
      out.get(key)!.push(tx);
    }
  }
  return out;
}

/**
 * One transaction per trimmed receipt number, the latest kept (a tie keeps the first seen); rows
 * without a number are all kept. Newest first, a missing time counting as 0.
 */
export function dedupeTransactionsByReceipt<T extends RepairTransaction>(txs: readonly T[]): T[] {
  return dedupeTimedByReceipt(
    txs,
    txs.map((tx) => storedTimeOf(String(tx.created_at ?? "")) || 0),
  ).rows;
}

/**
 * `dedupeTransactionsByReceipt` over rows whose times were read already (`times[i]` of `txs[i]`,
 * a missing time as 0), answering the kept rows with their times. Rows that come newest first, as
 * the stores read them, are kept in one pass without a sort.
 */
export function dedupeTimedByReceipt<T extends RepairTransaction>(
  txs: readonly T[],
  times: ArrayLike<number>,
): { rows: T[]; times: Float64Array } {
  return dedupeOrdered(txs, times) ?? dedupeSorted(txs, times);
}

/**
 * The rows whose time (`timeOf`, NaN for none) lies from `start` to `end`, kept as
 * `dedupeTimedByReceipt` keeps them, with their times. Rows that come newest first have each
 * row's time and receipt read in one pass; others are sorted as there.
 */
export function dedupeTimedWithin<T extends RepairTransaction>(
  txs: readonly T[],
  timeOf: (tx: T) => number,
  start: number,
  end: number,
): { rows: T[]; times: Float64Array } {
  const withReceipt = new Int32Array(txs.length);
  const seen = new ReceiptsMet(txs, withReceipt);
  const without = new Int32Array(txs.length);
  const times = new Float64Array(txs.length);
  let receipts = 0;
  let others = 0;
  let last = Infinity;
  for (let i = 0; i < txs.length; i++) {
    const t = timeOf(txs[i]);
    if (!(t >= start && t <= end)) continue;
    if (t > last) return dedupeSorted(...rowsWithin(txs, timeOf, start, end));
    last = t;
    times[i] = t;
    const receipt = receiptOf(txs[i]);
    if (!receipt) without[others++] = i;
    else if (seen.isNew(receipt, receipts)) withReceipt[receipts++] = i;
  }
  return mergedByTime(txs, times, withReceipt, receipts, without, others);
}

function rowsWithin<T>(txs: readonly T[], timeOf: (tx: T) => number, start: number, end: number): [T[], Float64Array] {
  const inside: T[] = [];
  const times = new Float64Array(txs.length);
  for (const tx of txs) {
    const t = timeOf(tx);
    if (t >= start && t <= end) {
      times[inside.length] = t;
      inside.push(tx);
    }
  }
  return [inside, times.subarray(0, inside.length)];
}

/**
 * The rows at the positions `withReceipt` and `without` (each newest first) merged back in time
 * order, a receipt first on equal times.
 */
function mergedByTime<T>(
  txs: readonly T[],
  times: ArrayLike<number>,
  withReceipt: Int32Array,
  receipts: number,
  without: Int32Array,
  others: number,
): { rows: T[]; times: Float64Array } {
  const rows = new Array<T>(receipts + others);
  const kept = new Float64Array(receipts + others);
  let a = 0;
  let b = 0;
  for (let n = 0; n < rows.length; n++) {
    const i = b >= others || (a < receipts && times[withReceipt[a]] >= times[without[b]]) ? withReceipt[a++] : without[b++];
    rows[n] = txs[i];
    kept[n] = times[i];
  }
  return { rows, times: kept };
}

/**
 * Tells each receipt of rows met newest first new or met before. A till numbers its receipts in
 * order, so each one usually sorts below every one before it and is new without a look-up; the
 * table of receipts is made, with every one met so far, only when one does not. The table is sized
 * for all of them at the start: a `Set` of a year's receipts grows and copies itself over a dozen
 * times on the way.
 */
class ReceiptsMet {
  // The last receipt met while each came below the one before, so below all of them.
  private lowest: string | null = null;
  private table: TextIndex | null = null;

  /** `kept[j]`: the row in `txs` of the j-th new receipt. */
  constructor(
    private readonly txs: readonly RepairTransaction[],
    private readonly kept: Int32Array,
  ) {}

  /** Whether `receipt` is new, `count` new ones having been met before it. */
  isNew(receipt: string, count: number): boolean {
    if (!this.table) {
      if (this.lowest === null || receipt < this.lowest) {
        this.lowest = receipt;
        return true;
      }
      this.table = new TextIndex(this.txs.length);
      for (let j = 0; j < count; j++) this.table.add(receiptOf(this.txs[this.kept[j]]));
    }
    // One look-up a row: the table grows only for a receipt not met before.
    return this.table.add(receipt) === count;
  }
}

/** A row's receipt number as stored, trimmed; "" for none. */
export const receiptOf = (tx: { receipt_number?: unknown }) => (typeof tx.receipt_number === "string" ? tx.receipt_number.trim() : "");

/**
 * Rows newest first keep the first of each receipt: a later one is never newer. The receipts and the
 * rows without one are merged back in the sort's order, a receipt first on equal times. Null once a
 * row is newer than the one before it. Positions and times are kept in typed arrays: a year's rows
 * in lists grown one push at a time keep the collector busy.
 */
function dedupeOrdered<T extends RepairTransaction>(
  txs: readonly T[],
  times: ArrayLike<number>,
): { rows: T[]; times: Float64Array } | null {
  const withReceipt = new Int32Array(txs.length);
  const seen = new ReceiptsMet(txs, withReceipt);
  const without = new Int32Array(txs.length);
  let receipts = 0;
  let others = 0;
  for (let i = 0; i < txs.length; i++) {
    if (i > 0 && times[i] > times[i - 1]) return null;
    const receipt = receiptOf(txs[i]);
    if (!receipt) without[others++] = i;
    else if (seen.isNew(receipt, receipts)) withReceipt[receipts++] = i;
  }
  return mergedByTime(txs, times, withReceipt, receipts, without, others);
}

function dedupeSorted<T extends RepairTransaction>(txs: readonly T[], times: ArrayLike<number>): { rows: T[]; times: Float64Array } {
  const byReceipt = new Map<string, { tx: T; time: number }>();
  const kept: { tx: T; time: number }[] = [];
  for (let i = 0; i < txs.length; i++) {
    const entry = { tx: txs[i], time: times[i] };
    const receipt = receiptOf(entry.tx);
    if (!receipt) {
      kept.push(entry);
      continue;
    }
    const seen = byReceipt.get(receipt);
    if (!seen) byReceipt.set(receipt, entry);
    else if (entry.time > seen.time) {
      seen.tx = entry.tx;
      seen.time = entry.time;
    }
  }
  const all = [...byReceipt.values(), ...kept];
  // Receipts in first-seen order, then the rows without one, newest first (the sort is stable).
  all.sort((a, b) => b.time - a.time);
  return { rows: all.map((e) => e.tx), times: Float64Array.from(all, (e) => e.time) };
}

/** What the transactions say was paid towards a repair; its stored amount when none touches it. */
export function repairAmountPaid(repair: { id?: unknown; amount_paid?: unknown }, txs: readonly RepairTransaction[]): number {
  const stored = finite(repair.amount_paid) ?? 0;
  if (typeof repair.id !== "string" || !repair.id) return stored;
  const id = repair.id;
  const touching = txs.filter((t) => transactionTouchesRepair(t, id));
  if (!touching.length) return Math.max(0, stored);
  return Math.max(
    0,
    touching.reduce((s, t) => s + transactionAmountForRepair(t, id), 0),
  );
}
