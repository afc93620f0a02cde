// A sale found by its receipt number at the till, opened in the transaction
// dialog: what was sold and refunded, its receipt to print again, and a refund.
import { getCurrentStaff } from "../auth/currentStaff";
import { useSettings } from "../settings/SettingsProvider";
import { printStoredReceipt } from "../transactions/storedReceiptPrint";
import { TransactionDialog } from "../transactions/TransactionDialog";
import type { StoredTransaction } from "../transactions/transactionLoading";
import type { TransactionRow } from "../sale/receiptData";
import { ok } from "../shared/result";

export function FoundSaleDialog(props: {
  sale: TransactionRow;
  money: (n: number) => string;
  onReprint: () => void;
  onClose: () => void;
  onExchange?: () => void;
}) {
  const { settings, vatRate } = useSettings();
  const staff = getCurrentStaff();
  return (
    <TransactionDialog
      transaction={props.sale as StoredTransaction}
      settings={settings}
      shopId={String(props.sale.shop_id ?? settings?.shop_id ?? "")}
      staffId={staff?.id ?? null}
      staffName={staff?.name ?? null}
      vatRate={vatRate}
      money={props.money}
      onClose={props.onClose}
      testId="till-found-sale"
      onExchange={props.onExchange ? () => props.onExchange?.() : undefined}
      onPrint={async (tx, promo) => {
        // With a new promo the receipt prints at once; otherwise the till's receipt choice prints it as it was sold.
        if (promo) return printStoredReceipt(tx, settings, promo);
        props.onReprint();
        return ok("Printed");
      }}
    />
  );
}
