import { describe, expect, it, vi } from "vitest";
import { AppHandoffPaymentAdapter, handoffUrl } from "./appHandoff";
import { productFactories } from "./gateways";
import { NOT_REGISTERED, PaymentManager } from "./manager";
import { ScriptedAdapter } from "./testAdapter.testkit";
import type { PaymentRequest } from "./types";

const request = (amount: number, over: Partial<PaymentRequest> = {}): PaymentRequest => ({
  amount,
  currency: "GBP",
  transactionId: "pending-1700000000000",
  receiptNumber: "PENDING",
  description: "Sale: Screen, Case",
  ...over,
});

function shipped() {
  const log = vi.fn();
  const navigate = vi.fn();
  const m = new PaymentManager(productFactories({ navigate, openSocket: () => null, log: vi.fn() }), log);
  return { m, log, navigate };
}

describe("PaymentManager", () => {
  it.each(["stripe_terminal", "adyen", "test", "nonsense", "__proto__", "toString"])(
    "refuses %s, and a payment on it is not registered",
    async (provider) => {
      const { m, log } = shipped();
      expect(await m.registerGateway("gw", provider, {})).toBe(false);
      expect(log).toHaveBeenCalledWith(`[PaymentManager] No adapter for provider: ${provider}`);
      expect(await m.initiatePayment("gw", request(10))).toEqual({ success: false, status: "error", errorMessage: NOT_REGISTERED });
      expect(await m.checkStatus("gw", "r")).toMatchObject({ success: false, errorMessage: NOT_REGISTERED });
      expect(await m.cancelTransaction("gw", "r")).toBe(false);
      expect(await m.discoverTerminals("gw")).toEqual([]);
      expect(m.isReady("gw")).toBe(false);
    },
  );

  it("disposes the adapter it replaces, and all on clear", async () => {
    const made: ScriptedAdapter[] = [];
    const m = new PaymentManager({ test: () => made[made.push(new ScriptedAdapter()) - 1] }, vi.fn());
    await m.registerGateway("gw", "test", {});
    await m.registerGateway("gw", "test", {});
    expect(made.map((a) => a.disposed)).toEqual([1, 0]);
    expect(m.getGateway("gw")).toBe(made[1]);
    await m.registerGateway("gw2", "test", null);
    expect(m.listRegistered()).toEqual(["gw", "gw2"]);
    m.clear();
    expect(made.map((a) => a.disposed)).toEqual([1, 1, 1]);
    expect(m.listRegistered()).toEqual([]);
  });

  it("keeps the working adapter when a new one fails to initialise, and disposes the failed one", async () => {
    const good = new ScriptedAdapter();
    const bad = new ScriptedAdapter(false);
    const queue = [good, bad];
    const log = vi.fn();
    const m = new PaymentManager({ test: () => queue.shift()! }, log);
    expect(await m.registerGateway("gw", "test", {})).toBe(true);
    expect(await m.registerGateway("gw", "test", {})).toBe(false);
    expect(log).toHaveBeenCalledWith("[PaymentManager] Failed to initialise test");
    expect(m.getGateway("gw")).toBe(good);
    expect(good.disposed).toBe(0);
    expect(bad.disposed).toBe(1);
    m.unregisterGateway("gw");
    expect(good.disposed).toBe(1);
    expect(await m.initiatePayment("gw", request(1))).toMatchObject({ errorMessage: NOT_REGISTERED });
  });

  it("registers a terminal that is ready without a connection, and refuses one that is not", async () => {
    const { m, log } = shipped();
    expect(await m.registerGateway("wp", "worldpay_nexo", { apiKey: "k", merchantId: "m" })).toBe(true);
    expect(await m.initiatePayment("wp", request(5))).toMatchObject({ success: false, errorMessage: "Terminal not connected" });
    expect(await m.registerGateway("wp2", "worldpay_nexo", { useDirectConnection: true, terminalIp: "10.0.0.9" })).toBe(false);
    expect(log).toHaveBeenCalledWith("[PaymentManager] Failed to initialise worldpay_nexo");
  });

  it("turns an adapter that throws into a failed result", async () => {
    const a = new ScriptedAdapter();
    a.initiatePayment = () => Promise.reject(new Error("socket gone"));
    const m = new PaymentManager({ test: () => a }, vi.fn());
    await m.registerGateway("gw", "test", {});
    expect(await m.initiatePayment("gw", request(1))).toEqual({ success: false, status: "error", errorMessage: "socket gone" });
  });
});

describe("app hand-off addresses", () => {
  it.each([
    [
      "zettle",
      12.34,
      {},
      "zettle://payment/charge?amount=1234&currency=GBP&reference=HV-pending-1700000000000&redirect=halvorine%3A%2F%2Fzettle%2Fcallback",
    ],
    ["zettle", 1.005, {}, "amount=101&"],
    ["zettle", 19.99, {}, "amount=1999&"],
    [
      "square",
      0.1 + 0.2,
      { applicationId: "app 1", redirectUrl: "https://x.test/cb" },
      "square-commerce-v1://payment/create?client_id=app%201&version=1.3&nonce=pending-1700000000000&amount_money_amount=30&amount_money_currency_code=GBP&callback_url=https%3A%2F%2Fx.test%2Fcb&notes=Sale%3A%20Screen%2C%20Case",
    ],
    [
      "sumup",
      12.345,
      {},
      "sumupmerchant://pay/1.0?affiliate-key=&amount=12.35&currency=GBP&title=Sale%3A%20Screen%2C%20Case&transaction-id=pending-1700000000000&callback=halvorine%3A%2F%2Fsumup%2Fcallback",
    ],
  ] as const)("%s %s", (provider, amount, config, expected) => {
    const url = handoffUrl(provider, config, request(amount));
    if (expected.includes("://")) expect(url).toBe(expected);
    else expect(url).toContain(expected);
  });
});

describe("app hand-off payments", () => {
  async function started(provider: "zettle" | "square" | "sumup" = "zettle") {
    const navigate = vi.fn();
    const a = new AppHandoffPaymentAdapter(provider, navigate);
    await a.initialize({});
    const result = a.initiatePayment(request(12.34));
    return { a, navigate, result };
  }

  it("approves only on a callback whose reference matches exactly", async () => {
    const { a, navigate, result } = await started();
    expect(navigate).toHaveBeenCalledOnce();
    expect(await a.handleCallback({ reference: "xHV-pending-1700000000000x", success: true })).toMatchObject({
      status: "error",
      errorMessage: "No matching pending transaction",
    });
    expect(await a.checkStatus("HV-pending-1700000000000")).toMatchObject({ status: "processing" });
    await a.handleCallback({ reference: "HV-pending-1700000000000", success: true });
    expect(await result).toMatchObject({ success: true, status: "approved", externalReference: "HV-pending-1700000000000" });
    // Without a callback nothing is taken as approved.
    expect(await a.checkStatus("HV-pending-1700000000000")).toMatchObject({ success: false, status: "unknown" });
  });

  it("declines with the provider's message", async () => {
    const { a, result } = await started("square");
    await a.handleCallback({ nonce: "pending-1700000000000", status: "error", error_description: "Card refused" });
    expect(await result).toMatchObject({ success: false, status: "declined", errorMessage: "Card refused" });
  });

  it("times out after five minutes and ends as cancelled on dispose", async () => {
    vi.useFakeTimers();
    try {
      const { result } = await started("sumup");
      vi.advanceTimersByTime(300_000);
      expect(await result).toMatchObject({
        status: "error",
        errorMessage: "SumUp app did not respond. Make sure the SumUp app is installed.",
      });
      const second = await started("zettle");
      second.a.dispose();
      expect(await second.result).toMatchObject({ status: "cancelled", errorMessage: "Gateway disposed" });
    } finally {
      vi.useRealTimers();
    }
  });
});
