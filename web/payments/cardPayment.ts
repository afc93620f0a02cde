// Card money is taken once. The moment a terminal approves, the attempt
// (reference, amount, gateway) is kept before anything else can fail; a retry of
// the same checkout then records the sale with that approval instead of charging
// again. A payment the till stopped waiting for (cancel, time-out, lost
// connection) is asked about before another card is taken for that checkout.
import type { CardAttempt } from "../data/storage";
import { generateUuid } from "../shared/ids";
import { toPounds, type PaymentRequest, type PaymentResult } from "./types";

export interface CardAttemptStore {
  keep: (attempt: CardAttempt) => boolean;
  find: (checkoutKey: string) => CardAttempt | null;
  drop: (checkoutKey: string) => void;
  all: () => CardAttempt[];
}

export interface CardGateways {
  initiatePayment(gatewayId: string, request: PaymentRequest): Promise<PaymentResult>;
  checkStatus(gatewayId: string, reference: string): Promise<PaymentResult>;
}

export interface CardPaymentDeps {
  gateways: CardGateways;
  attempts: CardAttemptStore;
  now?: () => string;
  /** The till's own reference for a try (an unguessable id by default). */
  newReference?: () => string;
}

export type CardOutcome =
  /** The card is charged: record the sale with this reference. */
  | { kind: "charged"; reference: string; amount: number; reused: boolean; kept: boolean; result: PaymentResult }
  /** The terminal's answer took no money: show it, the checkout may try again. */
  | { kind: "not_charged"; result: PaymentResult }
  /** Not tried: an earlier payment of this checkout must be settled first. */
  | { kind: "blocked"; message: string; reference: string };

export function approvedButNotSaved(reference: string): string {
  return `The card payment was approved (reference ${reference}), but the sale was not saved. Try again to record it: the card will not be charged again.`;
}

/** What the checkout says while this checkout's card is approved and its sale not recorded. */
export function keptApprovalNotice(
  attempts: Pick<CardAttemptStore, "find">,
  checkoutKey: string,
  money: (n: number) => string = (n) => n.toFixed(2),
): string | null {
  const a = attempts.find(checkoutKey);
  if (a?.state !== "approved") return null;
  return `Card payment of ${money(a.amount)} approved (reference ${a.reference}); the sale is not recorded yet. Confirm the sale to record it: the card will not be charged again.`;
}

/**
 * Card payments approved for a checkout that is no longer open (the terminal answered after the till
 * stopped waiting and the sale went another way): money taken that no sale records, said for staff.
 */
export function strayApprovals(
  attempts: Pick<CardAttemptStore, "all">,
  openCheckoutKey: string,
  money: (n: number) => string = (n) => n.toFixed(2),
): { reference: string; checkoutKey: string; message: string }[] {
  return attempts
    .all()
    .filter((a) => a.state === "approved" && a.checkoutKey !== openCheckoutKey)
    .map((a) => ({
      reference: a.reference,
      checkoutKey: a.checkoutKey,
      message: `A card payment of ${money(a.amount)} (reference ${a.reference}) was approved after the till stopped waiting, and no sale records it. Refund it on the terminal, or record it with the sale it paid for.`,
    }));
}

export function unsettledMessage(reference: string): string {
  return `The terminal has not said what became of the last card payment (reference ${reference}). Check the terminal: if it shows the payment approved, do not take the card again.`;
}

function alreadyApprovedOther(a: CardAttempt): string {
  return `A card payment of ${a.amount.toFixed(2)} was already approved for this checkout (reference ${a.reference}), for a different amount or terminal. Record or refund it before taking another card.`;
}

const DEFINITE_NO = new Set<PaymentResult["status"]>(["declined", "cancelled"]);

function sameCharge(a: CardAttempt, gatewayId: string, amount: number): boolean {
  return a.gatewayId === gatewayId && toPounds(a.amount) === toPounds(amount);
}

export async function takeCardPayment(
  deps: CardPaymentDeps,
  input: { checkoutKey: string; gatewayId: string; request: PaymentRequest; terminalShowsNoCharge?: boolean },
): Promise<CardOutcome> {
  const { attempts, gateways } = deps;
  const now = deps.now ?? (() => new Date().toISOString());
  const amount = toPounds(input.request.amount);
  let prior = attempts.find(input.checkoutKey);

  if (prior?.state === "unsettled") {
    const status = await gateways.checkStatus(prior.gatewayId, prior.reference);
    if (status.success && status.status === "approved") {
      prior = { ...prior, state: "approved", at: now() };
      attempts.keep(prior);
    } else if (DEFINITE_NO.has(status.status) || input.terminalShowsNoCharge) {
      attempts.drop(input.checkoutKey);
      prior = null;
    } else {
      return { kind: "blocked", message: unsettledMessage(prior.reference), reference: prior.reference };
    }
  }

  if (prior?.state === "approved") {
    if (!sameCharge(prior, input.gatewayId, amount))
      return { kind: "blocked", message: alreadyApprovedOther(prior), reference: prior.reference };
    return {
      kind: "charged",
      reference: prior.reference,
      amount: prior.amount,
      reused: true,
      kept: true,
      result: { success: true, status: "approved", externalReference: prior.reference },
    };
  }

  // Kept before the request goes out: a reload or a lost answer then still leaves a payment to ask about.
  const sent = (deps.newReference ?? generateUuid)();
  attempts.keep({ checkoutKey: input.checkoutKey, gatewayId: input.gatewayId, reference: sent, amount, state: "unsettled", at: now() });
  const result = await gateways.initiatePayment(input.gatewayId, { ...input.request, amount, reference: sent });
  const reference = result.externalReference;
  if (result.success && result.status === "approved" && reference) {
    // First, before any step that can fail: the proof that the card was charged.
    const kept = attempts.keep({
      checkoutKey: input.checkoutKey,
      gatewayId: input.gatewayId,
      reference,
      amount,
      state: "approved",
      at: now(),
    });
    return { kind: "charged", reference, amount, reused: false, kept, result };
  }
  if (result.success) {
    // An approval without a reference cannot be recorded or matched: treat it as not known.
    attempts.keep({ checkoutKey: input.checkoutKey, gatewayId: input.gatewayId, reference: sent, amount, state: "unsettled", at: now() });
    return {
      kind: "not_charged",
      result: {
        success: false,
        status: "error",
        errorMessage: "The terminal answered without a reference. Check the terminal before taking the card again.",
      },
    };
  }
  // Only a decline is a definite no here: a "cancelled" may be the till's own cancel, which a
  // terminal can still overtake with an approval, so it is asked about before the next card.
  // Without a reference the request never reached a terminal; a decline took nothing.
  if (reference && result.status !== "declined") {
    attempts.keep({ checkoutKey: input.checkoutKey, gatewayId: input.gatewayId, reference, amount, state: "unsettled", at: now() });
  } else attempts.drop(input.checkoutKey);
  return { kind: "not_charged", result };
}

/** The sale paid with this checkout's card is written: nothing is left to record. */
export function settleCardPayment(deps: Pick<CardPaymentDeps, "attempts">, checkoutKey: string): void {
  deps.attempts.drop(checkoutKey);
}

/** A terminal answered after the till stopped waiting: an approval is kept as the checkout's. */
export function noteLateResult(
  deps: Pick<CardPaymentDeps, "attempts">,
  reference: string,
  result: PaymentResult,
  now = () => new Date().toISOString(),
): CardAttempt | null {
  const a = deps.attempts.all().find((x) => x.reference === reference);
  if (!a) return null;
  if (result.success && result.status === "approved") {
    const approved: CardAttempt = { ...a, state: "approved", at: now() };
    deps.attempts.keep(approved);
    return approved;
  }
  if (DEFINITE_NO.has(result.status)) deps.attempts.drop(a.checkoutKey);
  return null;
}
