// The receipt of a stored transaction as it was sold (not the view after
// refunds), with the shop's QR and a next-visit promo: the given one, else the
// one the sale's receipt already carries.
import { printReceipt } from "../print/receiptPrinting";
import type { ShopSettings } from "../settings/settingsKeys";
import { buildReceiptDataFromTransaction, enrichReceiptDataWithQrAndPromo, type TillReceiptSettings } from "../sale/receiptData";
import type { PromoCodeRow } from "../sale/receiptPromo";
import { fail, ok, type Result } from "../shared/result";
import type { StoredTransaction } from "./transactionLoading";

export async function printStoredReceipt(
  tx: StoredTransaction,
  shopSettings: ShopSettings | null,
  promo: PromoCodeRow | null,
): Promise<Result<string>> {
  const settings = (shopSettings ?? {}) as TillReceiptSettings;
  const data = await enrichReceiptDataWithQrAndPromo(
    buildReceiptDataFromTransaction(tx, settings),
    settings,
    promo,
    tx.receipt_promo_code_id,
    tx.promo_code_id,
  );
  const printed = await printReceipt(data);
  return printed.success ? ok("Printed") : fail(printed.error || "Print failed");
}
