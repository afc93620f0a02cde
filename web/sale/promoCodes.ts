// Promo codes taken at the till: checking a typed or scanned code against the
// basket, reading a code out of a scanned link, and counting a use.
import { isOnline, repositories, withNetworkTimeout } from "../data/storage";
import { isTradeInLine, lineTotalAfterDiscount, type BasketLine } from "./basket";
import type { PromoCodeRow } from "./receiptPromo";

export interface PromoCheck {
  promo: PromoCodeRow | null;
  /** Empty when the code may be applied. */
  error: string;
}

/** What validation needs of a stock item. */
export interface PromoItem {
  id: string;
  category?: string | null;
}

export interface OrderDiscount {
  type: "fixed" | "percent" | null;
  value: number;
}

/**
 * The last moment a code is good for: the end of the day its expiry names, in
 * the shop's local time. A date without a time ("2026-12-31") is that local day.
 */
function promoExpiryEnd(validUntil: string): number {
  const dateOnly = /^(\d{4})-(\d{2})-(\d{2})$/.exec(validUntil.trim());
  const day = dateOnly ? new Date(Number(dateOnly[1]), Number(dateOnly[2]) - 1, Number(dateOnly[3])) : new Date(validUntil);
  if (Number.isNaN(day.getTime())) return NaN;
  return new Date(day.getFullYear(), day.getMonth(), day.getDate(), 23, 59, 59, 999).getTime();
}

function orderDiscountOf(base: number, discount: OrderDiscount | null | undefined): number {
  const value = Number(discount?.value) || 0;
  if (!discount?.type || value === 0) return 0;
  return discount.type === "fixed" ? Math.min(value, base) : (value / 100) * base;
}

/** A code limited to some products or categories: does this line count towards it? */
function lineMatches(line: BasketLine, list: readonly string[], itemsById: ReadonlyMap<string, PromoItem>): boolean {
  if (list.includes(line.id) || (line.catalog_service_id && list.includes(line.catalog_service_id))) return true;
  if (line.source !== "inventory") return false;
  const category = itemsById.get(line.id)?.category ?? line.category;
  return !!category && list.includes(category);
}

export function validatePromoCode(
  input: string,
  basket: readonly BasketLine[],
  orderDiscount: OrderDiscount | null,
  codes: readonly PromoCodeRow[],
  itemsById: ReadonlyMap<string, PromoItem>,
  now: number = Date.now(),
): PromoCheck {
  const refuse = (error: string): PromoCheck => ({ promo: null, error });
  const code = input.trim().toUpperCase();
  const promo = code ? codes.find((c) => c.code === code) : undefined;
  if (!promo) return refuse("Invalid promo code.");
  if (promo.enabled === false) return refuse("This promo code is disabled.");
  if (promo.valid_until && promoExpiryEnd(promo.valid_until) < now) return refuse("This promo code has expired.");
  if (promo.max_uses !== null && promo.max_uses !== undefined && (promo.uses_count ?? 0) >= promo.max_uses) {
    return refuse(PROMO_USED_UP);
  }
  const sold = basket.filter((l) => !isTradeInLine(l));
  const base = sold.reduce((sum, l) => sum + lineTotalAfterDiscount(l), 0);
  const minimum = Number(promo.min_order_amount) || 0;
  if (Math.max(0, base - orderDiscountOf(base, orderDiscount)) < minimum)
    return refuse(`Minimum order of £${promo.min_order_amount} required.`);
  if (promo.product_type_filter === "inventory" && !sold.some((l) => l.source === "inventory"))
    return refuse("This promo code only applies to inventory items.");
  if (promo.product_type_filter === "service" && !sold.some((l) => l.source === "service"))
    return refuse("This promo code only applies to services.");
  const appliesTo = promo.applies_to?.length ? promo.applies_to : ["all"];
  if (!appliesTo.includes("all") && basket.length > 0 && !sold.some((l) => lineMatches(l, appliesTo, itemsById))) {
    return refuse("This promo code does not apply to items in your basket.");
  }
  return { promo, error: "" };
}

const LINK = /^(https?:\/\/|www\.)/i;
const PATH_CODE = /^[A-Za-z0-9_-]{3,40}$/;

/** The code a scan carries: a link's code, promo or coupon parameter, else its last path segment, else the text. */
export function extractPromoCode(scan: string): string {
  const text = scan.trim().replace(/^#+/, "");
  if (!text) return "";
  if (LINK.test(text) || text.includes("://")) {
    try {
      const url = new URL(/^www\./i.test(text) ? `https://${text}` : text);
      for (const key of ["code", "promo", "coupon"]) {
        const value = url.searchParams.get(key)?.trim();
        if (value) return value.toUpperCase();
      }
      const last = url.pathname.split("/").filter(Boolean).pop() ?? "";
      if (PATH_CODE.test(last)) return last.toUpperCase();
    } catch {
      // Not a link after all: the text is the code.
    }
  }
  return text.toUpperCase();
}

export function isPromoCodeScan(scan: string, codes: readonly PromoCodeRow[]): boolean {
  const code = extractPromoCode(scan).trim().toUpperCase();
  return !!code && codes.some((c) => c.enabled !== false && c.code.trim().toUpperCase() === code);
}

/**
 * Counts one use of a code taken in a sale. The count moves by a queued +1 that
 * the back-end adds to what it holds, so uses at two tills never overwrite each other.
 */
export async function recordPromoUse(promo: PromoCodeRow): Promise<void> {
  const written = await repositories.promoCodes.delta(promo.id, "uses_delta", 1, { orQueue: true, extra: { shop_id: promo.shop_id } });
  if (!written.ok) console.warn("[POS] Failed to increment promo uses:", written.error);
}

export const PROMO_USED_UP = "This promo code has reached its usage limit.";

/**
 * Online, the back-end's own count decides whether a code may still be used: another till may
 * have taken its last use since this device last read it. The fresh count is kept here. Null
 * when the code may be used, or the back-end could not say (offline, slow): the use is then
 * counted when it reaches the back-end, and shown as over the limit if it is.
 */
export async function promoUsedUpOnBackend(promo: PromoCodeRow): Promise<string | null> {
  if (!isOnline() || promo.max_uses === null || promo.max_uses === undefined) return null;
  try {
    const { data, error } = await withNetworkTimeout(
      repositories.promoCodes.remote().select("id,uses_count,max_uses").eq("id", promo.id).limit(1),
      2000,
    );
    const row =
      !error && Array.isArray(data) ? (data[0] as { uses_count?: number | null; max_uses?: number | null } | undefined) : undefined;
    if (!row) return null;
    const local = await repositories.promoCodes.get(promo.id);
    if (local && local._syncStatus !== "pending") await repositories.promoCodes.patchLocal(promo.id, { uses_count: row.uses_count ?? 0 });
    const max = row.max_uses ?? null;
    return max !== null && (row.uses_count ?? 0) >= max ? PROMO_USED_UP : null;
  } catch {
    return null;
  }
}

/** The shop's codes that may be applied, as this device holds them. */
export async function loadPromoCodes(shopId: string): Promise<PromoCodeRow[]> {
  const rows = (await repositories.promoCodes.shopRows(shopId)) as PromoCodeRow[];
  return rows.filter((r) => r.enabled !== false);
}
