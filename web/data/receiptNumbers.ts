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
