// The sales records' list: the period's rows (or the trade-ins) in the chosen order, the typed search
// over them, the sales from outside the period that a search of two or more letters finds, and the
// scanned receipt; and the refunds of each sale.
import { useEffect, useMemo, useState } from "react";
import { isWithinPeriod } from "../analytics/periods";
import type { PeriodRange } from "../analytics/periods";
import { repositories } from "../data/storage";
import { dedupeTransactionsByReceipt, type StoredTransaction } from "../transactions/transactionLoading";
import {
  addMissing,
  deepSearch,
  deepSearchApplies,
  isTradeIn,
  narrowingQuickFilter,
  rowSearch,
  sortTransactions,
  type SortOrder,
} from "./salesRecords";
import { searchCandidates } from "./searchCache";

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

export function useSalesRecordList({ shopId, search, tradeOnly, loaded, gone, range, order, scanned }: SalesRecordListInput) {
  const [deep, setDeep] = useState<StoredTransaction[]>([]);
  const [searching, setSearching] = useState(false);
  const [tradeList, setTradeList] = useState<StoredTransaction[]>([]);

  // ---- Deep search and the trade-in list ------------------------------------------------
  useEffect(() => {
    if (!shopId || !deepSearchApplies(search)) {
      setDeep([]);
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
      setTradeList([]);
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

  // A keystroke that adds a letter looks only through the rows the last one kept.
  const [quickFilter] = useState(narrowingQuickFilter);
  const rows = useMemo(() => {
    const q = search.trim().toLowerCase();
    const list = quickFilter(base, q);
    let extra: StoredTransaction[] = [];
    if (q.length >= 2) extra = deep.filter((t) => !gone.has(t.id));
    if (
      scanned &&
      !gone.has(scanned.id) &&
      isWithinPeriod(scanned.created_at, range.start, range.end) &&
      (!tradeOnly || isTradeIn(scanned))
    )
      extra = [scanned, ...extra];
    const merged = addMissing(list, extra);
    // Only rows from outside the list need the list collapsed and ordered again.
    return merged.length === list.length ? list : sortTransactions(dedupeTransactionsByReceipt(merged), order);
  }, [base, search, deep, scanned, range, tradeOnly, order, gone, quickFilter]);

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

  return { rows, refundsOf, deep, searching };
}
