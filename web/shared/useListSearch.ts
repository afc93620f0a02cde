// The search text a list filters by. A list of this device's rows is filtered
// in memory with the keystroke itself, so its results are painted in the
// keystroke's frame; a list so long that the filter costs a good part of a
// frame filters the text React lets wait, so a newer key is drawn first.
import { useDeferredValue } from "react";

/** Rows a keystroke filters at once: a few milliseconds of the page's time. */
const FILTER_AT_ONCE_ROWS = 20_000;

export function useListSearch(typed: string, rows: number): string {
  const atOnce = rows <= FILTER_AT_ONCE_ROWS;
  // A short list defers nothing: a deferred text that changed would draw the whole page a second
  // time after each keystroke, for nothing.
  const deferred = useDeferredValue(atOnce ? "" : typed);
  return atOnce ? typed : deferred;
}
