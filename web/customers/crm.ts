// The shop's customers in the maker's CRM, beside its own: read through the
// web service's /api/customers/crm endpoint, merged into one list, and the
// link between a POS customer and its CRM copy kept up to date after an edit.
// Ids and search text travel URL-encoded, never pasted into the address.
import { apiPost, getApiAuthHeaders, getApiBaseUrl, readJson } from "../data/webService";
import { isOnline } from "../data/storage";
import { mapInSlices } from "../shared/pageTurn";
import { fail, ok, type Result } from "../shared/result";
import { customerSearchText, displayName, searchWords, type Customer } from "./customerData";
import { NO_ANSWER_READ_MESSAGE, shownBackendError } from "../data/backendErrors";

export interface CrmCustomer {
  id: string;
  contact_name?: string | null;
  business_name?: string | null;
  mobile?: string | null;
  landline?: string | null;
  email?: string | null;
  address?: string | null;
  address_postcode?: string | null;
  created_at?: string | null;
}

export interface CrmLink {
  crm_customer_id: string;
  pos_customer_id: string;
}

export interface CrmState {
  linked: boolean;
  customers: CrmCustomer[];
  links: CrmLink[];
  /** Why the CRM list is missing, for the badge's title; null when it loaded. */
  issue: string | null;
}

/** A CRM customer's page: the CRM application's address, "/customers/" and the id, encoded; null without an http(s) address. */
export function crmCustomerPage(appUrl: string, crmId: string): string | null {
  const base = appUrl.trim().replace(/\/+$/, "");
  if (!/^https?:\/\/[^/]/i.test(base) || !crmId) return null;
  return `${base}/customers/${encodeURIComponent(crmId)}`;
}

export const NO_CRM: CrmState = { linked: false, customers: [], links: [], issue: null };
const ENDPOINT = "/api/customers/crm";

function endpoint(params: Record<string, string>): string {
  return `${getApiBaseUrl()}${ENDPOINT}?${new URLSearchParams(params).toString()}`;
}

/** The CRM's customers of the shop; with a query, only those the CRM finds for it. */
export async function loadCrmCustomers(shopId: string, search?: { q: string; limit: number }): Promise<CrmState> {
  if (!isOnline()) return NO_CRM;
  try {
    const params: Record<string, string> = { shop_id: shopId };
    if (search) Object.assign(params, { q: search.q, limit: String(search.limit) });
    const res = await fetch(endpoint(params), {
      headers: await getApiAuthHeaders(),
      credentials: "include",
      cache: "no-store",
    });
    const body = await readJson(res);
    if (!res.ok || typeof body.error === "string") {
      return { ...NO_CRM, issue: typeof body.error === "string" && body.error ? body.error : `CRM customers unavailable (${res.status})` };
    }
    if (body.linked !== true) return NO_CRM;
    return {
      linked: true,
      customers: Array.isArray(body.crmCustomers) ? (body.crmCustomers as CrmCustomer[]) : [],
      links: Array.isArray(body.links) ? (body.links as CrmLink[]) : [],
      issue: null,
    };
  } catch (error) {
    return { ...NO_CRM, issue: shownBackendError(error, "CRM customers unavailable", NO_ANSWER_READ_MESSAGE) };
  }
}

/**
 * Whether the page warns that the CRM list is missing: only for a shop linked
 * to the CRM (its workspace is set, or the endpoint said so). A shop without a
 * CRM has nothing to sync, whatever the endpoint answered.
 */
export function crmIssueShown(crm: CrmState, crmWorkspaceId: string | null | undefined): boolean {
  return !!crm.issue && (crm.linked || !!crmWorkspaceId);
}

/** Brings the CRM copy of an edited customer up to date (or, with `unlink`, removes the link); null when that failed. */
export async function syncCrmLink(
  shopId: string,
  posCustomerId: string,
  unlink = false,
): Promise<{ links?: CrmLink[]; unlinked?: boolean } | null> {
  if (!isOnline()) return null;
  try {
    const res = await fetch(`${getApiBaseUrl()}${ENDPOINT}`, {
      method: "PUT",
      headers: await getApiAuthHeaders(),
      credentials: "include",
      body: JSON.stringify({ shop_id: shopId, pos_customer_id: posCustomerId, ...(unlink ? { unlink: true } : {}) }),
    });
    if (!res.ok) return null;
    const body = await readJson(res);
    return { links: Array.isArray(body.links) ? (body.links as CrmLink[]) : undefined, unlinked: body.unlinked === true };
  } catch {
    return null;
  }
}

export type CustomerSource = "pos" | "crm" | "both";
export type SourceFilter = "All" | "POS" | "CRM";

export interface CustomerListRow {
  key: string;
  source: CustomerSource;
  posCustomer: Customer | null;
  crmCustomer: CrmCustomer | null;
  name: string;
  mobile: string;
  email: string;
  company_name: string;
  repair_count: number;
  total_spend: number;
  last_visit: string;
  /** The lower-case text the search words are looked for in, made once per row. */
  searchText: string;
}

/**
 * Every row of the list for a source filter, each with its search text: the
 * shop's own customers are searched in their names, mobile, e-mail and
 * contacts, the CRM's in their name, mobile, e-mail and company. Made once
 * per list; a keystroke only filters (`filterCustomerRows`).
 */
export function buildCustomerRows(pos: readonly Customer[], crm: CrmState, filter: SourceFilter = "All", search = ""): CustomerListRow[] {
  const rowOf = posRowMaker(crm);
  return filterCustomerRows(inSource([...pos.map(rowOf), ...crmOnlyRows(crm)], filter), search);
}

/**
 * The same rows as `buildCustomerRows` without a search, made in slices with the page's turn
 * between them: a big shop's rows would hold it up. Null once `wanted` says they are no longer wanted.
 */
export async function buildCustomerRowsInSlices(
  pos: readonly Customer[],
  crm: CrmState,
  filter: SourceFilter,
  wanted: () => boolean,
): Promise<CustomerListRow[] | null> {
  const rows = await mapInSlices(pos, posRowMaker(crm), wanted);
  if (!rows) return null;
  for (const r of crmOnlyRows(crm)) rows.push(r);
  return inSource(rows, filter);
}

/** What makes one of the shop's own customers a list row, with the CRM copy it is linked to. */
function posRowMaker(crm: CrmState): (c: Customer) => CustomerListRow {
  const crmById = new Map(crm.customers.map((c) => [c.id, c]));
  const linkOfPos = new Map(crm.links.map((l) => [l.pos_customer_id, l.crm_customer_id]));
  return (c) => {
    const crmCustomer = crmById.get(linkOfPos.get(c.id) ?? "") ?? null;
    return {
      key: c.id,
      source: crmCustomer ? "both" : "pos",
      posCustomer: c,
      crmCustomer,
      name: displayName(c),
      mobile: String(c.mobile ?? ""),
      email: String(c.email ?? ""),
      company_name: String(c.company_name || crmCustomer?.business_name || ""),
      repair_count: Number(c.repair_count) || 0,
      total_spend: Number(c.total_spend) || 0,
      last_visit: String(c.last_visit ?? ""),
      searchText: customerSearchText(c),
    };
  };
}

/** The CRM's customers that no customer of the shop is linked to, as list rows. */
function crmOnlyRows(crm: CrmState): CustomerListRow[] {
  const linkedCrm = new Set(crm.links.map((l) => l.crm_customer_id));
  const rows: CustomerListRow[] = [];
  for (const c of crm.customers) {
    if (linkedCrm.has(c.id)) continue;
    const name = c.contact_name || c.business_name || "Unknown";
    const mobile = String(c.mobile || c.landline || "");
    const email = String(c.email ?? "");
    const company = String(c.business_name ?? "");
    rows.push({
      key: `crm:${c.id}`,
      source: "crm",
      posCustomer: null,
      crmCustomer: c,
      name,
      mobile,
      email,
      company_name: company,
      repair_count: 0,
      total_spend: 0,
      last_visit: String(c.created_at ?? ""),
      searchText: [name, mobile, email, company].join("\n").toLowerCase(),
    });
  }
  return rows;
}

function inSource(rows: CustomerListRow[], filter: SourceFilter): CustomerListRow[] {
  return filter === "All" ? rows : rows.filter((r) => (filter === "POS" ? r.source !== "crm" : r.source !== "pos"));
}

function matchesCustomerRow(r: CustomerListRow, words: readonly string[]): boolean {
  return words.every((w) => r.searchText.includes(w));
}

/** The rows in which every word of the search is found; the order is kept. */
function filterCustomerRows(rows: readonly CustomerListRow[], search: string): CustomerListRow[] {
  const words = searchWords(search);
  if (!words.length) return rows as CustomerListRow[];
  return rows.filter((r) => matchesCustomerRow(r, words));
}

/** Brings a CRM customer into the shop's own customers; answers the POS customer or the reason it failed. */
export async function linkCrmCustomer(shopId: string, crmCustomerId: string): Promise<Result<Customer>> {
  try {
    const res = await apiPost("/api/customers/crm", { shop_id: shopId, crm_customer_id: crmCustomerId }, { credentials: "include" });
    const body = await readJson(res);
    const customer = body.customer as Customer | undefined;
    if (!res.ok || !customer || typeof customer.id !== "string")
      return fail(typeof body.error === "string" && body.error ? body.error : "Could not link CRM customer into POS");
    return ok(customer);
  } catch (error) {
    return fail(shownBackendError(error, "Could not link CRM customer"));
  }
}
