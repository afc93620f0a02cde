// The search across the shop: repairs, stock, customers and transactions on the back-end at once.
// Typed text reaches the back-end only as a parameter of the shop search, which matches it literally,
// and every answer is filtered again here so that each term matches exactly as typed.
import { searchShopRows, SLOW_NETWORK_TIMEOUT_MS, type ShopSearchRows } from "../data/storage";

type Row = Record<string, unknown>;

const REPAIR_COLUMNS = [
  "customer_first_name",
  "customer_last_name",
  "mobile",
  "imei",
  "device_make",
  "device_model",
  "ticket_number",
  "email",
  "serial_number",
] as const;
const REPAIR_KEEP_COLUMNS = ["customer_first_name", "customer_last_name", "mobile", "imei", "device_make", "device_model", "ticket_number"];
const STOCK_COLUMNS = ["item_name", "barcode", "description", "supplier_name", "supplier_sku"] as const;
const TRANSACTION_COLUMNS = ["receipt_number", "staff_name", "notes"] as const;
const CUSTOMER_COLUMNS = ["name", "first_name", "last_name", "mobile", "email"] as const;

export type SearchResults = ShopSearchRows;

const LIMIT = 50;
const lower = (v: unknown) => (typeof v === "string" ? v.toLowerCase() : typeof v === "number" ? String(v) : "");

function searchWords(text: string): string[] {
  return text.trim().toLowerCase().split(/\s+/).filter(Boolean);
}

/** Whether any of the columns holds the text exactly as typed, without case. */
function holds(row: Row, columns: readonly string[], text: string): boolean {
  const needle = text.toLowerCase();
  return columns.some((c) => lower(row[c]).includes(needle));
}

/** With several words a repair stays only when every word is in its main fields or begins a word of the customer's name. */
function repairMatches(row: Row, words: string[]): boolean {
  if (words.length <= 1) return holds(row, REPAIR_COLUMNS, words[0] ?? "");
  const nameWords = `${lower(row.customer_first_name)} ${lower(row.customer_last_name)}`.split(/\s+/).filter(Boolean);
  return words.every((w) => holds(row, REPAIR_KEEP_COLUMNS, w) || nameWords.some((n) => n.startsWith(w)));
}

function newestFirst(column: string) {
  return (a: Row, b: Row) => lower(b[column]).localeCompare(lower(a[column]));
}

/**
 * One call for every section; a failed read gives empty sections, never a failed search. `signal`
 * withdraws the call once its text is no longer wanted.
 */
export async function globalSearch(shopId: string, text: string, signal?: AbortSignal): Promise<SearchResults> {
  const whole = text.trim();
  const none: SearchResults = { repairs: [], stock: [], customers: [], transactions: [] };
  if (!whole) return none;
  const words = searchWords(whole);
  const terms = words.length > 1 ? words : [whole];
  const found = await searchShopRows(shopId, whole, terms, LIMIT, SLOW_NETWORK_TIMEOUT_MS, signal).catch(() => none);
  return {
    repairs: found.repairs
      .filter((r) => repairMatches(r, terms))
      .sort(newestFirst("created_at"))
      .slice(0, LIMIT),
    stock: found.stock
      .filter((r) => holds(r, STOCK_COLUMNS, whole))
      .sort((a, b) => lower(a.item_name).localeCompare(lower(b.item_name)))
      .slice(0, LIMIT),
    customers: found.customers
      .filter((r) => holds(r, CUSTOMER_COLUMNS, whole))
      .sort(newestFirst("last_visit"))
      .slice(0, LIMIT),
    transactions: found.transactions
      .filter((r) => holds(r, TRANSACTION_COLUMNS, whole))
      .sort(newestFirst("created_at"))
      .slice(0, LIMIT),
  };
}
