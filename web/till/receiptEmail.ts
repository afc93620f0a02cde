// A receipt e-mailed to a known customer joins that customer's history: the
// sale gets the customer, and the customer's spend and last visit move on.
import { asSyncedRow, db, isOnline, notifyLocalDataChanged, nowIso, type LocalRow } from "../data/db";
import { queueSyncOperation } from "../data/syncQueue";
import { runInBackground, supabase, withNetworkTimeout } from "../data/supabase";
import { customerTotalSpend } from "../repairs/customerTotalSpend";

export interface ReceiptEmailLink {
  linked: boolean;
  customerName: string | null;
}

function sameEmail(value: unknown, wanted: string): boolean {
  return typeof value === "string" && value.trim().toLowerCase() === wanted;
}

function matchesEmail(customer: Record<string, unknown>, wanted: string): boolean {
  if (sameEmail(customer.email, wanted)) return true;
  const contacts = Array.isArray(customer.contacts) ? customer.contacts : [];
  return contacts.some(
    (c) => !!c && typeof c === "object" && (c as { type?: unknown }).type === "email" && sameEmail((c as { value?: unknown }).value, wanted),
  );
}

/**
 * The typed address as a pattern that matches only itself in any case: the pattern characters are
 * escaped, and "*" (a wildcard to the back-end) becomes a one-character gap that the exact check
 * below closes.
 */
function literalPattern(text: string): string {
  return text.replace(/[\\%_]/g, (c) => `\\${c}`).replace(/\*/g, "_");
}

async function findCustomer(shopId: string, wanted: string): Promise<LocalRow | null> {
  const local = await db.customers.where("shop_id").equals(shopId).toArray();
  const mine = local.find((c) => matchesEmail(c, wanted));
  if (mine || !isOnline()) return mine ?? null;
  try {
    const { data, error } = await withNetworkTimeout(
      supabase.from("customers").select("*").eq("shop_id", shopId).ilike("email", literalPattern(wanted)).limit(5),
    );
    if (error || !Array.isArray(data)) return null;
    const found = (data as Record<string, unknown>[]).find((c) => sameEmail(c.email, wanted));
    if (!found) return null;
    const row = asSyncedRow("customers", found);
    await db.customers.put(row);
    return row;
  } catch (err) {
    console.warn("[POS] Customer lookup for the receipt e-mail failed:", err);
    return null;
  }
}

function customerName(c: LocalRow): string {
  const joined = [c.first_name, c.last_name].filter((p) => typeof p === "string" && p.trim()).join(" ");
  return (typeof c.name === "string" && c.name.trim()) || joined || "Customer";
}

export async function linkReceiptEmailToCustomer(
  shopId: string,
  email: string,
  transactionIds: readonly string[],
): Promise<ReceiptEmailLink> {
  const wanted = email.trim().toLowerCase();
  if (!wanted || !shopId) return { linked: false, customerName: null };
  const customer = await findCustomer(shopId, wanted);
  if (!customer) return { linked: false, customerName: null };
  const now = nowIso();
  for (const id of transactionIds) {
    const row = await db.transactions.get(id);
    if (row) await db.transactions.put({ ...row, customer_id: customer.id, updated_at: now, _syncStatus: "pending", _modifiedAt: now });
    await queueSyncOperation("transactions", "update", id, { customer_id: customer.id, updated_at: now, shop_id: shopId });
  }
  const changes = { total_spend: await customerTotalSpend(shopId, customer.id), last_visit: now };
  await db.customers.put({ ...customer, ...changes, _syncStatus: "pending", _modifiedAt: now });
  await queueSyncOperation("customers", "update", customer.id, { ...changes, shop_id: shopId });
  if (isOnline()) {
    runInBackground(`receipt-customer:${customer.id}`, async () => {
      const { error } = await supabase.from("customers").update(changes).eq("id", customer.id).eq("shop_id", shopId);
      if (error) console.warn("[POS] Customer spend update on the back-end failed; the queued update follows:", error.message);
    });
  }
  notifyLocalDataChanged("customers", shopId);
  notifyLocalDataChanged("transactions", shopId);
  return { linked: true, customerName: customerName(customer) };
}
