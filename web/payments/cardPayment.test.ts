import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cardAttemptOf, dropCardAttempt, keepCardAttempt, keptCardAttempts } from "../data/storage";
import {
  approvedButNotSaved,
  noteLateResult,
  settleCardPayment,
  takeCardPayment,
  unsettledMessage,
  type CardGateways,
} from "./cardPayment";
import { FakeNexoTerminal, openNodeSocket } from "./fakeNexoTerminal.testkit";
import { PaymentManager } from "./manager";
import { WorldpayNexoAdapter } from "./nexo";
import type { PaymentRequest, PaymentResult } from "./types";

const attempts = { keep: keepCardAttempt, find: cardAttemptOf, drop: dropCardAttempt, all: keptCardAttempts };
const request = (amount = 20): PaymentRequest => ({
  amount,
  currency: "GBP",
  transactionId: "pending-1",
  receiptNumber: "PENDING",
  description: "Sale: Cable",
});

beforeEach(() => localStorage.clear());

function scripted(...answers: PaymentResult[]) {
  const statuses: PaymentResult[] = [];
  const gateways = {
    initiatePayment: vi.fn((_g: string, _r: PaymentRequest) =>
      Promise.resolve(answers.shift() ?? { success: false, status: "error" as const }),
    ),
    checkStatus: vi.fn(() => Promise.resolve(statuses.shift() ?? { success: false, status: "unknown" as const })),
  } satisfies CardGateways;
  return { gateways, statuses };
}

const approved = (ref: string): PaymentResult => ({ success: true, status: "approved", externalReference: ref });

describe("card money is taken once", () => {
  it("keeps an approval before anything else, and a retry records it without charging", async () => {
    const { gateways } = scripted(approved("R1"));
    const deps = { gateways, attempts };
    const first = await takeCardPayment(deps, { checkoutKey: "c1", gatewayId: "gw", request: request(19.999) });
    expect(first).toMatchObject({ kind: "charged", reference: "R1", amount: 20, reused: false, kept: true });
    expect(gateways.initiatePayment.mock.calls[0][1].amount).toBe(20);
    expect(cardAttemptOf("c1")).toMatchObject({ reference: "R1", amount: 20, gatewayId: "gw", state: "approved" });
    // The sale write failed; the till says so and the retry does not charge.
    expect(approvedButNotSaved("R1")).toContain("will not be charged again");
    const retry = await takeCardPayment(deps, { checkoutKey: "c1", gatewayId: "gw", request: request(20) });
    expect(retry).toMatchObject({ kind: "charged", reference: "R1", reused: true });
    expect(gateways.initiatePayment).toHaveBeenCalledOnce();
    settleCardPayment(deps, "c1");
    expect(cardAttemptOf("c1")).toBeNull();
  });

  it("holds the approval for the page session when local storage refuses it", async () => {
    const { gateways } = scripted(approved("R1"));
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    try {
      const first = await takeCardPayment({ gateways, attempts }, { checkoutKey: "c1", gatewayId: "gw", request: request() });
      expect(first).toMatchObject({ kind: "charged", kept: false });
      expect(await takeCardPayment({ gateways, attempts }, { checkoutKey: "c1", gatewayId: "gw", request: request() })).toMatchObject({
        kind: "charged",
        reused: true,
      });
      expect(gateways.initiatePayment).toHaveBeenCalledOnce();
    } finally {
      setItem.mockRestore();
      dropCardAttempt("c1");
    }
  });

  it("refuses to charge again when the basket or terminal changed after an approval", async () => {
    const { gateways } = scripted(approved("R1"));
    await takeCardPayment({ gateways, attempts }, { checkoutKey: "c1", gatewayId: "gw", request: request(20) });
    for (const [gatewayId, amount] of [
      ["gw", 25],
      ["gw2", 20],
    ] as const) {
      const r = await takeCardPayment({ gateways, attempts }, { checkoutKey: "c1", gatewayId, request: request(amount) });
      expect(r).toMatchObject({ kind: "blocked", reference: "R1" });
    }
    expect(gateways.initiatePayment).toHaveBeenCalledOnce();
  });

  it.each([
    ["approved later", approved("R2"), { kind: "charged", reference: "R2", reused: true }, 0],
    ["declined", { success: false, status: "declined" }, { kind: "charged", reference: "R3" }, 1],
    ["cancelled", { success: false, status: "cancelled" }, { kind: "charged", reference: "R3" }, 1],
    ["not known", { success: false, status: "unknown" }, { kind: "blocked", reference: "R2" }, 0],
    ["still processing", { success: false, status: "processing" }, { kind: "blocked", reference: "R2" }, 0],
  ] as const)("after a time-out the terminal's status decides the retry: %s", async (_n, status, expected, newCharges) => {
    const { gateways, statuses } = scripted(
      { success: false, status: "error", errorMessage: "Timeout waiting for terminal", externalReference: "R2" },
      approved("R3"),
    );
    const deps = { gateways, attempts };
    const first = await takeCardPayment(deps, { checkoutKey: "c1", gatewayId: "gw", request: request() });
    expect(first).toMatchObject({ kind: "not_charged" });
    expect(cardAttemptOf("c1")).toMatchObject({ state: "unsettled", reference: "R2" });
    statuses.push(status as PaymentResult);
    const retry = await takeCardPayment(deps, { checkoutKey: "c1", gatewayId: "gw", request: request() });
    expect(retry).toMatchObject(expected);
    if (retry.kind === "blocked") expect(retry.message).toBe(unsettledMessage("R2"));
    expect(gateways.checkStatus).toHaveBeenCalledWith("gw", "R2");
    expect(gateways.initiatePayment).toHaveBeenCalledTimes(1 + newCharges);
  });

  it("lets staff go on once they confirm the terminal shows no charge", async () => {
    const { gateways } = scripted({ success: false, status: "cancelled", externalReference: "x" }, approved("R3"));
    const deps = { gateways, attempts };
    await takeCardPayment(deps, { checkoutKey: "c1", gatewayId: "gw", request: request() });
    // A cancel may be the till's own: it is kept and asked about like a time-out.
    expect(cardAttemptOf("c1")).toMatchObject({ state: "unsettled", reference: "x" });
    expect(await takeCardPayment(deps, { checkoutKey: "c1", gatewayId: "gw", request: request() })).toMatchObject({ kind: "blocked" });
    expect(
      await takeCardPayment(deps, { checkoutKey: "c1", gatewayId: "gw", request: request(), terminalShowsNoCharge: true }),
    ).toMatchObject({ kind: "charged", reference: "R3" });
  });

  it("keeps nothing after a decline", async () => {
    const { gateways } = scripted({ success: false, status: "declined", errorMessage: "Card declined", externalReference: "D1" });
    expect(await takeCardPayment({ gateways, attempts }, { checkoutKey: "c1", gatewayId: "gw", request: request() })).toMatchObject({
      kind: "not_charged",
    });
    expect(keptCardAttempts()).toEqual([]);
  });

  it("keeps nothing for a payment never sent, and never takes a reference-less approval as proof", async () => {
    const { gateways } = scripted(
      { success: false, status: "error", errorMessage: "Gateway not registered" },
      { success: true, status: "approved" },
    );
    const deps = { gateways, attempts, newReference: () => "till-ref-0001" };
    expect(await takeCardPayment(deps, { checkoutKey: "c1", gatewayId: "gw", request: request() })).toMatchObject({ kind: "not_charged" });
    expect(keptCardAttempts()).toEqual([]);
    expect(await takeCardPayment(deps, { checkoutKey: "c1", gatewayId: "gw", request: request() })).toMatchObject({
      kind: "not_charged",
      result: { success: false },
    });
    // The terminal said yes without naming the payment: money may be taken, so the next try asks first.
    expect(keptCardAttempts()).toEqual([expect.objectContaining({ reference: "till-ref-0001", state: "unsettled" })]);
  });

  it("a late approval marks the kept attempt approved", () => {
    keepCardAttempt({ checkoutKey: "c1", gatewayId: "gw", reference: "R9", amount: 5, state: "unsettled", at: "t" });
    expect(noteLateResult({ attempts }, "other", approved("other"))).toBeNull();
    expect(noteLateResult({ attempts }, "R9", approved("R9"))).toMatchObject({ state: "approved" });
    expect(cardAttemptOf("c1")).toMatchObject({ state: "approved", reference: "R9" });
  });
});

describe("card money against the pretend terminal", () => {
  let terminal: FakeNexoTerminal | null = null;
  let manager: PaymentManager | null = null;
  afterEach(async () => {
    manager?.clear();
    await terminal?.stop();
  });

  it("a cancel with a late approval: the retry asks, then records without a second charge", async () => {
    terminal = await FakeNexoTerminal.start();
    const late = vi.fn();
    manager = new PaymentManager(
      { worldpay_nexo: () => new WorldpayNexoAdapter({ openSocket: openNodeSocket, log: vi.fn(), onLateResult: late }) },
      vi.fn(),
    );
    expect(
      await manager.registerGateway("gw", "worldpay_nexo", {
        useDirectConnection: true,
        terminalIp: "127.0.0.1",
        terminalPort: terminal.port,
        terminalId: "T-1",
      }),
    ).toBe(true);
    const deps = { gateways: manager, attempts };

    const first = takeCardPayment(deps, { checkoutKey: "c1", gatewayId: "gw", request: request(12.34) });
    const sent = await terminal.next();
    const ref = String(sent.MessageHeader.ServiceID);
    await manager.cancelTransaction("gw", ref);
    expect(await first).toMatchObject({ kind: "not_charged", result: { status: "cancelled" } });
    await terminal.next(); // the abort
    expect(cardAttemptOf("c1")).toMatchObject({ state: "unsettled", reference: ref });

    terminal.answer(sent, { result: "Success" });
    await vi.waitFor(() => expect(late).toHaveBeenCalledOnce());
    const retry = await takeCardPayment(deps, { checkoutKey: "c1", gatewayId: "gw", request: request(12.34) });
    expect(retry).toMatchObject({ kind: "charged", reference: ref, reused: true, amount: 12.34 });
    expect(terminal.received.filter((m) => m.MessageHeader.MessageCategory === "Payment")).toHaveLength(1);
  });
});
