// The inventory page's list state: the loaded rows, the search (run in memory
// with each key), the filters and the sort, brought up to date whenever the
// shop's stock changes here or on the back-end.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useListSearch } from "../shared/useListSearch";
import { useSortedRows } from "../shared/useSortedRows";
import { loadLocalTiles, type Tile } from "../stock/catalogue";
import { useInventoryAutoRefresh } from "../stock/useInventoryAutoRefresh";
import { narrowingFilter } from "../shared/narrowingSearch";
import {
  filterInventory,
  inventoryOrder,
  inventorySearchWords,
  loadInventoryFirstRows,
  loadInventoryList,
  loadInventoryRows,
  NO_FILTERS,
  suppliersOf,
  withRowsReplaced,
  type InventoryFilters,
  type InventoryRow,
  type SortKey,
} from "./inventoryList";
import { lowStockItems, lowStockOrder, lowStockTabs } from "./reorder";

export function useInventoryList(shopId: string | null) {
  const [rows, setRows] = useState<InventoryRow[]>([]);
  const [suppliers, setSuppliers] = useState<string[]>([]);
  const [tiles, setTiles] = useState<Tile[]>([]);
  const [folders, setFolders] = useState<Tile[]>([]);
  const [loading, setLoading] = useState(true);
  const [picked, setFilters] = useState<InventoryFilters>(NO_FILTERS);
  const [typed, setTyped] = useState("");
  const [sort, setSort] = useState<{ key: SortKey; ascending: boolean }>({ key: "item_name", ascending: true });

  // Whether `rows` holds the whole list: the first read of a shop shows a screenful by name
  // before the rest. Only the newest read may set the list.
  const [complete, setComplete] = useState(false);
  const completeFor = useRef<string | null>(null);
  const reads = useRef(0);
  const reload = useCallback(async () => {
    if (!shopId) return;
    const read = ++reads.current;
    // The first screen's few requests go before the whole list's many.
    const first = completeFor.current === shopId ? null : loadInventoryFirstRows(shopId);
    if (first) {
      setComplete(false);
      const rows = await first;
      if (read === reads.current) {
        setRows(rows);
        setLoading(false);
      }
    }
    const [list, { tiles }] = await Promise.all([loadInventoryList(shopId), loadLocalTiles(shopId)]);
    if (read !== reads.current) return;
    setTiles(tiles);
    setFolders(tiles.filter((t) => t.type === "folder").sort((a, b) => a.name.localeCompare(b.name)));
    setRows(list.rows);
    setSuppliers(list.suppliers);
    setLoading(false);
    completeFor.current = shopId;
    setComplete(true);
  }, [shopId]);

  useEffect(() => {
    void reload();
  }, [reload]);
  /** Reads these items again (after this page wrote them) and lays them over the list, leaving the rest as it is. */
  const refreshRows = useCallback(
    async (ids: readonly string[]) => {
      if (!shopId || ids.length === 0) return;
      const { rows: changed, gone } = await loadInventoryRows(shopId, ids);
      setRows((current) => withRowsReplaced(current, changed, gone));
      setSuppliers((current) => suppliersOf(changed, current));
    },
    [shopId],
  );
  // Held while this page writes many rows (an import): each of its writes would read the whole
  // list again; the writer reloads once when it is done.
  const held = useRef(false);
  const holdReloads = useCallback((on: boolean) => {
    held.current = on;
  }, []);
  // A change of named items reads those items; any other change (a batch, a store-wide write) the whole list.
  useInventoryAutoRefresh(
    shopId,
    (change) => {
      if (held.current) return;
      void (change.table === "inventory" && change.ids ? refreshRows(change.ids) : reload());
    },
    { tables: ["inventory", "stockBatches"] },
  );

  const search = useListSearch(typed, rows.length);
  const filters = useMemo(() => (picked.search === search ? picked : { ...picked, search }), [picked, search]);

  // Sorted once per list or order, then filtered by category, supplier and stock; a keystroke
  // only searches those (filtering keeps the order), and a narrower search only the rows it
  // showed a moment ago.
  // A long list is sorted in slices, the page drawn between them.
  const order = useMemo(() => inventoryOrder(sort.key, sort.ascending), [sort]);
  const sorted = useSortedRows(rows, order);
  const { category, supplier, stock } = filters;
  const filtered = useMemo(() => filterInventory(sorted, { category, supplier, stock, search: "" }), [sorted, category, supplier, stock]);
  const [searchFilter] = useState(() => narrowingFilter((r: InventoryRow) => r.searchText));
  const shown = useMemo(() => searchFilter(filtered, inventorySearchWords(search)), [searchFilter, filtered, search]);
  // Counted over the whole list only, not over a first screen.
  const low = useMemo(() => lowStockItems(complete ? rows : []), [rows, complete]);
  const lowSorted = useSortedRows(low, lowStockOrder);
  const panel = useMemo(() => lowStockTabs(lowSorted), [lowSorted]);

  const sortBy = useCallback(
    (key: SortKey) => setSort((s) => (s.key === key ? { key, ascending: !s.ascending } : { key, ascending: true })),
    [],
  );
  const clear = () => {
    setTyped("");
    setFilters(NO_FILTERS);
  };

  return {
    rows,
    complete,
    shown,
    suppliers,
    tiles,
    folders,
    loading,
    reload,
    refreshRows,
    holdReloads,
    filters,
    setFilters,
    typed,
    setTyped,
    sort,
    sortBy,
    clear,
    panel,
  };
}
