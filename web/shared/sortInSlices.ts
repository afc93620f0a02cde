// Sorting a long list without holding up the page: runs of the list are sorted, then merged pair
// by pair, and the page gets its turn whenever a slice has run its time. The order is the one
// `Array.prototype.sort` gives (stable: equal rows keep their order in the list).
import { sliceClock, yieldToPage } from "./pageTurn";

/** Rows sorted at once as one run: a few milliseconds of work. */
const RUN = 2_048;

/** The rows in order, or null once `wanted` says the answer is no longer wanted. */
export async function sortInSlices<T>(rows: readonly T[], compare: (a: T, b: T) => number, wanted: () => boolean): Promise<T[] | null> {
  let from: T[] = [];
  for (let i = 0; i < rows.length; i += RUN) {
    const run = rows.slice(i, i + RUN).sort(compare);
    for (const r of run) from.push(r);
    await yieldToPage();
    if (!wanted()) return null;
  }
  const clock = sliceClock();
  let to: T[] = new Array<T>(from.length);
  for (let width = RUN; width < from.length; width *= 2) {
    for (let left = 0; left < from.length; left += 2 * width) {
      const mid = Math.min(left + width, from.length);
      const end = Math.min(left + 2 * width, from.length);
      let a = left;
      let b = mid;
      // Runs already in order (a list read in the order it is sorted by) are copied, not compared row by row.
      if (mid < end && compare(from[mid - 1], from[mid]) <= 0) {
        for (let k = left; k < end; k++) to[k] = from[k];
        continue;
      }
      for (let k = left; k < end; k++) {
        // The left run's row first on a tie: the merge keeps the order of equal rows.
        to[k] = a < mid && (b >= end || compare(from[a], from[b]) <= 0) ? from[a++] : from[b++];
        if (clock.due()) {
          await clock.turn();
          if (!wanted()) return null;
        }
      }
    }
    [from, to] = [to, from];
  }
  return from;
}

/**
 * The new order of a sorted list after a few of its rows changed (rows of `next` not in `before`,
 * by identity) or went: the others keep their places and the new rows are put in theirs, each
 * after its equals. Null when more than `most` rows are new: sort the list again instead.
 */
export function withRowsPlaced<T>(
  before: readonly T[],
  sorted: readonly T[],
  next: readonly T[],
  compare: (a: T, b: T) => number,
  most = 500,
): T[] | null {
  const had = new Set(before);
  const added: T[] = [];
  for (const r of next) {
    if (had.has(r)) continue;
    added.push(r);
    if (added.length > most) return null;
  }
  // Every row of before still there, or the list without the rows that went.
  const allKept = next.length - added.length === before.length;
  const now = allKept ? null : new Set(next);
  const kept = now ? sorted.filter((r) => now.has(r)) : [...sorted];
  for (const r of added) {
    let lo = 0;
    let hi = kept.length;
    while (lo < hi) {
      const m = (lo + hi) >>> 1;
      if (compare(kept[m], r) <= 0) lo = m + 1;
      else hi = m;
    }
    kept.splice(lo, 0, r);
  }
  return kept;
}
