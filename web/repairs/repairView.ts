// What the detail view reads around the repair it shows: the back-end's copy
// of the repair, the customer, the parent and child repairs and the other
// devices of the same intake. This device is read first; the back-end only
// when online, under a short time-out, and a failure counts as not found.
import { errorMessage, isOnline, isRepairTombstoned, repositories, withNetworkTimeout } from "../data/storage";
import { pullRecentTransactions } from "../data/syncPull";
import type { Customer } from "../customers/customerData";
import { incomingRepairWins } from "./repairRealtime";
import { sameContact, type Repair, type RepairContact } from "./repairRecord";

const VIEW_TIMEOUT_MS = 5000;

/** A repair of the shop by id: this device's copy, else the back-end's (then kept here as synced). */
export async function fetchRepairById(shopId: string, id: string): Promise<Repair | null> {
  if (!id || isRepairTombstoned(id)) return null;
  try {
    const local = await repositories.repairs.get(id);
    if (local && local.shop_id === shopId) return local as Repair;
  } catch {
    // Counted as not found here; the back-end may still have it.
  }
  if (!isOnline()) return null;
  try {
    const { data, error } = await withNetworkTimeout(
      repositories.repairs.remote().select("*").eq("id", id).eq("shop_id", shopId).maybeSingle(),
      VIEW_TIMEOUT_MS,
    );
    if (error || !data) return null;
    await repositories.repairs.storeSynced([data]);
    return data as Repair;
  } catch {
    return null;
  }
}

/**
 * The open repair brought up to date from the back-end: its row there is
 * kept here unless this device's copy waits to be sent or is more than two
 * seconds newer; then the shop's recent sales are pulled. Answers the copy to
 * show, or null when nothing changed.
 */
export async function refreshOpenRepair(shopId: string, repair: Repair): Promise<Repair | null> {
  if (!isOnline()) return null;
  try {
    const { data, error } = await withNetworkTimeout(
      repositories.repairs.remote().select("*").eq("id", repair.id).eq("shop_id", shopId).maybeSingle(),
      VIEW_TIMEOUT_MS,
    );
    if (error) throw new Error(error.message);
    let shown: Repair | null = null;
    if (data && !isRepairTombstoned(repair.id)) {
      const local = (await repositories.repairs.get(repair.id)) as Repair | undefined;
      if (incomingRepairWins(local, data)) {
        const stored = await repositories.repairs.storeSynced([data]);
        if (stored.ok && String(data.updated_at ?? "") !== String(repair.updated_at ?? "")) shown = { ...repair, ...data } as Repair;
      }
    }
    await pullRecentTransactions(shopId);
    return shown;
  } catch (error) {
    console.warn("[Repairs] Cloud refresh on open failed:", errorMessage(error));
    return null;
  }
}

/** The repair's customer: this device's row, else the back-end's row of that id and shop. */
export async function loadRepairCustomer(shopId: string, customerId: unknown): Promise<Customer | null> {
  if (typeof customerId !== "string" || !customerId) return null;
  try {
    const local = await repositories.customers.get(customerId);
    if (local && local.shop_id === shopId) return local;
  } catch {
    // Not found here; the back-end may have it.
  }
  if (!isOnline()) return null;
  try {
    const { data, error } = await withNetworkTimeout(
      repositories.customers.remote().select("*").eq("id", customerId).eq("shop_id", shopId).maybeSingle(),
      VIEW_TIMEOUT_MS,
    );
    return error || !data ? null : (data as Customer);
  } catch {
    return null;
  }
}

/** The parent repair: from the list, else by id. */
export async function loadParentRepair(shopId: string, repair: Repair, listed: readonly Repair[]): Promise<Repair | null> {
  const parentId = typeof repair.parent_repair_id === "string" ? repair.parent_repair_id : "";
  if (!parentId) return null;
  return listed.find((r) => r.id === parentId) ?? fetchRepairById(shopId, parentId);
}

/** The repairs that name this one as their parent, oldest first. */
export function childRepairs(repair: Repair, listed: readonly Repair[]): Repair[] {
  return listed.filter((r) => r.parent_repair_id === repair.id).sort(byBooking);
}

/** The devices booked in with this one (itself included, oldest first); just itself when it has no batch. */
export function batchOf(repair: Repair, listed: readonly Repair[]): Repair[] {
  const batch = typeof repair.intake_batch_id === "string" ? repair.intake_batch_id : "";
  if (!batch) return [repair];
  const members = listed.filter((r) => r.intake_batch_id === batch && r.id !== repair.id);
  return [repair, ...members].sort(byBooking);
}

function byBooking(a: Repair, b: Repair): number {
  return (
    String(a.created_at ?? "").localeCompare(String(b.created_at ?? "")) ||
    String(a.ticket_number ?? "").localeCompare(String(b.ticket_number ?? ""))
  );
}

/** The customer's and the booking's other contacts: those that are not the repair's or the customer's own mobile and e-mail. */
export function additionalContacts(repair: Repair, customer: Customer | null): RepairContact[] {
  const primary: RepairContact[] = [];
  for (const [type, value] of [
    ["phone", repair.mobile],
    ["email", repair.email],
    ["phone", customer?.mobile],
    ["email", customer?.email],
  ] as const) {
    if (typeof value === "string" && value.trim()) primary.push({ label: "", type, value });
  }
  const out: RepairContact[] = [];
  const lists = [customer?.contacts, repair.repair_contacts];
  for (const list of lists) {
    if (!Array.isArray(list)) continue;
    for (const c of list as RepairContact[]) {
      if (!c || (c.type !== "phone" && c.type !== "email") || typeof c.value !== "string" || !c.value.trim()) continue;
      if ([...primary, ...out].some((p) => sameContact(p, c))) continue;
      out.push(c);
    }
  }
  return out;
}
