// The catalogue side of the till: search and scan box, sort and tile-size
// switches, folder breadcrumb, the tile grid with its menus, and the dialogs
// that pick what a tile adds or change the catalogue.
import { useCallback, useDeferredValue, useEffect, useMemo, useState } from "react";
import { useOptionalAuth } from "../../auth/AuthContext";
import { isOnline } from "../../data/storage";
import { useCurrentStaff } from "../../locks/currentStaff";
import { normalizeCategoryList } from "../../settings/categories";
import { settingValue, type ShopSettings } from "../../settings/settingsKeys";
import { moveBefore, swapWithNeighbour, normaliseOrder } from "../../shared/tileTree";
import { isTradeInName } from "../basket";
import {
  findInventoryByBarcodeOnServer,
  getInventoryForTile,
  isOutOfStock,
  isProductBarcode,
  isStockUntracked,
  isTileVisible,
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
import { BEFORE_LOCK_EVENT } from "../../shared/pageState";
import { Dialog } from "../Dialog";
import { ProductEditor, type ProductEditorProps } from "../editor/ProductEditor";
import { hasCatalogueRights, mayAddInventoryFromScan } from "./catalogueRights";
import { loadSoldLines, type SoldLines } from "./catalogueData";
import { AddExistingDialog, LinkInventoryDialog, RemoveTileDialog, UnknownBarcodeDialog } from "./CatalogueDialogs";
import { PriceDialog } from "./PriceDialog";
import { linkProductsToTiles, removeTileFromTill, saveTileOrder } from "./tileActions";
import { CatalogueGrid, type LayoutEditing, type TileMenuRequest } from "./TileButtons";
import { TileMenu } from "./TileMenu";
import { backgroundMenuEntries, tileMenuEntries, type TileMenuAction } from "./tileMenu";
import type { TillCatalogueState } from "./useTillCatalogue";
import "./tiles.css";

export const SORT_KEY = "halvorine-pos-sort-mode";
export const COMPACT_KEY = "halvorine-pos-compact-tiles";
const PAGE_SIZE = 200;

function readStored(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeStored(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // storage may be unavailable; the choice then lasts for this visit
  }
}

function readSortMode(): SortMode {
  const v = readStored(SORT_KEY);
  return v === "popular" || v === "custom" ? v : "alpha";
}

/** Standard tiles unless compact ones were chosen ("0" is standard). */
function readCompact(): boolean {
  const v = readStored(COMPACT_KEY);
  return v !== null && v !== "0";
}

function listOr(value: unknown, fallback: string[]): string[] {
  const list = Array.isArray(value) ? value.filter((v): v is string => typeof v === "string" && v.trim() !== "").map((v) => v.trim()) : [];
  return list.length ? list : fallback;
}

type EditorRequest = Omit<ProductEditorProps, "shopId" | "tiles" | "categories" | "conditions" | "onClose" | "canDelete" | "onDelete" | "onSaved" | "onFolderCreated" | "onProductCreated"> & {
  addsToBasket: boolean;
};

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
  /** Opens the trade-in dialog (with a trade-in tile's name as its description). */
  onTradeIn: (description?: string) => void;
  /**
   * A scanned code that is no stock item's barcode: the page may know it (a
   * promo, a receipt, a repair ticket). True when it was handled.
   */
  onOtherCode?: (code: string) => Promise<boolean>;
  /** The product editor opened or closed (a scanner should not feed the till while it is open). */
  onEditorOpenChange?: (open: boolean) => void;
  /** Any of the catalogue's dialogs or menus opened or closed (a scheduled screen lock is cancelled while one is open). */
  onDialogOpenChange?: (open: boolean) => void;
}

export function TillCatalogue(props: TillCatalogueProps) {
  const { shopId, cat, settings, disabled, money, showToast, onAddItem, onAddService, onTradeIn, onOtherCode, onEditorOpenChange, onDialogOpenChange } = props;
  const { catalogue, search, itemsById, reload } = cat;
  const auth = useOptionalAuth();
  const { staff } = useCurrentStaff();
  const subject = {
    isOwner: !!auth?.isOwner,
    isAdmin: !!auth?.isAdmin,
    staffRole: staff?.role ?? null,
    roleAccessConfig: settings?.role_access_config,
  };
  const rights = hasCatalogueRights(subject);
  const scanRights = mayAddInventoryFromScan(subject);

  const [folderId, setFolderId] = useState<string | null>(null);
  const [query, setQuery] = useState("");
  const deferredQuery = useDeferredValue(query);
  const [shown, setShown] = useState(PAGE_SIZE);
  const [sortMode, setSortMode] = useState<SortMode>(readSortMode);
  const [compact, setCompact] = useState(readCompact);
  const [chooser, setChooser] = useState<{ tile: Tile; items: StockItem[] } | null>(null);
  const [priceFor, setPriceFor] = useState<{ tile: Tile } | null>(null);
  const [menu, setMenu] = useState<TileMenuRequest | null>(null);
  const [editingLayout, setEditingLayout] = useState(false);
  const [dragging, setDragging] = useState<string | null>(null);
  const [editor, setEditor] = useState<EditorRequest | null>(null);
  const [linkFor, setLinkFor] = useState<Tile | null>(null);
  const [addExisting, setAddExisting] = useState<string[] | null>(null);
  const [removeFor, setRemoveFor] = useState<Tile | null>(null);
  const [removing, setRemoving] = useState(false);
  const [unknownCode, setUnknownCode] = useState<string | null>(null);

  const editorOpen = editor !== null;
  useEffect(() => onEditorOpenChange?.(editorOpen), [editorOpen, onEditorOpenChange]);
  const dialogOpen = !!(chooser || priceFor || menu || editor || linkFor || addExisting || removeFor || unknownCode);
  useEffect(() => onDialogOpenChange?.(dialogOpen), [dialogOpen, onDialogOpenChange]);
  // A screen lock closes the catalogue's dialogs and menus; an open product form is kept for whoever unlocks.
  useEffect(() => {
    const close = () => {
      setChooser(null);
      setPriceFor(null);
      setMenu(null);
      setLinkFor(null);
      setAddExisting(null);
      setRemoveFor(null);
      setUnknownCode(null);
    };
    window.addEventListener(BEFORE_LOCK_EVENT, close);
    return () => window.removeEventListener(BEFORE_LOCK_EVENT, close);
  }, []);

  const searching = deferredQuery.trim() !== "";
  const hits = useMemo(() => search.search(deferredQuery), [search, deferredQuery]);
  const [sales, setSales] = useState<SoldLines[]>([]);
  useEffect(() => {
    if (sortMode !== "popular") return;
    void loadSoldLines(shopId).then(setSales);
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

  // A folder that is no longer shown (removed, hidden, deleted) closes.
  useEffect(() => {
    if (!folderId) return;
    const t = search.tileIndex.byId.get(folderId);
    if (!t || !isTileVisible(t)) setFolderId(null);
  }, [search, folderId]);

  const canArrange = rights && sortMode === "custom" && !searching;
  useEffect(() => {
    if (!canArrange) setEditingLayout(false);
  }, [canArrange]);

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
        onTradeIn(tile.name);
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
        if (item.is_variable_price) {
          pickItem(item);
          return;
        }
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
      if (onOtherCode && (await onOtherCode(code))) return;
      if (scanRights) setUnknownCode(code);
      else showToast(`Barcode not found: ${code}`);
    },
    [catalogue, shopId, settings, addItem, pickItem, showToast, reload, onOtherCode, scanRights],
  );

  // ------------------------------------------------------------------ arranging
  const arrange = useCallback(
    async (changes: { id: string; sort_order: number }[]) => {
      if (!changes.length) return;
      await saveTileOrder(shopId, changes);
      await reload();
    },
    [shopId, reload],
  );

  const startLayout = () => {
    setEditingLayout(true);
    void arrange(normaliseOrder(folderTiles));
  };

  const layout: LayoutEditing | null = useMemo(
    () =>
      editingLayout
        ? {
            dragging,
            onDragStart: (t) => setDragging(t.id),
            onDragEnd: () => setDragging(null),
            onDropOn: (target) => {
              if (dragging) void arrange(moveBefore(folderTiles, dragging, target.id));
              setDragging(null);
            },
          }
        : null,
    [editingLayout, dragging, folderTiles, arrange],
  );

  // ------------------------------------------------------------------ catalogue changes
  const confirmRemove = async (tile: Tile) => {
    setRemoving(true);
    try {
      const result = await removeTileFromTill(shopId, tile.id);
      if (!result.ok) {
        showToast(result.error, "error", 6000);
        return;
      }
      setRemoveFor(null);
      if (folderId === tile.id) setFolderId(tile.parent_id ?? null);
      await reload();
    } finally {
      setRemoving(false);
    }
  };

  const folderOf = (tile: Tile | null) => (tile ? (tile.type === "folder" ? tile.id : tile.parent_id ?? null) : folderId);

  const openEditor = (request: Partial<EditorRequest> & { currentFolderId: string | null }) => {
    setEditor({
      addsToBasket: true,
      currentFolderPath: request.currentFolderId ? search.tileIndex.fullPath(request.currentFolderId).replace(/ > /g, " › ") : "",
      ...request,
    });
  };

  const chooseFromMenu = (tile: Tile | null, action: TileMenuAction) => {
    switch (action) {
      case "add-to-basket":
      case "open":
        if (tile) openTile(tile);
        return;
      case "add-product-here":
        openEditor({ currentFolderId: folderOf(tile) });
        return;
      case "add-folder":
        openEditor({ currentFolderId: folderId, addsToBasket: false, startOnFolderTab: true });
        return;
      case "link-to-inventory":
        if (tile) setLinkFor(tile);
        return;
      case "options":
        if (tile) openEditor({ currentFolderId: tile.parent_id ?? null, editTile: tile, addsToBasket: false });
        return;
      case "move-up":
      case "move-down":
        if (tile) void arrange(swapWithNeighbour(folderTiles, tile.id, action === "move-up" ? -1 : 1));
        return;
      case "remove":
        if (tile) setRemoveFor(tile);
        return;
      case "link-existing":
        setAddExisting(initialLocations(null));
        return;
    }
  };

  /** Where "Add Existing" starts: the tile it was asked from, or the open folder's item tiles. */
  const initialLocations = (tile: Tile | null): string[] => {
    if (tile?.type === "item") return [tile.id];
    if (!folderId) return [];
    return folderTiles.filter((t) => t.type === "item").map((t) => t.id);
  };

  const menuEntries = (request: TileMenuRequest) => {
    if (!request.tile) return backgroundMenuEntries(rights);
    const i = folderTiles.findIndex((t) => t.id === request.tile!.id);
    return tileMenuEntries(request.tile, { rights, canReorder: canArrange && i >= 0, isFirst: i === 0, isLast: i === folderTiles.length - 1 });
  };

  const shownTiles = useMemo(() => catalogue.tiles.filter(isTileVisible), [catalogue]);
  const categories = useMemo(() => listOr(normalizeCategoryList(settingValue(settings, "inventory_categories")), settingValue<string[]>(null, "inventory_categories")), [settings]);
  const conditions = useMemo(() => listOr(settingValue(settings, "inventory_conditions"), settingValue<string[]>(null, "inventory_conditions")), [settings]);

  const list = searching ? hits : null;
  const openMenu = menu && menuEntries(menu).length ? menu : null;

  // The dialogs and the menu stand beside the section: its containment would clip anything fixed inside it.
  return (
    <>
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
          {rights && (
            <>
              <button type="button" data-testid="till-quick-add" disabled={disabled} onClick={() => openEditor({ currentFolderId: folderId })}>
                <span aria-hidden>+</span> Add
              </button>
              <button type="button" data-testid="till-add-existing-open" disabled={disabled} onClick={() => setAddExisting(initialLocations(null))}>
                <span aria-hidden>↔</span> Add Existing
              </button>
            </>
          )}
          <select
            aria-label="Sort tiles"
            data-testid="till-sort"
            value={sortMode}
            onChange={(e) => {
              const v = e.target.value as SortMode;
              setSortMode(v);
              writeStored(SORT_KEY, v);
            }}
          >
            <option value="alpha">A–Z</option>
            <option value="popular">Popular</option>
            <option value="custom">Custom</option>
          </select>
          <button
            type="button"
            aria-pressed={compact}
            data-testid="till-tile-size"
            onClick={() => {
              setCompact((c) => {
                writeStored(COMPACT_KEY, c ? "0" : "1");
                return !c;
              });
            }}
          >
            {compact ? "Standard tiles" : "Compact tiles"}
          </button>
          {canArrange && (
            <button type="button" data-testid="till-edit-layout" aria-pressed={editingLayout} onClick={() => (editingLayout ? setEditingLayout(false) : startLayout())}>
              {editingLayout ? "Done" : "Edit layout"}
            </button>
          )}
        </div>
        {disabled && <div className="till-notice">Select a salesperson to start selling</div>}
        {editingLayout && <div className="till-notice">Drag a tile onto another to put it in front of it.</div>}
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
          compact={compact}
          money={money}
          onOpen={openTile}
          onPick={pickItem}
          onMenu={setMenu}
          layout={layout}
        />
        {list && hits.length > shown && (
          <button type="button" onClick={() => setShown((n) => n + PAGE_SIZE)}>
            Show more ({hits.length - shown} more)
          </button>
        )}
      </section>

        {openMenu && (
          <TileMenu
            title={openMenu.tile?.name ?? null}
            at={openMenu.at}
            entries={menuEntries(openMenu)}
            onClose={() => setMenu(null)}
            onChoose={(action) => chooseFromMenu(openMenu.tile, action)}
          />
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
        {removeFor && <RemoveTileDialog tile={removeFor} busy={removing} onClose={() => setRemoveFor(null)} onConfirm={() => void confirmRemove(removeFor)} />}
        {linkFor && (
          <LinkInventoryDialog
            tile={linkFor}
            items={catalogue.items}
            money={money}
            onClose={() => setLinkFor(null)}
            onLink={async (item) => {
              try {
                await linkProductsToTiles(shopId, [item.id], [linkFor.id]);
                setLinkFor(null);
                showToast(`Linked ${linkFor.name} to ${item.item_name}`);
                await reload();
              } catch (error) {
                showToast(error instanceof Error ? error.message : "Could not link the tile.", "error", 6000);
              }
            }}
          />
        )}
        {addExisting && (
          <AddExistingDialog
            items={catalogue.items}
            tiles={shownTiles}
            index={search.tileIndex}
            initialLocations={addExisting}
            money={money}
            onClose={() => setAddExisting(null)}
            onLink={async (ids, tiles) => {
              await linkProductsToTiles(shopId, ids, tiles);
              await reload();
            }}
          />
        )}
        {unknownCode !== null && (
          <UnknownBarcodeDialog
            code={unknownCode}
            onClose={() => setUnknownCode(null)}
            onAdd={() => {
              const code = unknownCode;
              setUnknownCode(null);
              openEditor({ currentFolderId: folderId, initialBarcode: code, productOnly: true, barcodeRequired: true, placementRequired: true });
            }}
          />
        )}
        {editor && (
          <ProductEditor
            shopId={shopId}
            currentFolderId={editor.currentFolderId}
            currentFolderPath={editor.currentFolderPath}
            tiles={catalogue.tiles}
            categories={categories}
            conditions={conditions}
            editTile={editor.editTile}
            initialBarcode={editor.initialBarcode}
            productOnly={editor.productOnly}
            barcodeRequired={editor.barcodeRequired}
            placementRequired={editor.placementRequired}
            startOnFolderTab={editor.startOnFolderTab}
            canDelete={rights}
            onProductCreated={
              editor.addsToBasket
                ? (item, tile) => {
                    void reload();
                    onAddItem(item, tile);
                  }
                : undefined
            }
            onFolderCreated={() => void reload()}
            onSaved={() => void reload()}
            onDelete={(tile) => {
              setEditor(null);
              void confirmRemove(tile);
            }}
            onClose={() => setEditor(null)}
          />
        )}
    </>
  );
}
