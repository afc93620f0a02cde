import { describe, expect, it } from "vitest";
import { checkRefundPin, hashRefundPin, isRefundPinRequired, refundPinLength } from "./refundPin";

describe("the refund PIN", () => {
  it("checks the typed digits against the stored hash, never a PIN kept in the clear", async () => {
    const settings = { refund_require_auth_pin: true, refund_auth_pin: await hashRefundPin("48213") };
    expect(settings.refund_auth_pin).not.toContain("48213");
    expect(isRefundPinRequired(settings)).toBe(true);
    expect(refundPinLength(settings)).toBe(5);
    expect(await checkRefundPin("48213", settings)).toBe(true);
    expect(await checkRefundPin("48214", settings)).toBe(false);
    const plain = { refund_require_auth_pin: true, refund_auth_pin: "48213" };
    expect(isRefundPinRequired(plain)).toBe(true);
    expect(await checkRefundPin("48213", plain)).toBe(false);
    expect(isRefundPinRequired({ refund_require_auth_pin: false, refund_auth_pin: settings.refund_auth_pin })).toBe(false);
  });
});
