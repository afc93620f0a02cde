// The inventory page: the stock list with its search, filters and sort, the
// low-stock panel, the item form with the stock movements of the open item,
// deletion under a manager's PIN, and CSV export and import. The page holds
// the state that joins them; each part is drawn by the component named after
// it, and the modules beside it do the work.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useSearchParams } from "react-router-dom";
import { useOptionalAuth } from "../auth/AuthContext";
import { useCurrentStaff } from "../auth/currentStaff";
import { useSettings } from "../settings/SettingsProvider";
import { useShopMoney } from "../settings/useShopMoney";
import { downloadText } from "../shared/download";
import { settingValue } from "../settings/settingsKeys";
import {
  findInventoryByBarcodeOnServer,
  generateShopBarcode,
  normalizeScanFormat,
  shouldIgnoreScan,
  type StockItem,
} from "../stock/catalogue";
import { ProductEditor } from "../stock/editor/ProductEditor";
import { useBarcodeScanner } from "../shared/useBarcodeScanner";
import { categoryOptions, conditionOptions } from "../stock/editor/productForm";
import { exportInventoryCsv } from "./inventoryCsv";
import { newItemForm } from "./itemSave";
import { canEditInventory, type StockContext } from "./stockMovements";
import { loadItemHistory, type HistoryEntry } from "./itemHistory";
import { handleInventoryScan } from "./inventoryScan";
import { BarcodeLabelDialog } from "./BarcodeLabelDialog";
import { CameraScanner } from "./CameraScanner";
import { useInventoryList } from "./useInventoryList";
import { useItemEditor, type SaveOutcome } from "./useItemEditor";
import { useItemDelete, useReorderActions } from "./useStockActions";
import { AuditLogDialog, DeleteItemDialog, ReceiveStockDialog, UnknownCodeDialog } from "./InventoryDialogs";
import { InventoryFilters } from "./InventoryFilters";
import { ImportProgress, useInventoryImport } from "./InventoryImport";
import { InventoryTable, type RowActions } from "./InventoryTable";
import { ItemFormPanel } from "./ItemFormPanel";
import { LowStockPanel } from "./LowStockPanel";
import "./inventory.css";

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
  // Every change tells its outcome and reads the list again.
  const after = async (result: SaveOutcome) => {
    if (result.ok) show(typeof result.value === "string" ? result.value : result.value.message);
    else show(result.error, "error", 5000);
    await list.reload();
    return result.ok;
  };
  const ed = useItemEditor(ctx, list.rows, categories, after);
  const { form, editing, open, close, set } = ed;
  const imports = useInventoryImport(shopId, categories, list, show);

  const reorder = useReorderActions(ctx, list.rows, settings, after, show);
  const { receiving, setReceiving } = reorder;
  const removal = useItemDelete(ctx, after, show, (item) => editing?.id === item.id && close());
  const { deleting, setDeleting } = removal;
  const [labelsFor, setLabelsFor] = useState<StockItem | null>(null);
  const [pageTab, setPageTab] = useState<"stock" | "orders">("stock");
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
  const wantedItem = wanted && list.complete ? (list.rows.find((r) => r.id === wanted) ?? null) : null;
  const openRef = useRef<(item: StockItem) => Promise<void>>(async () => undefined);
  openRef.current = open;

  // `?item=` opens that item once the list is loaded; the address then drops the key.
  useEffect(() => {
    if (!wanted || !list.complete) return;
    setQuery({}, { replace: true });
    if (wantedItem) void openRef.current(wantedItem);
  }, [wanted, wantedItem, list.complete, setQuery]);

  const rowActions = useRef<RowActions>({
    open: async () => undefined,
    showHistory: async () => undefined,
    setDeleting: () => undefined,
    printLabels: () => undefined,
  });

  // The wedge scanner, while no dialog or product editor is open (they read their own keys).
  const scanRef = useRef<(code: string) => void>(() => undefined);
  useBarcodeScanner({
    enabled: !!shopId && pageTab === "stock" && addingCode === null && !unknownCode && !deleting && !receiving && !history && !cameraOpen,
    ignoreScan: (code) => shouldIgnoreScan(code, scanFormat),
    onScan: (code) => scanRef.current(code),
  });

  if (!shopId || !ctx) return <div className="panel">Choose a shop to see its inventory.</div>;

  const onExport = () => {
    const out = exportInventoryCsv(list.shown);
    downloadText(out.text, out.filename, "text/csv;charset=utf-8");
    show(out.message);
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
          {editor && <button onClick={() => ed.startNew(newItemForm())}>Add Item</button>}
          <button onClick={onExport}>Export</button>
          {editor && (
            <button onClick={() => fileInput.current?.click()} disabled={!!imports.importing}>
              {imports.importing ? "Importing…" : "Import"}
            </button>
          )}
          <input
            ref={fileInput}
            type="file"
            accept=".csv"
            hidden
            onChange={(e) => void imports.onImportFile(e)}
            data-testid="inventory-import"
          />
        </div>
      </header>
      {toast && (
        <div role="status" className={`inventory-toast ${toast.tone}`}>
          {toast.text}
        </div>
      )}
      <ImportProgress importing={imports.importing} importResult={imports.importResult} />
      <LowStockPanel
        needsOrder={needsOrder}
        onOrder={onOrder}
        editor={editor}
        sending={reorder.sending}
        emailTitle={settingValue(settings, "low_stock_email") ? "Send low-stock list now" : "Configure email in Settings"}
        onEmail={() => void reorder.emailList()}
        onOpen={(item) => void open(item)}
        onMarkOrdered={reorder.markOrdered}
        onDismiss={(item) => void reorder.dismiss(item)}
        onReceive={reorder.receive}
      />
      <InventoryFilters
        list={list}
        categories={categories}
        searchBox={searchBox}
        onSearchEnter={onSearchEnter}
        onCamera={() => setCameraOpen(true)}
      />
      <ItemFormPanel
        ed={ed}
        shopId={shopId}
        editor={editor}
        categories={categories}
        conditions={conditions}
        folders={list.folders}
        money={money}
        onGenerateBarcode={onGenerateBarcode}
        onMessage={(text, tone) => show(text, tone)}
      />
      <InventoryTable list={list} editor={editor} money={money} rowActions={rowActions} />

      {labelsFor && <BarcodeLabelDialog item={labelsFor} shopId={shopId} money={money} onClose={() => setLabelsFor(null)} />}
      {receiving && (
        <ReceiveStockDialog
          receiving={receiving}
          money={money}
          onChange={setReceiving}
          onConfirm={() => void reorder.confirmReceive()}
          onCancel={() => setReceiving(null)}
        />
      )}
      {history && <AuditLogDialog history={history} onClose={() => setHistory(null)} />}
      {cameraOpen && (
        <CameraScanner
          scanFormat={scanFormat}
          onCode={(code) => void onScan(code)}
          onMessage={(text, ms) => show(text, "error", ms)}
          onClose={() => setCameraOpen(false)}
        />
      )}
      {unknownCode !== null && (
        <UnknownCodeDialog
          code={unknownCode}
          onNotNow={() => setUnknownCode(null)}
          onAdd={() => {
            setAddingCode(unknownCode);
            setUnknownCode(null);
          }}
        />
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
        <DeleteItemDialog
          item={deleting}
          pin={removal.pin}
          onPin={removal.setPin}
          onConfirm={() => void removal.confirmDelete()}
          onCancel={removal.cancel}
        />
      )}
    </div>
  );
}
