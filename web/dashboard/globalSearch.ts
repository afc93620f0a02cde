// The search across the shop: repairs, stock, customers and transactions on the back-end at once.
// Typed text reaches the back-end only through per-column filters with its pattern characters
// escaped, and every answer is filtered again here so that each term matches exactly as typed.
import { repositories, withNetworkTimeout, SLOW_NETWORK_TIMEOUT_MS, type BackendRow } from "../data/storage";
import { containsPattern } from "../shared/backendFilters";

type Row = Record<string, unknown>;

export const REPAIR_COLUMNS = [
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
export const STOCK_COLUMNS = ["item_name", "barcode", "description", "supplier_name", "supplier_sku"] as const;
export const TRANSACTION_COLUMNS = ["receipt_number", "staff_name", "notes"] as const;
export const CUSTOMER_COLUMNS = ["name", "first_name", "last_name", "mobile", "email"] as const;

export interface SearchResults {
  repairs: BackendRow<"repairs">[];
  stock: BackendRow<"inventory">[];
  customers: BackendRow<"customers">[];
  transactions: BackendRow<"transactions">[];
}

const LIMIT = 50;
const lower = (v: unknown) => (typeof v === "string" ? v.toLowerCase() : typeof v === "number" ? String(v) : "");

export function searchWords(text: string): string[] {
  return text.trim().toLowerCase().split(/\s+/).filter(Boolean);
}

/** Whether any of the columns holds the text exactly as typed, without case. */
export function holds(row: Row, columns: readonly string[], text: string): boolean {
  const needle = text.toLowerCase();
  return columns.some((c) => lower(row[c]).includes(needle));
}

/** With several words a repair stays only when every word is in its main fields or begins a word of the customer's name. */
export function repairMatches(row: Row, words: string[]): boolean {
  if (words.length <= 1) return holds(row, REPAIR_COLUMNS, words[0] ?? "");
  const nameWords = `${lower(row.customer_first_name)} ${lower(row.customer_last_name)}`.split(/\s+/).filter(Boolean);
  return words.every((w) => holds(row, REPAIR_KEEP_COLUMNS, w) || nameWords.some((n) => n.startsWith(w)));
}

type Table = "repairs" | "inventory" | "customers" | "transactions";

async function byColumns(
  table: Table,
  shopId: string,
  columns: readonly string[],
  terms: string[],
  order: { column: string; ascending: boolean },
): Promise<Row[]> {
  const calls = terms.flatMap((term) =>
    columns.map(async (column) => {
      const { data, error } = await withNetworkTimeout(
        repositories[table]
          .remote()
          .select("*")
          .eq("shop_id", shopId)
          .ilike(column, containsPattern(term))
          .order(order.column, { ascending: order.ascending, nullsFirst: false })
          .limit(LIMIT),
        SLOW_NETWORK_TIMEOUT_MS,
      );
      if (error) throw new Error(error.message);
      return (data ?? []) as Row[];
    }),
  );
  const merged = new Map<string, Row>();
  for (const rows of await Promise.all(calls)) for (const r of rows) merged.set(String(r.id), r);
  return [...merged.values()];
}

function newestFirst(column: string) {
  return (a: Row, b: Row) => lower(b[column]).localeCompare(lower(a[column]));
}

/** Each section on its own: a failed read gives an empty section, never a failed search. */
export async function globalSearch(shopId: string, text: string): Promise<SearchResults> {
  const whole = text.trim();
  if (!whole) return { repairs: [], stock: [], customers: [], transactions: [] };
  const words = searchWords(whole);
  const section = <T>(run: () => Promise<Row[]>) => run().catch(() => [] as Row[]) as Promise<T[] & Row[]>;
  const [repairs, stock, customers, transactions] = await Promise.all([
    section(async () =>
      (await byColumns("repairs", shopId, REPAIR_COLUMNS, words.length > 1 ? words : [whole], { column: "created_at", ascending: false }))
        .filter((r) => repairMatches(r, words.length > 1 ? words : [whole]))
        .sort(newestFirst("created_at"))
        .slice(0, LIMIT),
    ),
    section(async () =>
      (await byColumns("inventory", shopId, STOCK_COLUMNS, [whole], { column: "item_name", ascending: true }))
        .filter((r) => holds(r, STOCK_COLUMNS, whole))
        .sort((a, b) => lower(a.item_name).localeCompare(lower(b.item_name)))
        .slice(0, LIMIT),
    ),
    section(async () =>
      (await byColumns("customers", shopId, CUSTOMER_COLUMNS, [whole], { column: "last_visit", ascending: false }))
        .filter((r) => holds(r, CUSTOMER_COLUMNS, whole))
        .sort(newestFirst("last_visit"))
        .slice(0, LIMIT),
    ),
    section(async () =>
      (await byColumns("transactions", shopId, TRANSACTION_COLUMNS, [whole], { column: "created_at", ascending: false }))
        .filter((r) => holds(r, TRANSACTION_COLUMNS, whole))
        .sort(newestFirst("created_at"))
        .slice(0, LIMIT),
    ),
  ]);
  return {
    repairs: repairs as SearchResults["repairs"],
    stock: stock as SearchResults["stock"],
    customers: customers as SearchResults["customers"],
    transactions: transactions as SearchResults["transactions"],
  };
}
