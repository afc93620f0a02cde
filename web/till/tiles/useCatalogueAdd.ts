// What a tap, a scan or Enter in the search box puts in the basket: a stock item through the
// keypad or straight in, a folder opened, a trade-in begun, or a code handed to the page.
import { useCallback, useRef, type RefObject } from "react";
import { isOnline } from "../../data/storage";
import { settingValue } from "../../settings/settingsKeys";
import { classifyScanCode } from "../../shared/scanCodes";
import { isTradeInName, type LineExtras } from "../../sale/basket";
import {
  findInventoryByBarcodeOnServer,
  getInventoryForTile,
  isOutOfStock,
  isProductBarcode,
  isStockUntracked,
  normalizeScanFormat,
  shouldIgnoreScan,
  type StockItem,
  type Tile,
} from "../../stock/catalogue";
import type { TillCatalogueProps } from "./catalogueProps";
import type { CatalogueDialogState } from "./useCatalogueDialog";
import type { CatalogueView } from "./useCatalogueView";
import type { TillCatalogueState } from "./useTillCatalogue";
import type { SearchHit } from "../tillSearch";
import { useScanWedge } from "../useScanWedge";

const NO_ROOT: RefObject<HTMLElement | null> = { current: null };

export interface CatalogueAddInput {
  props: TillCatalogueProps;
  cat: TillCatalogueState;
  view: CatalogueView;
  dialogs: CatalogueDialogState;
  /** The operator may add an unknown scanned code to the stock. */
  scanRights: boolean;
}

export function useCatalogueAdd({ props, cat, view, dialogs, scanRights }: CatalogueAddInput) {
  const { shopId, settings, disabled, showToast, onAddItem, onAddService, onTradeIn, onOtherCode, onPromoScan } = props;
  const { catalogue, search, reload } = cat;
  const { resetView, openFolder } = view;
  const { dialog, open } = dialogs;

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

  useScanWedge(props.scanRoot ?? NO_ROOT, !disabled && !dialog && !props.scanBlocked, (code) => {
    if (!props.scanHeld?.()) void handleScan(code);
  });

  return { addItem, addService, pickItem, openTile, enterTyped };
}
