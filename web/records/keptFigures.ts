// A period's first figures from this device without reading the whole period: the kept figures of
// its closed days added to the engine's over the rest of it (today, a day not kept yet, a part day
// at an edge), read by the sales' time index. The full computation follows as before; the closed
// days are kept in the background (records/closedDaysUpkeep.ts).
import {
  addUpFigures,
  closedDaysWithin,
  dayFiguresOf,
  figuresStamp,
  isDayFigures,
  receiptHashes,
  repairLabelsHold,
  repairsByIdOf,
  spansOutside,
  type DayFigures,
  type DaySpan,
  type KeptTree,
} from "../analytics/dayFigures";
import { computeSalesAnalytics, type InventoryRow, type Row, type SalesAnalytics } from "../analytics/salesAnalytics";
import { keepDays, oldestSaleTime, readKeptDays } from "../data/storage";
import type { Tile } from "../settings/saleLines";
import { loadLocalSpans } from "../transactions/transactionLoading";

/** What the engine reads besides the sales. */
export interface FigureInputs {
  repairs: readonly Row[];
  inventory: readonly InventoryRow[];
  posServices: readonly Tile[];
  configuredCategories: readonly string[];
}

/** Beyond this many closed days not kept, the first figures wait for the full computation. */
const MOST_DAYS_NOT_KEPT = 31;

export const stampOf = (inputs: FigureInputs) => figuresStamp(inputs.inventory, inputs.posServices, inputs.configuredCategories);

/**
 * The period's closed days, the figures of those kept (with these inputs, their repairs still named as
 * then), and those known to hold no sale: the days over before the shop's oldest sale on this device
 * (the oldest is read anew each time, so a sale written or pulled before it moves it back).
 */
async function keptOf(shopId: string, range: { start: Date; end: Date }, inputs: FigureInputs, now: Date) {
  const stamp = stampOf(inputs);
  const days = closedDaysWithin(range, now);
  const kept = new Map<string, DayFigures>();
  const empty = new Set<string>();
  if (!days.length) return { days, kept, empty };
  const [rows, oldest] = await Promise.all([readKeptDays(shopId, days[0].day, days[days.length - 1].day), oldestSaleTime(shopId)]);
  for (const d of days) if (oldest === null || d.end < oldest) empty.add(d.day);
  const repairs = repairsByIdOf(inputs.repairs);
  for (const r of rows)
    if (!empty.has(r.day) && r.stamp === stamp && isDayFigures(r.figures) && repairLabelsHold(r.figures, repairs))
      kept.set(r.day, r.figures);
  return { days, kept, empty };
}

const isKnown = (k: { kept: Map<string, DayFigures>; empty: Set<string> }, d: DaySpan) => k.kept.has(d.day) || k.empty.has(d.day);

/** A period's first figures (without the category tree), and the trees of its parts that add up to its tree. */
export interface FirstFigures {
  analytics: SalesAnalytics;
  trees: KeptTree[];
}

/**
 * The period's figures without the single sales and sold lines, from the kept days and this device's
 * other sales of the period; null when too few of its closed days are kept to be quicker than the whole.
 * The category tree is left to add up from `trees` (`addUpTrees`, in the statistics worker).
 */
export async function firstFigures(
  shopId: string,
  range: { start: Date; end: Date },
  inputs: FigureInputs,
  now: Date = new Date(),
): Promise<FirstFigures | null> {
  const known = await keptOf(shopId, range, inputs, now);
  const { days, kept } = known;
  let knownDays = days.filter((d) => isKnown(known, d));
  if (days.length - knownDays.length > MOST_DAYS_NOT_KEPT) return null;
  let rows = await loadLocalSpans(shopId, spansOutside(range, knownDays));
  // A receipt on two days of the period counts once, on the newer: such days are worked out with the rest.
  const shared = daysSharingReceipts(
    knownDays.filter((d) => kept.has(d.day)).map((d) => [d.day, kept.get(d.day)!.receipts]),
    receiptHashes(rows),
  );
  if (shared.size) {
    knownDays = knownDays.filter((d) => !shared.has(d.day));
    rows = await loadLocalSpans(shopId, spansOutside(range, knownDays));
  }
  const keptDays = knownDays.filter((d) => kept.has(d.day));
  const rest = computeSalesAnalytics({
    ...inputs,
    transactions: rows,
    start: range.start,
    end: range.end,
    withSales: false,
    withSoldLines: false,
  });
  const parts = [dayFiguresOf(rest), ...keptDays.map((d) => kept.get(d.day)!)];
  return { analytics: addUpFigures(parts, rest.repairCount), trees: parts.map((p) => p.tree) };
}

/**
 * The kept days (with the hashes of their receipts) that share a receipt with another of them or with
 * the rows read for the rest of the period, or, once those join the rest, with what the rest then holds.
 */
function daysSharingReceipts(days: readonly (readonly [string, readonly number[]])[], inRows: readonly number[]): Set<string> {
  const rest = new Set(inRows);
  const moved = new Set<string>();
  for (let more = true; more;) {
    more = false;
    const count = new Map<number, number>();
    for (const [day, hashes] of days) if (!moved.has(day)) for (const h of hashes) count.set(h, (count.get(h) ?? 0) + 1);
    for (const [day, hashes] of days) {
      if (moved.has(day) || !hashes.some((h) => rest.has(h) || count.get(h)! > 1)) continue;
      moved.add(day);
      for (const h of hashes) rest.add(h);
      more = true;
    }
  }
  return moved;
}

/** The closed days of the period whose figures are not kept (with these inputs). */
export async function daysToKeep(
  shopId: string,
  range: { start: Date; end: Date },
  inputs: FigureInputs,
  now: Date = new Date(),
): Promise<DaySpan[]> {
  const known = await keptOf(shopId, range, inputs, now);
  return known.days.filter((d) => !isKnown(known, d));
}

export { keepDays };
