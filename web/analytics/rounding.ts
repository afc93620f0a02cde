// Percentages of money worked in whole pence, so that a margin of exactly one
// half in the last place rounds up and never down through binary fractions.

const pence = (amount: number) => Math.round(amount * 100);

/** n / d rounded to the nearest integer, halves up (towards +∞); d > 0. */
function divideHalfUp(n: number, d: number): number {
  return Math.floor((2 * n + d) / (2 * d));
}

/** (revenue − cost) / revenue × 100 to one decimal, halves up; 0 without revenue. */
export function marginPercent(revenue: number, cost: number): number {
  const r = pence(revenue);
  if (r <= 0) return 0;
  return divideHalfUp((r - pence(cost)) * 1000, r) / 10;
}
