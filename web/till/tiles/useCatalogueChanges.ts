// The catalogue's changes from its menus and dialogs: the product editor opened where it was asked
// from, tiles linked to stock items, removed or moved, and what each dialog's answer does.
import { useCallback, useState } from "react";
import type { LineExtras } from "../../sale/basket";
import type { StockItem, Tile } from "../../stock/catalogue";
import type { CatalogueDialogActions } from "./CatalogueDialogHost";
import { linkProductsToTiles, removeTileFromTill } from "./tileActions";
import type { TileMenuRequest } from "./TileButtons";
import { backgroundMenuEntries, tileMenuEntries, type TileMenuAction } from "./tileMenu";
import type { TillCatalogueProps } from "./catalogueProps";
import type { CatalogueDialogState, EditorRequest } from "./useCatalogueDialog";
import type { CatalogueView } from "./useCatalogueView";
import type { LayoutEditor } from "./useLayoutEditing";
import type { TillCatalogueState } from "./useTillCatalogue";
import { shownBackendError } from "../../data/backendErrors";

export interface CatalogueChangesInput {
  props: TillCatalogueProps;
  cat: TillCatalogueState;
  view: CatalogueView;
  dialogs: CatalogueDialogState;
  layout: LayoutEditor;
  rights: boolean;
  canArrange: boolean;
  openTile: (tile: Tile) => void;
  addItem: (item: StockItem, tile?: Tile | null, price?: number | null, extras?: LineExtras) => void;
  addService: (tile: Tile, price?: number | null, extras?: LineExtras) => void;
}

export function useCatalogueChanges(input: CatalogueChangesInput) {
  const { props, cat, view, dialogs, layout, rights, canArrange, openTile, addItem, addService } = input;
  const { shopId, showToast, onAddItem } = props;
  const { search, reload } = cat;
  const { folderId, folderTiles } = view;
  const { open, close } = dialogs;
  const [removing, setRemoving] = useState(false);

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
        showToast(shownBackendError(error, "Could not link the tile."), "error", 6000);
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

  return { removing, actions, openEditor, initialLocations, openMenu };
}
