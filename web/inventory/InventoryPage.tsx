// The inventory page: the stock list with its search, filters and sort, the
// low-stock panel, the item form with the stock movements of the open item,
// deletion under a manager's PIN, and CSV export and import. The page holds
// state and draws it; the modules beside it do the work.
import { useCallback, useEffect, useMemo, useRef, useState, type ChangeEvent, type ReactNode } from "react";
import { useSearchParams } from "react-router-dom";
import { useOptionalAuth } from "../auth/AuthContext";
import { useCurrentStaff } from "../auth/currentStaff";
import { verifyStaffPinNative } from "../locks/staffPin";
import { useSettings } from "../settings/SettingsProvider";
import { useShopMoney } from "../settings/useShopMoney";
import { downloadText } from "../shared/download";
import { WindowedTable } from "../shared/WindowedTable";
import { settingValue } from "../settings/settingsKeys";
import {
  findInventoryByBarcodeOnServer,
  generateShopBarcode,
  isStockUntracked,
  normalizeScanFormat,
  shouldIgnoreScan,
  type StockItem,
} from "../stock/catalogue";
import { ProductEditor } from "../stock/editor/ProductEditor";
import { ProductImageSearch } from "../stock/editor/ProductImageSearch";
import { SupplierCombobox } from "../stock/editor/SupplierCombobox";
import { useBarcodeScanner } from "../shared/useBarcodeScanner";
import { categoryOptions, conditionOptions } from "../stock/editor/productForm";
import { getInventoryTileIds } from "../stock/tileLinks";
import { LinkedPhotos } from "../photos/EntityPhotos";
import { exportInventoryCsv, importInventoryCsv, type ImportOutcome } from "./inventoryCsv";
import { deleteInventoryItem } from "./inventoryDelete";
import { formOfItem, newItemForm, saveInventoryItem, type ItemForm } from "./itemSave";
import { reorderOf, stockDeficit, stockStatus, STOCK_FILTERS, type StockFilter } from "./reorder";
import type { StockBatch } from "../stock/stockBatches";
import {
  addStock,
  canEditInventory,
  dismissFromReorder,
  dismissPrompt,
  RECEIVED_REASON,
  syncBatchesToCount,
  markItemsOrdered,
  receiveOrderedStock,
  removeStock,
  type StockContext,
} from "./stockMovements";
import { loadItemHistory, type HistoryEntry } from "./itemHistory";
import { type InventoryRow, type SortKey } from "./inventoryList";
import { handleInventoryScan } from "./inventoryScan";
import { BarcodeLabelDialog } from "./BarcodeLabelDialog";
import { CameraScanner } from "./CameraScanner";
import { sendLowStockEmail } from "./lowStockEmail";
import { useInventoryList } from "./useInventoryList";
import "./inventory.css";

const PIN_ROLES = new Set(["director", "admin", "manager"]);
// Barcode, item (the rest), category, supplier, cost, retail, stock, status, actions.
const COLUMN_WIDTHS = ["12%", null, "8%", "9%", "7%", "7%", "6%", "7%", "23%"];

const HEADINGS: [SortKey, string][] = [
  ["barcode", "Barcode"],
  ["item_name", "Item"],
  ["category", "Category"],
  ["supplier", "Supplier"],
  ["cost_price", "Cost"],
  ["retail_price", "Retail"],
  ["stock_level", "Stock"],
  ["status", "Status"],
];

/** `ordersTab`: the "Orders" tab's content, given by whoever builds it; without it the page shows only "Stock". */
export function InventoryPage({ ordersTab }: { ordersTab?: ReactNode } = {}) {
  const auth = useOptionalAuth();
  const shopId = auth?.activeShop?.id ?? null;
  const { staff } = useCurrentStaff();
  const { settings } = useSettings();
  const money = useShopMoney();
  const categories = useMemo(() => categoryOptions(settingValue<string[]>(settings, "inventory_categories")), [settings]);
  const conditions = useMemo(() => conditionOptions(settingValue<string[]>(settings, "inventory_conditions")), [settings]);
  const list = useInventoryList(shopId);
  const editor = canEditInventory(staff?.role);
  const ctx: StockContext | null = shopId ? { shopId, staff: staff ?? {}, formatMoney: money } : null;

  const [toast, setToast] = useState<{ text: string; tone: "ok" | "error" } | null>(null);
  const toastTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const show = useCallback((text: string, tone: "ok" | "error" = "ok", ms = 4000) => {
    if (toastTimer.current) clearTimeout(toastTimer.current);
    setToast({ text, tone });
    toastTimer.current = setTimeout(() => setToast(null), ms);
  }, []);

  const [form, setForm] = useState<ItemForm | null>(null);
  const [editing, setEditing] = useState<StockItem | null>(null);
  const [movement, setMovement] = useState({ reason: "", quantity: "", batchCost: "", newListPrice: "", batchSupplier: "" });
  const [removal, setRemoval] = useState({ reason: "", quantity: "" });
  const [deleting, setDeleting] = useState<StockItem | null>(null);
  const [labelsFor, setLabelsFor] = useState<StockItem | null>(null);
  const [pin, setPin] = useState("");
  const [pageTab, setPageTab] = useState<"stock" | "orders">("stock");
  const [panelOpen, setPanelOpen] = useState(false);
  const [panelTab, setPanelTab] = useState<"needs" | "ordered">("needs");
  const [enlarged, setEnlarged] = useState<{ url: string; name: string } | null>(null);
  const [importing, setImporting] = useState<{ done: number; total: number; controller: AbortController } | null>(null);
  const [importResult, setImportResult] = useState<ImportOutcome | null>(null);
  const [sending, setSending] = useState(false);
  const [receiving, setReceiving] = useState<{
    item: InventoryRow;
    qty: string;
    reason: string;
    batchCost: string;
    batchSupplier: string;
    batchListPrice: string;
  } | null>(null);
  const [ticked, setTicked] = useState<Set<string>>(new Set());
  const [batches, setBatches] = useState<{ itemId: string; rows: StockBatch[] } | null>(null);
  const [history, setHistory] = useState<{ item: StockItem; entries: HistoryEntry[] } | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const searchBox = useRef<HTMLInputElement>(null);
  // A scanned code no item has: the prompt, then the product editor for it.
  const [unknownCode, setUnknownCode] = useState<string | null>(null);
  const [addingCode, setAddingCode] = useState<string | null>(null);
  const [cameraOpen, setCameraOpen] = useState(false);
  const scanFormat = normalizeScanFormat(settingValue(settings, "product_scan_format"));
  const [query, setQuery] = useSearchParams();
  const wanted = query.get("item");
  const wantedItem = wanted && !list.loading ? (list.rows.find((r) => r.id === wanted) ?? null) : null;
  const openRef = useRef<(item: StockItem) => Promise<void>>(async () => undefined);

  // `?item=` opens that item once the list is loaded; the address then drops the key.
  useEffect(() => {
    if (!wanted || list.loading) return;
    setQuery({}, { replace: true });
    if (wantedItem) void openRef.current(wantedItem);
  }, [wanted, wantedItem, list.loading, setQuery]);

  // Only the rows in view are drawn; a row is made again only when the rights or the money
  // format change, not at each keystroke in the search box or each step of an import.
  type RowActions = {
    open: (item: StockItem) => Promise<void>;
    showHistory: (item: StockItem) => Promise<void>;
    setDeleting: (item: StockItem) => void;
    printLabels: (item: StockItem) => void;
  };
  const rowActions = useRef<RowActions>({
    open: async () => undefined,
    showHistory: async () => undefined,
    setDeleting: () => undefined,
    printLabels: () => undefined,
  });
  const renderRow = useCallback(
    (r: InventoryRow) => {
      const status = stockStatus(r);
      return (
        <tr key={r.id} className={status === "On order" ? "on-order" : undefined}>
          <td title={r.barcode || undefined}>{r.barcode || "—"}</td>
          <td title={r.item_name}>
            {r.item_name}
            {r.description ? <div className="muted">{r.description}</div> : null}
          </td>
          <td>{r.category}</td>
          <td title={r.shownSupplier || undefined}>{r.shownSupplier || "—"}</td>
          <td>{money(Number(r.cost_price) || 0)}</td>
          <td>{r.is_variable_price ? "Variable" : money(Number(r.retail_price) || 0)}</td>
          <td className={status === "Low" || status === "Out" ? "low" : undefined}>
            {isStockUntracked(r) ? "Not counted" : r.stock_level}
          </td>
          <td>{status === "Out" || status === "Low" ? ` ${status}` : status}</td>
          <td>
            <button onClick={() => void rowActions.current.open(r)}>{editor ? "Edit" : "View"}</button>
            <button onClick={() => void rowActions.current.showHistory(r)}>Audit History</button>
            <button onClick={() => rowActions.current.printLabels(r)}>Print Barcode</button>
            {editor && <button onClick={() => rowActions.current.setDeleting(r)}>Delete</button>}
          </td>
        </tr>
      );
    },
    [editor, money],
  );
  const { sort, sortBy } = list;
  const tableHead = useMemo(
    () => (
      <tr>
        {HEADINGS.map(([key, label]) => (
          <th key={key} title={key === "stock_level" ? "Units on hand — deducted on POS sale when stock is tracked" : undefined}>
            <button onClick={() => sortBy(key)}>
              {label} {sort.key !== key ? "↕" : sort.ascending ? "↑" : "↓"}
            </button>
          </th>
        ))}
        <th className="inventory-actions-col">Actions</th>
      </tr>
    ),
    [sort, sortBy],
  );
  const resetKey = useMemo(() => JSON.stringify([list.filters, list.sort]), [list.filters, list.sort]);

  // The wedge scanner, while no dialog or product editor is open (they read their own keys).
  const scanRef = useRef<(code: string) => void>(() => undefined);
  useBarcodeScanner({
    enabled: !!shopId && pageTab === "stock" && addingCode === null && !unknownCode && !deleting && !receiving && !history && !cameraOpen,
    ignoreScan: (code) => shouldIgnoreScan(code, scanFormat),
    onScan: (code) => scanRef.current(code),
  });

  if (!shopId || !ctx) return <div className="panel">Choose a shop to see its inventory.</div>;

  const open = async (item: StockItem) => {
    setEditing(item);
    setForm(formOfItem(item));
    const linked = await getInventoryTileIds(shopId, item.id);
    setForm((f) => (f ? { ...f, folders: linked } : f));
    await loadBatches(item);
  };
  openRef.current = open;
  // Shown only while the same item is still open.
  const loadBatches = async (item: StockItem) => {
    const rows = await syncBatchesToCount(shopId, item.id);
    setBatches({ itemId: item.id, rows });
  };
  const close = () => {
    setBatches(null);
    setEditing(null);
    setForm(null);
  };
  const after = async (result: { ok: true; value: { message: string } | string } | { ok: false; error: string }) => {
    if (result.ok) show(typeof result.value === "string" ? result.value : result.value.message);
    else show(result.error, "error", 5000);
    await list.reload();
    return result.ok;
  };

  const save = async () => {
    if (!form) return;
    if (await after(await saveInventoryItem({ shopId, staff: staff ?? {}, items: list.rows, categories }, form, editing))) close();
  };
  const currentEditing = editing ? (list.rows.find((r) => r.id === editing.id) ?? editing) : null;

  // The first photo attached becomes the item's picture unless it already has one.
  const photosChanged = (list: readonly { url: string | null }[]) => {
    const first = list.find((p) => p.url)?.url;
    if (first) setForm((f) => (f && !f.image_url ? { ...f, image_url: first } : f));
  };

  const onAddStock = async () => {
    if (!currentEditing) return;
    if (await after(await addStock(ctx, currentEditing, { ...movement, wasUntracked: form?.untracked })))
      setMovement({ reason: "", quantity: "", batchCost: "", newListPrice: "", batchSupplier: "" });
    await loadBatches(currentEditing);
  };
  const onRemoveStock = async () => {
    if (!currentEditing) return;
    if (await after(await removeStock(ctx, currentEditing, removal))) setRemoval({ reason: "", quantity: "" });
    await loadBatches(currentEditing);
  };

  const confirmDelete = async () => {
    if (!deleting) return;
    const entered = pin;
    const check = await verifyStaffPinNative(entered, shopId);
    setPin("");
    if (!check.valid || !PIN_ROLES.has(String(check.staff?.role ?? "").toLowerCase())) {
      show("That PIN does not belong to a manager, administrator or director.", "error");
      return;
    }
    const item = deleting;
    setDeleting(null);
    if (await after(await deleteInventoryItem(shopId, staff ?? {}, item, entered))) if (editing?.id === item.id) close();
  };

  const onExport = () => {
    const out = exportInventoryCsv(list.shown);
    downloadText(out.text, out.filename, "text/csv;charset=utf-8");
    show(out.message);
  };
  const onImportFile = async (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = "";
    if (!file) return;
    const controller = new AbortController();
    setImporting({ done: 0, total: 0, controller });
    setImportResult(null);
    list.holdReloads(true);
    // The rows the import wrote are read again (also when it stopped half way); an exception reads the whole list.
    let changed: string[] | null = null;
    try {
      const text = await file.text();
      const result = await importInventoryCsv(shopId, text, {
        categories,
        signal: controller.signal,
        onProgress: (done, total) => setImporting({ done, total, controller }),
      });
      setImportResult(result);
      show(result.message, result.errors ? "error" : "ok", 6000);
      changed = result.changedIds;
    } catch (error) {
      show(`Import failed: ${error instanceof Error ? error.message : String(error)}`, "error");
    } finally {
      setImporting(null);
      list.holdReloads(false);
      await (changed ? list.refreshRows(changed) : list.reload());
    }
  };

  const markOrdered = async (items: StockItem[]) => void (await after(await markItemsOrdered(ctx, items)));
  const dismiss = async (item: StockItem) => {
    if (window.confirm(dismissPrompt(item))) await after(await dismissFromReorder(ctx, item));
  };
  const receive = (item: InventoryRow) => {
    const expected = Number(reorderOf(item)?.ordered_qty) || stockDeficit(item) || 1;
    setReceiving({
      item,
      qty: String(expected),
      reason: RECEIVED_REASON,
      batchCost: String(Number(item.cost_price) || 0),
      batchSupplier: item.latestBatchSupplier || String(item.supplier_name ?? ""),
      batchListPrice: "",
    });
  };
  const confirmReceive = async () => {
    if (!receiving || !receiving.reason.trim() || !(Number(receiving.qty) > 0)) return;
    const { item, ...input } = receiving;
    setReceiving(null);
    await after(await receiveOrderedStock(ctx, item, input));
  };
  const markTicked = async () => {
    const chosen = needsOrder.filter((r) => ticked.has(r.id));
    if (!chosen.length) return;
    const all = chosen.length === needsOrder.length;
    setTicked(new Set());
    if ((await after(await markItemsOrdered(ctx, chosen))) && all) setPanelTab("ordered");
  };

  const emailList = async () => {
    setSending(true);
    const result = await sendLowStockEmail(
      shopId,
      {
        low_stock_email: settingValue(settings, "low_stock_email"),
        shop_name: settingValue(settings, "shop_name"),
        email_sender_name: settingValue(settings, "email_sender_name"),
        email_sender_address: settingValue(settings, "email_sender_address"),
      },
      list.rows,
    );
    setSending(false);
    show(result.ok ? result.value : result.error, result.ok ? "ok" : "error", 5000);
  };

  const showHistory = async (item: StockItem) => setHistory({ item, entries: await loadItemHistory(shopId, item.id) });
  const onScan = async (code: string) => {
    const answer = await handleInventoryScan(code, {
      scanFormat,
      productEditorOpen: addingCode !== null,
      form: form ? { editing } : null,
      listed: list.shown,
      all: list.rows,
      findOnServer: async (c) => {
        const found = (await findInventoryByBarcodeOnServer(shopId, c)) as StockItem | null;
        if (found) await list.reload();
        return found;
      },
    });
    if (answer.kind === "ignore") return;
    if (answer.kind === "capture") {
      set({ barcode: answer.code });
      show(answer.message, "ok", 2000);
      return;
    }
    list.setTyped(answer.kind === "open" ? answer.search : answer.code);
    searchBox.current?.blur();
    if (answer.kind === "open") {
      await open(answer.item);
      show(answer.message, "ok", 2000);
      return;
    }
    if (answer.closeForm) close();
    if (editor) setUnknownCode(answer.code);
    else show(`Scanned barcode: ${answer.code}`, "ok", 2000);
  };
  scanRef.current = (code) => void onScan(code);
  const onSearchEnter = () => {
    const code = list.typed.trim();
    if (code.length >= 4) void onScan(code);
  };
  const onGenerateBarcode = () => {
    const code = generateShopBarcode(list.rows.map((r) => r.barcode));
    set({ barcode: code });
    show(`Barcode generated: ${code} — save the item, then Print Barcode for a label.`, "ok", 4000);
  };

  const { needsOrder, onOrder } = list.panel;
  const set = (patch: Partial<ItemForm>) => setForm((f) => (f ? { ...f, ...patch } : f));

  rowActions.current = { open, showHistory, setDeleting, printLabels: setLabelsFor };

  const pageTabs = ordersTab ? (
    <div role="tablist" aria-label="Inventory" className="inventory-tabs">
      <button role="tab" aria-selected={pageTab === "stock"} onClick={() => setPageTab("stock")}>
        Stock
      </button>
      <button role="tab" aria-selected={pageTab === "orders"} onClick={() => setPageTab("orders")}>
        Orders
      </button>
    </div>
  ) : null;
  if (ordersTab && pageTab === "orders") {
    return (
      <div className="panel inventory" data-testid="inventory-page">
        <h1>Inventory</h1>
        {pageTabs}
        {ordersTab}
      </div>
    );
  }

  return (
    <div className="panel inventory" data-testid="inventory-page">
      <header className="inventory-head">
        <h1>Inventory</h1>
        {pageTabs}
        {!editor && <p>View Only — View-only mode. Managers can edit inventory items.</p>}
        <div className="inventory-actions">
          {editor && (
            <button
              onClick={() => {
                setEditing(null);
                setForm(newItemForm());
              }}
            >
              Add Item
            </button>
          )}
          <button onClick={onExport}>Export</button>
          {editor && (
            <button onClick={() => fileInput.current?.click()} disabled={!!importing}>
              {importing ? "Importing…" : "Import"}
            </button>
          )}
          <input ref={fileInput} type="file" accept=".csv" hidden onChange={(e) => void onImportFile(e)} data-testid="inventory-import" />
        </div>
      </header>
      {toast && (
        <div role="status" className={`inventory-toast ${toast.tone}`}>
          {toast.text}
        </div>
      )}
      {importing && (
        <div className="inventory-progress" role="progressbar" aria-valuenow={importing.done} aria-valuemax={importing.total}>
          Importing {importing.done} of {importing.total}… <button onClick={() => importing.controller.abort()}>Cancel import</button>
        </div>
      )}
      {importResult && importResult.report.some((r) => r.status === "refused" || r.status === "queued") && (
        <details className="inventory-import-report" open>
          <summary>{importResult.message}</summary>
          <ul>
            {importResult.report
              .filter((r) => r.status !== "created" && r.status !== "updated")
              .map((r) => (
                <li key={r.row}>{r.message}</li>
              ))}
          </ul>
        </details>
      )}

      {needsOrder.length + onOrder.length > 0 && (
        <section className="inventory-lowstock">
          <button onClick={() => setPanelOpen((o) => !o)}>
            Low stock ({needsOrder.length} to order){onOrder.length ? ` · ${onOrder.length} on order` : ""}
          </button>
          {editor && (
            <button
              disabled={sending || needsOrder.length === 0}
              title={settingValue(settings, "low_stock_email") ? "Send low-stock list now" : "Configure email in Settings"}
              onClick={() => void emailList()}
            >
              Email list
            </button>
          )}
          {panelOpen && (
            <div>
              <div role="tablist">
                <button role="tab" aria-selected={panelTab === "needs"} onClick={() => setPanelTab("needs")}>
                  Needs order ({needsOrder.length})
                </button>
                <button role="tab" aria-selected={panelTab === "ordered"} onClick={() => setPanelTab("ordered")}>
                  On order ({onOrder.length})
                </button>
              </div>
              {editor && panelTab === "needs" && needsOrder.length > 0 && (
                <div>
                  <button onClick={() => setTicked(new Set(needsOrder.map((r) => r.id)))}>Select all</button>
                  <button onClick={() => setTicked(new Set())}>Clear selection</button>
                  <button disabled={ticked.size === 0} onClick={() => void markTicked()}>
                    {" "}
                    Mark selected as ordered
                  </button>
                </div>
              )}
              {(panelTab === "needs" ? needsOrder : onOrder).length === 0 ? (
                <p>{panelTab === "needs" ? "Nothing waiting to order — check On order tab." : "No items marked on order."}</p>
              ) : (
                <table>
                  <thead>
                    <tr>
                      {editor && panelTab === "needs" && <th />}
                      <th>Img</th>
                      <th>Item</th>
                      <th>Supplier</th>
                      <th>Stock</th>
                      <th>Min</th>
                      <th>Need</th>
                      {panelTab === "ordered" && <th>Ordered</th>}
                      <th>Actions</th>
                    </tr>
                  </thead>
                  <tbody>
                    {(panelTab === "needs" ? needsOrder : onOrder).map((r) => (
                      <tr key={r.id}>
                        {editor && panelTab === "needs" && (
                          <td>
                            <input
                              type="checkbox"
                              aria-label={`Select ${r.item_name}`}
                              checked={ticked.has(r.id)}
                              onChange={(e) =>
                                setTicked((t) => {
                                  const n = new Set(t);
                                  if (e.target.checked) n.add(r.id);
                                  else n.delete(r.id);
                                  return n;
                                })
                              }
                            />
                          </td>
                        )}
                        <td>
                          {r.image_url ? (
                            <button
                              className="inventory-thumb"
                              aria-label={`Enlarge the picture of ${r.item_name}`}
                              onClick={() => setEnlarged({ url: String(r.image_url), name: r.item_name })}
                            >
                              <img src={String(r.image_url)} alt="" />
                            </button>
                          ) : (
                            "—"
                          )}
                        </td>
                        <td>
                          <button className="link" onClick={() => void open(r)}>
                            {r.item_name}
                          </button>
                          <div>{r.barcode}</div>
                        </td>
                        <td>{r.shownSupplier || "—"}</td>
                        <td>{r.stock_level}</td>
                        <td>{r.low_stock_threshold ?? 5}</td>
                        <td>{stockDeficit(r)}</td>
                        {panelTab === "ordered" && <td>{Number(reorderOf(r)?.ordered_qty) || "—"}</td>}
                        <td>
                          {editor && panelTab === "needs" && <button onClick={() => void markOrdered([r])}>Mark ordered</button>}
                          {editor && panelTab === "needs" && (
                            <button title="Remove from to-order list (not ordering again)" onClick={() => void dismiss(r)}>
                              {" "}
                              Remove
                            </button>
                          )}
                          {editor && panelTab === "ordered" && <button onClick={() => receive(r)}> Receive</button>}
                        </td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              )}
            </div>
          )}
        </section>
      )}

      {enlarged && (
        <div className="inventory-enlarged" role="dialog" aria-label={enlarged.name} onClick={() => setEnlarged(null)}>
          <img src={enlarged.url} alt={enlarged.name} />
          <button onClick={() => setEnlarged(null)}>Close</button>
        </div>
      )}

      <div className="inventory-filters">
        <input
          ref={searchBox}
          type="search"
          placeholder="Search items…"
          value={list.typed}
          onChange={(e) => list.setTyped(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") onSearchEnter();
          }}
          aria-label="Search inventory"
        />
        <select
          aria-label="Category"
          value={list.filters.category}
          onChange={(e) => list.setFilters({ ...list.filters, category: e.target.value })}
        >
          <option value="">All categories</option>
          {categories.map((c) => (
            <option key={c}>{c}</option>
          ))}
        </select>
        <select
          aria-label="Supplier"
          value={list.filters.supplier}
          onChange={(e) => list.setFilters({ ...list.filters, supplier: e.target.value })}
        >
          <option value="">All suppliers</option>
          {list.suppliers.map((s) => (
            <option key={s}>{s}</option>
          ))}
        </select>
        <select
          aria-label="Stock"
          value={list.filters.stock}
          onChange={(e) => list.setFilters({ ...list.filters, stock: e.target.value as StockFilter | "" })}
        >
          <option value="">All stock</option>
          {STOCK_FILTERS.map((s) => (
            <option key={s}>{s}</option>
          ))}
        </select>
        <button onClick={list.clear}>Clear</button>
        <button onClick={() => setCameraOpen(true)}> Scan with camera</button>
      </div>

      {form && (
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
              {categories.map((c) => (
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
              {conditions.map((c) => (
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
            <input type="checkbox" checked={form.is_variable_price} onChange={(e) => set({ is_variable_price: e.target.checked })} />{" "}
            Variable price (e.g. top-up / credit — no preset cost)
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
            <input type="checkbox" checked={form.untracked} onChange={(e) => set({ untracked: e.target.checked })} /> Don&apos;t track stock
            yet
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
              {list.folders.map((t) => (
                <option key={t.id} value={t.id}>
                  {t.name}
                </option>
              ))}
            </select>
          </label>
          {list.folders.length === 0 && <p>No POS catalogue yet — use New folder in the picker, or Settings → POS Services.</p>}
          <label>
            Description <textarea value={form.description} onChange={(e) => set({ description: e.target.value })} />
          </label>
          <fieldset>
            <legend> Photos</legend>
            <LinkedPhotos
              key={form.photoOwner}
              kind="inventory"
              shopId={shopId}
              ownerId={form.photoOwner}
              title=""
              chooseLabel="Attach"
              readOnly={!editor}
              onMessage={(text, tone) => show(text, tone)}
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
                key={editing?.id ?? form.photoOwner}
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
      )}

      <WindowedTable
        className="inventory-table"
        rows={list.loading ? [] : list.shown}
        renderRow={renderRow}
        head={tableHead}
        emptyText={list.loading ? "Loading..." : "No items found."}
        rowHeight={44}
        resetKey={resetKey}
        query={list.filters.search}
        columns={9}
        columnWidths={COLUMN_WIDTHS}
      />

      {labelsFor && <BarcodeLabelDialog item={labelsFor} shopId={shopId} money={money} onClose={() => setLabelsFor(null)} />}
      {receiving && (
        <div role="dialog" aria-label="Receive stock" className="inventory-dialog">
          <h2>Receive stock</h2>
          <p>
            {receiving.item.item_name} — Expected: {Number(reorderOf(receiving.item)?.ordered_qty) || stockDeficit(receiving.item)} ·
            Current stock: {receiving.item.stock_level} · List: {money(Number(receiving.item.retail_price) || 0)}
          </p>
          <label>
            Reason * <input value={receiving.reason} onChange={(e) => setReceiving({ ...receiving, reason: e.target.value })} />
          </label>
          <label>
            Qty received *{" "}
            <input
              inputMode="numeric"
              value={receiving.qty}
              onChange={(e) => setReceiving({ ...receiving, qty: e.target.value.replace(/\D/g, "") })}
            />
          </label>
          <label>
            Batch cost (£){" "}
            <input
              inputMode="decimal"
              value={receiving.batchCost}
              onChange={(e) => setReceiving({ ...receiving, batchCost: e.target.value })}
            />
          </label>
          <label>
            Supplier{" "}
            <input value={receiving.batchSupplier} onChange={(e) => setReceiving({ ...receiving, batchSupplier: e.target.value })} />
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
              onChange={(e) => setReceiving({ ...receiving, batchListPrice: e.target.value })}
            />
          </label>
          <button disabled={!receiving.reason.trim() || !(Number(receiving.qty) > 0)} onClick={() => void confirmReceive()}>
            Add to stock
          </button>
          <button onClick={() => setReceiving(null)}>Cancel</button>
        </div>
      )}

      {history && (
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
          <button onClick={() => setHistory(null)}>Close</button>
        </div>
      )}

      {cameraOpen && (
        <CameraScanner
          scanFormat={scanFormat}
          onCode={(code) => void onScan(code)}
          onMessage={(text, ms) => show(text, "error", ms)}
          onClose={() => setCameraOpen(false)}
        />
      )}
      {unknownCode !== null && (
        <div role="dialog" aria-label="Barcode not in inventory" className="inventory-dialog">
          <h2>Barcode not in inventory</h2>
          <p>
            No product matches <b>{unknownCode}</b>.
          </p>
          <button onClick={() => setUnknownCode(null)}>Not now</button>
          <button
            onClick={() => {
              setAddingCode(unknownCode);
              setUnknownCode(null);
            }}
          >
            Add to inventory
          </button>
        </div>
      )}
      {addingCode !== null && (
        <ProductEditor
          shopId={shopId}
          currentFolderId={null}
          tiles={list.tiles}
          categories={categories}
          conditions={conditions}
          initialBarcode={addingCode}
          productOnly
          barcodeRequired
          placementRequired={false}
          onSaved={() => {
            setAddingCode(null);
            show("Item added to inventory.", "ok", 2500);
            void list.reload();
          }}
          onClose={() => setAddingCode(null)}
        />
      )}

      {deleting && (
        <div role="dialog" aria-label="Delete Item?" className="inventory-dialog">
          <h2>Delete Item?</h2>
          <p>
            You are about to permanently delete <b>{deleting.item_name}</b>. This action cannot be undone.
          </p>
          {Number(deleting.stock_level) > 0 && (
            <p>
              <b>Warning:</b> This item currently has {deleting.stock_level} units in stock. Deleting it will also remove all linked stock
              batches, audit history, and photos.
            </p>
          )}
          <p>
            Receipts referencing this item in past transactions will still show it by name, but you will not be able to add it back to the
            basket.
          </p>
          <label>
            Enter your staff PIN to confirm deletion of {deleting.item_name}.{" "}
            <input type="password" inputMode="numeric" value={pin} onChange={(e) => setPin(e.target.value)} />
          </label>
          <button
            onClick={() => {
              setDeleting(null);
              setPin("");
            }}
          >
            Cancel
          </button>
          <button onClick={() => void confirmDelete()}> Authorise Delete</button>
        </div>
      )}
    </div>
  );
}
