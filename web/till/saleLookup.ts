// Finding a sale by the receipt number a customer brings back: this device's
// sales first, then, online, the back-end's.
import { isOnline, repositories, withNetworkTimeout } from "../data/storage";
import { normalizeScanCode } from "../shared/scanCodes";
import { findByReceiptNumber, type ReceiptLookup, type TransactionRow } from "./receiptData";

/** The stored form of a scanned receipt number ("RCP261216CE23" → "RCP-261216-ce23"), when it has one. */
export function storedReceiptForm(code: string): string | null {
  const m = /^RCP(\d{6})([0-9A-F]{4,32})$/.exec(normalizeScanCode(code));
  return m ? `RCP-${m[1]}-${m[2].toLowerCase()}` : null;
}

export async function findSaleByReceipt(shopId: string, code: string): Promise<ReceiptLookup<TransactionRow>> {
  const local = (await repositories.transactions.shopRows(shopId)) as unknown as TransactionRow[];
  const found = findByReceiptNumber(local, code);
  if (found.kind !== "none" || !isOnline()) return found;
  const stored = storedReceiptForm(code);
  if (!stored) return found;
  try {
    const { data, error } = await withNetworkTimeout(
      repositories.transactions.remote().select("*").eq("shop_id", shopId).eq("receipt_number", stored).limit(5),
      3000,
    );
    if (error || !Array.isArray(data) || !data.length) return found;
    // Kept on this device as the pull would keep it, so that the receipt can be printed again.
    const known = new Set((await repositories.transactions.getMany(data.map((r) => String(r.id)))).map((r) => String(r.id)));
    const fresh = data.filter((r) => !known.has(String(r.id)));
    if (fresh.length) await repositories.transactions.storeSynced(fresh as unknown as Record<string, unknown>[]);
    return findByReceiptNumber(data as unknown as TransactionRow[], code);
  } catch {
    return found;
  }
}
