// The till's catalogue state: the shop's local stock items, tiles and links,
// the search built over them, and the background refresh that keeps them fresh.
import { useCallback, useEffect, useRef, useState } from "react";
import { pullTablesFromServer } from "../../data/syncPull";
import type { DbUpdatedDetail } from "../../data/storage";
import {
  loadLocalCatalogue,
  loadLocalItems,
  loadLocalTiles,
  refreshTilesFromServer,
  itemsChangedSteps,
  type Catalogue,
  type StockItem,
} from "../../stock/catalogue";
import { runStepsInSlices } from "../../shared/pageTurn";
import { buildTillSearch, buildTillSearchInSlices, type TillSearch } from "../tillSearch";
import { useInventoryAutoRefresh } from "../../stock/useInventoryAutoRefresh";
import { useLatestRead } from "../../shared/useLatestRead";

const CATALOGUE_TABLES = ["inventory", "posServices", "inventoryPosServices"];

async function refreshTillExtras(shopId: string): Promise<void> {
  await refreshTilesFromServer(shopId);
  await pullTablesFromServer(shopId, "paymentGateways");
}

const EMPTY: Catalogue = { items: [], tiles: [], links: [] };

/** The catalogue and the search built over it, shown together. */
interface Shown {
  catalogue: Catalogue;
  search: TillSearch;
}

const NOTHING_SHOWN: Shown = { catalogue: EMPTY, search: buildTillSearch(EMPTY) };

/** `catalogue` with its search, built in slices from the last build's texts where they are unchanged. */
async function withSearch(catalogue: Catalogue, from: Shown, wanted: () => boolean): Promise<Shown | null> {
  const search = await buildTillSearchInSlices(catalogue, from.search, wanted);
  return search && { catalogue, search };
}

export interface TillCatalogueState {
  catalogue: Catalogue;
  search: TillSearch;
  itemsById: Map<string, StockItem>;
  /** Reads the catalogue from the local database again. */
  reload: () => Promise<void>;
}

export function useTillCatalogue(shopId: string | null): TillCatalogueState {
  const [shown, setShown] = useState<Shown>(NOTHING_SHOWN);
  const latest = useRef(shown);
  // Each change is taken from what the one before left, one after another, and its search built in
  // slices with the page given its turn: a big shop arriving would otherwise hold the till up for
  // the whole catalogue at every change. Leaving the till or choosing another shop drops what is queued.
  const queue = useRef<Promise<void>>(Promise.resolve());
  const generation = useRef(0);
  useEffect(() => {
    const counter = generation;
    counter.current++;
    return () => {
      counter.current++;
    };
  }, [shopId]);
  const take = useCallback((change: (from: Shown, wanted: () => boolean) => Promise<Shown | null>): Promise<void> => {
    const mine = generation.current;
    const wanted = () => generation.current === mine;
    const run = queue.current.then(async () => {
      if (!wanted()) return;
      const next = await change(latest.current, wanted);
      if (!next || !wanted()) return;
      latest.current = next;
      setShown(next);
    });
    queue.current = run.catch(() => undefined);
    return run;
  }, []);
  // A big shop's catalogue takes a while to read: given up once the till is left or a newer read starts,
  // so that it does not hold up the page opened next.
  const latestRead = useLatestRead();
  const reload = useCallback(async () => {
    await latestRead(async (signal) => {
      if (!shopId) return;
      await take(async (from, wanted) => {
        const loaded = await loadLocalCatalogue(shopId, signal);
        return withSearch(loaded, from, () => wanted() && !signal.aborted);
      });
    });
  }, [shopId, latestRead, take]);
  useEffect(() => {
    void reload();
  }, [reload]);
  // A change that names its rows reads only those; one of the tiles reads the tiles again; any other, everything.
  const onChange = useCallback(
    async (change: DbUpdatedDetail) => {
      if (!shopId) return;
      if (change.table === "inventory" && change.ids) {
        const ids = change.ids;
        await take(async (from, wanted) => {
          const fresh = await loadLocalItems(shopId, ids);
          const items = await runStepsInSlices(itemsChangedSteps(from.catalogue.items, ids, fresh), wanted);
          return items && withSearch({ ...from.catalogue, items }, from, wanted);
        });
      } else if (change.table === "posServices" || change.table === "inventoryPosServices") {
        await take(async (from, wanted) => withSearch({ ...from.catalogue, ...(await loadLocalTiles(shopId)) }, from, wanted));
      } else if (change.table === "inventory") {
        await reload();
      }
    },
    [shopId, reload, take],
  );
  useInventoryAutoRefresh(shopId, (change) => void onChange(change), { tables: CATALOGUE_TABLES, alsoRefresh: refreshTillExtras });
  const { catalogue, search } = shown;
  return { catalogue, search, itemsById: search.itemsById, reload };
}
