// The customers page's list: this device's customers that match the search,
// shown at once, then again once the back-end's matches are merged in; the
// search applies 300 ms after the last key, and a local change reloads it.
import { useCallback, useEffect, useMemo, useState } from "react";
import { DB_UPDATED_EVENT, type DbUpdatedDetail } from "../data/storage";
import { loadLocalCustomers, refreshCustomersFromBackend, sortCustomers, type Customer, type CustomerSort } from "./customerData";

export const SEARCH_DELAY_MS = 300;

export function useCustomerList(shopId: string | null) {
  const [customers, setCustomers] = useState<Customer[]>([]);
  const [loading, setLoading] = useState(true);
  const [typed, setTyped] = useState("");
  const [search, setSearch] = useState("");
  const [sort, setSort] = useState<CustomerSort>({ column: "last_visit", ascending: false });

  const reload = useCallback(async () => {
    if (!shopId) return;
    setCustomers(await loadLocalCustomers(shopId, search));
    setLoading(false);
  }, [shopId, search]);

  useEffect(() => {
    const timer = setTimeout(() => setSearch(typed), SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [typed]);

  useEffect(() => {
    if (!shopId) return;
    let stale = false;
    void (async () => {
      await reload();
      await refreshCustomersFromBackend(shopId, search);
      if (!stale) await reload();
    })();
    return () => {
      stale = true;
    };
  }, [shopId, search, reload]);

  useEffect(() => {
    const onDb = (e: Event) => {
      const d = (e as CustomEvent<DbUpdatedDetail>).detail;
      if (d?.table === "customers" && (!d.shopId || d.shopId === shopId)) void reload();
    };
    window.addEventListener(DB_UPDATED_EVENT, onDb);
    return () => window.removeEventListener(DB_UPDATED_EVENT, onDb);
  }, [shopId, reload]);

  const shown = useMemo(() => sortCustomers(customers, sort), [customers, sort]);
  const sortBy = (column: CustomerSort["column"]) => setSort((s) => (s.column === column ? { column, ascending: !s.ascending } : { column, ascending: column === "name" }));
  return { shown, loading, typed, setTyped, sort, sortBy, reload };
}
