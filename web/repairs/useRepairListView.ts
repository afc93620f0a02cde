// What the repairs list shows: the search typed (filtered with the keystroke itself), the filters
// and the sort, the rows that match them, and the window of those rows that is drawn.
import { useCallback, useMemo, useRef, useState } from "react";
import type { StoreRow } from "../data/storage";
import type { ShopSettings } from "../settings/settingsKeys";
import { useListSearch } from "../shared/useListSearch";
import { useRowWindow } from "../shared/useRowWindow";
import { useSortedRows } from "../shared/useSortedRows";
import { indexTransactionsByRepair } from "../sale/repairLines";
import {
  DEFAULT_SORT,
  NO_FILTERS,
  PAGE_ROWS,
  batchSizes,
  filterRepairs,
  paymentCell,
  repairOrder,
  type ListFilters,
  type PaymentCell,
  type SortState,
  type ValueFilterColumn,
} from "./repairList";
import type { Repair } from "./repairRecord";

/** A row's height before the first one is measured (the style sheet gives rows this height). */
const ROW_HEIGHT = 52;

export function useRepairListView(repairs: Repair[], transactions: StoreRow<"transactions">[], settings: ShopSettings | null) {
  const [typed, setTyped] = useState("");
  const [filters, setFilters] = useState<ListFilters>(NO_FILTERS);
  const [sort, setSort] = useState<SortState>(DEFAULT_SORT);
  const [visible, setVisible] = useState(PAGE_ROWS);
  const remembered = useRef(new Map<string, number>());
  const search = useListSearch(typed, repairs.length);

  const current = useMemo(() => ({ ...filters, search }), [filters, search]);
  // Any change of search, filter or sort goes back to the first rows, in the same render rather than one more after it.
  const [shownFor, setShownFor] = useState({ current, sort });
  if (shownFor.current !== current || shownFor.sort !== sort) {
    setShownFor({ current, sort });
    setVisible(PAGE_ROWS);
  }
  // Sorted once per list or order (a big shop's in slices, the last order shown meanwhile); a
  // keystroke only filters (filtering keeps the order).
  const order = useMemo(() => repairOrder(sort), [sort]);
  const sorted = useSortedRows(repairs, order);
  const matching = useMemo(() => filterRepairs(sorted, current, settings), [sorted, current, settings]);
  const batches = useMemo(() => batchSizes(repairs), [repairs]);
  // Keyed by every id the sales name: the index does not change when only the repairs do.
  const txByRepair = useMemo(() => indexTransactionsByRepair(transactions, null), [transactions]);
  const shownCount = Math.min(visible, matching.length);
  const tableWrap = useRef<HTMLDivElement | null>(null);
  const win = useRowWindow(tableWrap, shownCount, { rowHeight: ROW_HEIGHT, rowSelector: ".repairs-row", resetKey: shownFor });
  const rows = useMemo(() => matching.slice(win.start, win.end), [matching, win.start, win.end]);
  // A row's cell keeps its object while it shows the same, so that the row is not drawn again.
  const lastCells = useRef(new Map<string, PaymentCell>());
  const payments = useMemo(() => {
    const out = new Map<string, PaymentCell>();
    for (const r of rows) {
      const cell = paymentCell(r, txByRepair.get(r.id) ?? [], remembered.current);
      const last = lastCells.current.get(r.id);
      const same = last && last.state === cell.state && last.paid === cell.paid && last.shown === cell.shown && last.title === cell.title;
      out.set(r.id, same ? last : cell);
    }
    lastCells.current = out;
    return out;
  }, [rows, txByRepair]);

  const setValues = useCallback(
    (column: ValueFilterColumn, values: string[]) => setFilters((f) => ({ ...f, values: { ...f.values, [column]: values } })),
    [],
  );
  const clearAll = () => {
    setTyped("");
    setFilters(NO_FILTERS);
    setSort(DEFAULT_SORT);
  };

  return {
    typed,
    setTyped,
    filters,
    setFilters,
    sort,
    setSort,
    visible,
    setVisible,
    search,
    current,
    matching,
    batches,
    tableWrap,
    win,
    rows,
    payments,
    setValues,
    clearAll,
  };
}
