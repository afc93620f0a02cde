// The editor's product tab: the stock item's own fields, its photos, commission and where it shows on the till.
import { useCallback, useMemo, type Dispatch, type SetStateAction } from "react";
import type { StockItem, ScanFormat, Tile } from "../catalogue";
import { LinkedPhotos } from "../../photos/EntityPhotos";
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
  digitsFilter,
  searchExistingItems,
  vatLabel,
  type ProductFormState,
} from "./productForm";
import { firstPriceHint } from "./productLookup";
import type { EditorUi } from "./productSave";
import { SupplierCombobox } from "./SupplierCombobox";

/** Most photos one product keeps; a tile has fewer. */
const MAX_PRODUCT_PHOTOS = 5;

export interface ProductDetailsFormProps {
  shopId: string;
  form: ProductFormState;
  setForm: Dispatch<SetStateAction<ProductFormState>>;
  /** Editing a product: no "Select Existing Inventory" search. */
  editing: boolean;
  existingQuery: string;
  setExistingQuery: (query: string) => void;
  items: StockItem[];
  tiles: Tile[];
  categories: string[];
  conditions: string[];
  scanFormat: ScanFormat;
  barcodeRequired?: boolean;
  /** The item the attached photos belong to (the new item's id before it is saved). */
  photoOwnerId: string;
  ui: EditorUi;
  onFolderCreated: (folder: Tile) => void;
}

export function ProductDetailsForm(props: ProductDetailsFormProps) {
  const { shopId, form, setForm, editing, existingQuery, setExistingQuery, items, tiles, scanFormat, photoOwnerId, ui } = props;
  const addFolder = props.onFolderCreated;
  const patch = useCallback((p: Partial<ProductFormState>) => setForm((f) => ({ ...f, ...p })), [setForm]);
  const onBarcode = useCallback((barcode: string) => setForm((f) => ({ ...f, barcode })), [setForm]);
  const existingMatches = useMemo(() => searchExistingItems(items, existingQuery), [items, existingQuery]);
  const existingBarcodes = useMemo(() => items.map((i) => i.barcode), [items]);
  const categories = categoryOptions(props.categories);
  const conditions = conditionOptions(props.conditions);
  const digits = form.barcode.replace(/\D/g, "");

  return (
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
        ownerId={photoOwnerId}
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
}
