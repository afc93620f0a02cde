// Settings → Commerce: the one-tap checkout presets and the automatic promo rules, edited in the
// settings form. The stored lists are read the till's way once, then edited as typed.

export type PromoEntry = Record<string, unknown>;

export const PRESET_POSITIONS = [
  ["before_items", "Before items"],
  ["after_items", "After items"],
  ["after_totals", "After totals"],
  ["after_footer", "After footer"],
] as const;

const base36Now = (now: number) => now.toString(36);

/** A new preset: the first built-in one under the label "New preset". */
export function newPreset(firstBuiltIn: PromoEntry, now = Date.now()): PromoEntry {
  return { ...firstBuiltIn, id: `preset-${base36Now(now)}`, label: "New preset" };
}

/** A typed value: negative or unreadable → 0. */
export function presetValue(text: string): number {
  const n = Number(text);
  return text.trim() === "" || !Number.isFinite(n) || n < 0 ? 0 : n;
}

/** Typed days: unreadable → 30; at least 1. */
export function expiryDays(text: string): number {
  const n = Number(text);
  if (text.trim() === "" || !Number.isFinite(n)) return 30;
  return Math.max(1, Math.trunc(n));
}

/** A new automatic rule, at the end of the list, on the shop's first category. */
export function newAutoRule(count: number, categories: readonly string[], now = Date.now()): PromoEntry {
  return {
    id: `rule-${base36Now(now)}`,
    label: "New auto rule",
    enabled: true,
    priority: count,
    trigger_scope: "category",
    trigger_categories: categories.length ? [categories[0]] : [],
    trigger_product_ids: [],
    trigger_min_qty: 1,
    trigger_min_amount: 0,
    effect: "receipt_promo",
    promo_type: "percent",
    promo_value: 10,
    expiry_days: 30,
    receipt_layout_position: "after_totals",
    discount_applies_to_categories: [],
    receipt_message: "",
    barcode_format: "QR",
    discount_product_type_filter: "all",
  };
}

/** A list with `value` added when missing, or taken out when present. */
export function toggleInList(list: unknown, value: string): string[] {
  const items = Array.isArray(list) ? list.filter((x): x is string => typeof x === "string") : [];
  return items.includes(value) ? items.filter((x) => x !== value) : [...items, value];
}
