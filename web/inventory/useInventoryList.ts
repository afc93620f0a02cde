// The inventory page's list state: the loaded rows, the search (applied 300 ms
// after the last key), the filters and the sort, reloaded whenever the shop's
// stock changes here or on the back-end.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { loadLocalCatalogue, type Tile } from "../stock/catalogue";
import { useInventoryAutoRefresh } from "../stock/useInventoryAutoRefresh";
import { narrowingFilter } from "../shared/narrowingSearch";
import {
  filterInventory,
  inventorySearchWords,
  loadInventoryList,
  loadInventoryRows,
  NO_FILTERS,
  sortInventory,
  suppliersOf,
  withRowsReplaced,
  type InventoryFilters,
  type InventoryRow,
  type SortKey,
} from "./inventoryList";
import { lowStockPanel } from "./reorder";

export const SEARCH_DELAY_MS = 300;

export function useInventoryList(shopId: string | null) {
  const [rows, setRows] = useState<InventoryRow[]>([]);
  const [suppliers, setSuppliers] = useState<string[]>([]);
  const [tiles, setTiles] = useState<Tile[]>([]);
  const [folders, setFolders] = useState<Tile[]>([]);
  const [loading, setLoading] = useState(true);
  const [filters, setFilters] = useState<InventoryFilters>(NO_FILTERS);
  const [typed, setTyped] = useState("");
  const [sort, setSort] = useState<{ key: SortKey; ascending: boolean }>({ key: "item_name", ascending: true });

  const reload = useCallback(async () => {
    if (!shopId) return;
    const [list, catalogue] = await Promise.all([loadInventoryList(shopId), loadLocalCatalogue(shopId)]);
    setTiles(catalogue.tiles);
    setFolders(catalogue.tiles.filter((t) => t.type === "folder").sort((a, b) => a.name.localeCompare(b.name)));
    setRows(list.rows);
    setSuppliers(list.suppliers);
    setLoading(false);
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
  useInventoryAutoRefresh(shopId, () => void (held.current || reload()), { tables: ["inventory", "stockBatches"] });

  useEffect(() => {
    const timer = setTimeout(() => setFilters((f) => (f.search === typed ? f : { ...f, search: typed })), SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [typed]);

  // Sorted once per list or order, then filtered by category, supplier and stock; a keystroke
  // only searches those (filtering keeps the order), and a narrower search only the rows it
  // showed a moment ago.
  const sorted = useMemo(() => sortInventory(rows, sort.key, sort.ascending), [rows, sort]);
  const { category, supplier, stock, search } = filters;
  const filtered = useMemo(() => filterInventory(sorted, { category, supplier, stock, search: "" }), [sorted, category, supplier, stock]);
  const [searchFilter] = useState(() => narrowingFilter((r: InventoryRow) => r.searchText));
  const shown = useMemo(() => searchFilter(filtered, inventorySearchWords(search)), [searchFilter, filtered, search]);
  const panel = useMemo(() => lowStockPanel(rows), [rows]);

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
