// Percentages of money. A margin is worked from the amounts as they are (a cost
// of 0.9994 on a revenue of 1.00 is a margin of 0.06 %, not nothing) and only
// the result is rounded; the noise of binary fractions is dropped first, so a
// margin of exactly one half in the last place rounds up and never down.

/** x rounded to `places` decimals, halves up (towards +∞), read to twelve significant digits first. */
function roundHalfUp(x: number, places: number): number {
  const scale = 10 ** places;
  const scaled = Number((x * scale).toPrecision(12));
  return Math.floor(scaled + 0.5) / scale + 0;
}

/** (revenue − cost) / revenue × 100 to one decimal, halves up; 0 without revenue. */
export function marginPercent(revenue: number, cost: number): number {
  if (!(revenue > 0) || !Number.isFinite(cost)) return 0;
  return roundHalfUp(((revenue - cost) / revenue) * 100, 1);
}
