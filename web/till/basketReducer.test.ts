import { basketReducer, EMPTY_BASKET, type BasketState } from "./basketReducer";
import type { StockItemRef } from "../sale/basket";

const cable: StockItemRef = { id: "cable", item_name: "Cable", retail_price: 5, tax_included: true };
const case_: StockItemRef = { id: "case", item_name: "Case", retail_price: 12 };

function withTwoLines(): BasketState {
  let s = basketReducer(EMPTY_BASKET, { type: "add-item", item: cable, tile: null });
  s = basketReducer(s, { type: "add-item", item: case_, tile: null });
  return s;
}

describe("the basket reducer", () => {
  it("changes only the line it names, so the other rows keep their identity", () => {
    const before = withTwoLines();
    const after = basketReducer(before, { type: "qty", id: "cable", delta: 1 });
    expect(after.basket[0].qty).toBe(2);
    expect(after.basket[1]).toBe(before.basket[1]);
    // A change that changes nothing keeps the whole state.
    expect(basketReducer(after, { type: "remove", id: "nothing-here" })).toBe(after);
  });

  it("clears a line discount when the off value goes to 0, and caps an order percent at 100", () => {
    let s = basketReducer(withTwoLines(), { type: "percent-off", id: "case", percent: 25 });
    expect(s.basket[1]).toMatchObject({ line_discount_type: "percent", line_discount_value: 25 });
    s = basketReducer(s, { type: "percent-off", id: "case", percent: 0 });
    expect(s.basket[1]).toMatchObject({ line_discount_type: null, line_discount_value: 0 });
    s = basketReducer(s, { type: "order-discount-value", value: 150 });
    expect(s.orderDiscountValue).toBe(100);
  });

  it("restores a saved till and empties it on clear, keeping the discount type", () => {
    const saved = { ...withTwoLines(), linkedRepairId: "r1", orderDiscountType: "fixed" as const, orderDiscountValue: 3 };
    const restored = basketReducer(EMPTY_BASKET, { type: "restore", state: JSON.parse(JSON.stringify(saved)) });
    expect(restored).toEqual(saved);
    expect(basketReducer(restored, { type: "clear" })).toEqual({
      basket: [],
      linkedRepairId: null,
      orderDiscountType: "fixed",
      orderDiscountValue: 0,
    });
  });
});
