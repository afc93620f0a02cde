// The intake form's customers: the search over this device's customers, the
// back-end's and the CRM's, the match on a typed mobile or e-mail, and picking
// a customer into the form with the contacts it is known by. Typed text reaches
// the back-end only through the customers area's per-column filters.
import {
  isOnline,
  repositories,
  withNetworkTimeout,
  SLOW_NETWORK_TIMEOUT_MS,
  notifyLocalDataChanged,
  type CustomerContact,
} from "../data/storage";
import { mergeServerRows } from "../data/syncPull";
import { loadCrmCustomers, linkCrmCustomer, type CrmCustomer, type CrmLink } from "../customers/crm";
import { loadLocalCustomers, searchBackendCustomers, type Customer } from "../customers/customerData";
import { fail, ok, type Result } from "../shared/result";
import { sameContact, type RepairContact } from "./repairRecord";

export const CUSTOMER_SEARCH_DELAY_MS = 300;
export const CONTACT_MATCH_DELAY_MS = 600;
const SEARCH_LIMIT = 25;
export const NO_CUSTOMERS_TEXT = "No customers found.";

const text = (v: unknown) => (typeof v === "string" ? v.trim() : "");
const lower = (v: unknown) => text(v).toLowerCase();

/** By first and then last name, case-insensitive. */
function sortByName<T extends Pick<Customer, "first_name" | "last_name">>(list: readonly T[]): T[] {
  return [...list].sort(
    (a, b) => lower(a.first_name).localeCompare(lower(b.first_name)) || lower(a.last_name).localeCompare(lower(b.last_name)),
  );
}

/** The CRM's answer as entries of the list: linked ones under their POS id, the rest as "crm:" ids. */
export function crmEntries(crm: readonly CrmCustomer[], links: readonly CrmLink[], shopId: string, shown: ReadonlySet<string>): Customer[] {
  const posOf = new Map(links.map((l) => [l.crm_customer_id, l.pos_customer_id]));
  const out: Customer[] = [];
  for (const c of crm) {
    const linked = posOf.get(c.id);
    if (linked && shown.has(linked)) continue;
    const person = text(c.contact_name) || text(c.business_name);
    const words = person.split(/\s+/).filter(Boolean);
    const business = text(c.business_name);
    const contact = text(c.contact_name);
    out.push({
      id: linked ?? `crm:${c.id}`,
      shop_id: shopId,
      first_name: words[0] ?? "Customer",
      last_name: words.slice(1).join(" "),
      name: [business, contact].filter(Boolean).join(" · ") || "Customer",
      mobile: text(c.mobile) || text(c.landline) || null,
      email: text(c.email) || null,
      company_name: business || null,
    });
  }
  return out;
}

/** The shop's customers on this device that match every typed word, by name. */
export async function localCustomerHits(shopId: string, query: string): Promise<Customer[]> {
  try {
    return sortByName(await loadLocalCustomers(shopId, query));
  } catch {
    return [];
  }
}

/** The local hits with the back-end's and the CRM's added (online only), by name again. */
export async function withRemoteCustomerHits(shopId: string, query: string, local: readonly Customer[]): Promise<Customer[]> {
  const q = query.trim();
  if (!q || !isOnline()) return [...local];
  const [backend, crm] = await Promise.all([
    searchBackendCustomers(shopId, q, SEARCH_LIMIT).catch(() => [] as Customer[]),
    loadCrmCustomers(shopId, { q, limit: SEARCH_LIMIT }),
  ]);
  const byId = new Map<string, Customer>(local.map((c) => [c.id, c]));
  for (const c of backend) if (!byId.has(c.id)) byId.set(c.id, c);
  for (const c of crmEntries(crm.customers, crm.links, shopId, new Set(byId.keys()))) if (!byId.has(c.id)) byId.set(c.id, c);
  return sortByName([...byId.values()]);
}

async function oneBackendCustomer(shopId: string, column: "mobile" | "email", value: string): Promise<Customer | null> {
  const { data, error } = await withNetworkTimeout(
    repositories.customers.remote().select("*").eq("shop_id", shopId).eq(column, value).limit(2),
    SLOW_NETWORK_TIMEOUT_MS,
  );
  // A value several customers share names none of them.
  return !error && data && data.length === 1 ? (data[0] as Customer) : null;
}

/** The shop's customer with exactly this mobile or e-mail: on this device first, then on the back-end. */
export async function findCustomerByContact(shopId: string, mobile: string, email: string): Promise<Customer | null> {
  const m = text(mobile);
  const e = lower(email);
  try {
    const local = (await repositories.customers.shopRows(shopId)) as Customer[];
    const hit = local.find((c) => (m && text(c.mobile) === m) || (e && lower(c.email) === e));
    if (hit) return hit;
  } catch {
    // an unreadable local store counts as no match
  }
  if (!isOnline()) return null;
  try {
    return (m ? await oneBackendCustomer(shopId, "mobile", m) : null) ?? (e ? await oneBackendCustomer(shopId, "email", e) : null);
  } catch {
    return null;
  }
}

/** Whether typed contact details are long enough to look the customer up by. */
export function contactWorthMatching(mobile: string, email: string): boolean {
  return text(email).length > 5 || text(mobile).length > 6;
}

/** Whether a found customer links by itself on save: both names equal and the mobile or the e-mail matches. */
export function linksAutomatically(
  form: { customer_first_name?: unknown; customer_last_name?: unknown; mobile?: unknown; email?: unknown },
  c: Customer,
): boolean {
  const first = lower(form.customer_first_name);
  const last = lower(form.customer_last_name);
  if (!first || !last || first !== lower(c.first_name) || last !== lower(c.last_name)) return false;
  return (!!text(form.mobile) && text(form.mobile) === text(c.mobile)) || (!!lower(form.email) && lower(form.email) === lower(c.email));
}

export interface KnownContact extends RepairContact {
  source: string;
}

function primaryOf(mobile: unknown, email: unknown): RepairContact[] {
  const out: RepairContact[] = [];
  if (text(mobile)) out.push({ type: "phone", label: "Mobile", value: text(mobile) });
  if (text(email)) out.push({ type: "email", label: "Email", value: lower(email) });
  return out;
}

/** Adds contacts not yet in the list, leaving out the primary mobile and e-mail. */
export function mergeContacts(
  list: readonly RepairContact[],
  more: readonly RepairContact[],
  mobile: unknown,
  email: unknown,
): RepairContact[] {
  const out = [...list];
  const skip = primaryOf(mobile, email);
  for (const c of more) {
    if (!text(c.label) || !text(c.value)) continue;
    if ([...skip, ...out].some((x) => sameContact(x, c))) continue;
    out.push({ type: c.type === "email" ? "email" : "phone", label: text(c.label), value: text(c.value) });
  }
  return out;
}

/** What the customer is known by: its saved contacts and every mobile and e-mail of its repairs here. */
export async function loadKnownContacts(customer: Customer): Promise<KnownContact[]> {
  const saved: RepairContact[] = (customer.contacts ?? []).map((c: CustomerContact) => ({ ...c }));
  let fromRepairs: RepairContact[] = [];
  try {
    const repairs = (await repositories.repairs.where("customer_id", customer.id)).filter((r) => r.shop_id === customer.shop_id);
    fromRepairs = repairs.flatMap((r) => [
      ...(text(r.mobile) ? [{ type: "phone" as const, label: "Mobile (from repair)", value: text(r.mobile) }] : []),
      ...(text(r.email) ? [{ type: "email" as const, label: "Email (from repair)", value: lower(r.email) }] : []),
    ]);
  } catch {
    // no repairs readable: only the saved contacts are offered
  }
  return mergeContacts([], [...saved, ...fromRepairs], customer.mobile, customer.email).map((c) => ({ ...c, source: c.label }));
}

/** A picked customer as a stored POS customer: a CRM entry is linked in first and kept here. */
export async function settlePickedCustomer(shopId: string, entry: Customer): Promise<Result<Customer>> {
  if (entry.id.startsWith("crm:")) {
    const linked = await linkCrmCustomer(shopId, entry.id.slice(4));
    if (!linked.ok) return linked;
    await mergeServerRows("customers", [linked.value]);
    notifyLocalDataChanged("customers", shopId);
    return ok(linked.value);
  }
  try {
    // A customer found only on the back-end is kept here, so that the booking's counts can reach it.
    if (!(await repositories.customers.get(entry.id))) {
      await mergeServerRows("customers", [entry]);
      notifyLocalDataChanged("customers", shopId);
    }
  } catch (error) {
    return fail(error instanceof Error ? error.message : "Could not keep the customer on this device");
  }
  return ok(entry);
}

/** The form fields a picked customer fills, and the extra contacts with its saved ones merged in. */
export function fieldsFromCustomer(
  c: Customer,
  form: { company_name?: unknown; repair_contacts?: unknown },
): { patch: Record<string, unknown>; contacts: RepairContact[] } {
  const patch = {
    customer_first_name: text(c.first_name),
    customer_last_name: text(c.last_name),
    mobile: text(c.mobile),
    email: lower(c.email),
    customer_id: c.id,
    company_name: text(c.company_name) || text(form.company_name),
  };
  const existing = Array.isArray(form.repair_contacts) ? (form.repair_contacts as RepairContact[]) : [];
  return { patch, contacts: mergeContacts(existing, c.contacts ?? [], patch.mobile, patch.email) };
}
