// The catalogue side of the till: search and scan box, sort and tile-size
// switches, folder breadcrumb, the tile grid with its menus, and the dialogs
// that pick what a tile adds or change the catalogue. The view, the dialog, the
// layout editing, what a tap or a scan adds (useCatalogueAdd) and what a menu
// choice changes (useCatalogueChanges) each live in their own hook; this
// component joins them.
import { useMemo, type RefObject } from "react";
import { useOptionalAuth } from "../../auth/AuthContext";
import { useCurrentStaff } from "../../auth/currentStaff";
import { normalizeCategoryList } from "../../settings/categories";
import { settingValue, type ShopSettings } from "../../settings/settingsKeys";
import type { LineExtras } from "../../sale/basket";
import { isTileVisible, type StockItem, type Tile } from "../../stock/catalogue";
import { hasCatalogueRights, mayAddInventoryFromScan } from "./catalogueRights";
import { CatalogueDialogHost } from "./CatalogueDialogHost";
import { CatalogueBreadcrumb, CatalogueToolbar } from "./CatalogueToolbar";
import { CatalogueGrid } from "./TileButtons";
import { useCatalogueAdd } from "./useCatalogueAdd";
import { useCatalogueChanges } from "./useCatalogueChanges";
import { useCatalogueDialog } from "./useCatalogueDialog";
import { useCatalogueView } from "./useCatalogueView";
import { useLayoutEditing } from "./useLayoutEditing";
import type { TillCatalogueState } from "./useTillCatalogue";
import "./tiles.css";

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
  /** Asked as each scan comes in: true while a sale is being completed, whose basket a scan must not change. */
  scanHeld?: () => boolean;
}

export function TillCatalogue(props: TillCatalogueProps) {
  const { shopId, cat, settings, disabled, money } = props;
  const { catalogue, search, itemsById } = cat;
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
  const { folderId, folderTiles } = view;
  const dialogs = useCatalogueDialog(props.onDialogOpenChange, props.onEditorOpenChange);
  const { dialog, open } = dialogs;
  const canArrange = rights && view.sortMode === "custom" && !view.searching;
  const layout = useLayoutEditing(shopId, folderTiles, canArrange, cat.reload);
  const { addItem, addService, pickItem, openTile, enterTyped } = useCatalogueAdd({ props, cat, view, dialogs, scanRights });
  const { removing, actions, openEditor, initialLocations, openMenu } = useCatalogueChanges({
    props,
    cat,
    view,
    dialogs,
    layout,
    rights,
    canArrange,
    openTile,
    addItem,
    addService,
  });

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
          query={view.query}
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
