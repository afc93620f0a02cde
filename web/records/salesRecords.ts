// The sales records' rules: which rows a search keeps, what a typed or scanned
// code is, trade-ins and their sellers, the order of the table, the CSV export,
// and the gate that lets only the newest load show.
import { formatDateTime, paymentMethodLabel } from "../settings/formatting";
import {
  classifyScanCode,
  isProductBarcode,
  looksLikeNonCode,
  looksLikeReceiptCode,
  looksLikeTicketCode,
  normalizeScanCode,
  type ScanCodeKind,
} from "../shared/scanCodes";
import { writeCsv } from "../shared/csv";
import { storedTimeOf } from "../shared/localDays";
import { transactionTypeLabel, type StoredTransaction } from "../transactions/transactionLoading";

export const SALES_RECORDS_RETURN_KEY = "halvorine-pos-sales-records-return";
export const SEARCH_PLACEHOLDER = "Receipt, product, or seller name, number, email";

// ---- Loads: only the newest one shows -----------------------------------------------

export interface LoadGate {
  /** A new load's number. */
  begin(): number;
  /** Whether the load of that number is still the newest. */
  isLatest(n: number): boolean;
}

export function createLoadGate(): LoadGate {
  let latest = 0;
  return {
    begin: () => ++latest,
    isLatest: (n) => n === latest,
  };
}

// ---- Trade-ins and their sellers ------------------------------------------------------

export interface SellerContact {
  first_name?: string | null;
  last_name?: string | null;
  phone?: string | null;
  email?: string | null;
}

type Line = Record<string, unknown>;
const linesOf = (tx: StoredTransaction): Line[] =>
  Array.isArray(tx.items) ? (tx.items as Line[]).filter((l) => !!l && typeof l === "object") : [];
const detailsOf = (tx: StoredTransaction): Record<string, unknown> | null =>
  tx.payment_details && typeof tx.payment_details === "object" && !Array.isArray(tx.payment_details)
    ? (tx.payment_details as Record<string, unknown>)
    : null;

export function isTradeIn(tx: StoredTransaction): boolean {
  if (detailsOf(tx)?.trade_in) return true;
  if (linesOf(tx).some((l) => l.line_kind === "trade_in")) return true;
  return /trade[\s-]?in/i.test(String(tx.notes ?? ""));
}

function asContact(v: unknown): SellerContact | null {
  if (!v || typeof v !== "object") return null;
  const c = v as SellerContact;
  return [c.first_name, c.last_name, c.phone, c.email].some((x) => typeof x === "string" && x.trim() !== "") ? c : null;
}

export function tradeInSeller(tx: StoredTransaction): SellerContact | null {
  return asContact(detailsOf(tx)?.trade_in_contact) ?? asContact(linesOf(tx)[0]?.trade_in_contact);
}

export function sellerLabel(c: SellerContact): string {
  const name = [c.first_name, c.last_name].filter((x) => x && String(x).trim()).join(" ");
  return name || c.phone || c.email || "";
}

const sellerText = (c: SellerContact) => [c.first_name, c.last_name, c.phone, c.email].filter(Boolean).join(" ").toLowerCase();

/** A query of two or more characters inside the seller's details, or four or more of its digits in the phone. */
function sellerMatches(c: SellerContact | null, query: string): boolean {
  if (!c) return false;
  const q = query.trim().toLowerCase();
  if (q.length >= 2 && sellerText(c).includes(q)) return true;
  const digits = q.replace(/\D/g, "");
  return (
    digits.length >= 4 &&
    String(c.phone ?? "")
      .replace(/\D/g, "")
      .includes(digits)
  );
}

// ---- What a typed or scanned text is ---------------------------------------------------

/** A phone number ("0" and 9 to 12 digits, blanks, brackets and hyphens aside) or an e-mail address. */
function isSellerContact(text: string): boolean {
  const t = text.trim();
  return t.includes("@") || /^0\d{9,12}$/.test(t.replace(/[\s()-]/g, ""));
}

export type TypedText = "barcode" | "contact" | "receipt" | "ticket" | "search";

/** What the search box holds: a product barcode or a seller's contact is searched; a receipt or ticket code is looked up. */
export function classifyTypedText(text: string): TypedText {
  if (isProductBarcode(text)) return "barcode";
  if (isSellerContact(text)) return "contact";
  const kind = classifyScanCode(text);
  return kind === "receipt" || kind === "ticket" ? kind : "search";
}

/** Enter looks a code up at once when it is a receipt number. */
export function enterLooksUp(text: string): boolean {
  const c = normalizeScanCode(text);
  return c.startsWith("RCP") && c.length >= 10;
}

export type ScanAction = "ignore" | "search" | "lookup";

export function scanAction(code: string): ScanAction {
  if (/^(https?:\/\/|www\.)/i.test(code.trim()) || (looksLikeNonCode(code) && code.includes("://"))) return "ignore";
  if (isProductBarcode(code)) return "search";
  return looksLikeReceiptCode(code) || looksLikeTicketCode(code) ? "lookup" : "search";
}

/** Whether a code is worth looking up, and as what. */
export function lookupKind(code: string): ScanCodeKind | null {
  const kind = classifyScanCode(code);
  if (kind === "ticket") return looksLikeTicketCode(code) ? kind : null;
  return looksLikeReceiptCode(code) || looksLikeTicketCode(code) ? kind : null;
}

/** The deep search skips texts the code lookup handles. */
export function deepSearchApplies(query: string): boolean {
  if (query.trim().length < 2) return false;
  const typed = classifyTypedText(query);
  return typed !== "receipt" && typed !== "ticket";
}

// ---- The quick filter and the deep search ---------------------------------------------

const compact = (v: unknown) =>
  String(v ?? "")
    .replace(/[\s-]+/g, "")
    .toLowerCase();

/** What the quick filter reads of a row, gathered once per list rather than at every keystroke. */
export interface RowSearch {
  tx: StoredTransaction;
  text: string;
  barcodes: string;
  tradeIn: boolean;
  seller: SellerContact | null;
}

export function rowSearch(tx: StoredTransaction): RowSearch {
  const lines = linesOf(tx);
  const seller = tradeInSeller(tx);
  const parts: unknown[] = [tx.receipt_number, tx.staff_name, tx.notes, seller ? sellerText(seller) : ""];
  for (const l of lines) parts.push(l.name, l.item_name, typeof l.note === "string" ? l.note : "");
  return {
    tx,
    // A line break between the parts: a query never spans two of them.
    text: parts.map((p) => String(p ?? "").toLowerCase()).join("\n"),
    barcodes: lines.map((l) => compact(l.barcode)).join("\n"),
    tradeIn: isTradeIn(tx),
    seller,
  };
}

/** The quick filter over prepared rows; the same answers as `matchesQuickFilter`. */
export function quickFilter(rows: readonly RowSearch[], rawQuery: string): StoredTransaction[] {
  const q = rawQuery.trim().toLowerCase();
  if (!q) return rows.map((r) => r.tx);
  const match = quickMatch(q);
  return rows.filter(match).map((r) => r.tx);
}

/** Whether a row answers the query (trimmed, lower case): its texts, a barcode, "trade" for trade-ins, or its seller. */
function quickMatch(q: string): (r: RowSearch) => boolean {
  const cq = compact(q);
  const trade = q.includes("trade");
  return (r) =>
    (trade && r.tradeIn) ||
    r.text.includes(q) ||
    (cq !== "" && r.barcodes.includes(cq)) ||
    (r.seller !== null && sellerMatches(r.seller, q));
}

/**
 * Whether every row that answers `q` answers `last` too, so a search for `q` may look only through
 * the rows `last` kept: `q` holds `last`, and turns on none of the wider rules `last` left off (the
 * letters that bring in every trade-in, a barcode's characters, four digits of a seller's phone).
 */
function narrows(last: string, q: string): boolean {
  if (!q.includes(last)) return false;
  if (q.includes("trade") && !last.includes("trade")) return false;
  if (compact(q) !== "" && compact(last) === "") return false;
  const digits = (t: string) => t.replace(/\D/g, "").length;
  return digits(q) < 4 || digits(last) >= 4;
}

/** The rows a search has yet to look at: a list from a place in it. */
interface ScanPart {
  list: readonly RowSearch[];
  at: number;
}

interface Scan {
  rows: readonly RowSearch[];
  q: string;
  match: (r: RowSearch) => boolean;
  kept: RowSearch[];
  todo: ScanPart[];
}

/** The scan goes on until `stop` says so (asked after each row) or it is done; whether it is done. */
function runScan(scan: Scan, stop: () => boolean): boolean {
  const { match, kept, todo } = scan;
  while (todo.length) {
    const part = todo[0];
    const { list } = part;
    let stopped = false;
    while (!stopped && part.at < list.length) {
      const r = list[part.at++];
      if (match(r)) kept.push(r);
      stopped = stop();
    }
    if (part.at === list.length) todo.shift();
    if (stopped) return todo.length === 0;
  }
  return true;
}

/** A search through the prepared rows that may stop once it has found the first rows, and go on later. */
export interface RowScanner {
  /**
   * The rows that answer the query, in their order, `done` saying whether those are all: a new query
   * given `firstRows` stops once it has found that many (or looked through every row); else all of
   * them. A query that only adds letters to the last looks through the rows that one kept and the
   * ones it had not reached yet.
   */
  search(rows: readonly RowSearch[], rawQuery: string, firstRows?: number): { rows: StoredTransaction[]; done: boolean };
  /** Goes on with the last search until it is done or `stop` says so; whether it is done. */
  resume(stop: () => boolean): boolean;
}

export function createRowScanner(): RowScanner {
  let last: Scan | null = null;
  return {
    search(rows, rawQuery, firstRows = Infinity) {
      const q = rawQuery.trim().toLowerCase();
      if (!q) {
        last = null;
        return { rows: rows.map((r) => r.tx), done: true };
      }
      // New rows for the same query are searched in full.
      let enough = Infinity;
      if (!last || last.rows !== rows || last.q !== q) {
        if (!last || last.q !== q) enough = firstRows;
        const from: ScanPart[] =
          last && last.rows === rows && narrows(last.q, q)
            ? [{ list: last.kept, at: 0 }, ...last.todo.map((p) => ({ ...p }))]
            : [{ list: rows, at: 0 }];
        last = { rows, q, match: quickMatch(q), kept: [], todo: from };
      }
      const scan = last;
      const done = runScan(scan, () => scan.kept.length >= enough);
      return { rows: scan.kept.map((r) => r.tx), done };
    },
    resume(stop) {
      return last === null || runScan(last, stop);
    },
  };
}

export function matchesQuickFilter(tx: StoredTransaction, rawQuery: string): boolean {
  const q = rawQuery.trim().toLowerCase();
  if (!q) return true;
  if (q.includes("trade") && isTradeIn(tx)) return true;
  if (
    [tx.receipt_number, tx.staff_name, tx.notes].some((v) =>
      String(v ?? "")
        .toLowerCase()
        .includes(q),
    )
  )
    return true;
  const seller = tradeInSeller(tx);
  if (seller && (sellerMatches(seller, q) || sellerText(seller).includes(q))) return true;
  const cq = compact(q);
  return linesOf(tx).some(
    (l) =>
      String(l.name ?? "")
        .toLowerCase()
        .includes(q) ||
      String(l.item_name ?? "")
        .toLowerCase()
        .includes(q) ||
      (cq !== "" && compact(l.barcode).includes(cq)) ||
      (typeof l.note === "string" && l.note.toLowerCase().includes(q)),
  );
}

export interface StockForSearch {
  id: string;
  item_name?: string | null;
  barcode?: string | null;
}

/** The sales of the candidates that sold what the query names: by seller, trade-in, barcode, stock item or line name. */
export function deepSearch(candidates: readonly StoredTransaction[], query: string, stock: readonly StockForSearch[]): StoredTransaction[] {
  const q = query.trim().toLowerCase();
  if (q.length < 2) return [];
  const barcode = isProductBarcode(q);
  const cq = compact(q);
  const items = stock.filter((i) =>
    barcode
      ? compact(String(i.barcode ?? "").trim()) === cq
      : String(i.item_name ?? "")
          .toLowerCase()
          .includes(q) || compact(i.barcode).includes(cq),
  );
  const ids = new Set(items.map((i) => i.id));
  const names = new Set(items.map((i) => String(i.item_name ?? "").toLowerCase()).filter(Boolean));
  const lineMatches = (l: Line) => {
    const name = String(l.name ?? "").toLowerCase();
    if (barcode) return compact(l.barcode) === cq || ids.has(String(l.id ?? "")) || names.has(name);
    return name.includes(q) || (cq !== "" && compact(l.barcode).includes(cq)) || ids.has(String(l.id ?? ""));
  };
  const found = new Map<string, StoredTransaction>();
  for (const tx of candidates) {
    if (found.has(tx.id)) continue;
    if (sellerMatches(tradeInSeller(tx), q) || (q.includes("trade") && isTradeIn(tx)) || linesOf(tx).some(lineMatches))
      found.set(tx.id, tx);
  }
  return [...found.values()].sort((a, b) => String(b.created_at ?? "").localeCompare(String(a.created_at ?? "")));
}

/**
 * Adds the extra rows unless one with the same id or receipt number is present. The extra rows are
 * few (a search's finds from other dates) and the rows a whole period: each row is looked for among
 * the extra ones, so no lookup of the size of the period is built at every keystroke.
 */
export function addMissing(rows: StoredTransaction[], extra: readonly StoredTransaction[]): StoredTransaction[] {
  if (!extra.length) return rows;
  const receiptOf = (r: StoredTransaction) => String(r.receipt_number ?? "").trim();
  const extraIds = new Set(extra.map((r) => r.id));
  const extraReceipts = new Set(extra.map(receiptOf).filter(Boolean));
  const ids = new Set<string>();
  const receipts = new Set<string>();
  for (const r of rows) {
    if (extraIds.has(r.id)) ids.add(r.id);
    const receipt = receiptOf(r);
    if (receipt && extraReceipts.has(receipt)) receipts.add(receipt);
  }
  const out = [...rows];
  for (const r of extra) {
    const receipt = receiptOf(r);
    if (ids.has(r.id) || (receipt && receipts.has(receipt))) continue;
    out.push(r);
    ids.add(r.id);
    if (receipt) receipts.add(receipt);
  }
  return out;
}

// ---- Order -------------------------------------------------------------------------------

export type SortColumn = "date" | "receipt" | "type" | "staff" | "net";
export interface SortOrder {
  column: SortColumn;
  dir: "asc" | "desc";
}
export const DEFAULT_SORT: SortOrder = { column: "date", dir: "desc" };

/** The first click on a header sorts up, the next turns it. */
export function nextSort(current: SortOrder, column: SortColumn): SortOrder {
  return current.column === column ? { column, dir: current.dir === "asc" ? "desc" : "asc" } : { column, dir: "asc" };
}

export function sortArrow(current: SortOrder, column: SortColumn): string {
  return current.column !== column ? "↕" : current.dir === "asc" ? "↑" : "↓";
}

const collator = new Intl.Collator("en-GB");

export function sortTransactions(rows: readonly StoredTransaction[], order: SortOrder): StoredTransaction[] {
  const f = order.dir === "asc" ? 1 : -1;
  const text = (tx: StoredTransaction): string => {
    switch (order.column) {
      case "receipt":
        return String(tx.receipt_number ?? "");
      case "type":
        return transactionTypeLabel(tx);
      default:
        return String(tx.staff_name ?? "");
    }
  };
  if (order.column === "date" || order.column === "net") {
    const value =
      order.column === "date"
        ? (tx: StoredTransaction) => storedTimeOf(String(tx.created_at ?? "")) || 0
        : (tx: StoredTransaction) => Number(tx.total_amount) || 0;
    return rows
      .map((tx) => ({ tx, v: value(tx) }))
      .sort((a, b) => f * (a.v - b.v))
      .map((e) => e.tx);
  }
  return rows
    .map((tx) => ({ tx, v: text(tx) }))
    .sort((a, b) => f * collator.compare(a.v, b.v))
    .map((e) => e.tx);
}

// ---- Export --------------------------------------------------------------------------------

const SALES_CSV_COLUMNS = ["Date", "Receipt", "Type", "Staff", "Payment", "Gross", "Discounts", "VAT", "Net", "Notes"];

export function salesRecordsCsv(rows: readonly StoredTransaction[], now = new Date()): { text: string; filename: string } {
  const n = (v: unknown) => Number(v) || 0;
  const text = writeCsv(
    SALES_CSV_COLUMNS,
    rows.map((tx) => [
      formatDateTime(tx.created_at),
      tx.receipt_number ?? "",
      transactionTypeLabel(tx),
      tx.staff_name ?? "",
      tx.payment_method ? paymentMethodLabel(tx.payment_method) : "",
      n(tx.subtotal),
      n(tx.discount_amount),
      n(tx.tax_amount),
      n(tx.total_amount),
      tx.notes ?? "",
    ]),
  );
  return { text, filename: `HalvorinePOS_SalesRecords_${now.toISOString().slice(0, 10)}.csv` };
}

/** Who sees Print and Export: the platform owner, a platform administrator, a director or a manager. */
export function mayExportRecords(subject: { isOwner: boolean; isAdmin: boolean; staffRole?: string | null }): boolean {
  return subject.isOwner || subject.isAdmin || subject.staffRole === "director" || subject.staffRole === "manager";
}
