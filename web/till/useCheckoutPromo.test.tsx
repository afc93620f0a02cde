import "fake-indexeddb/auto";
import { act, renderHook, waitFor } from "@testing-library/react";
import { db, seedTable } from "../data/testing/storage";
import type { BasketLine } from "../sale/basket";
import { useCheckoutPromo } from "./useCheckoutPromo";

const SHOP = "shop-a";
const caseLine = (qty: number): BasketLine => ({
  id: "i1",
  name: "Case",
  price: 10,
  original_price: 10,
  cost_price: 2,
  qty,
  source: "inventory",
  line_discount_type: null,
  line_discount_value: 0,
});
const settings = {
  promo_auto_rules: [{ label: "Two cases", trigger_categories: ["Cases"], trigger_min_qty: 2, promo_value: 20, effect: "basket_discount" }],
};
const items = new Map([["i1", { id: "i1", category: "Cases" }]]);

beforeEach(async () => {
  await Promise.all([db.promoCodes.clear(), db.syncQueue.clear()]);
});

/** The checkout's promos over a basket that each rerender replaces. */
function promoHook(shopSettings: typeof settings | null, basket: BasketLine[]) {
  const showToast = vi.fn();
  const hook = renderHook(
    (lines: BasketLine[]) =>
      useCheckoutPromo({
        shopId: SHOP,
        basket: lines,
        orderDiscount: { type: null, value: 0 },
        itemsById: items,
        settings: shopSettings,
        symbol: "£",
        showToast,
      }),
    { initialProps: basket },
  );
  return { ...hook, showToast };
}

describe("the checkout's promos", () => {
  it("fires a rule on the second case once, and stops rules after its promo is removed until the checkout opens again", async () => {
    const { result, rerender } = promoHook(settings, [caseLine(1)]);
    act(() => result.current.fireRules());
    expect(result.current.applied).toBeNull();
    rerender([caseLine(2)]);
    act(() => result.current.fireRules());
    await waitFor(() => expect(result.current.applied).toMatchObject({ value: 20, max_uses: 1 }));
    expect(await db.promoCodes.count()).toBe(1);
    act(() => result.current.remove());
    act(() => result.current.fireRules());
    expect(result.current.applied).toBeNull();
    act(() => result.current.opened());
    act(() => result.current.fireRules());
    await waitFor(() => expect(result.current.applied).not.toBeNull());
    expect(await db.promoCodes.count()).toBe(2);
  });

  it("applies a scanned promo link and says when a scan carries no code", async () => {
    await seedTable("promoCodes").put({ id: "p1", shop_id: SHOP, code: "ABC123", type: "percent", value: 10, enabled: true });
    const showToast = vi.fn();
    const { result } = renderHook(() =>
      useCheckoutPromo({
        shopId: SHOP,
        basket: [caseLine(1)],
        orderDiscount: { type: null, value: 0 },
        itemsById: items,
        settings: null,
        symbol: "£",
        showToast,
      }),
    );
    await waitFor(() => expect(result.current.takeScan("https://fix.example/promo?code=abc123")).toBe(true));
    await waitFor(() => expect(result.current.applied?.code).toBe("ABC123"));
    expect(showToast).toHaveBeenLastCalledWith("Promo applied: ABC123", "info", 3000);
    act(() => result.current.applyScanned("  #  "));
    expect(showToast).toHaveBeenLastCalledWith("No promo code found on that scan.", "error");
  });

  it.each([
    ["its minimum order is no longer met", { min_order_amount: 20 }, [caseLine(1)], "Minimum order of £20 required."],
    [
      "its products left the basket",
      { applies_to: ["Cases"] },
      [{ ...caseLine(3), id: "i2" }],
      "This promo code does not apply to items in your basket.",
    ],
  ])("takes an applied code off again when %s", async (_name, limits, after, reason) => {
    await seedTable("promoCodes").put({ id: "p2", shop_id: SHOP, code: "SAVE10", type: "percent", value: 10, enabled: true, ...limits });
    const { result, rerender, showToast } = promoHook(null, [caseLine(3)]);
    await waitFor(() => expect(result.current.applyTyped("save10 ")).toBe(true));
    rerender([caseLine(4)]);
    expect(result.current.applied?.code).toBe("SAVE10");
    rerender(after);
    expect(result.current.applied).toBeNull();
    expect(result.current.error).toBe(reason);
    expect(showToast).toHaveBeenLastCalledWith(`Promo SAVE10 removed: ${reason}`, "error", 6000);
  });
});
