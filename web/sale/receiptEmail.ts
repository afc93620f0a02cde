// A receipt e-mailed to a known customer joins that customer's history: the
// sale gets the customer, and the customer's spend and last visit move on.
import {
  isOnline,
  nowIso,
  pushNow,
  repositories,
  runInBackground,
  withNetworkTimeout,
  writeTogether,
  type StoreRow,
} from "../data/storage";
import { customerTotalSpend } from "./customerTotalSpend";

type CustomerRecord = StoreRow<"customers">;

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
    (c) =>
      !!c && typeof c === "object" && (c as { type?: unknown }).type === "email" && sameEmail((c as { value?: unknown }).value, wanted),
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

async function findCustomer(shopId: string, wanted: string): Promise<CustomerRecord | null> {
  const local = await repositories.customers.shopRows(shopId);
  const mine = local.find((c) => matchesEmail(c, wanted));
  if (mine || !isOnline()) return mine ?? null;
  try {
    const { data, error } = await withNetworkTimeout(
      repositories.customers.remote().select("*").eq("shop_id", shopId).ilike("email", literalPattern(wanted)).limit(5),
    );
    if (error || !Array.isArray(data)) return null;
    const found = data.find((c) => sameEmail(c.email, wanted));
    if (!found) return null;
    const stored = await repositories.customers.storeSynced([found], { notify: false });
    return stored.ok ? stored.value[0] : null;
  } catch (err) {
    console.warn("[POS] Customer lookup for the receipt e-mail failed:", err);
    return null;
  }
}

function customerName(c: CustomerRecord): string {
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
  const written = await writeTogether(
    ["transactions", "customers", "repairs"],
    async (w) => {
      for (const id of transactionIds) {
        await w.update("transactions", id, { customer_id: customer.id, updated_at: now, shop_id: shopId }, { at: now, orQueue: true });
      }
      const changes = {
        total_spend: await customerTotalSpend(shopId, customer.id, (store, index, value) => w.where(store, index, value)),
        last_visit: now,
      };
      await w.update("customers", customer.id, changes, { base: customer, at: now, queued: { ...changes, shop_id: shopId } });
    },
    { push: false },
  );
  if (!written.ok) return { linked: false, customerName: null };
  // The customer's new spend is tried on the back-end at once; the queue holds it until then.
  if (isOnline()) runInBackground(`receipt-customer:${customer.id}`, () => pushNow(shopId));
  return { linked: true, customerName: customerName(customer) };
}
