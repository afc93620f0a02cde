// The till's product editor: "Quick Add", "Add to inventory", and editing a
// product, folder or service tile. The till opens it through these props.
import { useCallback, useEffect, useRef, useState } from "react";
import { generateUuid } from "../../data/storage";
import { useSettings } from "../../settings/SettingsProvider";
import { settingValue } from "../../settings/settingsKeys";
import { beginAppBusy, endAppBusy } from "../../shared/appBusy";
import { normalizeScanFormat, refreshTilesFromServer, type StockItem, type Tile } from "../catalogue";
import { readMoneyText } from "../../shared/money";
import { Dialog } from "../../shared/Dialog";
import { currentPlacement, formFromItem, newProductForm, removePrompt, type ProductFormState } from "./productForm";
import { ProductDetailsForm } from "./ProductDetailsForm";
import {
  loadEditorRecords,
  loadProductForTile,
  newTileForm,
  saveEditedProduct,
  saveNewProduct,
  saveTileEntry,
  tileFormFromTile,
  type EditorUi,
  type LoadedProduct,
  type TileFormState,
} from "./productSave";
import { TileEntryForm } from "./TileEntryForm";
import "./editor.css";

export interface ProductEditorProps {
  shopId: string;
  /** The open folder (or the parent of an open item tile); null at top level. */
  currentFolderId: string | null;
  /** Its path for the title line, e.g. "Phones › Cases". */
  currentFolderPath?: string;
  tiles: Tile[];
  categories: string[];
  conditions: string[];
  /** The tile whose options opened the editor (edit mode), else undefined for a new entry. */
  editTile?: Tile | null;
  initialBarcode?: string;
  /** A new entry opens on the " Category / Service" tab (a new folder) instead of the product tab. */
  startOnFolderTab?: boolean;
  /** "Add to inventory" from an unknown barcode: the product tab only. */
  productOnly?: boolean;
  barcodeRequired?: boolean;
  placementRequired?: boolean;
  /** The user may remove tiles (shows "Remove" in edit mode). */
  canDelete?: boolean;
  /** Given: the save button reads "Save & add to basket" and the till adds the new item. */
  onProductCreated?: (item: StockItem, tile: Tile | null) => void;
  onFolderCreated?: (folder: Tile) => void;
  onSaved?: () => void;
  onDelete?: (tile: Tile) => void;
  onClose: () => void;
  /** Questions and alerts; the window's own dialogs when not given. */
  ui?: EditorUi;
}

const windowUi: EditorUi = {
  confirm: (text) => window.confirm(text),
  alert: (text) => window.alert(text),
};

type Tab = "product" | "tile";

/** The tab the editor opens on: an edited tile's own, else the folder tab when asked for. */
function startTab({ editTile, startOnFolderTab, productOnly }: ProductEditorProps): Tab {
  return editTile && (editTile.type === "folder" || editTile.type === "item")
    ? editTile.type === "folder"
      ? "tile"
      : "product"
    : startOnFolderTab && !productOnly
      ? "tile"
      : "product";
}

/** The dialog's title, by what is added or edited. */
function editorTitle({ editTile, productOnly }: ProductEditorProps, product: boolean): string {
  return !editTile
    ? productOnly
      ? "Add to inventory"
      : "Quick Add"
    : editTile.type === "folder"
      ? "Edit Folder"
      : product
        ? "Edit Product"
        : "Edit POS Service";
}

export function ProductEditor(props: ProductEditorProps) {
  const { shopId, editTile } = props;
  const ui = props.ui ?? windowUi;
  const { settings } = useSettings();
  const scanFormat = normalizeScanFormat(settingValue(settings, "product_scan_format"));
  const [tiles, setTiles] = useState<Tile[]>(props.tiles);
  const [items, setItems] = useState<StockItem[]>([]);
  const [tab, setTab] = useState<Tab>(startTab(props));
  const [saving, setSaving] = useState(false);
  const start = currentPlacement(props.currentFolderId, props.tiles);
  const [form, setForm] = useState<ProductFormState>(() => newProductForm(props.initialBarcode, start));
  const [tileForm, setTileForm] = useState<TileFormState>(() => (editTile ? tileFormFromTile(editTile) : newTileForm(start)));
  const [loaded, setLoaded] = useState<LoadedProduct | null>(null);
  const [loading, setLoading] = useState(editTile?.type === "item");
  const [existingQuery, setExistingQuery] = useState("");
  const photoOwner = useRef(generateUuid());
  // Pictures put on the tile while the editor is open, besides the one it shows.
  const [tilePictures, setTilePictures] = useState<string[]>([]);

  // The tile list from this device, then from the back-end; the items for the search and the name check.
  useEffect(() => {
    let live = true;
    const reload = async () => {
      const { tiles: t, items: i } = await loadEditorRecords(shopId);
      if (!live) return;
      if (t.length) setTiles(t);
      setItems(i);
    };
    void reload().then(() => refreshTilesFromServer(shopId).then(reload, () => undefined));
    return () => {
      live = false;
    };
  }, [shopId]);

  // Loaded once per edited tile, from the tile and the tile list as they are then.
  const loadFrom = useRef({ editTile, tiles: props.tiles });
  loadFrom.current = { editTile, tiles: props.tiles };
  const editTileId = editTile?.id;
  useEffect(() => {
    const { editTile: tile, tiles } = loadFrom.current;
    if (!tile || tile.type !== "item") return;
    let live = true;
    void loadProductForTile(shopId, tile, tiles)
      .then((product) => {
        if (!live) return;
        setLoaded(product);
        if (product) setForm(formFromItem(product.item, product.placement));
        else setTab("tile");
      })
      .catch(() => live && setTab("tile"))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [shopId, editTileId]);

  const editing = !!editTile;
  const productTab = tab === "product" && (!editing || !!loaded);
  const title = editorTitle(props, !!loaded || loading);
  const saveText = saving ? "Saving…" : editing ? "Update" : productTab && props.onProductCreated ? "Save & add to basket" : "Save";
  const { onFolderCreated } = props;
  const addFolder = useCallback(
    (folder: Tile) => {
      setTiles((list) => (list.some((t) => t.id === folder.id) ? list : [...list, folder]));
      onFolderCreated?.(folder);
    },
    [onFolderCreated],
  );

  async function save() {
    if (saving) return;
    // A money field whose text is not an amount says why under it; the save waits until it is mended.
    const money = productTab
      ? [form.costPrice, form.retailPrice, form.commissionRate, form.commissionFixed]
      : [tileForm.price, tileForm.costPrice, tileForm.commissionRate, tileForm.commissionFixed];
    const wrong = money.map(readMoneyText).find((r) => !r.ok);
    if (wrong && !wrong.ok) {
      ui.alert(`Check the amounts: ${wrong.error}`);
      return;
    }
    setSaving(true);
    beginAppBusy();
    try {
      if (productTab) {
        const out =
          editing && loaded
            ? await saveEditedProduct(
                { shopId, form, item: loaded.item, tileIds: loaded.tileIds, itemTiles: loaded.itemTiles, items, tiles },
                ui,
              )
            : await saveNewProduct(
                {
                  shopId,
                  form,
                  items,
                  tiles,
                  currentFolderId: start,
                  barcodeRequired: props.barcodeRequired,
                  placementRequired: props.placementRequired,
                  productOnly: props.productOnly,
                  photoOwnerId: photoOwner.current,
                },
                ui,
              );
        if (out.status === "stopped") return;
        if (out.status !== "updated") props.onProductCreated?.(out.item, out.tile);
      } else {
        const out = await saveTileEntry({ shopId, form: tileForm, editTile, items, tiles, photoOwnerId: photoOwner.current }, ui);
        if (out.status === "stopped") return;
        if (out.created && out.tile.type === "folder") props.onFolderCreated?.(out.tile);
      }
      props.onSaved?.();
      props.onClose();
    } finally {
      endAppBusy();
      setSaving(false);
    }
  }

  async function remove() {
    if (!editTile || !(await ui.confirm(removePrompt(editTile.name)))) return;
    props.onDelete?.(editTile);
    props.onClose();
  }

  const productForm = (
    <ProductDetailsForm
      shopId={shopId}
      form={form}
      setForm={setForm}
      editing={editing}
      existingQuery={existingQuery}
      setExistingQuery={setExistingQuery}
      items={items}
      tiles={tiles}
      categories={props.categories}
      conditions={props.conditions}
      scanFormat={scanFormat}
      barcodeRequired={props.barcodeRequired}
      photoOwnerId={loaded?.item.id ?? photoOwner.current}
      ui={ui}
      onFolderCreated={addFolder}
    />
  );

  const tileFormView = (
    <TileEntryForm
      shopId={shopId}
      tileForm={tileForm}
      setTileForm={setTileForm}
      editing={editing}
      editTileId={editTile?.id ?? null}
      tiles={tiles}
      tilePictures={tilePictures}
      setTilePictures={setTilePictures}
      photoOwnerId={photoOwner.current}
      onFolderCreated={addFolder}
    />
  );

  return (
    <Dialog title={title} onClose={props.onClose} testId="product-editor">
      <div className="editor-dialog">
        {props.currentFolderPath && !editing && <p className="editor-hint">{props.currentFolderPath}</p>}
        {!editing && !props.productOnly && (
          <div className="editor-row editor-tabs" role="tablist">
            <button type="button" role="tab" aria-selected={tab === "product"} onClick={() => setTab("product")}>
              <span aria-hidden="true">▣</span> Product
            </button>
            <button type="button" role="tab" aria-selected={tab === "tile"} onClick={() => setTab("tile")}>
              <span aria-hidden="true">▤</span> Category / Service
            </button>
          </div>
        )}
        {loading ? <p className="editor-hint">Loading…</p> : productTab ? productForm : tileFormView}
        <div className="editor-actions">
          <div className="editor-row">
            {editing && props.canDelete && (
              <button type="button" className="editor-danger" onClick={() => void remove()}>
                Remove
              </button>
            )}
          </div>
          <div className="editor-row">
            <button type="button" onClick={props.onClose}>
              Cancel
            </button>
            <button type="button" className="till-primary" disabled={saving || loading} onClick={() => void save()}>
              {saveText}
            </button>
          </div>
        </div>
      </div>
    </Dialog>
  );
}
