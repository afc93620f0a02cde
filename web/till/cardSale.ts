// A sale whose card part goes to a terminal: the card is taken first, its
// approval is kept, and only then is the sale written with it. A sale that fails
// to be written after an approval says so, and the next try of the same checkout
// records the kept approval without charging the card again.
import { approvedButNotSaved, settleCardPayment, takeCardPayment, type CardPaymentDeps } from "../payments/cardPayment";
import type { PaymentRequest, PaymentResult } from "../payments/types";
import type { StockItem } from "../stock/catalogue";
import { SALE_IGNORED, checkSale, completeSale, terminalCharge, type CompletedSale, type SaleFailure, type SaleInput } from "../sale/sale";
import { fail, ok, type Result } from "../shared/result";

/**
 * Why a card sale did not complete, beside a plain sale's reasons: `blocked` not tried, an earlier payment
 * of this checkout is not settled yet; `not_charged` the terminal took no money; `approved_not_saved` the
 * card was approved but the sale could not be written (the approval is kept for the next try).
 */
export type CardSaleFailure =
  SaleFailure | { code: "blocked"; message: string } | { code: "not_charged" | "approved_not_saved"; message: string; card: PaymentResult };

export type CardSaleResult = Result<CompletedSale, CardSaleFailure>;

export async function completeCardSale(
  guard: { running: boolean },
  input: SaleInput,
  loadedItems: Map<string, StockItem>,
  card: CardPaymentDeps & { checkoutKey: string; request: Omit<PaymentRequest, "amount">; terminalShowsNoCharge?: boolean },
): Promise<CardSaleResult> {
  if (guard.running) return SALE_IGNORED;
  // Everything that can refuse the sale is checked before the card is taken.
  const plain = checkSale({ ...input, terminalGatewayId: null, cardApproval: null, gatewaysConfigured: false });
  if (!plain.ok) return fail({ code: "refused", message: plain.error });
  const charge = terminalCharge(input, plain.value.due);
  const gatewayId = input.terminalGatewayId;
  if (charge === null || !gatewayId) return completeSale(guard, input, loadedItems);

  guard.running = true;
  let outcome;
  try {
    outcome = await takeCardPayment(card, {
      checkoutKey: card.checkoutKey,
      gatewayId,
      request: { ...card.request, amount: charge },
      terminalShowsNoCharge: card.terminalShowsNoCharge,
    });
  } finally {
    guard.running = false;
  }
  if (outcome.kind === "blocked") return fail({ code: "blocked", message: outcome.message });
  if (outcome.kind === "not_charged")
    return fail({ code: "not_charged", message: outcome.result.errorMessage || "Payment failed", card: outcome.result });

  const reference = outcome.reference;
  const result = await completeSale(guard, { ...input, cardApproval: { gatewayId, reference, amount: outcome.amount } }, loadedItems);
  if (!result.ok) return fail({ code: "approved_not_saved", message: approvedButNotSaved(reference), card: outcome.result });
  // The kept approval goes only once the sale is on this device; a failed write keeps it for the retry.
  const persisted = result.value.persisted.then(
    () => settleCardPayment(card, card.checkoutKey),
    () => {
      throw new Error(approvedButNotSaved(reference));
    },
  );
  persisted.catch(() => undefined);
  return ok({ ...result.value, persisted });
}
