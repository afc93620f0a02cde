// Draws the catalogue's one open dialog or menu. The choices go back to the
// catalogue through the callbacks; this part only lays them out.
import { Dialog } from "../../shared/Dialog";
import { stockLabel, type Catalogue, type StockItem, type Tile } from "../../stock/catalogue";
import { ProductEditor } from "../../stock/editor/ProductEditor";
import type { TillSearch } from "../tillSearch";
import { AddExistingDialog, LinkInventoryDialog, RemoveTileDialog, UnknownBarcodeDialog } from "./CatalogueDialogs";
import { PriceKeypad } from "../../sale/PriceKeypad";
import type { KeypadResult } from "../../shared/priceKeypad";
import { TileMenu } from "./TileMenu";
import type { MenuEntry, TileMenuAction } from "./tileMenu";
import type { CatalogueDialog, EditorRequest } from "./useCatalogueDialog";

export interface CatalogueDialogActions {
  close: () => void;
  menuEntries: (dialog: Extract<CatalogueDialog, { kind: "menu" }>) => MenuEntry[];
  chooseFromMenu: (tile: Tile | null, action: TileMenuAction) => void;
  addChosen: (item: StockItem, tile: Tile) => void;
  confirmPrice: (tile: Tile, entry: KeypadResult, item?: StockItem) => void;
  confirmRemove: (tile: Tile) => void;
  link: (tile: Tile, item: StockItem) => Promise<void>;
  linkExisting: (ids: string[], tiles: string[]) => Promise<void>;
  addUnknownCode: (code: string) => void;
  productCreated: (request: EditorRequest) => ((item: StockItem, tile: Tile | null) => void) | undefined;
  reload: () => void;
}

/** The catalogue price the keypad starts at: none for variable-price items. */
function keypadPriceOf(item: StockItem): number {
  return item.is_variable_price ? 0 : Number(item.retail_price) || 0;
}

export function CatalogueDialogHost(props: {
  dialog: CatalogueDialog | null;
  shopId: string;
  catalogue: Catalogue;
  shownTiles: Tile[];
  search: TillSearch;
  categories: string[];
  conditions: string[];
  rights: boolean;
  removing: boolean;
  money: (n: number) => string;
  currencyCode: string;
  actions: CatalogueDialogActions;
}) {
  const { dialog, catalogue, money, actions } = props;
  if (!dialog) return null;
  switch (dialog.kind) {
    case "menu": {
      const entries = actions.menuEntries(dialog);
      if (!entries.length) return null;
      return (
        <TileMenu
          title={dialog.request.tile?.name ?? null}
          at={dialog.request.at}
          entries={entries}
          onClose={actions.close}
          onChoose={(action) => actions.chooseFromMenu(dialog.request.tile, action)}
        />
      );
    }
    case "chooser":
      return (
        <Dialog title={dialog.tile.name} onClose={actions.close}>
          {dialog.items.map((item) => (
            <button type="button" key={item.id} className="till-choice" onClick={() => actions.addChosen(item, dialog.tile)}>
              {item.item_name} · {item.barcode ?? "—"} · {String(item.condition ?? "")} · {money(Number(item.retail_price) || 0)} ·{" "}
              {stockLabel(item)}
            </button>
          ))}
        </Dialog>
      );
    case "price":
      return (
        <PriceKeypad
          title={dialog.tile.name}
          currencyCode={props.currencyCode}
          defaultPrice={dialog.item ? keypadPriceOf(dialog.item) : (dialog.tile.price ?? 0)}
          defaultPriceIncludesVat={dialog.item ? dialog.item.tax_included !== false : dialog.tile.tax_included !== false}
          allowZeroPrice={!!dialog.item}
          onCancel={actions.close}
          onConfirm={(entry) => actions.confirmPrice(dialog.tile, entry, dialog.item)}
        />
      );
    case "remove":
      return (
        <RemoveTileDialog
          tile={dialog.tile}
          busy={props.removing}
          onClose={actions.close}
          onConfirm={() => actions.confirmRemove(dialog.tile)}
        />
      );
    case "link":
      return (
        <LinkInventoryDialog
          tile={dialog.tile}
          items={catalogue.items}
          money={money}
          onClose={actions.close}
          onLink={(item) => actions.link(dialog.tile, item)}
        />
      );
    case "add-existing":
      return (
        <AddExistingDialog
          items={catalogue.items}
          tiles={props.shownTiles}
          index={props.search.tileIndex}
          initialLocations={dialog.locations}
          money={money}
          onClose={actions.close}
          onLink={actions.linkExisting}
        />
      );
    case "unknown-code":
      return <UnknownBarcodeDialog code={dialog.code} onClose={actions.close} onAdd={() => actions.addUnknownCode(dialog.code)} />;
    case "editor": {
      const editor = dialog.request;
      return (
        <ProductEditor
          shopId={props.shopId}
          currentFolderId={editor.currentFolderId}
          currentFolderPath={editor.currentFolderPath}
          tiles={catalogue.tiles}
          categories={props.categories}
          conditions={props.conditions}
          editTile={editor.editTile}
          initialBarcode={editor.initialBarcode}
          productOnly={editor.productOnly}
          barcodeRequired={editor.barcodeRequired}
          placementRequired={editor.placementRequired}
          startOnFolderTab={editor.startOnFolderTab}
          canDelete={props.rights}
          onProductCreated={actions.productCreated(editor)}
          onFolderCreated={actions.reload}
          onSaved={actions.reload}
          onDelete={(tile) => {
            actions.close();
            actions.confirmRemove(tile);
          }}
          onClose={actions.close}
        />
      );
    }
  }
}
