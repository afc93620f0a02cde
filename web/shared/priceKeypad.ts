// The price keypad's arithmetic: the amount is whole pence, typed digit by
// digit from the right as on a card terminal, and capped at 999,999.99.

const MAX_PENCE = 99_999_999;
export const PRODUCT_NAME_MAX = 120;

export function startPence(defaultPrice: number | null | undefined): number {
  const price = Number(defaultPrice);
  if (!Number.isFinite(price) || price <= 0) return 0;
  return Math.min(Math.round(100 * price), MAX_PENCE);
}

export function startQuantity(quantity: number | null | undefined): number {
  const q = Number(quantity);
  return Number.isFinite(q) ? Math.max(1, Math.floor(q)) : 1;
}

export type KeypadKey = "0" | "1" | "2" | "3" | "4" | "5" | "6" | "7" | "8" | "9" | "00" | "back";

export function pressKey(pence: number, key: KeypadKey): number {
  if (key === "back") return Math.floor(pence / 10);
  if (key === "00") return Math.min(pence * 100, MAX_PENCE);
  return Math.min(10 * pence + Number(key), MAX_PENCE);
}

export function canConfirm(pence: number, allowZero: boolean): boolean {
  return pence > 0 || (allowZero && pence >= 0);
}

export interface KeypadView {
  price: string;
  /** "Unit price" or "Price", with the line total for more than one. */
  label: string;
  /** The saving against the default price, or the free-of-charge note; empty when neither. */
  saving: string;
  confirm: string;
}

export function keypadView(o: {
  pence: number;
  quantity: number;
  allowQuantity: boolean;
  allowZero: boolean;
  defaultPrice: number;
  symbol: string;
}): KeypadView {
  const price = o.pence / 100;
  const base = o.allowQuantity ? "Unit price" : "Price";
  const label = o.quantity > 1 ? `${base} · Line ${o.symbol}${(price * o.quantity).toFixed(2)}` : base;
  const def = Number(o.defaultPrice) || 0;
  let saving = "";
  if (def > 0 && def - price > 0.009) {
    const off = price === 0 ? "FOC" : `−${o.symbol}${(def - price).toFixed(2)}`;
    saving = `${off} (was ${o.symbol}${def.toFixed(2)})`;
  } else if (o.pence === 0 && o.allowZero && def <= 0) {
    saving = "Free of charge (FOC)";
  }
  const confirm = o.quantity > 1 ? `Add ×${o.quantity}` : o.pence === 0 && o.allowZero ? "Add FOC" : "Add";
  return { price: price.toFixed(2), label, saving, confirm };
}

export interface KeypadResult {
  price: number;
  priceIncludesVat: boolean;
  quantity: number;
  productName?: string;
}

export function keypadResult(pence: number, priceIncludesVat: boolean, quantity: number, productName: string): KeypadResult {
  const name = productName.trim().slice(0, PRODUCT_NAME_MAX);
  return { price: pence / 100, priceIncludesVat, quantity: Math.max(1, quantity), ...(name ? { productName: name } : {}) };
}

/** A typed quantity: a whole number above 0, else 1. */
export function readQuantity(text: string): number {
  const q = Math.floor(Number(text));
  return Number.isFinite(q) && q > 0 ? q : 1;
}
