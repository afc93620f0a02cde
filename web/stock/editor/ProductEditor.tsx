// The till's product editor: "Quick Add", "Add to inventory", and editing a
// product, folder or service tile. The till opens it through these props.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { generateUuid } from "../../data/storage";
import { useSettings } from "../../settings/SettingsProvider";
import { settingValue } from "../../settings/settingsKeys";
import { beginAppBusy, endAppBusy } from "../../shared/appBusy";
import { normalizeScanFormat, refreshTilesFromServer, type StockItem, type Tile } from "../catalogue";
import { readMoneyText } from "../../shared/money";
import { LinkedPhotos, TilePhotos } from "../../photos/EntityPhotos";
import { Dialog } from "../../shared/Dialog";
import { MoneyInput } from "../../shared/MoneyInput";
import { BarcodeField } from "./BarcodeField";
import { BarcodeLookupSuggestions } from "./BarcodeLookupSuggestions";
import { LocationPicker } from "./LocationPicker";
import { ProductImageSearch } from "./ProductImageSearch";
import {
  applyLookupPrice,
  applySuggestion,
  categoryOptions,
  conditionOptions,
  copyItemIntoForm,
  currentPlacement,
  digitsFilter,
  formFromItem,
  newProductForm,
  removePrompt,
  searchExistingItems,
  vatLabel,
  type ProductFormState,
} from "./productForm";
import { firstPriceHint } from "./productLookup";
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
import { SupplierCombobox } from "./SupplierCombobox";
import { TileAppearance } from "./TileAppearance";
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

/** Most photos one product keeps; a tile has fewer. */
const MAX_PRODUCT_PHOTOS = 5;

const windowUi: EditorUi = {
  confirm: (text) => window.confirm(text),
  alert: (text) => window.alert(text),
};

type Tab = "product" | "tile";

export function ProductEditor(props: ProductEditorProps) {
  const { shopId, editTile } = props;
  const ui = props.ui ?? windowUi;
  const { settings } = useSettings();
  const scanFormat = normalizeScanFormat(settingValue(settings, "product_scan_format"));
  const [tiles, setTiles] = useState<Tile[]>(props.tiles);
  const [items, setItems] = useState<StockItem[]>([]);
  const [tab, setTab] = useState<Tab>(
    editTile && (editTile.type === "folder" || editTile.type === "item")
      ? editTile.type === "folder"
        ? "tile"
        : "product"
      : props.startOnFolderTab && !props.productOnly
        ? "tile"
        : "product",
  );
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
  const title = !editing
    ? props.productOnly
      ? "Add to inventory"
      : "Quick Add"
    : editTile!.type === "folder"
      ? "Edit Folder"
      : loaded || loading
        ? "Edit Product"
        : "Edit POS Service";
  const saveText = saving ? "Saving…" : editing ? "Update" : productTab && props.onProductCreated ? "Save & add to basket" : "Save";
  const patch = useCallback((p: Partial<ProductFormState>) => setForm((f) => ({ ...f, ...p })), []);
  const patchTile = useCallback((p: Partial<TileFormState>) => setTileForm((f) => ({ ...f, ...p })), []);
  const onBarcode = useCallback((barcode: string) => setForm((f) => ({ ...f, barcode })), []);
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

  const existingMatches = useMemo(() => searchExistingItems(items, existingQuery), [items, existingQuery]);
  const existingBarcodes = useMemo(() => items.map((i) => i.barcode), [items]);
  const categories = categoryOptions(props.categories);
  const conditions = conditionOptions(props.conditions);
  const digits = form.barcode.replace(/\D/g, "");

  const tileUrls = [...new Set([tileForm.imageUrl, ...tilePictures].filter(Boolean))];

  const productForm = (
    <div className="editor-form">
      {!editing && (
        <label>
          Select Existing Inventory (optional)
          <input type="search" value={existingQuery} onChange={(e) => setExistingQuery(e.target.value)} placeholder="Name or barcode" />
          {existingQuery.trim() && (
            <ul className="editor-results">
              {existingMatches.length === 0 && <li className="editor-hint">No matches found.</li>}
              {existingMatches.map((i) => (
                <li key={i.id}>
                  <button
                    type="button"
                    onClick={() => {
                      setForm((f) => copyItemIntoForm(f, i));
                      setExistingQuery("");
                    }}
                  >
                    {i.item_name}
                    {i.barcode ? ` · ${i.barcode}` : ""}
                  </button>
                </li>
              ))}
            </ul>
          )}
        </label>
      )}
      <div>
        <span className="editor-label">Barcode{props.barcodeRequired ? " *" : ""}</span>
        <BarcodeField
          value={form.barcode}
          onChange={onBarcode}
          scanFormat={scanFormat}
          required={props.barcodeRequired}
          existingBarcodes={existingBarcodes}
        />
        <BarcodeLookupSuggestions
          barcode={form.barcode}
          auto={!!props.barcodeRequired || digits.length >= 8}
          onUse={(s) => setForm((f) => applySuggestion(f, s))}
          onUseName={(s) => patch({ name: s.title })}
          onUseImage={(s) => s.imageUrl && patch({ imageUrl: s.imageUrl })}
          onResult={(r) => setForm((f) => applyLookupPrice(f, firstPriceHint(r.suggestions)))}
        />
      </div>
      <label>
        Product name *
        <input value={form.name} onChange={(e) => patch({ name: e.target.value })} />
      </label>
      <div className="editor-grid2">
        <label>
          Category *
          <input
            list="editor-categories"
            value={form.category}
            onChange={(e) => patch({ category: e.target.value })}
            placeholder="Choose a category"
          />
          <datalist id="editor-categories">
            {categories.map((c) => (
              <option key={c} value={c} />
            ))}
          </datalist>
        </label>
        <label>
          Condition *
          <select value={form.condition} onChange={(e) => patch({ condition: e.target.value })}>
            <option value="">Choose a condition</option>
            {[...conditions, ...(form.condition && !conditions.includes(form.condition) ? [form.condition] : [])].map((c) => (
              <option key={c} value={c}>
                {c}
              </option>
            ))}
          </select>
        </label>
        <div className="editor-form">
          <label>
            {`Cost price ${vatLabel(form.costIncludesVat)}`}
            <MoneyInput text={form.costPrice} onText={(t) => patch({ costPrice: t })} />
          </label>
          <label className="editor-inline">
            <input type="checkbox" checked={form.costIncludesVat} onChange={(e) => patch({ costIncludesVat: e.target.checked })} /> Cost
            price includes VAT
          </label>
        </div>
        <div className="editor-form">
          <label>
            {`Retail price ${vatLabel(form.retailIncludesVat)}`}
            <MoneyInput text={form.retailPrice} onText={(t) => patch({ retailPrice: t })} />
          </label>
          <label className="editor-inline">
            <input type="checkbox" checked={form.retailIncludesVat} onChange={(e) => patch({ retailIncludesVat: e.target.checked })} />{" "}
            Retail price includes VAT
          </label>
        </div>
        <label>
          Stock
          <input
            inputMode="numeric"
            value={form.stock}
            onChange={(e) => patch({ stock: digitsFilter(e.target.value) })}
            placeholder="Blank = not counted"
          />
        </label>
        <label>
          Low-stock alert
          <input inputMode="numeric" value={form.lowStock} onChange={(e) => patch({ lowStock: digitsFilter(e.target.value) })} />
        </label>
      </div>
      <label className="editor-inline">
        <input type="checkbox" checked={form.isVariablePrice} onChange={(e) => patch({ isVariablePrice: e.target.checked })} /> Variable
        price (e.g. top-up)
      </label>
      <div className="editor-grid2">
        <label>
          Supplier
          <SupplierCombobox shopId={shopId} value={form.supplierName} onChange={(supplierName) => patch({ supplierName })} />
        </label>
        <label>
          Supplier SKU
          <input value={form.supplierSku} onChange={(e) => patch({ supplierSku: e.target.value })} />
        </label>
      </div>
      <label>
        Description
        <textarea rows={2} value={form.description} onChange={(e) => patch({ description: e.target.value })} />
      </label>
      <label>
        Image URL
        <input value={form.imageUrl} onChange={(e) => patch({ imageUrl: e.target.value })} />
      </label>
      {form.imageUrl && <img src={form.imageUrl} alt="" width={72} height={72} />}
      <ProductImageSearch initialQuery={form.name} onChoose={(imageUrl) => patch({ imageUrl })} />
      <LinkedPhotos
        kind="inventory"
        shopId={shopId}
        ownerId={loaded?.item.id ?? photoOwner.current}
        title=""
        chooseLabel="Attach"
        maxFiles={MAX_PRODUCT_PHOTOS}
        // The uploader says itself what it did; a photo stored but not linked to the item must not pass unseen.
        onMessage={(text, tone) => tone === "error" && ui.alert(text)}
        onPhotos={(list) => {
          const first = list.find((p) => p.url)?.url;
          if (first) setForm((f) => (f.imageUrl ? f : { ...f, imageUrl: first }));
        }}
      />
      <div className="editor-commission">
        <label className="editor-inline">
          <input type="checkbox" checked={form.commissionable} onChange={(e) => patch({ commissionable: e.target.checked })} />{" "}
          Commissionable
        </label>
        {form.commissionable && (
          <div className="editor-row">
            <select
              aria-label="Commission type"
              value={form.commissionType}
              onChange={(e) => patch({ commissionType: e.target.value as "fixed" | "percent" })}
            >
              <option value="fixed">Fixed amount</option>
              <option value="percent">Percent</option>
            </select>
            {form.commissionType === "percent" ? (
              <label className="editor-inline">
                Commission %
                <MoneyInput text={form.commissionRate} onText={(t) => patch({ commissionRate: t })} />
              </label>
            ) : (
              <label className="editor-inline">
                £ per unit
                <MoneyInput text={form.commissionFixed} onText={(t) => patch({ commissionFixed: t })} />
              </label>
            )}
          </div>
        )}
      </div>
      <LocationPicker
        label="Show on the till in"
        multi
        allowTopLevel
        tiles={tiles}
        value={form.placement}
        onChange={(placement) => patch({ placement })}
        shopId={shopId}
        onFolderCreated={addFolder}
      />
    </div>
  );

  const isItemTile = tileForm.type === "item";
  const tileFormView = (
    <div className="editor-form">
      <label>
        Name *
        <input value={tileForm.name} onChange={(e) => patchTile({ name: e.target.value })} />
      </label>
      <label>
        Type
        <select value={tileForm.type} disabled={editing} onChange={(e) => patchTile({ type: e.target.value as "folder" | "item" })}>
          <option value="folder">Folder (category)</option>
          <option value="item">Service / Product</option>
        </select>
      </label>
      <LocationPicker
        label="Parent location"
        allowTopLevel
        tiles={tiles}
        value={tileForm.parentId === null ? [] : [tileForm.parentId]}
        onChange={(v) => patchTile({ parentId: v[0] ?? null })}
        excludeSubtreeId={editTile?.id ?? null}
        shopId={shopId}
        onFolderCreated={addFolder}
      />
      <label>
        Barcode
        <input value={tileForm.barcode} onChange={(e) => patchTile({ barcode: e.target.value })} />
      </label>
      {isItemTile && (
        <div className="editor-grid2">
          <label>
            Price
            <MoneyInput text={tileForm.price} onText={(t) => patchTile({ price: t })} placeholder="Blank = price keyed at the till" />
          </label>
          <label>
            Cost price
            <MoneyInput text={tileForm.costPrice} onText={(t) => patchTile({ costPrice: t })} />
          </label>
          <label>
            SKU
            <input value={tileForm.sku} onChange={(e) => patchTile({ sku: e.target.value })} />
          </label>
        </div>
      )}
      <div className="editor-commission">
        <label className="editor-inline">
          <input type="checkbox" checked={tileForm.commissionable} onChange={(e) => patchTile({ commissionable: e.target.checked })} />{" "}
          Commissionable (staff metrics when sold with a repair)
        </label>
        {tileForm.commissionable && (
          <select
            aria-label="Commission type"
            value={tileForm.commissionType}
            onChange={(e) => patchTile({ commissionType: e.target.value as "fixed" | "percent" })}
          >
            <option value="percent">Percent</option>
            <option value="fixed">Fixed amount</option>
          </select>
        )}
        {tileForm.commissionable && tileForm.commissionType === "fixed" ? (
          <label className="editor-inline">
            £ per unit
            <MoneyInput text={tileForm.commissionFixed} onText={(t) => patchTile({ commissionFixed: t })} />
          </label>
        ) : (
          <label className="editor-inline">
            Commission %
            <MoneyInput text={tileForm.commissionRate} onText={(t) => patchTile({ commissionRate: t })} />
          </label>
        )}
        {!isItemTile && <p className="editor-hint">Folders include all items underneath.</p>}
      </div>
      <label>
        Image URL
        <input
          value={tileForm.imageUrl}
          onChange={(e) => patchTile({ imageUrl: e.target.value, icon: e.target.value.trim() ? null : tileForm.icon })}
        />
      </label>
      {tileForm.imageUrl && !tileForm.icon && <img src={tileForm.imageUrl} alt="" width={72} height={72} />}
      <ProductImageSearch initialQuery={tileForm.name} onChoose={(imageUrl) => patchTile({ imageUrl, icon: null })} />
      <TilePhotos
        shopId={shopId}
        tileId={editTile?.id ?? photoOwner.current}
        urls={tileUrls}
        onChange={(next) => {
          setTilePictures(next);
          const shown = next.includes(tileForm.imageUrl) ? tileForm.imageUrl : (next.find((u) => !tileUrls.includes(u)) ?? next[0] ?? "");
          patchTile(shown ? { imageUrl: shown, icon: null } : { imageUrl: "" });
        }}
      />
      <TileAppearance value={tileForm} onChange={(p) => patchTile(p.icon ? { ...p, imageUrl: "" } : p)} />
    </div>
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
