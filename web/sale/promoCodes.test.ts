import "fake-indexeddb/auto";
import { beforeEach, describe, expect, it } from "vitest";
import { db, seedTable } from "../data/testing/storage";
import type { BasketLine } from "./basket";
import { extractPromoCode, isPromoCodeScan, recordPromoUse, validatePromoCode, type OrderDiscount } from "./promoCodes";
import { matchPromoRule, normalizePromoRules, promoRowFromRule } from "./promoRules";
import { normalizePromoPresets, promoReceiptMessage, type PromoCodeRow } from "./receiptPromo";

const SHOP = "shop-a";

function code(fields: Partial<PromoCodeRow>): PromoCodeRow {
  return {
    id: "p1",
    shop_id: SHOP,
    code: "SAVE10",
    type: "percent",
    value: 10,
    enabled: true,
    min_order_amount: 0,
    max_uses: null,
    uses_count: 0,
    ...fields,
  };
}

function line(fields: Partial<BasketLine>): BasketLine {
  return {
    id: "i1",
    name: "Case",
    price: 25,
    original_price: 25,
    cost_price: 5,
    qty: 1,
    source: "inventory",
    line_discount_type: null,
    line_discount_value: 0,
    ...fields,
  };
}

const items = new Map([
  ["i1", { id: "i1", category: "Cases" }],
  ["i2", { id: "i2", category: "Chargers" }],
]);
// 16 December 2026, 15:00 local time.
const NOW = new Date(2026, 11, 16, 15, 0, 0).getTime();

describe("validating a promo code", () => {
  const none: OrderDiscount = { type: null, value: 0 };
  it.each<[string, string, Partial<PromoCodeRow>, BasketLine[], OrderDiscount, string]>([
    ["lower case with a trailing space", "save10 ", {}, [line({})], none, ""],
    ["an unknown code", "NOPE", {}, [line({})], none, "Invalid promo code."],
    ["a disabled code", "SAVE10", { enabled: false }, [line({})], none, "This promo code is disabled."],
    [
      "an expiry earlier today lasts to the end of the day",
      "SAVE10",
      { valid_until: new Date(2026, 11, 16, 9, 0).toISOString() },
      [line({})],
      none,
      "",
    ],
    ["a date-only expiry of today", "SAVE10", { valid_until: "2026-12-16" }, [line({})], none, ""],
    ["an expiry yesterday", "SAVE10", { valid_until: "2026-12-15" }, [line({})], none, "This promo code has expired."],
    ["one use of one", "SAVE10", { max_uses: 1, uses_count: 1 }, [line({})], none, "This promo code has reached its usage limit."],
    ["no use limit", "SAVE10", { max_uses: null, uses_count: 999 }, [line({})], none, ""],
    [
      "minimum 20 against 25 less 10",
      "SAVE10",
      { min_order_amount: 20 },
      [line({})],
      { type: "fixed", value: 10 },
      "Minimum order of £20 required.",
    ],
    [
      "trade-ins do not count towards the minimum",
      "SAVE10",
      { min_order_amount: 20 },
      [line({}), line({ id: "t", price: -10, line_kind: "trade_in" })],
      none,
      "",
    ],
    [
      "inventory only, services in the basket",
      "SAVE10",
      { product_type_filter: "inventory" },
      [line({ source: "service", id: "tile" })],
      none,
      "This promo code only applies to inventory items.",
    ],
    [
      "services only, stock in the basket",
      "SAVE10",
      { product_type_filter: "service" },
      [line({})],
      none,
      "This promo code only applies to services.",
    ],
    ["a category in the basket", "SAVE10", { applies_to: ["Cases"] }, [line({})], none, ""],
    [
      "a category not in the basket",
      "SAVE10",
      { applies_to: ["Screens"] },
      [line({ id: "i2" })],
      none,
      "This promo code does not apply to items in your basket.",
    ],
    ["a product id in the basket", "SAVE10", { applies_to: ["i2"] }, [line({ id: "i2" })], none, ""],
    [
      "a service tile id in the basket",
      "SAVE10",
      { applies_to: ["tile-9"] },
      [line({ id: "x", source: "service", catalog_service_id: "tile-9" })],
      none,
      "",
    ],
    [
      "a product id not in the basket",
      "SAVE10",
      { applies_to: ["i9"] },
      [line({ id: "i2" })],
      none,
      "This promo code does not apply to items in your basket.",
    ],
  ])("%s", (_label, typed, fields, basket, discount, error) => {
    const result = validatePromoCode(typed, basket, discount, [code(fields)], items, NOW);
    expect(result.error).toBe(error);
    expect(result.promo?.id ?? null).toBe(error ? null : "p1");
  });
});

describe("reading a code from a scan", () => {
  it.each([
    ["https://fix.example/promo?code=abc123", "ABC123"],
    ["www.fix.example/p?coupon=x9", "X9"],
    ["https://fix.example/offers/spring-25", "SPRING-25"],
    ["##save10 ", "SAVE10"],
    ["https://fix.example/a/b!c", "HTTPS://FIX.EXAMPLE/A/B!C"],
    ["  ", ""],
  ])("%s → %j", (scan, expected) => {
    expect(extractPromoCode(scan)).toBe(expected);
  });

  it("knows a scan of an enabled loaded code, and only that", () => {
    const codes = [code({}), code({ id: "p2", code: "OFF", enabled: false })];
    expect(isPromoCodeScan("https://x.example/?promo=save10", codes)).toBe(true);
    expect(isPromoCodeScan("OFF", codes)).toBe(false);
  });
});

describe("counting a use", () => {
  beforeEach(async () => {
    await Promise.all([db.promoCodes.clear(), db.syncQueue.clear()]);
  });

  it("raises the count by queued increments that add up, never by writing the count", async () => {
    await seedTable("promoCodes").put({ ...code({ uses_count: 4 }), _syncStatus: "synced" });
    await recordPromoUse(code({ uses_count: 4 }));
    await recordPromoUse(code({ uses_count: 4 }));
    expect((await db.promoCodes.get("p1"))?.uses_count).toBe(6);
    const queued = await db.syncQueue.toArray();
    expect(queued).toHaveLength(1);
    expect(queued[0].payload).toEqual({ uses_delta: 2, shop_id: SHOP });
  });
});

describe("presets and rules", () => {
  it("falls back to the built-in presets and drops unusable entries", () => {
    expect(normalizePromoPresets("junk").map((p) => p.id)).toEqual(["preset-10pct-next", "preset-5gbp-next"]);
    expect(
      normalizePromoPresets([
        { label: "Big Spender", value: 15, expiry_days: 0 },
        { label: "", value: 5 },
        { label: "x", value: 0 },
      ]),
    ).toEqual([
      {
        id: "preset-big-spender",
        label: "Big Spender",
        type: "percent",
        value: 15,
        min_order_amount: 0,
        expiry_days: 1,
        receipt_layout_position: "after_totals",
        barcode_format: "QR",
      },
    ]);
    expect(promoReceiptMessage({ type: "fixed", value: 5 }, "AB12CD34", "£")).toBe(
      "Thank you! Use code AB12CD34 for £5.00 off your next order.",
    );
  });

  it("fires a category rule on the second case, by priority, and makes its one-use code", () => {
    const rules = normalizePromoRules([
      { label: "Late", priority: 5, trigger_categories: ["cases"], trigger_min_qty: 1, promo_value: 1 },
      {
        label: "Two cases",
        priority: 1,
        trigger_categories: [" Cases "],
        trigger_min_qty: 2,
        promo_value: 20,
        effect: "basket_discount",
        discount_applies_to_categories: ["Cases"],
      },
    ]);
    const one = [line({ qty: 1 })];
    expect(matchPromoRule(one, rules, items)?.id).toBe("rule-late");
    const two = [line({ qty: 2 })];
    const fired = matchPromoRule(two, rules, items)!;
    expect(fired.id).toBe("rule-two-cases");
    expect(promoRowFromRule(fired, SHOP, "CODE1234", "after_items", new Date(NOW))).toMatchObject({
      value: 20,
      max_uses: 1,
      show_on_receipt: false,
      applies_to: ["Cases"],
      receipt_layout_position: "after_items",
    });
    expect(matchPromoRule([line({ id: "i2", qty: 5 })], rules, items)).toBeNull();
  });
});
