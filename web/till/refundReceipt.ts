// The receipt choice of a refund written at the till, offered as the till offers a sale's.
import type { PendingReceipt } from "../sale/ReceiptChoice";
import { buildReceiptDataFromTransaction, enrichReceiptDataWithQrAndPromo, type TillReceiptSettings } from "../sale/receiptData";
import { shouldOpenCashDrawer } from "../settings/paymentMethods";
import { settingValue, type ShopSettings } from "../settings/settingsKeys";
import type { RefundDone } from "../transactions/RefundPanel";
import { cardRefundNotice } from "../transactions/refundSelection";
import type { StoredTransaction } from "../transactions/transactionLoading";

/** The receipt choice of a refund just written: "Paid to customer" is what went back. */
export function refundReceiptChoice(
  done: RefundDone,
  sale: StoredTransaction | null,
  props: { settings: ShopSettings | null; shopId: string; money: (n: number) => string; staff: { id: string; name: string } | null },
): PendingReceipt {
  const settings = (props.settings ?? {}) as TillReceiptSettings;
  const row = {
    ...done.refundTx,
    created_at: new Date().toISOString(),
    payment_method: done.paymentMethod,
    payment_details: done.paymentDetails,
    staff_name: props.staff?.name ?? done.refundTx.staff_name,
  };
  const drawer = shouldOpenCashDrawer(
    done.paymentMethod,
    settingValue(props.settings, "open_drawer_on_payment_methods"),
    done.paymentDetails as { cash_amount?: number } | null,
  );
  return {
    receiptData: buildReceiptDataFromTransaction(row, settings, {
      originalReceipt: sale?.receipt_number ?? undefined,
      refundDue: done.refundTotal,
      openCashDrawer: drawer,
    }),
    receiptNumber: done.receiptNumber,
    totalLabel: props.money(done.refundTotal),
    kind: "refund",
    defaultEmail: "",
    transactionIds: [],
    saleTotal: -done.refundTotal,
    drawer,
    shopId: props.shopId,
    persisted: Promise.resolve(),
    enrich: (data) => enrichReceiptDataWithQrAndPromo(data, settings),
    notice: cardRefundNotice(done.paymentMethod, done.paymentDetails, done.refundTotal, props.money) ?? undefined,
  };
}
