// Receipt numbers that no other sale of the shop carries. A number is the date and the first
// four hex digits of the sale's id; where that repeats a sale known on this device or on the
// back-end, more digits of the id are taken, so a customer's receipt always finds one sale.
import { makeReceiptNumber } from "../shared/ids";
import { db, isOnline } from "./db";
import { supabase, withNetworkTimeout } from "./supabase";

/** The back-end is asked this long at most; without an answer the sales on this device decide. */
export const RECEIPT_CHECK_TIMEOUT_MS = 800;
const DIGIT_STEPS = [4, 6, 8, 12, 16, 32];

/** Which of these numbers another sale of the shop (not one of `ownIds`) already carries. */
export async function receiptNumbersInUse(
  shopId: string,
  numbers: readonly string[],
  ownIds: readonly string[] = [],
): Promise<Set<string>> {
  const own = new Set(ownIds);
  const used = new Set<string>();
  const local = await db.transactions
    .where("receipt_number")
    .anyOf([...numbers])
    .toArray();
  for (const row of local) if (row.shop_id === shopId && !own.has(String(row.id))) used.add(String(row.receipt_number));
  if (!isOnline()) return used;
  try {
    const { data, error } = await withNetworkTimeout(
      supabase
        .from("transactions")
        .select("id,receipt_number")
        .eq("shop_id", shopId)
        .in("receipt_number", [...numbers]),
      RECEIPT_CHECK_TIMEOUT_MS,
    );
    if (!error && Array.isArray(data)) {
      for (const row of data as { id: unknown; receipt_number: unknown }[])
        if (!own.has(String(row.id))) used.add(String(row.receipt_number));
    }
  } catch {
    // Offline in all but name, or slow: the sales this device knows are all that is checked now.
  }
  return used;
}

/**
 * The receipt numbers for new sales with these ids: each the shortest form of its id that no
 * other sale of the shop carries and that the others of the batch do not take either.
 */
export async function uniqueReceiptNumbers(shopId: string, ids: readonly string[], now: Date = new Date()): Promise<string[]> {
  const forms = ids.map((id) => DIGIT_STEPS.map((digits) => makeReceiptNumber(id, now, digits)));
  const used = await receiptNumbersInUse(shopId, forms.flat(), ids);
  return forms.map((candidates) => {
    const free = candidates.find((n) => !used.has(n)) ?? candidates[candidates.length - 1];
    used.add(free);
    return free;
  });
}

/**
 * At push time, a sale written offline on two tills may carry a number the back-end already holds
 * for another sale of the shop. Such a sale goes up under a longer form of its number (the date it
 * printed, more digits of its id) that no other sale carries, so the sales lists, which keep one row
 * per receipt number, never hide one of the two. Null when there is no clash, or when the back-end
 * cannot tell now (the sale then goes up as it is).
 */
export async function receiptNumberForPush(row: { id: string; shop_id?: unknown; receipt_number?: unknown }): Promise<string | null> {
  const shopId = typeof row.shop_id === "string" ? row.shop_id : "";
  const current = typeof row.receipt_number === "string" ? row.receipt_number : "";
  const form = /^RCP-(\d{6})-([0-9a-f]+)$/.exec(current);
  if (!shopId || !form) return null;
  try {
    const { data, error } = await withNetworkTimeout(
      supabase.from("transactions").select("id").eq("shop_id", shopId).eq("receipt_number", current).neq("id", row.id).limit(1),
      RECEIPT_CHECK_TIMEOUT_MS,
    );
    if (error || !Array.isArray(data) || data.length === 0) return null;
  } catch {
    return null;
  }
  const [, date, digits] = form;
  const hex = row.id.replace(/-/g, "").toLowerCase();
  // Only a number made from this sale's own id can be lengthened from it; the date stays the one printed.
  if (!hex.startsWith(digits)) return null;
  const longer = DIGIT_STEPS.filter((d) => d > digits.length && d <= hex.length).map((d) => `RCP-${date}-${hex.slice(0, d)}`);
  if (longer.length === 0) return null;
  const used = await receiptNumbersInUse(shopId, longer, [row.id]);
  return longer.find((n) => !used.has(n)) ?? longer[longer.length - 1];
}
