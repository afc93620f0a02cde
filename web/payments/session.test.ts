import { describe, expect, it, vi } from "vitest";
import { PaymentManager } from "./manager";
import { terminalOverlay } from "./overlay";
import { gatewayChoiceLabel, listedGateways, registerGateways, registeredGateways } from "./session";
import { ScriptedAdapter } from "./testAdapter.testkit";

describe("the till's gateways", () => {
  const rows = [
    { id: "b", provider: "worldpay_nexo", display_name: "Counter", enabled: true, sort_order: 2, config: { merchantId: "m" } },
    { id: "a", provider: "test", display_name: "Back", enabled: true, sort_order: 1, config: null },
    { id: "c", provider: "stripe_terminal", display_name: "Old", enabled: false, sort_order: 0 },
    { id: "d", provider: "stripe_terminal", display_name: "Gone", sort_order: 3 },
  ];

  it("lists enabled gateways by order with their provider shown", () => {
    expect(listedGateways(rows).map((r) => r.id)).toEqual(["a", "b", "d"]);
    expect(gatewayChoiceLabel(rows[0])).toBe("Counter (worldpay nexo)");
    expect(gatewayChoiceLabel({ id: "x", provider: "stripe_terminal", display_name: "" })).toBe("stripe_terminal (stripe terminal)");
  });

  it("registers each listed gateway with its options, and only the ready ones answer", async () => {
    const seen: unknown[] = [];
    const m = new PaymentManager(
      {
        test: () => {
          const a = new ScriptedAdapter();
          const init = a.initialize.bind(a);
          a.initialize = (c) => (seen.push(c), init(c));
          return a;
        },
      },
      vi.fn(),
    );
    expect(await registerGateways(m, rows)).toEqual(["a"]);
    expect(seen).toEqual([{}]);
    expect(
      await m.initiatePayment("d", { amount: 1, currency: "GBP", transactionId: "t", receiptNumber: "PENDING", description: "" }),
    ).toMatchObject({
      errorMessage: "Gateway not registered",
    });
  });
});

describe("terminal overlay", () => {
  it.each([
    ["waiting_for_card", "Waiting for Customer", ["cancel_on_terminal"]],
    ["processing", "Processing Payment", []],
    ["approved", "Payment Approved", []],
    ["declined", "Card Declined", ["try_again", "switch_to_cash"]],
    ["error", "Payment Failed", ["try_again", "switch_to_cash"]],
    ["cancelled", "Payment Cancelled", ["close"]],
  ] as const)("%s", (status, title, buttons) => {
    expect(terminalOverlay(status, "m")).toMatchObject({ title, buttons });
  });

  it("tells a settings page what is registered and the terminals each gateway finds", async () => {
    const m = new PaymentManager({ test: () => new ScriptedAdapter(), stripe_terminal: undefined }, vi.fn());
    await registerGateways(m, [
      { id: "a", provider: "test", display_name: "Back" },
      { id: "c", provider: "stripe_terminal", display_name: "Never" },
    ]);
    expect(await registeredGateways(m)).toEqual([
      { gatewayId: "a", provider: "test", displayName: "Test Gateway", ready: true, terminals: [] },
    ]);
  });
});
