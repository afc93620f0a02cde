// The card checkout of the till against a pretend nexo terminal on a real
// socket: approve, decline, time-out, a lost answer and a late approval, with
// the card never charged twice and the checkout found again after a reload.
import "fake-indexeddb/auto";
import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { keptCardAttempts } from "../data/storage";
import { db } from "../data/testing/storage";
import { noteLateResult } from "../payments/cardPayment";
import { FakeNexoTerminal, openNodeSocket, type NexoMessage } from "../payments/fakeNexoTerminal.testkit";
import { PaymentManager } from "../payments/manager";
import { CONNECTION_LOST, TIMEOUT_MESSAGE, WorldpayNexoAdapter } from "../payments/nexo";
import { cardAttempts } from "../payments/session";
import { computeBasketTotals } from "../sale/basket";
import { EMPTY_BASKET } from "./basketReducer";
import { BUILT_IN_PROMO_PRESETS, createPresetPromo } from "../sale/receiptPromo";
import { serviceLine } from "../sale/testing/serviceLine";
import { useCheckout, type CheckoutOptions } from "./useCheckout";
import type { CheckoutPromo } from "./useCheckoutPromo";

const SHOP = "5e3d0000-0000-4000-8000-0000000000c1";
const line = serviceLine("svc-1", "Screen repair", 12.34);

const promo = {
  applied: null,
  receiptPromo: null,
  fireRules: () => undefined,
  opened: () => undefined,
  reset: () => undefined,
} as CheckoutPromo;

let terminal: FakeNexoTerminal;
let manager: PaymentManager;

function options(): CheckoutOptions {
  const state = { ...EMPTY_BASKET, basket: [line] };
  return {
    shopId: SHOP,
    staff: { id: "st-1", name: "Alex Morgan" },
    basket: state,
    totals: computeBasketTotals(state.basket, null, 0, null, 20),
    vatRate: 20,
    settings: null,
    money: (n) => `£${n.toFixed(2)}`,
    itemsById: new Map(),
    gatewaysConfigured: true,
    gateways: [{ id: "gw", label: "Counter (worldpay nexo)" }],
    promo,
    payments: manager,
    showToast: vi.fn(),
    clearToast: vi.fn(),
    reloadLocal: () => Promise.resolve(),
    onSaleCompleted: vi.fn(),
    onSaleMissing: vi.fn(),
  };
}

function till() {
  const o = options();
  const hook = renderHook(() => useCheckout(o));
  act(() => {
    // The shop's only terminal is used without being chosen.
    hook.result.current.chooseMethod("card");
  });
  expect(hook.result.current.terminalGatewayId).toBe("gw");
  return { ...hook, o };
}

type Till = ReturnType<typeof till>;

/** Taps "Confirm Sale" and hands over what reached the terminal. */
async function confirm(t: Till): Promise<{ done: Promise<void>; sent: NexoMessage }> {
  let done!: Promise<void>;
  act(() => {
    done = t.result.current.confirmSale();
  });
  const sent = await terminal.next();
  return { done, sent };
}

const payments = () => terminal.received.filter((m) => m.MessageHeader.MessageCategory === "Payment");
const saleRows = () => db.transactions.toArray();

beforeEach(async () => {
  localStorage.clear();
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  for (const k of ["log", "warn", "error"] as const) vi.spyOn(console, k).mockImplementation(() => undefined);
  await db.open();
  await Promise.all(db.tables.map((t) => t.clear()));
  terminal = await FakeNexoTerminal.start();
  manager = new PaymentManager({
    worldpay_nexo: () =>
      new WorldpayNexoAdapter({
        openSocket: openNodeSocket,
        log: () => undefined,
        onLateResult: (ref, r) => noteLateResult({ attempts: cardAttempts }, ref, r),
      }),
  });
  const ready = await manager.registerGateway("gw", "worldpay_nexo", {
    useDirectConnection: true,
    terminalIp: "127.0.0.1",
    terminalPort: terminal.port,
    merchantId: "SHOP1",
    terminalId: "T-1",
  });
  expect(ready).toBe(true);
});

afterEach(async () => {
  vi.useRealTimers();
  manager.clear();
  await terminal.stop();
  vi.restoreAllMocks();
});

describe("a card sale at the till", () => {
  it("approves: the sale is recorded with the terminal's reference and nothing is left to settle", async () => {
    const t = till();
    const { done, sent } = await confirm(t);
    expect(t.result.current.terminal).toMatchObject({ status: "waiting_for_card" });
    expect(sent.PaymentRequest).toMatchObject({ PaymentTransaction: { AmountsReq: { Currency: "GBP", RequestedAmount: 12.34 } } });
    // The reference was kept before it went out: a reload now would still know what to ask about.
    expect(keptCardAttempts()).toEqual([expect.objectContaining({ reference: sent.MessageHeader.ServiceID, state: "unsettled" })]);
    terminal.answer(sent, { result: "Success" });
    await act(() => done);
    expect(t.result.current.receipt).not.toBeNull();
    await act(() => t.result.current.receipt!.persisted);
    expect(await saleRows()).toEqual([
      expect.objectContaining({ payment_method: "card", payment_gateway_id: "gw", payment_attempt_id: sent.MessageHeader.ServiceID }),
    ]);
    expect(keptCardAttempts()).toEqual([]);
  });

  it("a split's card part goes to the terminal by default, for that part alone, or is marked as taken on a separate machine", async () => {
    const o = options();
    const t = renderHook(() => useCheckout(o));
    act(() => t.result.current.chooseMethod("mixed"));
    act(() =>
      t.result.current.setSplitLines([
        { id: "split-1", method: "cash", amount: 4.34 },
        { id: "split-2", method: "card", amount: 8 },
      ]),
    );
    // Ticked by default: the card part is sent, and the overlay says what was sent.
    expect(t.result.current.splitToTerminal).toBe(true);
    expect(t.result.current.terminalGatewayId).toBe("gw");
    let done!: Promise<void>;
    act(() => {
      done = t.result.current.confirmSale();
    });
    const sent = await terminal.next();
    expect(sent.PaymentRequest).toMatchObject({ PaymentTransaction: { AmountsReq: { RequestedAmount: 8 } } });
    expect(t.result.current.terminal).toMatchObject({ status: "waiting_for_card", amount: 8 });
    terminal.answer(sent, { result: "Success" });
    await act(() => done);
    await act(() => t.result.current.receipt!.persisted);
    expect(await saleRows()).toEqual([
      expect.objectContaining({
        payment_method: "mixed",
        payment_gateway_id: "gw",
        payment_details: expect.objectContaining({ card_amount: 8 }),
      }),
    ]);
    act(() => t.result.current.resetCheckout());

    // Not sent to the terminal: the sale waits until staff say they took the card part elsewhere.
    act(() => t.result.current.chooseMethod("mixed"));
    act(() =>
      t.result.current.setSplitLines([
        { id: "split-1", method: "cash", amount: 4.34 },
        { id: "split-2", method: "card", amount: 8 },
      ]),
    );
    act(() => t.result.current.setSplitToTerminal(false));
    expect(t.result.current.terminalGatewayId).toBeNull();
    expect(t.result.current.canConfirm).toBe(false);
    act(() => t.result.current.setCardTakenElsewhere(true));
    expect(t.result.current.canConfirm).toBe(true);
    await act(() => t.result.current.confirmSale());
    expect(payments()).toHaveLength(1);
    expect((await saleRows()).filter((r) => r.payment_gateway_id === null)).toEqual([expect.objectContaining({ payment_method: "mixed" })]);
  });

  it('declines: "Card Declined" with the terminal\'s words, no sale, and the next try takes the card afresh', async () => {
    const t = till();
    const first = await confirm(t);
    terminal.answer(first.sent, { status: "declined", errorDetail: "Insufficient funds" });
    await act(() => first.done);
    expect(t.result.current.terminal).toEqual({ status: "declined", message: "Insufficient funds", amount: 12.34 });
    expect(await saleRows()).toEqual([]);
    expect(keptCardAttempts()).toEqual([]);
    act(() => t.result.current.closeTerminal());
    const second = await confirm(t);
    expect(second.sent.MessageHeader.ServiceID).not.toBe(first.sent.MessageHeader.ServiceID);
    terminal.answer(second.sent, { result: "Success" });
    await act(() => second.done);
    expect(t.result.current.receipt).not.toBeNull();
  });

  it("times out, then finds the late approval when asked and records it without charging again", async () => {
    const t = till();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const { done, sent } = await confirm(t);
    await act(async () => {
      vi.advanceTimersByTime(120_000);
      await done;
    });
    expect(t.result.current.terminal).toMatchObject({ status: "error", message: TIMEOUT_MESSAGE });
    expect(await saleRows()).toEqual([]);
    act(() => t.result.current.closeTerminal());

    // The retry asks first; the terminal says the card went through after all.
    let retry!: Promise<void>;
    act(() => {
      retry = t.result.current.confirmSale();
    });
    const ask = await terminal.next();
    expect(ask).toMatchObject({ TransactionStatusRequest: { MessageReference: { ServiceID: sent.MessageHeader.ServiceID } } });
    terminal.answer(ask, { result: "Success" });
    await act(() => retry);
    expect(payments()).toHaveLength(1);
    await act(() => t.result.current.receipt!.persisted);
    expect(await saleRows()).toEqual([expect.objectContaining({ payment_attempt_id: sent.MessageHeader.ServiceID })]);
  });

  /** A card sent, the line dropped with its answer, and a retry the terminal has no word on yet. */
  async function unsettledRetry(t: Till): Promise<NexoMessage> {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const { done, sent } = await confirm(t);
    terminal.drop();
    await act(() => done);
    expect(t.result.current.terminal).toMatchObject({ status: "error", message: CONNECTION_LOST });
    // The adapter connects again on its own, 2 s after the line dropped.
    vi.advanceTimersByTime(2_000);
    while (!manager.isReady("gw")) await new Promise((ok) => setImmediate(ok));

    let retry!: Promise<void>;
    act(() => {
      retry = t.result.current.confirmSale();
    });
    const ask = await terminal.next();
    terminal.answer(ask, { error: "Payment still in progress" });
    await act(() => retry);
    return sent;
  }

  it("loses the answer with the connection: the retry waits for the terminal to say, or for staff to see no charge", async () => {
    const t = till();
    const sent = await unsettledRetry(t);
    // Not known: no second card until the terminal says, or staff see no charge on it.
    expect(t.result.current.terminal).toMatchObject({ status: "unknown", unsettled: true });
    expect(t.result.current.terminal?.message).toContain(String(sent.MessageHeader.ServiceID));
    expect(payments()).toHaveLength(1);

    act(() => t.result.current.noChargeOnTerminal());
    const again = await terminal.next();
    expect(again.MessageHeader.MessageCategory).toBe("TransactionStatus");
    terminal.answer(again, { error: "Payment still in progress" });
    const fresh = await terminal.next();
    expect(fresh.MessageHeader).toMatchObject({ MessageCategory: "Payment" });
    expect(fresh.MessageHeader.ServiceID).not.toBe(sent.MessageHeader.ServiceID);
    terminal.answer(fresh, { result: "Success" });
    while (!t.result.current.receipt) await act(() => new Promise((ok) => setImmediate(ok)));
  });

  it("takes down the unsettled warning once the terminal answers that the card went through", async () => {
    const t = till();
    const sent = await unsettledRetry(t);
    expect(t.result.current.terminal).toMatchObject({ unsettled: true });
    vi.useRealTimers();
    // The terminal's late answer: approved. The "has not said" warning goes; the approval notice stays.
    terminal.answer(sent, { result: "Success" });
    await waitFor(() => expect(t.result.current.cardNotice).toContain(String(sent.MessageHeader.ServiceID)));
    expect(t.result.current.terminal).toBeNull();
  });

  it('keeps a late approval after "Cancel on Terminal", shows it, and after a reload records it without charging again', async () => {
    const t = till();
    const { done, sent } = await confirm(t);
    act(() => t.result.current.cancelOnTerminal());
    await act(() => done);
    expect(t.o.showToast).toHaveBeenCalledWith("Payment cancelled on terminal.", "info", 3000);
    expect(t.result.current.terminal).toBeNull();
    const abort = await terminal.next();
    expect(abort).toMatchObject({ AbortRequest: { MessageReference: { ServiceID: sent.MessageHeader.ServiceID } } });

    // The customer's card had already gone through: the terminal answers after all.
    terminal.answer(sent, { result: "Success" });
    await waitFor(() => expect(t.result.current.cardNotice).toContain(String(sent.MessageHeader.ServiceID)));

    // The page is left and opened again: the same checkout, the same kept approval.
    t.unmount();
    const reopened = till();
    expect(reopened.result.current.cardNotice).toContain("will not be charged again");
    await act(() => reopened.result.current.confirmSale());
    expect(payments()).toHaveLength(1);
    await act(() => reopened.result.current.receipt!.persisted);
    expect(await saleRows()).toEqual([expect.objectContaining({ payment_attempt_id: sent.MessageHeader.ServiceID, total_amount: 12.34 })]);
    expect(reopened.result.current.cardNotice).toBeNull();
  });

  it('offers "Add promo to receipt" after a sale that chose none, and prints the code made there', async () => {
    const t = till();
    act(() => t.result.current.chooseMethod("cash"));
    await act(() => t.result.current.confirmSale());
    const offered = t.result.current.pendingReceipt!;
    expect(offered.addPromo).toBeTypeOf("function");
    act(() => offered.addPromo!());
    expect(t.result.current.receiptPromoDialog).toBe(true);
    const row = await createPresetPromo(BUILT_IN_PROMO_PRESETS[0], SHOP, "£", "after_totals");
    act(() => t.result.current.addReceiptPromo(row!));
    expect(t.result.current.receiptPromoDialog).toBe(false);
    // The receipt is drawn up with the code before it is offered again, so a print never waits for it.
    await waitFor(() => expect(t.result.current.pendingReceipt!.receiptData.promoCodeData).toMatchObject({ code: row!.code }));
    const pending = t.result.current.pendingReceipt!;
    expect(pending.addPromo).toBeUndefined();
    expect(pending.enrich).toBeUndefined();
    expect(pending.receiptNumber).toBe(offered.receiptNumber);
    expect((await saleRows())[0]).toMatchObject({ receipt_promo_code_id: row!.id, payment_method: "cash" });
  });

  it("flags an approval that came after the sale was taken in cash, until staff have dealt with it", async () => {
    const t = till();
    const { done, sent } = await confirm(t);
    act(() => t.result.current.cancelOnTerminal());
    await act(() => done);
    act(() => t.result.current.switchToCash());
    await act(() => t.result.current.confirmSale());
    await act(() => t.result.current.receipt!.persisted);
    act(() => t.result.current.resetCheckout());
    expect(t.result.current.strayCards).toEqual([]);

    terminal.answer(sent, { result: "Success" });
    await waitFor(() => expect(t.result.current.strayCards).toHaveLength(1));
    expect(t.result.current.strayCards[0].message).toContain(String(sent.MessageHeader.ServiceID));
    expect(t.result.current.cardNotice).toBeNull();
    act(() => t.result.current.dismissStrayCard(String(sent.MessageHeader.ServiceID)));
    expect(t.result.current.strayCards).toEqual([]);
    expect(keptCardAttempts()).toEqual([]);
  });
});
