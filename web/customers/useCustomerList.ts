// The customers page's list: this device's customers that match the search,
// shown at once, then again once the back-end's matches are merged in. The
// customers read here are filtered in memory with each key; the back-end is
// asked 300 ms after the last key. A local
// change reads them again.
import { useCallback, useEffect, useRef, useState } from "react";
import { useListSearch } from "../shared/useListSearch";
import { DB_UPDATED_EVENT, type DbUpdatedDetail } from "../data/storage";
import { localStore } from "../shared/webStorage";
import {
  loadLocalCustomersFirst,
  matchesCustomer,
  refreshCustomersFromBackend,
  searchWords,
  type Customer,
  type CustomerSort,
} from "./customerData";

const SEARCH_DELAY_MS = 300;

const SORT_COLUMNS = new Set(["name", "repair_count", "total_spend", "last_visit"]);
const DEFAULT_SORT: CustomerSort = { column: "last_visit", ascending: false };

/** A staff member's saved sort: {column, direction}, as kept under `customer-sort-{staff id}`. */
function readSavedSort(staffId: string | null | undefined): CustomerSort | null {
  if (!staffId) return null;
  try {
    const saved = JSON.parse(localStore()?.getItem(`customer-sort-${staffId}`) ?? "null") as { column?: string; direction?: string } | null;
    if (!saved || !SORT_COLUMNS.has(String(saved.column))) return null;
    return { column: saved.column as CustomerSort["column"], ascending: saved.direction === "asc" };
  } catch {
    return null;
  }
}

function saveSort(staffId: string | null | undefined, sort: CustomerSort): void {
  if (!staffId) return;
  try {
    localStore()?.setItem(`customer-sort-${staffId}`, JSON.stringify({ column: sort.column, direction: sort.ascending ? "asc" : "desc" }));
  } catch {
    // Not kept; the list still sorts.
  }
}

export function useCustomerList(shopId: string | null, staffId?: string | null) {
  // Every local customer of the shop, newest visit first; the search filters them in memory.
  const [all, setAll] = useState<Customer[]>([]);
  const [loading, setLoading] = useState(true);
  const [typed, setTyped] = useState("");
  const search = useListSearch(typed, all.length);
  const [remoteSearch, setRemoteSearch] = useState("");
  const [sort, setSort] = useState<CustomerSort>(() => readSavedSort(staffId) ?? DEFAULT_SORT);
  // The staff member's own order, once they are known.
  useEffect(() => {
    const saved = readSavedSort(staffId);
    if (saved) setSort(saved);
  }, [staffId]);

  // The first read shows a screenful of the latest visits as soon as the index gives it (when the
  // list is in that order), then every customer; a later read replaces the list once it is whole.
  // Only the newest read may set the list.
  const reads = useRef(0);
  const shownFor = useRef<string | null>(null);
  const sortNow = useRef(sort);
  sortNow.current = sort;
  const reload = useCallback(async () => {
    if (!shopId) return;
    const read = ++reads.current;
    await loadLocalCustomersFirst(shopId, (rows, done) => {
      if (read !== reads.current) return;
      const byVisit = sortNow.current.column === "last_visit" && !sortNow.current.ascending;
      if (!done && (shownFor.current === shopId || !byVisit)) return;
      shownFor.current = shopId;
      setAll(rows);
      setLoading(false);
    });
  }, [shopId]);
  // Those that match the search, worked out only when asked for (an export): the page's list
  // filters its own rows, built once, at each search.
  const matching = useCallback(() => {
    const words = searchWords(search);
    return words.length ? all.filter((c) => matchesCustomer(c, words)) : all;
  }, [all, search]);

  useEffect(() => {
    const timer = setTimeout(() => setRemoteSearch(typed), SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [typed]);

  // The search the back-end has answered; until the typed one is, the search says it is busy.
  const [answered, setAnswered] = useState<string | null>(null);
  useEffect(() => {
    if (!shopId) return;
    let stale = false;
    void (async () => {
      try {
        // Read again (and the list built again) only when the back-end brought something new.
        const changed = await refreshCustomersFromBackend(shopId, remoteSearch);
        if (!stale && changed > 0) await reload();
      } finally {
        if (!stale) setAnswered(remoteSearch);
      }
    })();
    return () => {
      stale = true;
    };
  }, [shopId, remoteSearch, reload]);
  const searching = !!shopId && (typed !== remoteSearch || answered !== remoteSearch);
  useEffect(() => {
    void reload();
  }, [reload]);

  // While an import writes batch after batch, the list is read once at its end rather than after each.
  const held = useRef(false);
  const holdReloads = useCallback((on: boolean) => {
    held.current = on;
  }, []);
  useEffect(() => {
    const onDb = (e: Event) => {
      const d = (e as CustomEvent<DbUpdatedDetail>).detail;
      if (held.current) return;
      if (d?.table === "customers" && (!d.shopId || d.shopId === shopId)) void reload();
    };
    window.addEventListener(DB_UPDATED_EVENT, onDb);
    return () => window.removeEventListener(DB_UPDATED_EVENT, onDb);
  }, [shopId, reload]);

  const sortBy = useCallback(
    (column: CustomerSort["column"]) =>
      setSort((sort) => {
        const next = sort.column === column ? { column, ascending: !sort.ascending } : { column, ascending: column === "name" };
        saveSort(staffId, next);
        return next;
      }),
    [staffId],
  );
  return { customers: all, matching, search, searching, loading, typed, setTyped, sort, sortBy, reload, holdReloads };
}
