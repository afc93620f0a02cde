import { describe, expect, it } from "vitest";
import { keypadResult, keypadView, pressKey, startPence, startQuantity, type KeypadKey } from "./priceKeypad";

function press(start: number, keys: KeypadKey[]): number {
  return keys.reduce(pressKey, start);
}

describe("the price keypad", () => {
  it("types pence from the right, shifts by 00, takes digits back, and never passes 999,999.99", () => {
    const p = press(0, ["1", "2", "5"]);
    expect(p / 100).toBe(1.25);
    expect(pressKey(p, "00") / 100).toBe(125);
    expect(press(p, ["00", "back"]) / 100).toBe(12.5);
    expect(press(p, ["9", "9", "9", "9", "9", "9", "9", "9", "9"]) / 100).toBe(999_999.99);
    expect(pressKey(99_999_999, "00")).toBe(99_999_999);
  });

  it.each([
    [20, 2000],
    [0, 0],
    [-3, 0],
    [Number.NaN, 0],
    [12.345, 1235],
    [5_000_000, 99_999_999],
  ])("starts a default of %s at %s pence", (price, pence) => {
    expect(startPence(price)).toBe(pence);
  });

  it("shows the saving against the default, FOC when cleared, and the line for several", () => {
    const base = { quantity: 1, allowQuantity: true, allowZero: true, defaultPrice: 20, symbol: "£" };
    expect(keypadView({ ...base, pence: 1500 })).toEqual({
      price: "15.00",
      label: "Unit price",
      saving: "−£5.00 (was £20.00)",
      confirm: "Add",
    });
    expect(keypadView({ ...base, pence: 0 })).toMatchObject({ saving: "FOC (was £20.00)", confirm: "Add FOC" });
    expect(keypadView({ ...base, pence: 0, defaultPrice: 0 }).saving).toBe("Free of charge (FOC)");
    expect(keypadView({ ...base, pence: 250, quantity: 3, allowQuantity: false })).toMatchObject({
      label: "Price · Line £7.50",
      confirm: "Add ×3",
    });
  });

  it("hands back pounds, at least one, and the name trimmed to 120 characters or none", () => {
    expect(keypadResult(1250, false, 0, "   ")).toEqual({ price: 12.5, priceIncludesVat: false, quantity: 1 });
    expect(keypadResult(100, true, 2, ` ${"x".repeat(130)} `).productName).toHaveLength(120);
    expect(startQuantity(2.7)).toBe(2);
    expect(startQuantity(Number.NaN)).toBe(1);
  });
});
