// Automatic promo rules: a rule fires on what is in the basket and makes a
// one-use code, either taken off this sale or printed for the next visit.
import { isTradeInLine, lineTotalAfterDiscount, type BasketLine } from "./basket";
import { labelSlug, resolvePromoPosition, type NewPromoCode } from "./receiptPromo";
import type { PromoItem } from "./promoCodes";

export type PromoRule = {
  id: string;
  label: string;
  enabled: boolean;
  priority: number;
  trigger_scope: "product" | "category";
  trigger_categories: string[];
  trigger_product_ids: string[];
  trigger_min_qty: number;
  trigger_min_amount: number;
  effect: "basket_discount" | "receipt_promo";
  promo_type: "fixed" | "percent";
  promo_value: number;
  expiry_days: number;
  receipt_message: string | null;
  receipt_layout_position: string;
  barcode_format: "QR" | "CODE128";
  min_order_amount: number;
  discount_applies_to_categories: string[];
  discount_applies_to_product_ids: string[];
  discount_product_type_filter: "all" | "inventory" | "service" | "repair";
};

function strings(v: unknown): string[] {
  return Array.isArray(v)
    ? v
        .filter((s): s is string => typeof s === "string")
        .map((s) => s.trim())
        .filter(Boolean)
    : [];
}

function atLeast(v: unknown, min: number, fallback: number): number {
  const n = Number(v);
  return Number.isFinite(n) ? Math.max(min, n) : fallback;
}

export function normalizePromoRules(raw: unknown): PromoRule[] {
  if (!Array.isArray(raw)) return [];
  const rules: PromoRule[] = [];
  for (const entry of raw) {
    if (!entry || typeof entry !== "object") continue;
    const e = entry as Record<string, unknown>;
    const label = typeof e.label === "string" ? e.label.trim() : "";
    const value = Number(e.promo_value);
    if (!label || !(value > 0)) continue;
    const position = typeof e.receipt_layout_position === "string" ? e.receipt_layout_position : "";
    const filter = e.discount_product_type_filter;
    rules.push({
      id: typeof e.id === "string" && e.id ? e.id : `rule-${labelSlug(label)}`,
      label,
      enabled: e.enabled !== false,
      priority: Number(e.priority) || 0,
      trigger_scope: e.trigger_scope === "product" ? "product" : "category",
      trigger_categories: strings(e.trigger_categories),
      trigger_product_ids: strings(e.trigger_product_ids),
      trigger_min_qty: atLeast(e.trigger_min_qty, 0, 0),
      trigger_min_amount: atLeast(e.trigger_min_amount, 0, 0),
      effect: e.effect === "basket_discount" ? "basket_discount" : "receipt_promo",
      promo_type: e.promo_type === "fixed" ? "fixed" : "percent",
      promo_value: value,
      expiry_days: atLeast(e.expiry_days, 1, 30),
      receipt_message: typeof e.receipt_message === "string" ? e.receipt_message : null,
      receipt_layout_position: position,
      barcode_format: e.barcode_format === "CODE128" ? "CODE128" : "QR",
      min_order_amount: atLeast(e.min_order_amount, 0, 0),
      discount_applies_to_categories: strings(e.discount_applies_to_categories),
      discount_applies_to_product_ids: strings(e.discount_applies_to_product_ids),
      discount_product_type_filter: filter === "inventory" || filter === "service" || filter === "repair" ? filter : "all",
    });
  }
  return rules;
}

function triggers(rule: PromoRule, line: BasketLine, itemsById: ReadonlyMap<string, PromoItem>): boolean {
  if (rule.trigger_scope === "product") return rule.trigger_product_ids.includes(line.id);
  const wanted = rule.trigger_categories.map((c) => c.toLowerCase());
  const category = (line.source === "inventory" ? (itemsById.get(line.id)?.category ?? line.category) : line.category) ?? "";
  return wanted.length > 0 && wanted.includes(category.trim().toLowerCase());
}

/** The first enabled rule, by priority, that the basket fires; null when none does. */
export function matchPromoRule(
  basket: readonly BasketLine[],
  rules: readonly PromoRule[],
  itemsById: ReadonlyMap<string, PromoItem>,
): PromoRule | null {
  const ordered = rules.filter((r) => r.enabled).sort((a, b) => a.priority - b.priority);
  for (const rule of ordered) {
    let qty = 0;
    let amount = 0;
    for (const line of basket) {
      if (isTradeInLine(line) || !triggers(rule, line, itemsById)) continue;
      qty += line.qty;
      amount += lineTotalAfterDiscount(line);
    }
    const qtyOk = rule.trigger_min_qty === 0 || qty >= rule.trigger_min_qty;
    const amountOk = rule.trigger_min_amount === 0 || amount >= rule.trigger_min_amount;
    if (qtyOk && amountOk && !(qty <= 0 && amount <= 0)) return rule;
  }
  return null;
}

/** The one-use code a fired rule makes. */
export function promoRowFromRule(
  rule: PromoRule,
  shopId: string,
  code: string,
  defaultPosition: unknown,
  now: Date = new Date(),
): NewPromoCode {
  const until = new Date(now);
  until.setDate(until.getDate() + rule.expiry_days);
  const discount = rule.effect === "basket_discount";
  const appliesTo =
    discount && rule.discount_applies_to_categories.length
      ? rule.discount_applies_to_categories
      : rule.discount_applies_to_product_ids.length
        ? rule.discount_applies_to_product_ids
        : ["all"];
  return {
    shop_id: shopId,
    code,
    type: rule.promo_type,
    value: rule.promo_value,
    min_order_amount: rule.min_order_amount,
    max_uses: 1,
    uses_count: 0,
    valid_until: until.toISOString(),
    enabled: true,
    generate_unique_per_sale: false,
    show_on_receipt: rule.effect === "receipt_promo",
    receipt_message: rule.receipt_message,
    receipt_layout_position: resolvePromoPosition(rule, defaultPosition),
    barcode_format: rule.barcode_format,
    product_type_filter: rule.discount_product_type_filter,
    applies_to: appliesTo,
    auto_generate_on_sale: false,
  };
}
