// Completing an exchange: goods back against a receipt, replacements sold, the
// difference collected (a card part through the till's terminal road) or
// credited. The exchange row and every stock movement it owes are written in
// one local transaction, the row first, so no unit moves for an exchange that
// was not recorded; what earlier refunds and exchanges took back is counted,
// so nothing comes back twice.
import { uniqueReceiptNumbers } from "../data/receiptNumbers";
import { scheduleTransactionPush } from "../data/saleWrites";
import { generateUuid, nowIso, writeTogether, type StoreRow, type TransactionLine } from "../data/storage";
import { approvedButNotSaved, settleCardPayment, takeCardPayment, type CardPaymentDeps } from "../payments/cardPayment";
import type { PaymentResult } from "../payments/types";
import { stockItemIdOfLine } from "../shared/stockLines";
import { roundMoney, TILL_SPLIT_TOLERANCE, withinTolerance } from "../shared/money";
import { fail, failWith, ok, type Coded, type Result } from "../shared/result";
import { lineTotalAfterDiscount, splitPaymentDetails, sumSplitLines, type BasketLine, type SplitLine } from "../sale/basket";
import { isStockUntracked, type StockItem } from "../stock/catalogue";
import {
  STOCK_STORES,
  writeReturnAuditOnly,
  writeReturnMovement,
  writeSaleLineMovement,
  type MovementContext,
} from "../stock/stockBatches";
import { toTransactionLine } from "../sale/sale";
import { buildExchangeFields } from "./exchange";
import { loadRefundsOfSale, lowerRepairPayment, type RefundItem } from "../transactions/refundWrites";
import { primaryRepairIdOfTransaction, type StoredTransaction } from "../transactions/transactionLoading";

type TransactionRecord = StoreRow<"transactions">;

/** A replacement line as the exchange row stores it: its total after its own discount. */
export function exchangeNewLine(line: BasketLine): TransactionLine {
  const total = roundMoney(lineTotalAfterDiscount(line));
  return toTransactionLine(line, total, total);
}

export interface ExchangeCard {
  deps: CardPaymentDeps;
  /** One key per exchange being keyed: a retry after an approval records it without charging again. */
  checkoutKey: string;
  gatewayId: string;
  currency: string;
  /** Called once the amount is on its way to the terminal. */
  onSent?: (transactionId: string, amount: number) => void;
}

export interface ExchangeRequest {
  sale: StoredTransaction;
  shopId: string;
  staff: { id: string; name: string } | null;
  returns: RefundItem[];
  basket: BasketLine[];
  itemsById: ReadonlyMap<string, StockItem>;
  reason: string;
  isFaulty: boolean;
  paymentMethod: string;
  splitLines?: SplitLine[];
  payoutMethod?: string;
  vatRate: number;
  money: (n: number) => string;
  /** The terminal the card part goes to; none records the card payment as keyed. */
  card?: ExchangeCard | null;
}

/** A written exchange: its receipt number, its row, and the difference collected (above 0) or credited. */
export interface ExchangeDone {
  receiptNumber: string;
  row: StoredTransaction;
  difference: number;
}

/**
 * Why an exchange was not written: `refused` by its checks, `blocked` an earlier card payment of this
 * checkout is not settled, `not_charged` the terminal took no money, `approved_not_saved` the card was
 * approved but the exchange could not be written, `not_saved` the local write failed.
 */
export type ExchangeFailure =
  Coded<"refused" | "blocked" | "approved_not_saved" | "not_saved"> | { code: "not_charged"; message: string; card: PaymentResult };

export type ExchangeResult = Result<ExchangeDone, ExchangeFailure>;

/** How much of the collected difference goes to the card. */
function exchangeCardCharge(method: string, difference: number, splitLines: readonly SplitLine[] = []): number {
  if (difference <= 0) return 0;
  if (method === "card") return difference;
  if (method === "mixed") return roundMoney(splitPaymentDetails([...splitLines]).card_amount);
  return 0;
}

export async function completeExchange(req: ExchangeRequest): Promise<ExchangeResult> {
  if (!req.staff) return failWith("refused", "Sign in to complete exchange");
  const earlier = await loadRefundsOfSale(req.sale.id, req.shopId);
  const newLines = req.basket.map(exchangeNewLine);
  const splitLines = req.splitLines ?? [];
  const fieldsWith = (gateway: string | null, attempt: string | null) =>
    buildExchangeFields({
      sale: req.sale,
      earlier,
      returns: req.returns,
      newLines,
      reason: req.reason,
      isFaulty: req.isFaulty,
      paymentMethod: req.paymentMethod,
      splitDetails: req.paymentMethod === "mixed" ? { ...splitPaymentDetails(splitLines) } : null,
      payoutMethod: req.payoutMethod,
      shopVatRate: req.vatRate,
      staffId: req.staff?.id,
      staffName: req.staff?.name,
      paymentGatewayId: gateway,
      paymentAttemptId: attempt,
      money: req.money,
    });
  let built = fieldsWith(null, null);
  if (!built.ok) return failWith("refused", built.error);
  const difference = built.value.difference;
  if (difference > 0 && req.paymentMethod === "mixed" && !withinTolerance(sumSplitLines(splitLines), difference, TILL_SPLIT_TOLERANCE)) {
    return failWith("refused", `Split payment must equal balance due. Entered ${req.money(sumSplitLines(splitLines))}`);
  }

  const id = generateUuid();
  const charge = exchangeCardCharge(req.paymentMethod, difference, splitLines);
  let cardReference: string | null = null;
  if (charge > 0 && req.card) {
    const transactionId = `pending-exchange-${Date.now()}`;
    req.card.onSent?.(transactionId, charge);
    const outcome = await takeCardPayment(req.card.deps, {
      checkoutKey: req.card.checkoutKey,
      gatewayId: req.card.gatewayId,
      request: {
        amount: charge,
        currency: req.card.currency,
        transactionId,
        receiptNumber: "PENDING",
        description: `Exchange: ${req.basket.map((l) => l.name).join(", ")}`,
      },
    });
    if (outcome.kind === "blocked") return failWith("blocked", outcome.message);
    if (outcome.kind === "not_charged")
      return fail({ code: "not_charged", message: outcome.result.errorMessage || "Payment failed", card: outcome.result });
    cardReference = outcome.reference;
    built = fieldsWith(req.card.gatewayId, cardReference);
    if (!built.ok) return failWith("approved_not_saved", approvedButNotSaved(cardReference));
  }

  const [receiptNumber] = await uniqueReceiptNumbers(req.shopId, [id]);
  const row: TransactionRecord = { ...built.value.fields, id, shop_id: req.shopId, receipt_number: receiptNumber, created_at: nowIso() };
  const ctx: MovementContext = { shopId: req.shopId, staffId: req.staff.id, staffName: req.staff.name, formatMoney: req.money };
  const reason = req.reason.trim();
  const repairId = primaryRepairIdOfTransaction(req.sale);
  const returnLines = (built.value.fields.items as TransactionLine[]).filter((l) => l.line_kind === "exchange_return");
  const written = await writeTogether(
    ["transactions", "repairs", ...STOCK_STORES],
    async (w) => {
      await w.insert("transactions", row, String(row.created_at));
      // Every movement below goes to the back-end with the exchange, or not at all.
      w.effectsOf(id);
      // A repair's paid part that comes back is no longer paid, as with a refund.
      if (repairId) await lowerRepairPayment(w, repairId, req.sale, returnLines);
      for (const back of req.returns) {
        const inventoryId = stockItemIdOfLine(back.item);
        if (!inventoryId || back.qty <= 0) continue;
        const item = { id: inventoryId, item_name: back.item.name ?? null, barcode: back.item.barcode ?? null };
        if (req.isFaulty) await writeReturnAuditOnly(w, ctx, item, `Faulty Exchange - ${reason}`, "faulty_return");
        else await writeReturnMovement(w, ctx, item, back.qty, { costPrice: back.item.cost_price, reason, exchange: true });
      }
      for (const line of req.basket) {
        if (line.to_order) continue;
        const item = req.itemsById.get(stockItemIdOfLine({ ...line, inventory_id: line.repair_inventory_id }) ?? "");
        if (!item || isStockUntracked(item)) continue;
        await writeSaleLineMovement(w, ctx, item, line.qty, { exchange: true });
      }
    },
    { push: false },
  );
  if (!written.ok) {
    console.error("Exchange failed:", written.error);
    if (cardReference) return failWith("approved_not_saved", approvedButNotSaved(cardReference));
    return failWith("not_saved", written.error || "Exchange failed. Please try again.");
  }
  if (req.card && cardReference) settleCardPayment(req.card.deps, req.card.checkoutKey);
  scheduleTransactionPush(req.shopId);
  return ok({ receiptNumber, row: row as StoredTransaction, difference });
}
