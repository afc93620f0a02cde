import "fake-indexeddb/auto";
import { cardAttemptOf, dropCardAttempt, keepCardAttempt, keptCardAttempts } from "../data/storage";
import { db, durableDb } from "../data/testing/storage";
import type { CardGateways } from "../payments/cardPayment";
import type { PaymentRequest, PaymentResult } from "../payments/types";
import { completeCardSale } from "./cardSale";
import { TERMINAL_NOT_AVAILABLE, type SaleInput } from "../sale/sale";
import { serviceLine } from "../sale/testing/serviceLine";

const SHOP = "5e3d0000-0000-4000-8000-000000000099";
const attempts = { keep: keepCardAttempt, find: cardAttemptOf, drop: dropCardAttempt, all: keptCardAttempts };

const line = serviceLine("svc-1", "Screen repair", 49.99);

function input(extra: Partial<SaleInput> = {}): SaleInput {
  return {
    shopId: SHOP,
    staff: { id: "st-1", name: "Alex Morgan" },
    basket: [line],
    orderDiscountType: null,
    orderDiscountValue: 0,
    promo: null,
    vatRate: 20,
    method: "card",
    splitLines: [],
    cashTyped: null,
    gatewaysConfigured: true,
    terminalGatewayId: "gw",
    drawerSwitches: undefined,
    formatMoney: (n: number) => `£${n.toFixed(2)}`,
    ...extra,
  };
}

function card(...answers: PaymentResult[]) {
  const gateways = {
    initiatePayment: vi.fn((_g: string, _r: PaymentRequest) =>
      Promise.resolve(answers.shift() ?? { success: false, status: "error" as const }),
    ),
    checkStatus: vi.fn(() => Promise.resolve({ success: false, status: "unknown" as const })),
  } satisfies CardGateways;
  const request = { currency: "GBP", transactionId: "pending-1", receiptNumber: "PENDING", description: "Sale: Screen repair" };
  return { gateways, deps: { gateways, attempts, checkoutKey: "checkout-1", request } };
}

beforeEach(async () => {
  localStorage.clear();
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  await db.open();
  await Promise.all(db.tables.map((t) => t.clear()));
});
afterEach(() => vi.restoreAllMocks());

describe("a card sale through a terminal", () => {
  it("records the approval on the sale and lets the kept attempt go once stored", async () => {
    const { gateways, deps } = card({ success: true, status: "approved", externalReference: "REF-7" });
    const result = await completeCardSale({ running: false }, input(), new Map(), deps);
    expect(result.ok).toBe(true);
    if (!result.ok) return;
    await result.value.persisted;
    expect(gateways.initiatePayment.mock.calls[0][1]).toMatchObject({ amount: 49.99, transactionId: "pending-1" });
    const rows = await db.transactions.toArray();
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({ payment_method: "card", payment_gateway_id: "gw", payment_attempt_id: "REF-7" });
    expect(cardAttemptOf("checkout-1")).toBeNull();
  });

  it("a decline writes no sale and keeps nothing", async () => {
    const { deps } = card({ success: false, status: "declined", errorMessage: "Test decline", externalReference: "D" });
    expect(await completeCardSale({ running: false }, input(), new Map(), deps)).toMatchObject({
      ok: false,
      error: { code: "not_charged", message: "Test decline", card: { status: "declined" } },
    });
    expect(await db.transactions.count()).toBe(0);
    expect(keptCardAttempts()).toEqual([]);
  });

  it("a write that fails after an approval says so, and the retry records without charging", async () => {
    const { gateways, deps } = card({ success: true, status: "approved", externalReference: "REF-8" });
    const spy = vi.spyOn(durableDb(), "transaction").mockRejectedValue(new Error("disk full"));
    const first = await completeCardSale({ running: false }, input(), new Map(), deps);
    const failure = first.ok
      ? await first.value.persisted.then(
          () => "",
          (e: Error) => e.message,
        )
      : first.error.message;
    expect(failure).toContain("The card payment was approved (reference REF-8)");
    expect(failure).toContain("the card will not be charged again");
    spy.mockRestore();
    expect(cardAttemptOf("checkout-1")).toMatchObject({ state: "approved", reference: "REF-8", amount: 49.99 });

    const retry = await completeCardSale({ running: false }, input(), new Map(), deps);
    expect(retry.ok).toBe(true);
    if (retry.ok) await retry.value.persisted;
    expect(gateways.initiatePayment).toHaveBeenCalledOnce();
    expect((await db.transactions.toArray()).map((r) => r.payment_attempt_id)).toEqual(["REF-8"]);
    expect(cardAttemptOf("checkout-1")).toBeNull();
  });

  it("never writes a terminal sale without an approval, nor takes the card when the sale would be refused", async () => {
    const { gateways, deps } = card();
    expect(await completeCardSale({ running: false }, input({ staff: null }), new Map(), deps)).toMatchObject({ ok: false });
    expect(gateways.initiatePayment).not.toHaveBeenCalled();
    const { completeSale } = await import("../sale/sale");
    expect(await completeSale({ running: false }, input(), new Map())).toEqual({
      ok: false,
      error: { code: "refused", message: TERMINAL_NOT_AVAILABLE },
    });
    expect(
      await completeSale({ running: false }, input({ cardApproval: { gatewayId: "gw", reference: "R", amount: 10 } }), new Map()),
    ).toMatchObject({ ok: false, error: { code: "refused", message: expect.stringContaining("does not match") } });
    expect(await db.transactions.count()).toBe(0);
  });

  it("a second tap while the terminal waits is ignored", async () => {
    const { gateways, deps } = card({ success: true, status: "approved", externalReference: "REF-9" });
    const guard = { running: false };
    const [a, b] = await Promise.all([
      completeCardSale(guard, input(), new Map(), deps),
      completeCardSale(guard, input(), new Map(), deps),
    ]);
    expect([a.ok, b.ok].sort()).toEqual([false, true]);
    expect(gateways.initiatePayment).toHaveBeenCalledOnce();
  });
});
