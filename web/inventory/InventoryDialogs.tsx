// The stock page's dialogs: receiving ordered stock, an item's stock audit
// log, a scanned code no item has, and deleting an item under a manager's PIN.
import type { StockItem } from "../stock/catalogue";
import type { HistoryEntry } from "./itemHistory";
import type { InventoryRow } from "./inventoryList";
import { reorderOf, stockDeficit } from "./reorder";

export interface Receiving {
  item: InventoryRow;
  qty: string;
  reason: string;
  batchCost: string;
  batchSupplier: string;
  batchListPrice: string;
}

export function ReceiveStockDialog({
  receiving,
  money,
  onChange,
  onConfirm,
  onCancel,
}: {
  receiving: Receiving;
  money: (n: number) => string;
  onChange: (next: Receiving) => void;
  onConfirm: () => void;
  onCancel: () => void;
}) {
  return (
    <div role="dialog" aria-label="Receive stock" className="inventory-dialog">
      <h2>Receive stock</h2>
      <p>
        {receiving.item.item_name} — Expected: {Number(reorderOf(receiving.item)?.ordered_qty) || stockDeficit(receiving.item)} · Current
        stock: {receiving.item.stock_level} · List: {money(Number(receiving.item.retail_price) || 0)}
      </p>
      <label>
        Reason * <input value={receiving.reason} onChange={(e) => onChange({ ...receiving, reason: e.target.value })} />
      </label>
      <label>
        Qty received *{" "}
        <input
          inputMode="numeric"
          value={receiving.qty}
          onChange={(e) => onChange({ ...receiving, qty: e.target.value.replace(/\D/g, "") })}
        />
      </label>
      <label>
        Batch cost (£){" "}
        <input inputMode="decimal" value={receiving.batchCost} onChange={(e) => onChange({ ...receiving, batchCost: e.target.value })} />
      </label>
      <label>
        Supplier <input value={receiving.batchSupplier} onChange={(e) => onChange({ ...receiving, batchSupplier: e.target.value })} />
        {receiving.item.latestBatchSupplier &&
          (receiving.item.latestBatchSupplier === receiving.batchSupplier.trim()
            ? " (last used)"
            : ` (last: ${receiving.item.latestBatchSupplier})`)}
      </label>
      <label>
        New list price (£) (optional){" "}
        <input
          inputMode="decimal"
          value={receiving.batchListPrice}
          onChange={(e) => onChange({ ...receiving, batchListPrice: e.target.value })}
        />
      </label>
      <button disabled={!receiving.reason.trim() || !(Number(receiving.qty) > 0)} onClick={onConfirm}>
        Add to stock
      </button>
      <button onClick={onCancel}>Cancel</button>
    </div>
  );
}

export function AuditLogDialog({ history, onClose }: { history: { item: StockItem; entries: HistoryEntry[] }; onClose: () => void }) {
  return (
    <div role="dialog" aria-label="Stock Audit Log" className="inventory-dialog">
      <h2>Stock Audit Log</h2>
      {history.entries.length === 0 ? (
        <p>No audit history.</p>
      ) : (
        <table>
          <thead>
            <tr>
              <th>Date</th>
              <th>Prev</th>
              <th>New</th>
              <th>Δ</th>
              <th>Reason</th>
              <th>Source</th>
            </tr>
          </thead>
          <tbody>
            {history.entries.map((h) => (
              <tr key={h.id}>
                <td>{new Date(h.created_at).toLocaleString("en-GB")}</td>
                <td>{h.previous_stock ?? ""}</td>
                <td>{h.new_stock ?? ""}</td>
                <td>{h.adjustment === null ? "" : h.adjustment > 0 ? `+${h.adjustment}` : h.adjustment}</td>
                <td>{h.reason}</td>
                <td>{h.source}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <button onClick={onClose}>Close</button>
    </div>
  );
}

export function UnknownCodeDialog({ code, onNotNow, onAdd }: { code: string; onNotNow: () => void; onAdd: () => void }) {
  return (
    <div role="dialog" aria-label="Barcode not in inventory" className="inventory-dialog">
      <h2>Barcode not in inventory</h2>
      <p>
        No product matches <b>{code}</b>.
      </p>
      <button onClick={onNotNow}>Not now</button>
      <button onClick={onAdd}>Add to inventory</button>
    </div>
  );
}

export function DeleteItemDialog({
  item,
  pin,
  onPin,
  onConfirm,
  onCancel,
}: {
  item: StockItem;
  pin: string;
  onPin: (pin: string) => void;
  onConfirm: () => void;
  onCancel: () => void;
}) {
  return (
    <div role="dialog" aria-label="Delete Item?" className="inventory-dialog">
      <h2>Delete Item?</h2>
      <p>
        You are about to permanently delete <b>{item.item_name}</b>. This action cannot be undone.
      </p>
      {Number(item.stock_level) > 0 && (
        <p>
          <b>Warning:</b> This item currently has {item.stock_level} units in stock. Deleting it will also remove all linked stock batches,
          audit history, and photos.
        </p>
      )}
      <p>
        Receipts referencing this item in past transactions will still show it by name, but you will not be able to add it back to the
        basket.
      </p>
      <label>
        Enter your staff PIN to confirm deletion of {item.item_name}.{" "}
        <input type="password" inputMode="numeric" value={pin} onChange={(e) => onPin(e.target.value)} />
      </label>
      <button onClick={onCancel}>Cancel</button>
      <button onClick={onConfirm}> Authorise Delete</button>
    </div>
  );
}
