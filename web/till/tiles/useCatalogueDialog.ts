// The catalogue's one open dialog or menu at a time. A screen lock closes it.
import { useCallback, useEffect, useState } from "react";
import { BEFORE_LOCK_EVENT } from "../../shared/pageState";
import type { StockItem, Tile } from "../../stock/catalogue";
import type { ProductEditorProps } from "../../stock/editor/ProductEditor";
import type { TileMenuRequest } from "./TileButtons";

export type EditorRequest = Omit<
  ProductEditorProps,
  | "shopId"
  | "tiles"
  | "categories"
  | "conditions"
  | "onClose"
  | "canDelete"
  | "onDelete"
  | "onSaved"
  | "onFolderCreated"
  | "onProductCreated"
> & {
  addsToBasket: boolean;
};

export type CatalogueDialog =
  | { kind: "chooser"; tile: Tile; items: StockItem[] }
  /** The keypad: for a stock item (reached through `tile` when it came from one), else for the tile as a service. */
  | { kind: "price"; tile: Tile; item?: StockItem }
  | { kind: "menu"; request: TileMenuRequest }
  | { kind: "editor"; request: EditorRequest }
  | { kind: "link"; tile: Tile }
  | { kind: "add-existing"; locations: string[] }
  | { kind: "remove"; tile: Tile }
  | { kind: "unknown-code"; code: string };

export interface CatalogueDialogState {
  dialog: CatalogueDialog | null;
  open: (dialog: CatalogueDialog) => void;
  close: () => void;
}

/** Tells the page when a dialog opens or closes, and whether it is the product editor. */
export function useCatalogueDialog(
  onDialogOpenChange?: (open: boolean) => void,
  onEditorOpenChange?: (open: boolean) => void,
): CatalogueDialogState {
  const [dialog, setDialog] = useState<CatalogueDialog | null>(null);
  const close = useCallback(() => setDialog(null), []);

  const isOpen = dialog !== null;
  const editorOpen = dialog?.kind === "editor";
  useEffect(() => onDialogOpenChange?.(isOpen), [isOpen, onDialogOpenChange]);
  useEffect(() => onEditorOpenChange?.(editorOpen), [editorOpen, onEditorOpenChange]);

  // A screen lock closes the catalogue's dialogs and menus, the product editor too: whoever unlocks
  // next must not find a form open under the previous user's rights.
  useEffect(() => {
    const onLock = () => setDialog(null);
    window.addEventListener(BEFORE_LOCK_EVENT, onLock);
    return () => window.removeEventListener(BEFORE_LOCK_EVENT, onLock);
  }, []);

  return { dialog, open: setDialog, close };
}
