// Money helpers every area shares. Amounts are numbers of pounds in the shop's
// currency; rounding happens only where a caller asks for it.
import type { Result } from "./result";

/**
 * Rounds to whole pence, half a penny away from zero, as the decimal amount
 * reads: 1.015 and 0.335 round up although their binary values lie a hair
 * below. The pence are first read to twelve significant digits, which drops
 * the noise of binary fractions and keeps every real amount of money.
 */
export function roundMoney(x: number): number {
  if (!Number.isFinite(x)) return 0;
  const pence = Number((Math.abs(x) * 100).toPrecision(12));
  const rounded = Math.round(pence) / 100;
  return x < 0 && rounded !== 0 ? -rounded : rounded;
}

/** Whole pence of an amount in pounds, rounded as `roundMoney` rounds (1.005 is 101). */
export function toPence(x: number): number {
  return Math.round(roundMoney(x) * 100);
}

/**
 * Rounds each amount to pence so that the rounded amounts add up to `target`
 * (itself in pence): the pence that rounding each one gains or loses go to the
 * largest amount, so that no small line is pushed below zero.
 */
export function roundToTotal(amounts: readonly number[], target: number): number[] {
  const rounded = amounts.map(roundMoney);
  if (!rounded.length) return rounded;
  const gap = roundMoney(target - rounded.reduce((sum, a) => sum + a, 0));
  if (gap === 0) return rounded;
  let at = 0;
  for (let i = 1; i < amounts.length; i++) if (Math.abs(amounts[i]) > Math.abs(amounts[at])) at = i;
  rounded[at] = roundMoney(rounded[at] + gap);
  return rounded;
}

/** Amounts at or below this count as nothing. */
export const NOTHING = 0.009;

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

/** Above this a single line's amount is asked about before it is taken. */
export const LARGE_LINE_AMOUNT = 10_000;

/** True when an amount for one line is large enough to be asked about first. */
export function isLargeLineAmount(amount: number | null): boolean {
  return amount !== null && amount > LARGE_LINE_AMOUNT;
}

/** A price per unit above this is taken for a slip (a misplaced point, a barcode in the price column). */
export const MAX_UNIT_PRICE = 100_000;

/** True when an amount is whole pence: 0.005 and 0.001 are not. */
export function isWholePence(amount: number): boolean {
  return Math.abs(amount * 100 - Math.round(amount * 100)) < 1e-6;
}

export type MoneyText = Result<number | null>;

/**
 * Reads a typed amount of money, saying what is wrong with text it cannot take
 * as it is rather than dropping characters: a lone comma is the decimal point
 * ("12,50" is 12.50); a minus sign, letters, exponents, a second point and a
 * third decimal are refused. Blank is no amount (value null).
 */
export function readMoneyText(text: string): MoneyText {
  let t = text.trim().replace(/\s+/g, "");
  if (t === "") return { ok: true, value: null };
  if (!t.includes(".") && (t.match(/,/g) ?? []).length === 1) t = t.replace(",", ".");
  if (/^[-−]/.test(t)) return { ok: false, error: "Enter the amount without a minus sign." };
  if (/[^0-9.]/.test(t)) return { ok: false, error: "Use only digits and one decimal point, for example 12.50." };
  if ((t.match(/\./g) ?? []).length > 1) return { ok: false, error: "Use only one decimal point, for example 12.50." };
  if (!/[0-9]/.test(t)) return { ok: false, error: "Enter an amount, for example 12.50." };
  const decimals = t.includes(".") ? t.length - t.indexOf(".") - 1 : 0;
  if (decimals > 2) return { ok: false, error: "Use at most two decimals (whole pence), for example 12.50." };
  return { ok: true, value: Number(t) };
}

/** The amount a money field's text gives, 0 when blank or not an amount (the field says why). */
export function moneyTextValue(text: string): number {
  const read = readMoneyText(text);
  return read.ok ? (read.value ?? 0) : 0;
}

// Building a number formatter is far dearer than using one, and lists format many amounts.
const currencyFormats = new Map<string, Intl.NumberFormat>();

function currencyFormat(code: string): Intl.NumberFormat {
  let format = currencyFormats.get(code);
  if (!format) {
    try {
      format = new Intl.NumberFormat("en-GB", { style: "currency", currency: code });
    } catch {
      format = new Intl.NumberFormat("en-GB", { style: "currency", currency: "GBP" });
    }
    currencyFormats.set(code, format);
  }
  return format;
}

/** An amount in a currency as the pages show it (en-GB); an unknown code shows as pounds. */
export function formatMoneyIn(amount: number, currencyCode: string): string {
  // Rounded here as everywhere else, so a half penny shows as it is charged.
  return currencyFormat(currencyCode).format(roundMoney(amount));
}
