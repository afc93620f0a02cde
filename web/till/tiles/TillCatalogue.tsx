// The catalogue side of the till: search and scan box, sort and tile-size
// switches, folder breadcrumb, the tile grid with its menus, and the dialogs
// that pick what a tile adds or change the catalogue. The view, the dialog and
// the layout editing each live in their own hook; this component joins them
// to what a tap, a scan or a menu choice does.
import { useCallback, useMemo, useRef, useState, type RefObject } from "react";
import { useOptionalAuth } from "../../auth/AuthContext";
import { isOnline } from "../../data/storage";
import { useCurrentStaff } from "../../auth/currentStaff";
import { normalizeCategoryList } from "../../settings/categories";
import { settingValue, type ShopSettings } from "../../settings/settingsKeys";
import { classifyScanCode } from "../../shared/scanCodes";
import { isTradeInName, type LineExtras } from "../../sale/basket";
import {
  findInventoryByBarcodeOnServer,
  getInventoryForTile,
  isOutOfStock,
  isProductBarcode,
  isStockUntracked,
  isTileVisible,
  normalizeScanFormat,
  shouldIgnoreScan,
  type StockItem,
  type Tile,
} from "../../stock/catalogue";
import { hasCatalogueRights, mayAddInventoryFromScan } from "./catalogueRights";
import { CatalogueDialogHost, type CatalogueDialogActions } from "./CatalogueDialogHost";
import { CatalogueBreadcrumb, CatalogueToolbar } from "./CatalogueToolbar";
import { linkProductsToTiles, removeTileFromTill } from "./tileActions";
import { CatalogueGrid, type TileMenuRequest } from "./TileButtons";
import { backgroundMenuEntries, tileMenuEntries, type TileMenuAction } from "./tileMenu";
import { useCatalogueDialog, type EditorRequest } from "./useCatalogueDialog";
import { useCatalogueView } from "./useCatalogueView";
import { useLayoutEditing } from "./useLayoutEditing";
import type { TillCatalogueState } from "./useTillCatalogue";
import type { SearchHit } from "../tillSearch";
import { useScanWedge } from "../useScanWedge";
import "./tiles.css";

const NO_ROOT: RefObject<HTMLElement | null> = { current: null };

function listOr(value: unknown, fallback: string[]): string[] {
  const list = Array.isArray(value) ? value.filter((v): v is string => typeof v === "string" && v.trim() !== "").map((v) => v.trim()) : [];
  return list.length ? list : fallback;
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
  onAddItem: (item: StockItem, tile: Tile | null, price?: number | null, extras?: LineExtras) => void;
  /** Puts a service tile into the basket. */
  onAddService: (tile: Tile, price?: number | null, extras?: LineExtras) => void;
  /** Opens the trade-in dialog (with a trade-in tile's name as its description). */
  onTradeIn: (description?: string) => void;
  /**
   * A scanned code that is no stock item's barcode: the page may know it (a
   * promo, a receipt, a repair ticket). True when it was handled.
   */
  onOtherCode?: (code: string) => Promise<boolean>;
  /** A scanned promo code or promo link: true when it was taken as one (never dropped as a foreign code). */
  onPromoScan?: (code: string) => boolean;
  /** The product editor opened or closed (a scanner should not feed the till while it is open). */
  onEditorOpenChange?: (open: boolean) => void;
  /** Any of the catalogue's dialogs or menus opened or closed (a scheduled screen lock is cancelled while one is open). */
  onDialogOpenChange?: (open: boolean) => void;
  /** The till: a scanner's keys are read wherever focus is inside it and not in a text field. */
  scanRoot?: RefObject<HTMLElement | null>;
  /** A dialog of the page is open: scans wait until it closes. */
  scanBlocked?: boolean;
}

export function TillCatalogue(props: TillCatalogueProps) {
  const { shopId, cat, settings, disabled, money, showToast, onAddItem, onAddService, onTradeIn, onOtherCode, onPromoScan } = props;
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

  const view = useCatalogueView(shopId, cat);
  const { folderId, folderTiles, resetView, openFolder } = view;
  const { dialog, open, close } = useCatalogueDialog(props.onDialogOpenChange, props.onEditorOpenChange);
  const canArrange = rights && view.sortMode === "custom" && !view.searching;
  const layout = useLayoutEditing(shopId, folderTiles, canArrange, reload);
  const [removing, setRemoving] = useState(false);

  const addItem = useCallback(
    (item: StockItem, tile?: Tile | null, price?: number | null, extras?: LineExtras) => {
      onAddItem(item, tile ?? null, price, extras);
      resetView();
    },
    [onAddItem, resetView],
  );

  const addService = useCallback(
    (tile: Tile, price?: number | null, extras?: LineExtras) => {
      onAddService(tile, price, extras);
      resetView();
    },
    [onAddService, resetView],
  );

  // A tapped stock item opens the keypad at its catalogue price (0 for a variable price), zero allowed.
  const pickItem = useCallback(
    (item: StockItem) =>
      open({
        kind: "price",
        item,
        tile: {
          id: item.id,
          shop_id: item.shop_id,
          parent_id: null,
          type: "item",
          name: item.item_name,
          price: item.is_variable_price ? 0 : Number(item.retail_price) || 0,
          tax_included: item.tax_included ?? true,
        },
      }),
    [open],
  );

  const openTile = useCallback(
    (tile: Tile) => {
      if (tile.type === "folder") {
        openFolder(tile.id);
        return;
      }
      if (isTradeInName(tile.name, tile.sku)) {
        onTradeIn(tile.name);
        return;
      }
      const linked = getInventoryForTile(tile.id, catalogue.items, search.linkMap);
      // Every tapped item tile goes through the keypad: for its one linked item, after a choice of several, or as a service.
      if (linked.length === 1) open({ kind: "price", tile, item: linked[0] });
      else if (linked.length > 1) open({ kind: "chooser", tile, items: linked });
      else open({ kind: "price", tile });
    },
    [catalogue, search, onTradeIn, open, openFolder],
  );

  /** Reads a scanned or typed code; true when it was put to use (added, opened, or asked about). */
  const handleScan = useCallback(
    async (raw: string): Promise<boolean> => {
      const code = raw.trim();
      if (!code) return false;
      const lower = code.toLowerCase();
      const found = catalogue.items.find((i) => (i.barcode ?? "").toLowerCase() === lower);
      const addScanned = (item: StockItem) => {
        if (item.is_variable_price) {
          pickItem(item);
          return;
        }
        addItem(item);
        if (isStockUntracked(item)) showToast(`Added: ${item.item_name} (stock not counted yet)`);
        else if (isOutOfStock(item))
          showToast(`Out of stock: ${item.item_name} — added to basket (update stock when counted)`, "info", 4000);
      };
      if (found) {
        addScanned(found);
        return true;
      }
      if (onPromoScan?.(code)) return true;
      // The shop's own receipt and ticket numbers are never dropped as a foreign code, however long.
      if (classifyScanCode(code) !== "unknown" && onOtherCode && (await onOtherCode(code))) return true;
      if (shouldIgnoreScan(code, normalizeScanFormat(settingValue(settings, "product_scan_format")))) return false;
      if (isProductBarcode(code) && isOnline()) {
        const row = await findInventoryByBarcodeOnServer(shopId, code);
        if (row) {
          await reload();
          addScanned(row as StockItem);
          return true;
        }
      }
      if (onOtherCode && (await onOtherCode(code))) return true;
      if (scanRights) {
        open({ kind: "unknown-code", code });
        return true;
      }
      showToast(`Barcode not found: ${code}`);
      return false;
    },
    [catalogue, shopId, settings, addItem, pickItem, showToast, reload, onOtherCode, onPromoScan, scanRights, open],
  );

  const openHit = (hit: SearchHit) => (hit.kind === "item" ? pickItem(hit.item) : openTile(hit.tile));
  const queryNow = useRef(view.query);
  queryNow.current = view.query;

  /**
   * Enter in the search box: a word with exactly one match adds it; a code no search matches is read
   * as a scan. The typed text stays in the box unless it was put to use.
   */
  const enterTyped = async (text: string) => {
    const code = text.trim();
    if (!code) return;
    const lower = code.toLowerCase();
    const isBarcode = catalogue.items.some((i) => (i.barcode ?? "").toLowerCase() === lower);
    const hits = isBarcode ? [] : search.search(code);
    if (hits.length === 1) {
      view.setQuery("");
      // Enter is the keyboard's quick way: one matching stock item goes into the basket at its price.
      const hit = hits[0];
      if (hit.kind === "item" && !hit.item.is_variable_price) addItem(hit.item);
      else openHit(hit);
      return;
    }
    if (hits.length > 1) {
      showToast(`${hits.length} matches for "${code}" — tap the one you want.`);
      return;
    }
    const used = await handleScan(code);
    if (used && queryNow.current.trim() === code) view.setQuery("");
  };

  useScanWedge(props.scanRoot ?? NO_ROOT, !disabled && !dialog && !props.scanBlocked, (code) => void handleScan(code));

  // ------------------------------------------------------------------ catalogue changes
  const confirmRemove = async (tile: Tile) => {
    setRemoving(true);
    try {
      const result = await removeTileFromTill(shopId, tile.id);
      if (!result.ok) {
        showToast(result.error, "error", 6000);
        return;
      }
      close();
      if (folderId === tile.id) view.openFolder(tile.parent_id ?? null);
      await reload();
    } finally {
      setRemoving(false);
    }
  };

  const folderOf = (tile: Tile | null) => (tile ? (tile.type === "folder" ? tile.id : (tile.parent_id ?? null)) : folderId);

  const openEditor = (request: Partial<EditorRequest> & { currentFolderId: string | null }) => {
    open({
      kind: "editor",
      request: {
        addsToBasket: true,
        currentFolderPath: request.currentFolderId ? search.tileIndex.fullPath(request.currentFolderId).replace(/ > /g, " › ") : "",
        ...request,
      },
    });
  };

  /** Where "Add Existing" starts: the tile it was asked from, or the open folder's item tiles. */
  const initialLocations = (tile: Tile | null): string[] => {
    if (tile?.type === "item") return [tile.id];
    if (!folderId) return [];
    return folderTiles.filter((t) => t.type === "item").map((t) => t.id);
  };

  const chooseFromMenu = (tile: Tile | null, action: TileMenuAction) => {
    close();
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
        if (tile) open({ kind: "link", tile });
        return;
      case "options":
        if (tile) openEditor({ currentFolderId: tile.parent_id ?? null, editTile: tile, addsToBasket: false });
        return;
      case "move-up":
      case "move-down":
        if (tile) layout.move(tile.id, action === "move-up" ? -1 : 1);
        return;
      case "remove":
        if (tile) open({ kind: "remove", tile });
        return;
      case "link-existing":
        open({ kind: "add-existing", locations: initialLocations(null) });
        return;
    }
  };

  const menuEntries = (request: TileMenuRequest) => {
    if (!request.tile) return backgroundMenuEntries(rights);
    const i = folderTiles.findIndex((t) => t.id === request.tile!.id);
    return tileMenuEntries(request.tile, {
      rights,
      canReorder: canArrange && i >= 0,
      isFirst: i === 0,
      isLast: i === folderTiles.length - 1,
    });
  };
  const openMenu = useCallback((request: TileMenuRequest) => open({ kind: "menu", request }), [open]);

  const actions: CatalogueDialogActions = {
    close,
    menuEntries: (d) => menuEntries(d.request),
    chooseFromMenu,
    addChosen: (item, tile) => open({ kind: "price", tile, item }),
    confirmPrice: (tile, entry, item) => {
      close();
      const extras: LineExtras = { qty: entry.quantity, taxIncluded: entry.priceIncludesVat, productDetail: entry.productName ?? null };
      // A stock item tapped in the list or search has a stand-in tile of its own id: it came through no tile.
      if (item) addItem(item, item.id === tile.id ? null : tile, entry.price, extras);
      else addService(tile, entry.price, extras);
    },
    confirmRemove: (tile) => void confirmRemove(tile),
    link: async (tile, item) => {
      try {
        await linkProductsToTiles(shopId, [item.id], [tile.id]);
        close();
        showToast(`Linked ${tile.name} to ${item.item_name}`);
        await reload();
      } catch (error) {
        showToast(error instanceof Error ? error.message : "Could not link the tile.", "error", 6000);
      }
    },
    linkExisting: async (ids, tiles) => {
      await linkProductsToTiles(shopId, ids, tiles);
      await reload();
    },
    addUnknownCode: (code) =>
      openEditor({ currentFolderId: folderId, initialBarcode: code, productOnly: true, barcodeRequired: true, placementRequired: true }),
    productCreated: (request) =>
      request.addsToBasket
        ? (item, tile) => {
            void reload();
            onAddItem(item, tile);
          }
        : undefined,
    reload: () => void reload(),
  };

  const shownTiles = useMemo(() => catalogue.tiles.filter(isTileVisible), [catalogue]);
  const categories = useMemo(
    () =>
      listOr(normalizeCategoryList(settingValue(settings, "inventory_categories")), settingValue<string[]>(null, "inventory_categories")),
    [settings],
  );
  const conditions = useMemo(
    () => listOr(settingValue(settings, "inventory_conditions"), settingValue<string[]>(null, "inventory_conditions")),
    [settings],
  );

  const searching = view.searching;

  // The dialogs and the menu stand beside the section: its containment would clip anything fixed inside it.
  return (
    <>
      <section className="till-catalogue">
        <CatalogueToolbar
          query={view.query}
          onQuery={view.setQuery}
          onEnter={(text) => void enterTyped(text)}
          disabled={disabled}
          rights={rights}
          onQuickAdd={() => openEditor({ currentFolderId: folderId })}
          onAddExisting={() => open({ kind: "add-existing", locations: initialLocations(null) })}
          sortMode={view.sortMode}
          onSortMode={view.chooseSortMode}
          compact={view.compact}
          onToggleCompact={view.toggleCompact}
          canArrange={canArrange}
          editingLayout={layout.editing}
          onToggleLayout={layout.editing ? layout.stop : layout.start}
        />
        {disabled && <div className="till-notice">Select a salesperson to start selling</div>}
        {layout.editing && <div className="till-notice">Drag a tile onto another to put it in front of it.</div>}
        {!searching && <CatalogueBreadcrumb trail={view.breadcrumb} onOpen={view.openFolder} />}
        <CatalogueGrid
          query={view.deferredQuery}
          hits={view.hits}
          shown={view.shown}
          folderTiles={folderTiles}
          folderItems={view.folderItems}
          itemsById={itemsById}
          search={search}
          disabled={disabled}
          compact={view.compact}
          money={money}
          onOpen={openTile}
          onPick={pickItem}
          onMenu={openMenu}
          layout={layout.layout}
        />
        {searching && view.hits.length > view.shown && (
          <button type="button" onClick={view.showMore}>
            Show more ({view.hits.length - view.shown} more)
          </button>
        )}
      </section>
      <CatalogueDialogHost
        dialog={dialog}
        shopId={shopId}
        catalogue={catalogue}
        shownTiles={shownTiles}
        search={search}
        categories={categories}
        conditions={conditions}
        rights={rights}
        removing={removing}
        money={money}
        currencyCode={String(settingValue(settings, "currency_code") || "GBP")}
        actions={actions}
      />
    </>
  );
}
