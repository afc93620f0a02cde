// The catalogue side of the till: search and scan box, sort switch, folder
// breadcrumb, the tile grid and the dialogs that pick what a tile adds.
import { useCallback, useDeferredValue, useEffect, useMemo, useState } from "react";
import { db, isOnline } from "../../data/db";
import { settingValue, type ShopSettings } from "../../settings/settingsKeys";
import {
  findInventoryByBarcodeOnServer,
  getInventoryForTile,
  isOutOfStock,
  isProductBarcode,
  isStockUntracked,
  normalizeScanFormat,
  shouldIgnoreScan,
  sortTiles,
  stockLabel,
  tilePopularity,
  visibleTilesInFolder,
  type SortMode,
  type StockItem,
  type Tile,
} from "../catalogue";
import { isTradeInName } from "../basket";
import { Dialog } from "../Dialog";
import { PriceDialog } from "./PriceDialog";
import { CatalogueGrid } from "./TileButtons";
import type { TillCatalogueState } from "./useTillCatalogue";

const SORT_KEY = "halvorine-pos-sort-mode";
const PAGE_SIZE = 200;

function readSortMode(): SortMode {
  try {
    const v = localStorage.getItem(SORT_KEY);
    return v === "popular" || v === "custom" ? v : "alpha";
  } catch {
    return "alpha";
  }
}

export interface TillCatalogueProps {
  shopId: string;
  cat: TillCatalogueState;
  settings: ShopSettings | null;
  /** No salesperson chosen: nothing may be added. */
  disabled: boolean;
  money: (n: number) => string;
  showToast: (text: string, tone?: "info" | "error", ms?: number) => void;
  /** Puts a stock item into the basket (with the tile it was reached by, and a typed price). */
  onAddItem: (item: StockItem, tile: Tile | null, price?: number | null) => void;
  /** Puts a service tile into the basket. */
  onAddService: (tile: Tile, price?: number | null) => void;
  onTradeIn: () => void;
}

export function TillCatalogue(props: TillCatalogueProps) {
  const { shopId, cat, settings, disabled, money, showToast, onAddItem, onAddService, onTradeIn } = props;
  const { catalogue, search, itemsById, reload } = cat;
  const [folderId, setFolderId] = useState<string | null>(null);
  const [query, setQuery] = useState("");
  const deferredQuery = useDeferredValue(query);
  const [shown, setShown] = useState(PAGE_SIZE);
  const [sortMode, setSortMode] = useState<SortMode>(readSortMode);
  const [chooser, setChooser] = useState<{ tile: Tile; items: StockItem[] } | null>(null);
  const [priceFor, setPriceFor] = useState<{ tile: Tile } | null>(null);

  const hits = useMemo(() => search.search(deferredQuery), [search, deferredQuery]);
  const [sales, setSales] = useState<{ type?: unknown; items?: unknown }[]>([]);
  useEffect(() => {
    if (sortMode !== "popular") return;
    void db.transactions.where("shop_id").equals(shopId).toArray().then((rows) => setSales(rows as { type?: unknown; items?: unknown }[]));
  }, [sortMode, shopId, catalogue]);
  const popularity = useMemo(
    () => (sortMode === "popular" ? tilePopularity(sales, search.tileIndex, search.linkMap) : undefined),
    [sortMode, sales, search],
  );
  const folderTiles = useMemo(
    () => sortTiles(visibleTilesInFolder(search.tileIndex, folderId), sortMode, popularity),
    [search, folderId, sortMode, popularity],
  );
  // Stock items linked straight to the open folder show beside its tiles.
  const folderItems = useMemo(() => (folderId ? getInventoryForTile(folderId, catalogue.items, search.linkMap) : []), [folderId, catalogue, search]);
  const breadcrumb = useMemo(() => {
    if (!folderId) return [];
    const t = search.tileIndex.byId.get(folderId);
    return t ? [...search.tileIndex.ancestors(folderId), t] : [];
  }, [search, folderId]);

  const afterAdd = useCallback(() => {
    setQuery("");
    setFolderId(null);
    setShown(PAGE_SIZE);
  }, []);

  const addItem = useCallback(
    (item: StockItem, tile?: Tile | null, price?: number | null) => {
      onAddItem(item, tile ?? null, price);
      afterAdd();
    },
    [onAddItem, afterAdd],
  );

  const addService = useCallback(
    (tile: Tile, price?: number | null) => {
      onAddService(tile, price);
      afterAdd();
    },
    [onAddService, afterAdd],
  );

  const pickItem = useCallback(
    (item: StockItem) => {
      if (item.is_variable_price) setPriceFor({ tile: { id: item.id, shop_id: item.shop_id, parent_id: null, type: "item", name: item.item_name, price: 0 } });
      else addItem(item);
    },
    [addItem],
  );

  const openTile = useCallback(
    (tile: Tile) => {
      if (tile.type === "folder") {
        setFolderId(tile.id);
        return;
      }
      if (isTradeInName(tile.name, tile.sku)) {
        onTradeIn();
        return;
      }
      const linked = getInventoryForTile(tile.id, catalogue.items, search.linkMap);
      if (linked.length === 1) {
        if (linked[0].is_variable_price) setPriceFor({ tile });
        else addItem(linked[0], tile);
      } else if (linked.length > 1) setChooser({ tile, items: linked });
      else if (!((Number(tile.price) || 0) > 0)) setPriceFor({ tile });
      else addService(tile);
    },
    [catalogue, search, addItem, addService, onTradeIn],
  );

  const handleScan = useCallback(
    async (raw: string) => {
      const code = raw.trim();
      if (!code) return;
      const lower = code.toLowerCase();
      const found = catalogue.items.find((i) => (i.barcode ?? "").toLowerCase() === lower);
      const addScanned = (item: StockItem) => {
        addItem(item);
        if (isStockUntracked(item)) showToast(`Added: ${item.item_name} (stock not counted yet)`);
        else if (isOutOfStock(item)) showToast(`Out of stock: ${item.item_name} — added to basket (update stock when counted)`, "info", 4000);
      };
      if (found) {
        addScanned(found);
        return;
      }
      if (shouldIgnoreScan(code, normalizeScanFormat(settingValue(settings, "product_scan_format")))) return;
      if (isProductBarcode(code) && isOnline()) {
        const row = await findInventoryByBarcodeOnServer(shopId, code);
        if (row) {
          await reload();
          addScanned(row as unknown as StockItem);
          return;
        }
      }
      showToast(`Barcode not found: ${code}`);
    },
    [catalogue, shopId, settings, addItem, showToast, reload],
  );

  const list = deferredQuery.trim() ? hits : null;

  return (
    <section className="till-catalogue">
      <div className="till-toolbar">
        <input
          className="till-search"
          data-testid="till-search"
          placeholder="Search or scan…"
          value={query}
          disabled={disabled}
          onChange={(e) => {
            setQuery(e.target.value);
            setShown(PAGE_SIZE);
          }}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              const code = query;
              setQuery("");
              void handleScan(code);
            }
          }}
        />
        <select
          aria-label="Sort tiles"
          value={sortMode}
          onChange={(e) => {
            const v = e.target.value as SortMode;
            setSortMode(v);
            try {
              localStorage.setItem(SORT_KEY, v);
            } catch {
              // storage may be unavailable
            }
          }}
        >
          <option value="alpha">A–Z</option>
          <option value="popular">Popular</option>
          <option value="custom">Custom</option>
        </select>
      </div>
      {disabled && <div className="till-notice">Select a salesperson to start selling</div>}
      {!list && (
        <nav className="till-breadcrumb">
          <button type="button" onClick={() => setFolderId(null)}>
            Categories
          </button>
          {breadcrumb.map((t) => (
            <button type="button" key={t.id} onClick={() => setFolderId(t.id)}>
              › {t.name}
            </button>
          ))}
        </nav>
      )}
      <CatalogueGrid
        query={deferredQuery}
        hits={hits}
        shown={shown}
        folderTiles={folderTiles}
        folderItems={folderItems}
        itemsById={itemsById}
        search={search}
        disabled={disabled}
        money={money}
        onOpen={openTile}
        onPick={pickItem}
      />
      {list && hits.length > shown && (
        <button type="button" onClick={() => setShown((n) => n + PAGE_SIZE)}>
          Show more ({hits.length - shown} more)
        </button>
      )}

      {chooser && (
        <Dialog title={chooser.tile.name} onClose={() => setChooser(null)}>
          {chooser.items.map((item) => (
            <button type="button" key={item.id} className="till-choice" onClick={() => { setChooser(null); addItem(item, chooser.tile); }}>
              {item.item_name} · {item.barcode ?? "—"} · {String(item.condition ?? "")} · {money(Number(item.retail_price) || 0)} · {stockLabel(item)}
            </button>
          ))}
        </Dialog>
      )}
      {priceFor && (
        <PriceDialog
          name={priceFor.tile.name}
          money={money}
          onClose={() => setPriceFor(null)}
          onConfirm={(price) => {
            const tile = priceFor.tile;
            setPriceFor(null);
            const linked = getInventoryForTile(tile.id, catalogue.items, search.linkMap);
            const direct = itemsById.get(tile.id);
            if (direct) addItem(direct, null, price);
            else if (linked.length === 1) addItem(linked[0], tile, price);
            else addService(tile, price);
          }}
        />
      )}
    </section>
  );
}
