// The till's catalogue state: the shop's local stock items, tiles and links,
// the search built over them, and the background refresh that keeps them fresh.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { pullTablesFromServer } from "../../data/syncPull";
import type { DbUpdatedDetail } from "../../data/storage";
import {
  loadLocalCatalogue,
  loadLocalItems,
  loadLocalTiles,
  refreshTilesFromServer,
  withItemsChanged,
  type Catalogue,
  type StockItem,
} from "../../stock/catalogue";
import { buildTillSearch, type TillSearch } from "../tillSearch";
import { useInventoryAutoRefresh } from "../../stock/useInventoryAutoRefresh";
import { useLatestRead } from "../../shared/useLatestRead";

const CATALOGUE_TABLES = ["inventory", "posServices", "inventoryPosServices"];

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
  // A big shop's catalogue takes a while to read: given up once the till is left or a newer read starts,
  // so that it does not hold up the page opened next.
  const latestRead = useLatestRead();
  const reload = useCallback(async () => {
    await latestRead(async (signal) => {
      if (!shopId) return;
      const loaded = await loadLocalCatalogue(shopId, signal);
      if (!signal.aborted) setCatalogue(loaded);
    });
  }, [shopId, latestRead]);
  useEffect(() => {
    void reload();
  }, [reload]);
  // A change that names its rows reads only those; one of the tiles reads the tiles again; any other, everything.
  const onChange = useCallback(
    async (change: DbUpdatedDetail) => {
      if (!shopId) return;
      if (change.table === "inventory" && change.ids) {
        const ids = change.ids;
        const fresh = await loadLocalItems(shopId, ids);
        setCatalogue((c) => ({ ...c, items: withItemsChanged(c.items, ids, fresh) }));
      } else if (change.table === "posServices" || change.table === "inventoryPosServices") {
        const tiles = await loadLocalTiles(shopId);
        setCatalogue((c) => ({ ...c, ...tiles }));
      } else if (change.table === "inventory") {
        await reload();
      }
    },
    [shopId, reload],
  );
  useInventoryAutoRefresh(shopId, (change) => void onChange(change), { tables: CATALOGUE_TABLES, alsoRefresh: refreshTillExtras });
  // Built again for each catalogue read, from the last build's texts where they are unchanged.
  const lastSearch = useRef<TillSearch | undefined>(undefined);
  const search = useMemo(() => buildTillSearch(catalogue, lastSearch.current), [catalogue]);
  useEffect(() => {
    lastSearch.current = search;
  }, [search]);
  const itemsById = useMemo(() => new Map(catalogue.items.map((i) => [i.id, i])), [catalogue]);
  return { catalogue, search, itemsById, reload };
}
