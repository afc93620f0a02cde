// The repair list's logic: finding repairs by text or ticket code, the column
// filters and the sort, and what the price and payment cells show.
import { getRepairStatusLabel } from "../settings/repairStatuses";
import type { ShopSettings } from "../settings/settingsKeys";
import { colourSortKey } from "./deviceNames";
import { repairAmountPaid, transactionTouchesRepair, type RepairTransaction } from "../sale/repairLines";
import { isBalanceClosed, repairGrandTotal, sumRepairItems } from "./repairMoney";
import type { Repair } from "./repairRecord";
import { keptRows } from "../shared/narrowingSearch";

export type ColumnKey =
  | "ticket_number"
  | "customer"
  | "device_make"
  | "device_model"
  | "colour"
  | "price"
  | "payment"
  | "created_at"
  | "updated_at"
  | "collected_at"
  | "status"
  | "actions";

export const COLUMNS: readonly { key: ColumnKey; heading: string; sortable: boolean }[] = [
  { key: "ticket_number", heading: "Ticket", sortable: true },
  { key: "customer", heading: "Customer", sortable: true },
  { key: "device_make", heading: "Make", sortable: true },
  { key: "device_model", heading: "Model", sortable: true },
  { key: "colour", heading: "Colour", sortable: true },
  { key: "price", heading: "Price", sortable: true },
  { key: "payment", heading: "Payment", sortable: true },
  { key: "created_at", heading: "Booked In", sortable: true },
  { key: "updated_at", heading: "Ready", sortable: true },
  { key: "collected_at", heading: "Collected", sortable: true },
  { key: "status", heading: "Status", sortable: true },
  { key: "actions", heading: "", sortable: false },
];

export const VALUE_FILTER_COLUMNS = ["ticket_number", "customer", "device_make", "device_model", "colour", "status"] as const;
export type ValueFilterColumn = (typeof VALUE_FILTER_COLUMNS)[number];

const BLANK = "(blank)";
export const PAGE_ROWS = 150;

const str = (v: unknown) => (typeof v === "string" ? v : "");
const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

// ---- Ticket codes and search ------------------------------------------------

function ticketCore(code: string): string {
  return code
    .trim()
    .replace(/^#/, "")
    .replace(/[\s-]+/g, "")
    .toUpperCase()
    .replace(/^TKT/, "");
}

const isBarcodeShaped = (core: string) => /^\d{8}$/.test(core) || /^\d{12,14}$/.test(core);

function coresMatch(stored: string, searched: string): boolean {
  return !!stored && coreTest(searched)(stored);
}

/**
 * Whether a searched or scanned code names a stored ticket: the same code, or
 * one ending the other (the searched code with at least four characters, the
 * stored one with at least eight), except for codes shaped like barcodes of
 * 8 or 12 to 14 digits, which only match whole.
 */
export function ticketCodesMatch(stored: unknown, searched: string): boolean {
  return coresMatch(ticketCore(str(stored)), ticketCore(searched));
}

interface SearchFields {
  /** The searched fields joined by a character no typed word holds, so a word never spans two. */
  fields: string;
  /** The same with the full name in front. */
  withName: string;
  nameWords: string[];
  ticket: string;
}

const SEP = "\u0001";

const searchCache = new WeakMap<object, SearchFields>();

function searchFieldsOf(r: Repair): SearchFields {
  let f = searchCache.get(r);
  if (!f) {
    const first = str(r.customer_first_name).toLowerCase();
    const last = str(r.customer_last_name).toLowerCase();
    const fullName = `${first} ${last}`.trim();
    const fields = [
      first,
      last,
      str(r.mobile).toLowerCase(),
      str(r.imei).toLowerCase(),
      str(r.device_make).toLowerCase(),
      str(r.device_model).toLowerCase(),
      str(r.ticket_number).toLowerCase(),
    ].join(SEP);
    f = {
      fields,
      withName: fullName + SEP + fields,
      nameWords: fullName.split(/\s+/).filter((w) => w !== ""),
      ticket: ticketCore(str(r.ticket_number)),
    };
    searchCache.set(r, f);
  }
  return f;
}

/** Works out a repair's search keys ahead of the first search. */
export function primeSearchKeys(repair: Repair): void {
  searchFieldsOf(repair);
}

/** The keys of a list, in its order, worked out once per list: every keystroke then walks plain arrays. */
const listKeys = new WeakMap<readonly Repair[], SearchFields[]>();

function keysOfList(repairs: readonly Repair[]): SearchFields[] {
  let keys = listKeys.get(repairs);
  if (!keys) {
    keys = repairs.map(searchFieldsOf);
    listKeys.set(repairs, keys);
  }
  return keys;
}

/** Whether a stored ticket core matches a searched one, with what is known of the searched one worked out once. */
function coreTest(searched: string): (stored: string) => boolean {
  if (!searched) return () => false;
  const barcode = isBarcodeShaped(searched);
  const ends = !barcode && searched.length >= 4;
  const within = !barcode && searched.length >= 8;
  return (stored) =>
    stored === searched || (ends && stored.endsWith(searched)) || (within && stored.length >= 8 && searched.endsWith(stored));
}

/** The search box's test for one query, on a repair's search keys. */
function keysSearch(query: string): ((f: SearchFields) => boolean) | null {
  const words = query
    .toLowerCase()
    .split(/\s+/)
    .filter((w) => w !== "" && !w.includes(SEP))
    .map((w) => ({ w, core: coreTest(ticketCore(w)) }));
  if (!words.length) return null;
  if (words.length === 1) {
    const [{ w, core }] = words;
    return (f) => f.withName.includes(w) || core(f.ticket);
  }
  return (f) => words.every(({ w, core }) => f.fields.includes(w) || core(f.ticket) || f.nameWords.some((n) => n.startsWith(w)));
}

/** The search box's test for one query: one word anywhere in the repair's fields, or every word in one of them. */
function repairSearch(query: string): (r: Repair) => boolean {
  const test = keysSearch(query);
  return test ? (r) => test(searchFieldsOf(r)) : () => true;
}

export function matchesSearch(r: Repair, query: string): boolean {
  return repairSearch(query)(r);
}

// ---- Shown values, filters and sort -----------------------------------------

/** The value a column filter lists and compares for a repair. */
function shownValue(r: Repair, column: ValueFilterColumn, settings?: ShopSettings | null): string {
  switch (column) {
    case "customer":
      return `${str(r.customer_first_name)} ${str(r.customer_last_name)}`.trim();
    case "colour":
      return colourSortKey(r.colour);
    case "status":
      return getRepairStatusLabel(str(r.status), settings);
    default:
      return str(r[column]).trim();
  }
}

/** The distinct shown values of a column, sorted, an empty one listed as "(blank)". */
export function filterOptions(repairs: readonly Repair[], column: ValueFilterColumn, settings?: ShopSettings | null): string[] {
  const values = new Set<string>();
  for (const r of repairs) values.add(shownValue(r, column, settings) || BLANK);
  return [...values].sort((a, b) => a.localeCompare(b));
}

export interface ListFilters {
  search: string;
  /** "all" or a status key. */
  status: string;
  values: Partial<Record<ValueFilterColumn, string[]>>;
  /** Calendar days as yyyy-mm-dd; "" for open. */
  from: string;
  to: string;
}

export const NO_FILTERS: ListFilters = { search: "", status: "all", values: {}, from: "", to: "" };

function dayBound(day: string, end: boolean): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(day);
  if (!m) return null;
  const d = end ? new Date(+m[1], +m[2] - 1, +m[3], 23, 59, 59, 999) : new Date(+m[1], +m[2] - 1, +m[3]);
  return d.getTime();
}

export function filterRepairs(repairs: readonly Repair[], filters: ListFilters, settings?: ShopSettings | null): readonly Repair[] {
  const from = dayBound(filters.from, false);
  const to = dayBound(filters.to, true);
  const valueFilters = VALUE_FILTER_COLUMNS.map((c) => [c, new Set(filters.values[c] ?? [])] as const).filter(([, set]) => set.size > 0);
  const searched = keysSearch(filters.search.trim());
  const status = filters.status;
  const keys = searched ? keysOfList(repairs) : null;
  const kept = new Int32Array(repairs.length);
  let count = 0;
  for (let i = 0; i < repairs.length; i++) {
    const r = repairs[i];
    if (status !== "all" && r.status !== status && !(status === "awaiting_parts" && r.status === "parts_ordered")) continue;
    if (from !== null || to !== null) {
      const t = Date.parse(str(r.created_at));
      if (!Number.isFinite(t) || (from !== null && t < from) || (to !== null && t > to)) continue;
    }
    if (valueFilters.length && valueFilters.some(([column, chosen]) => !chosen.has(shownValue(r, column, settings) || BLANK))) continue;
    if (keys && !searched!(keys[i])) continue;
    kept[count++] = i;
  }
  return keptRows(repairs, kept, count);
}

export function hasAnyFilter(filters: ListFilters, sort: SortState): boolean {
  return (
    filters.search.trim() !== "" ||
    filters.status !== "all" ||
    filters.from !== "" ||
    filters.to !== "" ||
    Object.values(filters.values).some((v) => (v?.length ?? 0) > 0) ||
    sort.key !== DEFAULT_SORT.key ||
    sort.direction !== DEFAULT_SORT.direction
  );
}

export interface SortState {
  key: ColumnKey;
  direction: "asc" | "desc";
}

export const DEFAULT_SORT: SortState = { key: "created_at", direction: "desc" };

/** A click on a heading: sort by it ascending, or flip the direction when it already sorts. */
export function nextSort(current: SortState, key: ColumnKey): SortState {
  return current.key === key ? { key, direction: current.direction === "asc" ? "desc" : "asc" } : { key, direction: "asc" };
}

const jobPrice = (r: Repair) => num(r.final_price) || num(r.quoted_price);

function sortValue(r: Repair, key: ColumnKey): string | number {
  switch (key) {
    case "customer":
      return `${str(r.customer_first_name)} ${str(r.customer_last_name)}`.toLowerCase();
    case "colour":
      return colourSortKey(r.colour).toLowerCase();
    case "price":
      return jobPrice(r);
    case "payment":
      return jobPrice(r) - num(r.amount_paid);
    case "created_at":
    case "updated_at":
    case "collected_at":
      return Date.parse(str(r[key])) || 0;
    default:
      return str(r[key]).toLowerCase();
  }
}

/**
 * The order of a sort as a comparison of two repairs. Each repair's sort value (a parsed time, a
 * lower-case name) is worked out once per order, not at every comparison; texts compare as
 * `localeCompare` does, through one collator.
 */
export function repairOrder(sort: SortState): (a: Repair, b: Repair) => number {
  const sign = sort.direction === "asc" ? 1 : -1;
  const values = new WeakMap<Repair, string | number>();
  const valueOf = (r: Repair) => {
    let v = values.get(r);
    if (v === undefined) values.set(r, (v = sortValue(r, sort.key)));
    return v;
  };
  const collator = new Intl.Collator();
  return (a, b) => {
    const x = valueOf(a);
    const y = valueOf(b);
    return sign * (typeof x === "number" && typeof y === "number" ? x - y : collator.compare(String(x), String(y)));
  };
}

/** The repairs in this order; equal ones keep their order in the list. */
export function sortRepairs(repairs: readonly Repair[], sort: SortState): Repair[] {
  return [...repairs].sort(repairOrder(sort));
}

// ---- Cells ------------------------------------------------------------------

/** The Price cell: what the job is charged at. */
export function listPrice(r: Repair): number {
  if (r.status === "unrepairable" || isBalanceClosed(r)) return num(r.quoted_price) || sumRepairItems(r.repair_items) || 0;
  return num(r.final_price) || num(r.quoted_price) || sumRepairItems(r.repair_items);
}

export type PaymentState = "paid" | "part" | "unpaid";

export interface PaymentCell {
  state: PaymentState;
  paid: number;
  /** The amount the cell shows. */
  shown: number;
  title: "No charge" | "Paid in full" | "Part paid" | "Unpaid";
}

/**
 * The Payment cell. `remembered` keeps, per repair, the highest amount paid
 * seen on this page: a drop without any receipt behind it is not believed, but
 * a refund sets the new value.
 */
export function paymentCell(r: Repair, txs: readonly RepairTransaction[], remembered: Map<string, number>): PaymentCell {
  const touching = txs.filter((t) => transactionTouchesRepair(t, r.id));
  const before = remembered.get(r.id) ?? 0;
  let paid: number;
  if (touching.length) {
    paid = repairAmountPaid(r, touching);
    if (touching.some((t) => t.type === "refund")) remembered.set(r.id, paid);
    else remembered.set(r.id, Math.max(before, paid));
  } else {
    paid = Math.max(num(r.amount_paid), before);
    remembered.set(r.id, paid);
  }
  const total = repairGrandTotal(r);
  const state: PaymentState = total === 0 || paid >= total ? "paid" : paid > 0 ? "part" : "unpaid";
  if ((isBalanceClosed(r) || total < 0.009) && paid <= 0) return { state, paid, shown: 0, title: "No charge" };
  const title = state === "paid" ? "Paid in full" : state === "part" ? "Part paid" : "Unpaid";
  return { state, paid, shown: state === "unpaid" ? total : paid, title };
}

/** A staff name as the shop's receipts show it: the first word, "Staff", or whole. */
export function staffNameShown(name: unknown, format: unknown): string {
  const n = str(name).trim();
  if (format === "none") return "Staff";
  if (!n) return "—";
  return format === "first" ? n.split(/\s+/)[0] : n;
}

/** When the Ready column's time is: for ready and collected repairs only. */
export function readyTime(r: Repair): string | null {
  if (r.status !== "ready" && r.status !== "collected") return null;
  if (str(r.ready_at)) return str(r.ready_at);
  return str(r.ready_by_staff_name) && r.status === "ready" ? str(r.updated_at) || null : str(r.collected_at) || null;
}

/** How many repairs share the row's intake batch. */
export function batchSizes(repairs: readonly Repair[]): Map<string, number> {
  const out = new Map<string, number>();
  for (const r of repairs) {
    const b = str(r.intake_batch_id);
    if (b) out.set(b, (out.get(b) ?? 0) + 1);
  }
  return out;
}
