// The sales records' list: the period's rows (or the trade-ins) in the chosen order, the typed search
// over them, the sales from outside the period that a search of two or more letters finds, and the
// scanned receipt; and the refunds of each sale.
import { useCallback, useEffect, useMemo, useState } from "react";
import { isWithinPeriod } from "../analytics/periods";
import type { PeriodRange } from "../analytics/periods";
import { repositories } from "../data/storage";
import { sliceClock, yieldToPage } from "../shared/pageTurn";
import { dedupeTransactionsByReceipt, type StoredTransaction } from "../transactions/transactionLoading";
import {
  addMissing,
  createRowScanner,
  deepSearch,
  deepSearchApplies,
  isTradeIn,
  rowSearch,
  sortTransactions,
  type SortOrder,
} from "./salesRecords";
import { searchCandidates } from "./searchCache";

/**
 * The rows a new search finds before its list is drawn: more than a tall screen shows from the top,
 * where a new search puts the list. The rest are found after that frame is painted.
 */
const FIRST_ROWS = 120;
/** The length of a slice of the rest of a search, in milliseconds: input and frames get in between. */
const SLICE_MS = 4;

/** Runs `work` once the next frame has been painted (or a moment later where no frames are drawn); returns a cancel. */
function afterPaint(work: () => void): () => void {
  let live = true;
  let started = false;
  const go = () => {
    if (started) return;
    started = true;
    void yieldToPage().then(() => live && work());
  };
  const frame = typeof requestAnimationFrame === "function" ? requestAnimationFrame(go) : null;
  const timer = setTimeout(go, 100);
  return () => {
    live = false;
    if (frame !== null) cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

export interface SalesRecordListInput {
  shopId: string | null;
  search: string;
  tradeOnly: boolean;
  /** The period's rows, less the ones deleted here. */
  loaded: StoredTransaction[];
  gone: Set<string>;
  range: PeriodRange;
  order: SortOrder;
  scanned: StoredTransaction | null;
}

/** An empty list in place of `list`, the same one where it is empty already. */
const keepEmpty = <T>(list: T[]): T[] => (list.length ? [] : list);

export function useSalesRecordList({ shopId, search, tradeOnly, loaded, gone, range, order, scanned }: SalesRecordListInput) {
  const [deep, setDeep] = useState<StoredTransaction[]>([]);
  const [searching, setSearching] = useState(false);
  const [tradeList, setTradeList] = useState<StoredTransaction[]>([]);

  // ---- Deep search and the trade-in list ------------------------------------------------
  useEffect(() => {
    if (!shopId || !deepSearchApplies(search)) {
      // The same empty list again: a new one would work the whole list out again at this keystroke.
      setDeep(keepEmpty);
      return;
    }
    let live = true;
    const timer = setTimeout(() => {
      setSearching(true);
      void Promise.all([searchCandidates(shopId), repositories.inventory.shopRows(shopId).catch(() => [])])
        .then(([candidates, stock]) => {
          if (live) setDeep(deepSearch(candidates, search, stock));
        })
        .catch(() => live && setDeep([]))
        .finally(() => live && setSearching(false));
    }, 300);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [search, shopId]);

  useEffect(() => {
    if (!shopId || !tradeOnly) {
      setTradeList(keepEmpty);
      return;
    }
    let live = true;
    setSearching(true);
    void searchCandidates(shopId)
      .then((rows) => live && setTradeList(dedupeTransactionsByReceipt(rows.filter(isTradeIn))))
      .catch(() => live && setTradeList([]))
      .finally(() => live && setSearching(false));
    return () => {
      live = false;
    };
  }, [shopId, tradeOnly]);

  // ---- The displayed list ---------------------------------------------------------------
  // The period's rows (or the trade-ins) once per list and order; a keystroke only filters them.
  const base = useMemo(() => {
    const list = tradeOnly
      ? addMissing(
          loaded.filter(isTradeIn),
          tradeList.filter((t) => !gone.has(t.id)),
        )
      : loaded.filter((t) => isWithinPeriod(t.created_at, range.start, range.end));
    return sortTransactions(dedupeTransactionsByReceipt(list), order).map(rowSearch);
  }, [loaded, tradeOnly, tradeList, gone, range, order]);

  // A keystroke that adds a letter looks only through the rows the last one kept; a new search finds
  // the rows at the top of the list first and the rest once the frame that shows them is painted.
  const [scanner] = useState(createRowScanner);
  const listOf = useCallback(
    (q: string, firstRows?: number) => {
      let extra: StoredTransaction[] = [];
      if (q.length >= 2) extra = deep.filter((t) => !gone.has(t.id));
      if (
        scanned &&
        !gone.has(scanned.id) &&
        isWithinPeriod(scanned.created_at, range.start, range.end) &&
        (!tradeOnly || isTradeIn(scanned))
      )
        extra = [scanned, ...extra];
      // Rows from outside the list are ordered in among all of it. Only a new search stops at its
      // first rows: it puts the list back at its top.
      const found = scanner.search(base, q, extra.length ? undefined : firstRows);
      const merged = addMissing(found.rows, extra);
      // Only rows from outside the list need the list collapsed and ordered again.
      const rows = merged.length === found.rows.length ? found.rows : sortTransactions(dedupeTransactionsByReceipt(merged), order);
      return { rows, done: found.done };
    },
    [base, deep, scanned, range, tradeOnly, order, gone, scanner],
  );
  const q = search.trim().toLowerCase();
  const first = useMemo(() => listOf(q, FIRST_ROWS), [listOf, q]);
  // The whole list once the rest of a search has been found, for the list it completes.
  const [rest, setRest] = useState<{ of: typeof first; list: typeof first } | null>(null);
  const list = rest?.of === first ? rest.list : first;
  useEffect(() => {
    if (first.done) return;
    let live = true;
    const cancel = afterPaint(async () => {
      const clock = sliceClock(SLICE_MS);
      while (!scanner.resume(clock.due)) {
        await clock.turn();
        if (!live) return;
      }
      if (live) setRest({ of: first, list: listOf(q) });
    });
    return () => {
      live = false;
      cancel();
    };
  }, [first, scanner, listOf, q]);
  const rows = list.rows;
  /** Every row of the list, the search finished first where it is still going (for an export or a print). */
  const allRows = useCallback(() => {
    if (list.done) return list.rows;
    scanner.resume(() => false);
    const whole = listOf(q);
    setRest({ of: first, list: whole });
    return whole.rows;
  }, [list, first, scanner, listOf, q]);

  const refundsOf = useMemo(() => {
    const map = new Map<string, StoredTransaction[]>();
    for (const t of loaded)
      if (t.type === "refund" && t.original_transaction_id) {
        const list = map.get(t.original_transaction_id) ?? [];
        list.push(t);
        map.set(t.original_transaction_id, list);
      }
    return map;
  }, [loaded]);

  return { rows, allRows, refundsOf, deep, searching };
}
