// What the repair detail's payment panel says: the state of the job's money,
// what of it waits in the till's basket, and the line under the state.
import { roundMoney } from "../shared/money";
import { loadPageState } from "../shared/pageState";
import { lineTotalAfterDiscount, type BasketLine } from "../sale/basket";
import { repairIdOfLine } from "../sale/repairLines";

export interface PaymentPanelInput {
  status: string;
  grandTotal: number;
  paid: number;
  /** The sum of this repair's lines in the till's kept basket (after line discounts). */
  inBasket: number;
  /** Whether a refund touches this repair. */
  refunded: boolean;
}

export interface PaymentPanelTexts {
  basket: string | null;
  state: string;
  /** "Job total … · Paid …" and the note under it; both null when nothing is due or waiting. */
  jobLine: string | null;
  note: string | null;
}

const FULLY_PAID_TOLERANCE = 0.02;

export function paymentPanelTexts(input: PaymentPanelInput, money: (n: number) => string): PaymentPanelTexts {
  const { status, grandTotal, paid, inBasket } = input;
  const outstanding = Math.max(0, grandTotal - paid);
  const owes = outstanding > 0.009;
  const waiting = inBasket > 0.009;
  const collected = status === "collected";
  const fullyPaid = grandTotal > 0.009 && paid >= grandTotal - FULLY_PAID_TOLERANCE;
  const state = collected
    ? owes
      ? `Collected · Outstanding ${money(outstanding)}`
      : `Collected · Paid ${money(paid)}`
    : fullyPaid
      ? `Fully paid — ${money(paid)}`
      : !owes && grandTotal > 0
        ? `Paid ${money(grandTotal)}`
        : paid > 0.009
          ? `Deposit ${money(paid)} · Outstanding ${money(outstanding)}`
          : `Unpaid · Outstanding ${money(outstanding || grandTotal)}`;
  let jobLine: string | null = null;
  let note: string | null = null;
  if (owes || waiting) {
    if (collected && owes) {
      jobLine = `Job total ${money(grandTotal)} · Net paid ${money(paid)}`;
      note =
        input.refunded && paid > 0.009
          ? `Refunds reduced net paid. Outstanding ${money(outstanding)} — you can still take payment below.`
          : `Device collected but payment is still due (${money(outstanding)}). Use Take Payment below.`;
    } else {
      jobLine = `Job total ${money(grandTotal)} · Paid ${money(paid)}`;
      if (waiting) note = `${money(inBasket)} is in the POS basket but not paid yet — outstanding above is unchanged until checkout.`;
    }
  }
  return { basket: waiting ? `In basket ${money(inBasket)}` : null, state, jobLine, note };
}

/** The sum of the repair's lines in the basket the till keeps between visits. */
export function keptBasketAmount(repairId: string): number {
  const kept = loadPageState<{ basket?: unknown }>("pos");
  const lines = Array.isArray(kept?.basket) ? (kept.basket as BasketLine[]) : [];
  let sum = 0;
  for (const line of lines) {
    if (line && typeof line === "object" && repairIdOfLine(line) === repairId) sum += lineTotalAfterDiscount(line) || 0;
  }
  return roundMoney(sum);
}
