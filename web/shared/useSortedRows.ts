// A list's rows in order, sorted at once when the list is short and in slices when it is long,
// so that no frame waits for the sort of a whole big shop.
import { useEffect, useMemo, useRef, useState } from "react";
import { sortInSlices, withRowsPlaced } from "./sortInSlices";

/**
 * Rows sorted at once: a few milliseconds of the page's time. A sort compares each row with many
 * others (a collator's comparison costs a microsecond), so it slices far shorter lists than a filter.
 */
export const SORT_AT_ONCE_ROWS = 2_000;

type Sorted<T> = { rows: readonly T[]; compare: (a: T, b: T) => number; sorted: readonly T[] };

/**
 * `rows` in the order of `compare` (keep both stable between renders). A long list is sorted in
 * slices with the page's turns between them, showing the last order meanwhile; a few changed
 * rows of a long list are put in their places at once.
 */
export function useSortedRows<T>(rows: readonly T[], compare: (a: T, b: T) => number): readonly T[] {
  const atOnce = rows.length <= SORT_AT_ONCE_ROWS;
  const now = useMemo(() => (atOnce ? [...rows].sort(compare) : null), [atOnce, rows, compare]);
  const [sliced, setSliced] = useState<Sorted<T> | null>(null);
  const shown = useRef<readonly T[]>([]);

  useEffect(() => {
    if (atOnce || (sliced?.rows === rows && sliced.compare === compare)) return;
    const placed = sliced?.compare === compare ? withRowsPlaced(sliced.rows, sliced.sorted, rows, compare) : null;
    if (placed) {
      setSliced({ rows, compare, sorted: placed });
      return;
    }
    let wanted = true;
    void sortInSlices(rows, compare, () => wanted).then((sorted) => {
      if (sorted) setSliced({ rows, compare, sorted });
    });
    return () => {
      wanted = false;
    };
  }, [atOnce, rows, compare, sliced]);

  const out = now ?? (sliced?.rows === rows && sliced.compare === compare ? sliced.sorted : shown.current);
  shown.current = out;
  return out;
}
