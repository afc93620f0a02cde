import { describe, expect, it } from "vitest";
import { emptyPromoDraft, promoRowFromDraft, promoStatus, randomPromoCode, type PromoCodeRow } from "./promoCodes";

const code = (patch: Partial<PromoCodeRow>): PromoCodeRow => ({
  id: "p1",
  shop_id: "s",
  code: "X",
  type: "fixed",
  value: 5,
  min_order_amount: 0,
  max_uses: null,
  uses_count: 0,
  valid_from: null,
  valid_until: null,
  enabled: true,
  ...patch,
});

describe("promo codes", () => {
  const now = new Date("2026-06-01T12:00:00Z");

  it.each([
    [{ enabled: false, valid_until: "2026-01-01T00:00:00Z" }, "Disabled"],
    [{ valid_until: "2026-01-01T00:00:00Z", max_uses: 3, uses_count: 3 }, "Expired"],
    [{ max_uses: 3, uses_count: 3 }, "Maxed"],
    [{ max_uses: 1, uses_count: 2 }, "Over limit"],
    [{ max_uses: 3, uses_count: 2, valid_until: "2026-07-01T00:00:00Z" }, "Active"],
  ] as const)("%j reads %s", (patch, status) => {
    expect(promoStatus(code(patch), now)).toBe(status);
  });

  it.each([
    [{ code: " ", value: "5" }, "Code is required."],
    [{ code: "save", type: "percent", value: "0" }, "Value must be greater than 0."],
    [{ code: "save", value: "" }, "Value must be greater than 0."],
  ] as const)("refuses %j", (patch, error) => {
    expect(promoRowFromDraft("s1", { ...emptyPromoDraft(), ...patch }, now).error).toBe(error);
  });

  it("stores the code upper-cased, the dates at midnight UTC, and no dates as now and no expiry", () => {
    const { row } = promoRowFromDraft(
      "s1",
      { ...emptyPromoDraft(), code: " summer25 ", value: "10", validUntil: "2026-08-31", maxUses: "" },
      now,
    );
    expect(row).toMatchObject({
      code: "SUMMER25",
      value: 10,
      valid_from: now.toISOString(),
      valid_until: "2026-08-31T00:00:00.000Z",
      max_uses: null,
      min_order_amount: 0,
      receipt_message: null,
    });
  });

  it("never draws I, O, 0 or 1 for a random code", () => {
    const every = Array.from({ length: 32 }, (_, i) => randomPromoCode(() => Uint8Array.from({ length: 8 }, (_, j) => i * 8 + j))).join("");
    expect(every).toMatch(/^[A-HJ-NP-Z2-9]+$/);
    expect(randomPromoCode()).toHaveLength(8);
  });
});
