// The customers page's data: the shop's customers read here and refreshed from
// the back-end, the search, edits and notes, and the import and export. Typed
// search text reaches the back-end only through the client's per-column
// filters, its LIKE wildcards escaped, one request per column.
import { mergeServerRows } from "../data/syncPull";
import { isUnanswered, type BackendError } from "../data/backendErrors";
import {
  columnsFor,
  generateUuid,
  isOnline,
  nowIso,
  readShopNewestFirst,
  repositories,
  SLOW_NETWORK_TIMEOUT_MS,
  withNetworkTimeout,
  writeTogether,
  type NewRow,
  type StoreRow,
} from "../data/storage";
import { containsPattern } from "../shared/backendFilters";
import { readCsvTable, writeCsv } from "../shared/csv";
import { sortInSlices } from "../shared/sortInSlices";
import { overLongCell } from "../shared/textLimits";
import { fail, ok, type Result } from "../shared/result";

/** A customer: the customers row, its extra contacts read as such. */
export type Customer = StoreRow<"customers">;

export function searchWords(text: string): string[] {
  return text.toLowerCase().split(/\s+/).filter(Boolean);
}

export function displayName(c: Customer): string {
  const both = [c.first_name, c.last_name].filter((p) => p && String(p).trim()).join(" ");
  return both || String(c.name ?? "").trim() || "Customer";
}

/** Every word is in the name, a name part, the mobile, the e-mail or the contacts. */
export function matchesCustomer(c: Customer, words: readonly string[]): boolean {
  if (!words.length) return true;
  const text = customerSearchText(c);
  return words.every((w) => text.includes(w));
}

// The searched text of each row read, made once: every keystroke searches the same rows again.
const searchTexts = new WeakMap<Customer, string>();

/** A customer's name, name parts, mobile, e-mail and contacts in lower case: what the search words are looked for in. */
export function customerSearchText(c: Customer): string {
  let text = searchTexts.get(c);
  if (text === undefined) {
    text = [displayName(c), c.name, c.first_name, c.last_name, c.mobile, c.email, JSON.stringify(c.contacts ?? [])]
      .join("\n")
      .toLowerCase();
    searchTexts.set(c, text);
  }
  return text;
}

// The default collator, as `localeCompare` uses, made once: one comparison costs far less so.
const visitCollator = new Intl.Collator();
const byLastVisit = (a: Customer, b: Customer) => visitCollator.compare(String(b.last_visit ?? ""), String(a.last_visit ?? ""));

/** The shop's local customers that match, newest visit first. */
export async function loadLocalCustomers(shopId: string, search: string): Promise<Customer[]> {
  const words = searchWords(search);
  const rows = (await repositories.customers.shopRows(shopId)) as Customer[];
  return rows.filter((c) => matchesCustomer(c, words)).sort(byLastVisit);
}

/**
 * The shop's local customers newest visit first, handed over twice: a first
 * screen read by the last-visit index as soon as it is read, then all of them,
 * sorted in slices so that a big shop's list does not hold up the page.
 */
export async function loadLocalCustomersFirst(
  shopId: string,
  onRows: (rows: Customer[], done: boolean) => void,
  first = 100,
): Promise<number> {
  let whole: Customer[] = [];
  const count = await readShopNewestFirst(
    "customers",
    shopId,
    (rows, done) => {
      if (done) whole = rows as Customer[];
      else onRows((rows as Customer[]).sort(byLastVisit), false);
    },
    { first, index: "[shop_id+last_visit]" },
  );
  onRows((await sortInSlices(whole, byLastVisit, () => true)) ?? whole, true);
  return count;
}

/** One of the shop's customers as stored here. */
export async function loadLocalCustomer(shopId: string, id: string): Promise<Customer | null> {
  const row = (await repositories.customers.get(id)) as Customer | undefined;
  return row && row.shop_id === shopId ? row : null;
}

const SEARCH_COLUMNS = ["name", "first_name", "last_name", "mobile", "email"] as const;
const PAGE = 1000;
const MAX_PAGES = 50;

async function pagedRows(shopId: string, column: (typeof SEARCH_COLUMNS)[number] | null, search: string): Promise<Customer[]> {
  const out: Customer[] = [];
  for (let page = 0; page < MAX_PAGES; page++) {
    let query = repositories.customers.remote().select("*").eq("shop_id", shopId);
    if (column) query = query.ilike(column, containsPattern(search));
    const { data, error } = await withNetworkTimeout(
      query.order("created_at", { ascending: false }).range(page * PAGE, page * PAGE + PAGE - 1),
      SLOW_NETWORK_TIMEOUT_MS,
    );
    if (error) throw new Error(error.message);
    out.push(...((data ?? []) as Customer[]));
    if ((data ?? []).length < PAGE) break;
  }
  return out;
}

/**
 * The back-end's customers (those matching the search, when there is one), merged in without
 * touching pending local rows. Answers how many rows changed here (0 offline or on a failure).
 */
export async function refreshCustomersFromBackend(shopId: string, search: string): Promise<number> {
  if (!isOnline()) return 0;
  const text = search.trim();
  try {
    const lists = await Promise.all(text ? SEARCH_COLUMNS.map((c) => pagedRows(shopId, c, text)) : [pagedRows(shopId, null, "")]);
    const byId = new Map<string, Customer>();
    for (const list of lists) for (const c of list) byId.set(c.id, c);
    return await mergeServerRows("customers", [...byId.values()]);
  } catch (error) {
    console.warn("[Customers] paginated fetch failed:", error);
    return 0;
  }
}

/**
 * The back-end's customers of the shop whose name, name parts, mobile or e-mail
 * contain the typed text: one filtered request per column, newest visit first,
 * at most `limit`, merged by id. Read only; nothing is stored here.
 */
export async function searchBackendCustomers(shopId: string, search: string, limit = 25): Promise<Customer[]> {
  const text = search.trim();
  if (!text || !isOnline()) return [];
  const lists = await Promise.all(
    SEARCH_COLUMNS.map(async (column) => {
      const { data, error } = await withNetworkTimeout(
        repositories.customers
          .remote()
          .select("*")
          .eq("shop_id", shopId)
          .ilike(column, containsPattern(text))
          .order("last_visit", { ascending: false, nullsFirst: false })
          .limit(limit),
        SLOW_NETWORK_TIMEOUT_MS,
      );
      if (error) throw new Error(error.message);
      return (data ?? []) as Customer[];
    }),
  );
  const byId = new Map<string, Customer>();
  for (const list of lists) for (const c of list) if (!byId.has(c.id)) byId.set(c.id, c);
  return [...byId.values()].sort(byLastVisit).slice(0, limit);
}

export type CustomerSort = { column: "name" | "repair_count" | "total_spend" | "last_visit"; ascending: boolean };

type SortableCustomer = { name?: unknown; repair_count?: unknown; total_spend?: unknown; last_visit?: unknown };

/**
 * The order of rows by the chosen column: the name as lower-case text, counts and spend as
 * numbers, the last visit as time. Each row's name key is worked out once per order, not at
 * every comparison.
 */
export function customerOrder<T extends SortableCustomer>(sort: CustomerSort): (a: T, b: T) => number {
  const sign = sort.ascending ? 1 : -1;
  const column = sort.column;
  if (column === "last_visit") {
    // Times are ISO text: plain order is time order.
    return (a, b) => {
      const x = String(a.last_visit ?? "");
      const y = String(b.last_visit ?? "");
      return sign * (x < y ? -1 : x > y ? 1 : 0);
    };
  }
  if (column === "name") {
    const collator = new Intl.Collator("en-GB");
    const names = new WeakMap<T, string>();
    const name = (row: T) => {
      let key = names.get(row);
      if (key === undefined) names.set(row, (key = String(row.name ?? "").toLowerCase()));
      return key;
    };
    return (a, b) => sign * collator.compare(name(a), name(b));
  }
  return (a, b) => sign * ((Number(a[column]) || 0) - (Number(b[column]) || 0));
}

// ---------------------------------------------------------------------------
// Edits and notes

const NOT_EDITED = new Set([
  "id",
  "created_at",
  "name",
  "repair_count",
  "total_spend",
  "last_visit",
  "shop_id",
  "_syncStatus",
  "_localOnly",
  "_modifiedAt",
]);

function customerChanges(edited: Customer, now: string): Record<string, unknown> {
  const changes: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(edited)) if (!NOT_EDITED.has(k)) changes[k] = v;
  const first = String(edited.first_name ?? "").trim();
  const last = String(edited.last_name ?? "").trim();
  if (first || last) changes.name = [first, last].filter(Boolean).join(" ");
  if (typeof changes.email === "string") changes.email = changes.email.toLowerCase();
  changes.contacts = (edited.contacts ?? []).filter((c) => String(c.label ?? "").trim() && String(c.value ?? "").trim());
  changes.updated_at = now;
  return changes;
}

/**
 * Saves an edited customer: straight to the back-end and stored here as
 * synced, or, offline or with earlier changes still waiting, stored with its
 * queued update. Never pending with nothing queued.
 */
export async function saveCustomerEdits(shopId: string, edited: Customer): Promise<Result<{ queued: boolean }>> {
  const written = await repositories.customers.updateStraight(
    shopId,
    edited.id,
    customerChanges(edited, nowIso()),
    SLOW_NETWORK_TIMEOUT_MS,
  );
  return written.ok ? written : fail(`Failed to update customer: ${written.error}`);
}

export async function saveAllCustomerNotes(
  shopId: string,
  customerId: string,
  notes: string,
  failure = "Failed to save notes: ",
): Promise<Result<{ queued: boolean }>> {
  const written = await repositories.customers.updateStraight(shopId, customerId, { notes, updated_at: nowIso() }, SLOW_NETWORK_TIMEOUT_MS);
  return written.ok ? written : fail(`${failure}${written.error}`);
}

export function appendNote(old: string | null | undefined, text: string, staffName: string | null | undefined, at: Date): string {
  const when = at.toLocaleString("en-GB", { day: "2-digit", month: "short", year: "numeric", hour: "2-digit", minute: "2-digit" });
  const head = `[${when}${staffName ? ` — ${staffName}` : ""}]`;
  const before = String(old ?? "");
  return `${before}${before ? "\n\n" : ""}${head}\n${text.trim()}`;
}

export function addCustomerNote(
  shopId: string,
  customer: Customer,
  text: string,
  staffName: string | null | undefined,
  at = new Date(),
): Promise<Result<{ queued: boolean }>> {
  return saveAllCustomerNotes(shopId, customer.id, appendNote(customer.notes, text, staffName, at), "Failed to add note: ");
}

// ---------------------------------------------------------------------------
// Export and import

export const CUSTOMER_COLUMNS = ["first_name", "last_name", "mobile", "email", "address", "city", "postcode"] as const;
export type ImportRecord = Record<(typeof CUSTOMER_COLUMNS)[number], string | null>;

export function exportCustomers(
  customers: readonly Customer[],
  format: "csv" | "json",
  shopId: string,
): { text: string; filename: string } {
  if (format === "json") return { text: JSON.stringify(customers, null, 2), filename: `customers-${shopId}.json` };
  const rows = customers.map((c) => CUSTOMER_COLUMNS.map((k) => String(c[k] ?? "")));
  return { text: writeCsv(CUSTOMER_COLUMNS, rows), filename: `customers-${shopId}.csv` };
}

export function customerImportTemplate(): string {
  return writeCsv(CUSTOMER_COLUMNS, [["Jo", "Bloggs", "07700 900123", "jo@example.com", "1 High Street", "Leeds", "LS1 1AA"]]);
}

export interface ImportCheck {
  records: ImportRecord[];
  errors: string[];
}

const recordOf = (raw: Record<string, unknown>): ImportRecord =>
  Object.fromEntries(CUSTOMER_COLUMNS.map((k) => [k, String(raw[k] ?? "").trim() || null])) as ImportRecord;

/** Reads a customer list (CSV with a header, or JSON): commas and quotes inside values are kept. */
export function validateCustomerImport(filename: string, text: string): ImportCheck {
  let raw: unknown[];
  try {
    if (filename.toLowerCase().endsWith(".json")) {
      const parsed: unknown = JSON.parse(text);
      raw = Array.isArray(parsed) ? parsed : [parsed];
    } else {
      const table = readCsvTable(text);
      if (!table || !table.header.some(Boolean)) return { records: [], errors: ["Empty file"] };
      const missing = ["first_name", "last_name"].filter((c) => !table.header.includes(c));
      if (missing.length) return { records: [], errors: [`Missing required columns: ${missing.join(", ")}`] };
      raw = table.rows;
    }
  } catch (error) {
    return { records: [], errors: [`Parse error: ${error instanceof Error ? error.message : String(error)}`] };
  }
  if (!raw.length) return { records: [], errors: ["Empty file"] };
  const records: ImportRecord[] = [];
  const errors: string[] = [];
  raw.forEach((item, i) => {
    // A JSON list may hold anything: only objects are customers.
    if (!item || typeof item !== "object" || Array.isArray(item)) return errors.push(`Row ${i + 1}: not a customer record`);
    const r = recordOf(item as Record<string, unknown>);
    records.push(r);
    if (!r.first_name) errors.push(`Row ${i + 1}: first_name is required`);
    if (!r.last_name) errors.push(`Row ${i + 1}: last_name is required`);
    const tooLong = overLongCell("customers", r);
    if (tooLong) errors.push(`Row ${i + 1}: ${tooLong}`);
  });
  return { records, errors };
}

/** Customers sent to the back-end in one request, and stored here in one transaction when it is out of reach. */
const IMPORT_BATCH = 500;
const LOCAL_IMPORT_BATCH = 2000;

/**
 * Inserts the records with both names on the back-end in batches, each stored here as synced, with
 * the progress after each; offline, or once the back-end cannot be reached, the rest are stored with
 * their queued inserts. A refusal stops the import and says how many went in before it.
 */
export async function importCustomers(
  shopId: string,
  records: readonly ImportRecord[],
  onProgress?: (done: number, total: number) => void,
): Promise<Result<{ count: number; queued: boolean }>> {
  const now = nowIso();
  const rows = records
    .filter((r) => r.first_name && r.last_name)
    .map((r) => ({
      id: generateUuid(),
      shop_id: shopId,
      ...r,
      first_name: r.first_name!.trim(),
      last_name: r.last_name!.trim(),
      name: `${r.first_name!.trim()} ${r.last_name!.trim()}`,
      notes: "",
      total_spend: 0,
      repair_count: 0,
      created_at: now,
      updated_at: now,
    }));
  if (!rows.length) return fail("No valid rows to import");
  let done = 0;
  let queued = false;
  let reachable = isOnline();
  const failed = (message: string) =>
    fail(`Import failed: ${message}${done ? ` (${done} of ${rows.length} customers were imported before it)` : ""}`);
  onProgress?.(0, rows.length);
  while (done < rows.length) {
    const batch = rows.slice(done, done + (reachable ? IMPORT_BATCH : LOCAL_IMPORT_BATCH));
    if (reachable) {
      let error: BackendError | null = null;
      let data: unknown = null;
      try {
        ({ data, error } = await withNetworkTimeout(
          repositories.customers
            .remote()
            .insert(batch.map((row) => columnsFor("customers", row)))
            .select(),
          SLOW_NETWORK_TIMEOUT_MS * 4,
        ));
      } catch {
        error = { message: "unreachable" };
      }
      if (!error) {
        const stored = await repositories.customers.storeSynced((data ?? []) as Record<string, unknown>[]);
        if (!stored.ok) return failed(stored.error);
        done += batch.length;
        onProgress?.(done, rows.length);
        continue;
      }
      if (!isUnanswered(error)) return failed(error.message ?? "the server refused it");
      reachable = false;
      continue;
    }
    const written = await writeTogether(["customers"], async (w) => {
      for (const r of batch) await w.insert("customers", r as NewRow<"customers">, now);
    });
    if (!written.ok) return failed(written.error);
    queued = true;
    done += batch.length;
    onProgress?.(done, rows.length);
  }
  return ok({ count: rows.length, queued });
}

export interface CustomerRepair {
  id: string;
  ticket_number?: string | null;
  status?: string | null;
  device_make?: string | null;
  device_model?: string | null;
  customer_reported_issue?: string | null;
  technician_notes?: string | null;
  final_price?: number | null;
  quoted_price?: number | null;
  created_at?: string | null;
  [column: string]: unknown;
}

/** The customer's repairs, newest first: the back-end's when online, else this device's. */
export async function loadCustomerRepairs(shopId: string, customerId: string): Promise<CustomerRepair[]> {
  if (isOnline()) {
    try {
      const { data, error } = await withNetworkTimeout(
        repositories.repairs
          .remote()
          .select("*")
          .eq("shop_id", shopId)
          .eq("customer_id", customerId)
          .order("created_at", { ascending: false }),
        SLOW_NETWORK_TIMEOUT_MS,
      );
      if (!error && Array.isArray(data)) return data as CustomerRepair[];
    } catch {
      // This device's repairs stand in.
    }
  }
  const local = (await repositories.repairs.where("customer_id", customerId)) as CustomerRepair[];
  return local.filter((r) => r.shop_id === shopId).sort((a, b) => String(b.created_at ?? "").localeCompare(String(a.created_at ?? "")));
}

/** Mobiles and e-mails the customer's repairs were booked with that are not the customer's own, each once. */
export function alsoUsedOnRepairs(c: Customer, repairs: readonly CustomerRepair[]): string[] {
  const own = new Set(
    [c.mobile, c.email, ...(c.contacts ?? []).map((x) => x.value)].filter(Boolean).map((v) => String(v).trim().toLowerCase()),
  );
  const out: string[] = [];
  for (const r of repairs) {
    for (const v of [r.mobile, r.email]) {
      const t = String(v ?? "").trim();
      if (t && !own.has(t.toLowerCase()) && !out.some((o) => o.toLowerCase() === t.toLowerCase())) out.push(t);
    }
  }
  return out;
}
