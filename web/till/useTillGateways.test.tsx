// The till's gateways: listed from this device at once, registered only as the back-end gives them,
// and a payment app's callback on the window reaches the gateway that sent the payment.
import { act, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { PAYMENT_CALLBACK_EVENT } from "../payments/appCallback";
import { AppHandoffPaymentAdapter } from "../payments/appHandoff";
import { PaymentManager } from "../payments/manager";
import { useTillGateways } from "./useTillGateways";

const rows = vi.hoisted(() => ({
  local: [
    { id: "z", provider: "zettle", display_name: "Counter app", enabled: true, sort_order: 1, config: {} },
    { id: "old", provider: "sumup", display_name: "Gone", enabled: true, sort_order: 2, config: {} },
  ],
  backend: null as unknown[] | null,
}));
vi.mock("./tillData", () => ({
  tillGatewayRows: () => Promise.resolve(rows.local),
  fetchTillGateways: () => Promise.resolve(rows.backend),
}));

const request = { amount: 5, currency: "GBP", transactionId: "pending-1", receiptNumber: "PENDING", description: "Sale: Case" };

describe("the till's gateways", () => {
  it("lists this device's gateways, registers the back-end's, and routes an app's callback to its payment", async () => {
    rows.backend = [rows.local[0]];
    const navigate = vi.fn<(url: string) => void>();
    const manager = new PaymentManager({
      zettle: () => new AppHandoffPaymentAdapter("zettle", navigate),
      sumup: () => new AppHandoffPaymentAdapter("sumup", navigate),
    });
    const { result } = renderHook(() => useTillGateways("shop-1", 0, manager));
    await waitFor(() => expect(manager.listRegistered()).toEqual(["z"]));
    expect(result.current).toEqual([{ id: "z", label: "Counter app (zettle)" }]);
    // Known only on this device: never registered, so a payment on it is refused.
    expect(await manager.initiatePayment("old", request)).toMatchObject({ errorMessage: "Gateway not registered" });

    const paying = manager.initiatePayment("z", request);
    const reference = new URL(navigate.mock.calls[0][0]).searchParams.get("reference")!;
    act(() => {
      window.dispatchEvent(
        new CustomEvent(PAYMENT_CALLBACK_EVENT, { detail: { url: `halvorine://zettle/callback?reference=${reference}&success=true` } }),
      );
    });
    expect(await paying).toMatchObject({ success: true, status: "approved", externalReference: reference });
  });
});
