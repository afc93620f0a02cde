// Turns a completed sale into what the receipt choice shows and prints.
import type { ReceiptData } from "../print/receiptTypes";
import type { BasketLine, BasketTotals, SplitLine } from "./basket";
import type { PendingReceipt } from "./ReceiptChoice";
import { enrichReceiptDataWithQrAndPromo, type TillReceiptSettings } from "./receiptData";
import { attachSaleReceiptPromo, type PromoCodeRow } from "./receiptPromo";
import type { CompletedSale } from "./sale";
import { buildSaleReceiptData, type SaleReceiptRepair } from "./saleReceiptData";

/** What the till holds when the sale completes. */
export interface TillAtCompletion {
  shopId: string;
  basket: readonly BasketLine[];
  totals: BasketTotals;
  method: string;
  cashTyped: number | null;
  splitLines: readonly SplitLine[];
  staffName: string | null;
  vatRate: number;
  appliedPromo?: (PromoCodeRow & { code: string }) | null;
  receiptPromo?: PromoCodeRow | null;
  repair?: SaleReceiptRepair | null;
  defaultEmail?: string | null;
}

export function receiptChoiceForSale(
  sale: CompletedSale,
  till: TillAtCompletion,
  settings: Record<string, unknown> | null,
  money: (n: number) => string,
): PendingReceipt {
  const shopSettings = (settings ?? {}) as unknown as TillReceiptSettings;
  const completedAt = typeof sale.row.created_at === "string" ? sale.row.created_at : new Date().toISOString();
  const receiptData = buildSaleReceiptData(
    {
      receiptNumber: sale.receiptNumber,
      completedAt,
      basket: till.basket,
      totals: till.totals,
      due: sale.due,
      method: till.method,
      cashTyped: till.cashTyped,
      splitLines: till.splitLines,
      staffName: till.staffName,
      vatRate: till.vatRate,
      promoCode: till.appliedPromo?.code ?? null,
      repair: till.repair ?? null,
    },
    shopSettings,
  );
  return {
    receiptData,
    receiptNumber: sale.receiptNumber,
    totalLabel: money(sale.due),
    kind: "sale",
    defaultEmail: till.defaultEmail ?? "",
    transactionIds: sale.transactionIds,
    saleTotal: sale.total,
    drawer: sale.drawer,
    shopId: till.shopId,
    persisted: sale.persisted,
    // The next-visit promo and the QR are added after the choice opens, so it opens at once.
    enrich: async (data: ReceiptData) => {
      const promo = await attachSaleReceiptPromo({
        shopId: till.shopId,
        transactionIds: sale.transactionIds,
        persisted: sale.persisted,
        receiptPromo: till.receiptPromo ?? null,
        appliedPromo: till.appliedPromo ?? null,
      });
      return enrichReceiptDataWithQrAndPromo(data, shopSettings, promo);
    },
  };
}
