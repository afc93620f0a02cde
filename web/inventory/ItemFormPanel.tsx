// The item form of the stock page: the item's fields, its POS folders and
// photos, and while an item is open, the stock added (a new batch) or taken
// away and its delivery history.
import { LinkedPhotos } from "../photos/EntityPhotos";
import { isStockUntracked, type Tile } from "../stock/catalogue";
import { ProductImageSearch } from "../stock/editor/ProductImageSearch";
import { SupplierCombobox } from "../stock/editor/SupplierCombobox";
import type { ItemEditor } from "./useItemEditor";

export function ItemFormPanel(props: {
  ed: ItemEditor;
  shopId: string;
  editor: boolean;
  categories: string[];
  conditions: string[];
  folders: Tile[];
  money: (n: number) => string;
  onGenerateBarcode: () => void;
  onMessage: (text: string, tone?: "ok" | "error") => void;
}) {
  const { ed, shopId, editor, categories, conditions, folders, money, onGenerateBarcode, onMessage } = props;
  const { form, editing, currentEditing, set, movement, setMovement, removal, setRemoval, batches, save, close, photosChanged } = ed;
  const { onAddStock, onRemoveStock } = ed;
  if (!form) return null;
  return (
    <section className="inventory-form" aria-label={editing ? "Edit Item" : "Add Inventory Item"}>
      <h2>{editing ? "Edit Item" : "Add Inventory Item"}</h2>
      <label>
        Barcode (optional) <input value={form.barcode} onChange={(e) => set({ barcode: e.target.value })} />
      </label>
      {editor && (
        <p className="inventory-barcode-generate">
          <button type="button" onClick={onGenerateBarcode}>
            {" "}
            Generate barcode
          </button>{" "}
          <span className="muted">Use for refurbished / no-barcode stock, then print a label.</span>
        </p>
      )}
      <label>
        Inventory category *
        <select value={form.category} onChange={(e) => set({ category: e.target.value })}>
          <option value="">Select a category…</option>
          {withCurrent(categories, form.category).map((c) => (
            <option key={c}>{c}</option>
          ))}
        </select>
      </label>
      <label>
        Item Name * <input value={form.item_name} onChange={(e) => set({ item_name: e.target.value })} />
      </label>
      <label>
        Condition *
        <select value={form.condition} onChange={(e) => set({ condition: e.target.value })}>
          <option value="">Select a condition…</option>
          {withCurrent(conditions, form.condition).map((c) => (
            <option key={c}>{c}</option>
          ))}
        </select>
      </label>
      <label>
        Cost Price <input inputMode="decimal" value={form.cost_price} onChange={(e) => set({ cost_price: e.target.value })} />
      </label>
      <label>
        Retail Price <input inputMode="decimal" value={form.retail_price} onChange={(e) => set({ retail_price: e.target.value })} />
      </label>
      <label>
        <input type="checkbox" checked={form.is_variable_price} onChange={(e) => set({ is_variable_price: e.target.checked })} /> Variable
        price (e.g. top-up / credit — no preset cost)
      </label>
      {!editing ? (
        <label>
          Stock{" "}
          <input
            inputMode="numeric"
            value={form.stock}
            disabled={form.untracked}
            onChange={(e) => set({ stock: e.target.value.replace(/\D/g, "") })}
            placeholder="Leave blank if not counted yet"
          />
        </label>
      ) : (
        <p>
          {isStockUntracked(currentEditing ?? editing)
            ? "Not counted — sellable; quantity is not tracked on sales."
            : `On hand: ${currentEditing?.stock_level ?? 0}`}
        </p>
      )}
      <label>
        <input type="checkbox" checked={form.untracked} onChange={(e) => set({ untracked: e.target.checked })} /> Don&apos;t track stock yet
      </label>
      <label>
        Low Stock Threshold{" "}
        <input
          inputMode="numeric"
          value={form.low_stock_threshold}
          onChange={(e) => set({ low_stock_threshold: e.target.value.replace(/\D/g, "") })}
        />
      </label>
      <div className="inventory-supplier">
        <span>Supplier</span>
        <SupplierCombobox
          shopId={shopId}
          value={form.supplier_name}
          placeholder="Type or select a previously used supplier..."
          onChange={(supplier_name) => set({ supplier_name })}
        />
      </div>
      <label>
        Supplier SKU <input value={form.supplier_sku} onChange={(e) => set({ supplier_sku: e.target.value })} />
      </label>
      <label>
        POS categories / folders *
        <select
          multiple
          value={form.folders}
          onChange={(e) => set({ folders: Array.from(e.target.selectedOptions, (o) => o.value) })}
          title="Choose which POS folder this product appears in"
        >
          {folders.map((t) => (
            <option key={t.id} value={t.id}>
              {t.name}
            </option>
          ))}
        </select>
      </label>
      {folders.length === 0 && <p>No POS catalogue yet — use New folder in the picker, or Settings → POS Services.</p>}
      <label>
        Description <textarea value={form.description} onChange={(e) => set({ description: e.target.value })} />
      </label>
      <fieldset>
        <legend> Photos</legend>
        <LinkedPhotos
          key={`photos-${form.photoOwner}`}
          kind="inventory"
          shopId={shopId}
          ownerId={form.photoOwner}
          title=""
          chooseLabel="Attach"
          readOnly={!editor}
          onMessage={onMessage}
          onPhotos={photosChanged}
          urlSlot={
            <label>
              Image URL <input value={form.image_url} onChange={(e) => set({ image_url: e.target.value })} />
            </label>
          }
        />
        {form.image_url && <img src={form.image_url} alt="" width={96} />}
        {editor && (
          <ProductImageSearch
            key={`image-search-${editing?.id ?? form.photoOwner}`}
            initialQuery={form.item_name}
            onChoose={(image_url) => set({ image_url })}
          />
        )}
      </fieldset>
      {editor && <button onClick={() => void save()}> Save Item</button>}
      <button onClick={close}>Close</button>

      {editor && currentEditing && !isStockUntracked(currentEditing) && (
        <div className="inventory-movements">
          <fieldset>
            <legend>Add Stock (New Batch)</legend>
            <p>Creates a new stock batch with the specified cost and supplier. Each batch is tracked independently for FIFO costing.</p>
            <input
              aria-label="Reason for adding"
              placeholder="Reason"
              value={movement.reason}
              onChange={(e) => setMovement({ ...movement, reason: e.target.value })}
            />
            <input
              aria-label="Quantity to add"
              inputMode="numeric"
              placeholder="Qty"
              value={movement.quantity}
              onChange={(e) => setMovement({ ...movement, quantity: e.target.value.replace(/\D/g, "") })}
            />
            <input
              aria-label="Batch cost"
              inputMode="decimal"
              placeholder="Batch cost"
              value={movement.batchCost}
              onChange={(e) => setMovement({ ...movement, batchCost: e.target.value })}
            />
            <input
              aria-label="New list price"
              inputMode="decimal"
              placeholder="New list price"
              value={movement.newListPrice}
              onChange={(e) => setMovement({ ...movement, newListPrice: e.target.value })}
            />
            <input
              aria-label="Batch supplier"
              placeholder="Supplier"
              value={movement.batchSupplier}
              onChange={(e) => setMovement({ ...movement, batchSupplier: e.target.value })}
            />
            <button onClick={() => void onAddStock()}>Add Stock</button>
          </fieldset>
          <fieldset>
            <legend>Remove Stock (Deduct)</legend>
            <p>Deducts stock using FIFO (oldest batch first). Cost is taken from the batch being deducted.</p>
            <input
              aria-label="Reason for removing"
              placeholder="Reason"
              value={removal.reason}
              onChange={(e) => setRemoval({ ...removal, reason: e.target.value })}
            />
            <input
              aria-label="Quantity to remove"
              inputMode="numeric"
              placeholder="Qty"
              value={removal.quantity}
              onChange={(e) => setRemoval({ ...removal, quantity: e.target.value.replace(/\D/g, "") })}
            />
            <button onClick={() => void onRemoveStock()}>Remove Stock</button>
          </fieldset>
        </div>
      )}
      {batches && batches.itemId === editing?.id && batches.rows.length > 0 && (
        <div className="inventory-batches">
          <h3>Delivery history ({batches.rows.filter((b) => b.qty_remaining > 0).length} with stock)</h3>
          <p>When each delivery arrived and what it cost — used for average cost only. Your stock count is the number shown above.</p>
          <table>
            <thead>
              <tr>
                <th>Received</th>
                <th>Added</th>
                <th>Remaining</th>
                <th>Cost</th>
                <th>Supplier</th>
                <th>Source</th>
                <th>Notes</th>
              </tr>
            </thead>
            <tbody>
              {batches.rows.map((b) => (
                <tr key={b.id} className={b.qty_remaining > 0 ? undefined : "muted"}>
                  <td>{new Date(b.received_at).toLocaleDateString("en-GB")}</td>
                  <td>{b.qty_received}</td>
                  <td>{b.qty_remaining}</td>
                  <td>{money(Number(b.cost_price) || 0)}</td>
                  <td>{b.supplier_name || editing?.supplier_name || "—"}</td>
                  <td>{b.source}</td>
                  <td>{b.notes || "—"}</td>
                </tr>
              ))}
            </tbody>
            <tfoot>
              <tr>
                <td>Total</td>
                <td>{batches.rows.reduce((s, b) => s + (Number(b.qty_received) || 0), 0)}</td>
                <td>{batches.rows.reduce((s, b) => s + (Number(b.qty_remaining) || 0), 0)}</td>
                <td colSpan={4} />
              </tr>
            </tfoot>
          </table>
        </div>
      )}
    </section>
  );
}

/** The shop's choices, and an item's own value when the list no longer holds it, so an edit opens on it. */
function withCurrent(choices: readonly string[], current: string): string[] {
  return current && !choices.includes(current) ? [...choices, current] : [...choices];
}
