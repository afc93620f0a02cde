// The way back from a payment app: the address the app opens reaches the
// gateway that sent the payment, and only an exact reference counts as proof.
import { describe, expect, it, vi } from "vitest";
import { AppHandoffPaymentAdapter } from "./appHandoff";
import { callbackGateway, routeAppCallback, type CallbackGateway } from "./appCallback";
import { PaymentManager } from "./manager";

const request = {
  amount: 12.34,
  currency: "GBP",
  transactionId: "pending-1700000000000",
  receiptNumber: "PENDING",
  description: "Sale: Case",
};

async function till(config: Record<string, unknown> = {}) {
  const navigate = vi.fn<(url: string) => void>();
  const manager = new PaymentManager({
    zettle: () => new AppHandoffPaymentAdapter("zettle", navigate),
    sumup: () => new AppHandoffPaymentAdapter("sumup", navigate),
  });
  await manager.registerGateway("z", "zettle", config);
  await manager.registerGateway("s", "sumup", {});
  const gateways: CallbackGateway[] = [
    { id: "z", provider: "zettle", ...(typeof config.redirectUrl === "string" ? { redirectUrl: config.redirectUrl } : {}) },
    { id: "s", provider: "sumup" },
  ];
  return { manager, navigate, gateways };
}

describe("payment app callbacks", () => {
  it("opens the app with the amount in pence and takes its callback back to the same payment", async () => {
    const { manager, navigate, gateways } = await till();
    const paying = manager.initiatePayment("z", request);
    const opened = new URL(navigate.mock.calls[0][0]);
    expect(opened.protocol).toBe("zettle:");
    expect(opened.searchParams.get("amount")).toBe("1234");
    expect(opened.searchParams.get("reference")).toBe("HV-pending-1700000000000");
    const redirect = opened.searchParams.get("redirect")!;
    expect(redirect).toBe("halvorine://zettle/callback");

    // A forged or stale answer naming a longer reference is no proof, and the payment keeps waiting.
    expect(await routeAppCallback(manager, `${redirect}?reference=HV-pending-1700000000000-x&success=true`, gateways)).toMatchObject({
      success: false,
      errorMessage: "No matching pending transaction",
    });
    expect(await routeAppCallback(manager, `${redirect}?reference=HV-pending-1700000000000&success=true`, gateways)).toMatchObject({
      success: true,
      status: "approved",
    });
    expect(await paying).toMatchObject({ success: true, status: "approved", externalReference: "HV-pending-1700000000000" });
  });

  it.each([
    ["a gateway's own redirect address", "https://till.example/pay/back?x=1", "z"],
    ["the default address of a provider", "halvorine://sumup/callback?transaction_id=1", "s"],
    ["a provider without an app gateway", "halvorine://square/callback?nonce=1", null],
    ["another address of the scheme", "halvorine://zettle/elsewhere", null],
    ["text that is no address", "not a url", null],
  ])("finds the gateway of %s", async (_name, address, id) => {
    const { gateways } = await till({ redirectUrl: "https://till.example/pay/back" });
    expect(callbackGateway(address, gateways)?.id ?? null).toBe(id);
  });

  it.each([
    ["zettle", "reference", "HV-pending-1700000000000-"],
    ["sumup", "transaction_id", "pending-1700000000000-"],
  ])("gives %s the till's unguessable reference of the try, and wants it back exactly", async (provider, field, prefix) => {
    const { manager, navigate, gateways } = await till();
    const id = provider === "zettle" ? "z" : "s";
    const ref = "5b0c1f6e-7d1a-4d2b-9c61-2f3a4b5c6d7e";
    const paying = manager.initiatePayment(id, { ...request, reference: ref });
    const sent = new URL(navigate.mock.calls[0][0]);
    expect([...sent.searchParams.values()]).toContain(`${prefix}${ref}`);
    const callback = `halvorine://${provider}/callback?success=true&status=success`;
    // The time-based transaction id alone is guessable, and is not enough.
    expect(await routeAppCallback(manager, `${callback}&${field}=${prefix.replace(/-$/, "")}`, gateways)).toMatchObject({ success: false });
    expect(await routeAppCallback(manager, `${callback}&${field}=${prefix}${ref}`, gateways)).toMatchObject({ success: true });
    expect(await paying).toMatchObject({ success: true, externalReference: `${prefix}${ref}` });
  });
});
