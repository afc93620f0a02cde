// A sale whose card part goes to a terminal: the card is taken first, its
// approval is kept, and only then is the sale written with it. A sale that fails
// to be written after an approval says so, and the next try of the same checkout
// records the kept approval without charging the card again.
import { approvedButNotSaved, settleCardPayment, takeCardPayment, type CardPaymentDeps } from "../payments/cardPayment";
import type { PaymentRequest, PaymentResult } from "../payments/types";
import type { StockItem } from "../stock/catalogue";
import { checkSale, completeSale, terminalCharge, type CompleteResult, type SaleInput } from "../sale/sale";

export type CardSaleResult =
  | CompleteResult
  /** `blocked`: not tried, an earlier payment of this checkout is not settled yet. */
  | { ok: false; error: string; card: PaymentResult | null; ignored?: false; blocked?: boolean };

export async function completeCardSale(
  guard: { running: boolean },
  input: SaleInput,
  loadedItems: Map<string, StockItem>,
  card: CardPaymentDeps & { checkoutKey: string; request: Omit<PaymentRequest, "amount">; terminalShowsNoCharge?: boolean },
): Promise<CardSaleResult> {
  if (guard.running) return { ok: false, error: "", ignored: true };
  // Everything that can refuse the sale is checked before the card is taken.
  const plain = checkSale({ ...input, terminalGatewayId: null, cardApproval: null, gatewaysConfigured: false });
  if (!plain.ok) return plain;
  const charge = terminalCharge(input, plain.due);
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
  if (outcome.kind === "blocked") return { ok: false, error: outcome.message, card: null, blocked: true };
  if (outcome.kind === "not_charged") return { ok: false, error: outcome.result.errorMessage || "Payment failed", card: outcome.result };

  const reference = outcome.reference;
  const result = await completeSale(guard, { ...input, cardApproval: { gatewayId, reference, amount: outcome.amount } }, loadedItems);
  if (!result.ok) return { ok: false, error: approvedButNotSaved(reference), card: outcome.result };
  // The kept approval goes only once the sale is on this device; a failed write keeps it for the retry.
  const persisted = result.sale.persisted.then(
    () => settleCardPayment(card, card.checkoutKey),
    () => {
      throw new Error(approvedButNotSaved(reference));
    },
  );
  persisted.catch(() => undefined);
  return { ok: true, sale: { ...result.sale, persisted } };
}
