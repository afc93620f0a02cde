// The till's catalogue state: the shop's local stock items, tiles and links,
// the search built over them, and the background refresh that keeps them fresh.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { pullTablesFromServer } from "../../data/syncPull";
import { loadLocalCatalogue, refreshTilesFromServer, type Catalogue, type StockItem } from "../../stock/catalogue";
import { buildTillSearch, type TillSearch } from "../tillSearch";
import { useInventoryAutoRefresh } from "../../stock/useInventoryAutoRefresh";

const CATALOGUE_TABLES = ["inventory", "posServices", "inventoryPosServices", "paymentGateways"];

async function refreshTillExtras(shopId: string): Promise<void> {
  await refreshTilesFromServer(shopId);
  await pullTablesFromServer(shopId, "paymentGateways");
}

const EMPTY: Catalogue = { items: [], tiles: [], links: [] };

export interface TillCatalogueState {
  catalogue: Catalogue;
  search: TillSearch;
  itemsById: Map<string, StockItem>;
  /** Reads the catalogue from the local database again. */
  reload: () => Promise<void>;
}

export function useTillCatalogue(shopId: string | null): TillCatalogueState {
  const [catalogue, setCatalogue] = useState<Catalogue>(EMPTY);
  const reload = useCallback(async () => {
    if (!shopId) return;
    setCatalogue(await loadLocalCatalogue(shopId));
  }, [shopId]);
  useEffect(() => {
    void reload();
  }, [reload]);
  useInventoryAutoRefresh(shopId, () => void reload(), { tables: CATALOGUE_TABLES, alsoRefresh: refreshTillExtras });
  // Built again for each catalogue read, from the last build's texts where they are unchanged.
  const lastSearch = useRef<TillSearch | undefined>(undefined);
  const search = useMemo(() => buildTillSearch(catalogue, lastSearch.current), [catalogue]);
  useEffect(() => {
    lastSearch.current = search;
  }, [search]);
  const itemsById = useMemo(() => new Map(catalogue.items.map((i) => [i.id, i])), [catalogue]);
  return { catalogue, search, itemsById, reload };
}
