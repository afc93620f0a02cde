// Turns a completed sale into what the receipt choice shows and prints, and
// offers it again when the page is come back to while it was open.
import { repositories } from "../data/storage";
import type { ReceiptData } from "../print/receiptTypes";
import type { BasketLine, BasketTotals, SplitLine } from "../sale/basket";
import type { PendingReceipt } from "../sale/ReceiptChoice";
import {
  buildReceiptDataFromTransaction,
  enrichReceiptDataWithQr,
  enrichReceiptDataWithQrAndPromo,
  type TillReceiptSettings,
  type TransactionRow,
} from "../sale/receiptData";
import { attachSaleReceiptPromo, type PromoCodeRow } from "../sale/receiptPromo";
import type { CompletedSale } from "../sale/sale";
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
  /** A new supplier order's deposit taken now and the balance left to pay. */
  supplierOrder?: { depositPaid: number; balance: number } | null;
  defaultEmail?: string | null;
}

export function receiptChoiceForSale(
  sale: CompletedSale,
  till: TillAtCompletion,
  settings: Record<string, unknown> | null,
  money: (n: number) => string,
): PendingReceipt {
  const shopSettings = (settings ?? {}) as TillReceiptSettings;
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
      supplierOrder: till.supplierOrder ?? null,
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

/**
 * A sale whose receipt choice was open when the page was left, as the page state keeps it: the
 * till comes back with that choice, never with the sold basket. The basket is kept only for a
 * sale that never reached this device's database, so that it is not lost either.
 */
export interface OpenReceipt {
  receiptNumber: string;
  transactionIds: string[];
  drawer: boolean;
  shopId: string;
  basket: unknown;
}

export function openReceiptOf(sale: CompletedSale, shopId: string, basket: unknown): OpenReceipt {
  return { receiptNumber: sale.receiptNumber, transactionIds: sale.transactionIds, drawer: sale.drawer, shopId, basket };
}

export function isOpenReceipt(value: unknown): value is OpenReceipt {
  const v = value as Partial<OpenReceipt> | null;
  return !!v && typeof v.receiptNumber === "string" && Array.isArray(v.transactionIds) && v.transactionIds.length > 0;
}

/** The receipt choice of a stored sale (its rows read back from this device), or null when a row is missing. */
export async function receiptChoiceForStoredSale(
  open: OpenReceipt,
  settings: Record<string, unknown> | null,
  money: (n: number) => string,
): Promise<PendingReceipt | null> {
  // Rows come back in the order asked; a missing one means the sale never reached this device.
  const rows = (await repositories.transactions.getMany(open.transactionIds)) as TransactionRow[];
  if (rows.length !== open.transactionIds.length) return null;
  const [first, ...more] = rows as TransactionRow[];
  const sum = (f: (r: TransactionRow) => number | null | undefined) => rows.reduce((s, r) => s + (Number(f(r as TransactionRow)) || 0), 0);
  // Several repairs paid at once print as one receipt under the first number.
  const whole: TransactionRow = more.length
    ? {
        ...first,
        items: rows.flatMap((r) => r?.items ?? []),
        subtotal: sum((r) => r.subtotal),
        tax_amount: sum((r) => r.tax_amount),
        total_amount: sum((r) => r.total_amount),
        discount_amount: sum((r) => r.discount_amount),
      }
    : first;
  const shopSettings = (settings ?? {}) as TillReceiptSettings;
  const total = Number(whole.total_amount) || 0;
  return {
    receiptData: buildReceiptDataFromTransaction(whole, shopSettings, { openCashDrawer: open.drawer }),
    receiptNumber: open.receiptNumber,
    totalLabel: money(total),
    kind: "sale",
    defaultEmail: "",
    transactionIds: open.transactionIds,
    saleTotal: total,
    drawer: open.drawer,
    shopId: open.shopId,
    persisted: Promise.resolve(),
    enrich: (data) => enrichReceiptDataWithQr(data, shopSettings),
  };
}
