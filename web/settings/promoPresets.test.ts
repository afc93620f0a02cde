import { expiryDays, newAutoRule, newPreset, presetValue, toggleInList } from "./promoPresets";

describe("checkout presets and automatic promo rules", () => {
  it.each([
    ["", 0, 30],
    ["-3", 0, 1],
    ["abc", 0, 30],
    ["12.5", 12.5, 12],
    ["0", 0, 1],
  ])("typed %j stores value %d and %d days", (text, value, days) => {
    expect(presetValue(text)).toBe(value);
    expect(expiryDays(text)).toBe(days);
  });

  it("adds a preset as a copy of the first built-in one, and a rule on the first category", () => {
    expect(newPreset({ id: "preset-10pct-next", label: "10% off next visit", value: 10 }, 36)).toEqual({
      id: "preset-10",
      label: "New preset",
      value: 10,
    });
    expect(newAutoRule(2, ["Cases", "Glass"])).toMatchObject({
      label: "New auto rule",
      priority: 2,
      trigger_scope: "category",
      trigger_categories: ["Cases"],
      trigger_min_qty: 1,
      effect: "receipt_promo",
      promo_type: "percent",
      promo_value: 10,
      expiry_days: 30,
      receipt_layout_position: "after_totals",
      barcode_format: "QR",
      discount_product_type_filter: "all",
    });
    expect(toggleInList(toggleInList(["Cases"], "Glass"), "Cases")).toEqual(["Glass"]);
  });
});
