// Turns a completed sale into what the receipt choice shows and prints.
import type { PendingReceipt } from "./ReceiptChoice";
import { buildReceiptDataFromTransaction, type TillReceiptSettings, type TransactionRow } from "./receiptData";
import type { CompletedSale } from "./sale";

export function receiptChoiceForSale(
  sale: CompletedSale,
  settings: Record<string, unknown> | null,
  money: (n: number) => string,
): PendingReceipt {
  return {
    receiptData: buildReceiptDataFromTransaction(sale.row as unknown as TransactionRow, (settings ?? {}) as unknown as TillReceiptSettings),
    receiptNumber: sale.receiptNumber,
    totalLabel: money(sale.total),
    kind: "sale",
    defaultEmail: "",
    transactionIds: sale.transactionIds,
    saleTotal: sale.total,
    drawer: sale.drawer,
    persisted: sale.persisted,
  };
}
