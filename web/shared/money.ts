// Money helpers every area shares. Amounts are numbers of pounds in the shop's
// currency; rounding happens only where a caller asks for it.

/** Rounds to whole pence: round(100 × x) ÷ 100. */
export function roundMoney(x: number): number {
  if (!Number.isFinite(x)) return 0;
  return Math.round(x * 100) / 100;
}

/** Amounts at or below this count as nothing. */
export const NOTHING = 0.009;

/** True when the amount counts as nothing (at or below 0.009). */
export function isNothing(x: number): boolean {
  return !(x > NOTHING);
}

/** True when the magnitude of the amount counts as nothing. */
export function isNothingAbs(x: number): boolean {
  return !(Math.abs(x) > NOTHING);
}

/** Split payments at the till must match the amount due within this. */
export const TILL_SPLIT_TOLERANCE = 0.01;
/** Refund splits and "fully paid" repairs compare within this. */
export const REFUND_SPLIT_TOLERANCE = 0.02;

/**
 * True when two sums agree within the tolerance (strictly less than it apart).
 * A gap of exactly the tolerance is not within it, whatever binary fractions
 * make of it (12 − 11.99 is 0.00999… in floating point).
 */
export function withinTolerance(a: number, b: number, tolerance: number): boolean {
  return Math.abs(a - b) < tolerance - 1e-9;
}

/** Parses a typed amount; blank or not a number gives null. */
export function parseMoneyInput(text: string | number | null | undefined): number | null {
  if (typeof text === "number") return Number.isFinite(text) ? text : null;
  const t = (text ?? "").trim();
  if (t === "") return null;
  const n = Number(t);
  return Number.isFinite(n) ? n : null;
}

/** Keeps digits and one point with at most two decimals, as money fields accept. */
export function sanitizeMoneyText(text: string): string {
  const cleaned = text.replace(/[^0-9.]/g, "");
  const dot = cleaned.indexOf(".");
  if (dot < 0) return cleaned;
  return cleaned.slice(0, dot + 1) + cleaned.slice(dot + 1).replace(/\./g, "").slice(0, 2);
}
