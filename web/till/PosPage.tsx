// The till page: tiles and search on the left, the basket with its totals and
// the checkout on the right. Money and sale logic live in the plain modules
// beside this file; the page only holds state and draws it.
import { memo, useCallback, useDeferredValue, useEffect, useMemo, useRef, useState } from "react";
import { useOptionalAuth } from "../auth/AuthContext";
import { db, isOnline } from "../data/db";
import { scheduleTransactionPush } from "../data/saleWrites";
import { pullTablesFromServer } from "../data/syncPull";
import { useCurrentStaff } from "../locks/currentStaff";
import { formatCurrency, getCurrencySymbol } from "../settings/formatting";
import { getEnabledPaymentMethods, resolveDefaultPaymentMethod, type PaymentMethod } from "../settings/paymentMethods";
import { useSettings } from "../settings/SettingsProvider";
import { settingValue } from "../settings/settingsKeys";
import { BEFORE_LOCK_EVENT, usePersistedPageState, savePageState } from "../shared/pageState";
import { NOTHING, parseMoneyInput, roundMoney, sanitizeMoneyText } from "../shared/money";
import {
  SPLIT_LABELS,
  SPLIT_METHODS,
  addServiceTile,
  addSplitLine,
  addStockItem,
  amountDueNow,
  changeDue,
  changeLineQty,
  clearLineDiscount,
  computeBasketTotals,
  editSplitAmount,
  exactCashAmount,
  initialSplitLines,
  isSplitValid,
  isTradeInLine,
  isTradeInName,
  lineGross,
  lineTotalAfterDiscount,
  quickCashAmounts,
  rebalanceSplitLines,
  removeLine,
  removeSplitLine,
  setLineFixedOff,
  setLinePercentOff,
  setLineProductName,
  setLineUnitAmount,
  splitLinesForMethodChoice,
  sumSplitLines,
  type BasketLine,
  type SplitLine,
  type SplitMethod,
} from "./basket";
import {
  findInventoryByBarcodeOnServer,
  getInventoryForTile,
  isLowStock,
  isOutOfStock,
  isProductBarcode,
  isStockUntracked,
  loadLocalCatalogue,
  normalizeScanFormat,
  refreshTilesFromServer,
  shouldIgnoreScan,
  sortTiles,
  stockLabel,
  tilePopularity,
  visibleTilesInFolder,
  type Catalogue,
  type SortMode,
  type StockItem,
  type Tile,
} from "./catalogue";
import { receiptChoiceForSale } from "./pendingReceipt";
import { ReceiptChoice } from "./ReceiptChoice";
import { SAVE_FAILED, completeSale, releaseSaleGuard, type CompletedSale } from "./sale";
import { buildTillSearch, type SearchHit, type TillSearch } from "./tillSearch";
import { repairIdsOfLines } from "../repairs/repairLines";
import { TradeInDialog } from "./TradeInDialog";
import { AfterSaleLockBanner, useAfterSale } from "./useAfterSale";
import { useInventoryAutoRefresh } from "./useInventoryAutoRefresh";
import "./till.css";
import { Dialog } from "./Dialog";

const SORT_KEY = "halvorine-pos-sort-mode";
const CATALOGUE_TABLES = ["inventory", "posServices", "inventoryPosServices", "paymentGateways"];

async function refreshTillExtras(shopId: string): Promise<void> {
  await refreshTilesFromServer(shopId);
  await pullTablesFromServer(shopId, "paymentGateways");
}
const PAGE_SIZE = 200;

interface SavedTill {
  basket: BasketLine[];
  linkedRepairId: string | null;
  repairIdsInBasket: string[];
  orderDiscountType: "fixed" | "percent";
  orderDiscountValue: number;
  cashAmount: string;
  splitLines: SplitLine[];
}

const emptyTill = (orderDiscountType: SavedTill["orderDiscountType"]): SavedTill => ({
  basket: [],
  linkedRepairId: null,
  repairIdsInBasket: [],
  orderDiscountType,
  orderDiscountValue: 0,
  cashAmount: "",
  splitLines: [],
});

interface Toast {
  text: string;
  tone: "info" | "error";
}

function readSortMode(): SortMode {
  try {
    const v = localStorage.getItem(SORT_KEY);
    return v === "popular" || v === "custom" ? v : "alpha";
  } catch {
    return "alpha";
  }
}

const EMPTY: Catalogue = { items: [], tiles: [], links: [] };

/**
 * The shop's money format for a render-heavy page: the same text as
 * formatCurrency, with its formatter made once per currency instead of per call.
 */
function cachedMoneyFormat(currency: string): (n: number) => string {
  let format: Intl.NumberFormat | null = null;
  try {
    format = new Intl.NumberFormat("en-GB", { style: "currency", currency });
  } catch {
    format = null;
  }
  return (n: number) => (format ? format.format(Number.isFinite(n) ? n : 0) : formatCurrency(n, currency));
}

export function PosPage() {
  const auth = useOptionalAuth();
  const shopId = auth?.activeShop?.id ?? null;
  const { settings, vatRate } = useSettings();
  const { staff } = useCurrentStaff();
  const currency = String(settingValue(settings, "currency_code") || "GBP");
  const money = useMemo(() => cachedMoneyFormat(currency), [currency]);
  const symbol = useMemo(() => getCurrencySymbol(currency), [currency]);

  const [catalogue, setCatalogue] = useState<Catalogue>(EMPTY);
  const [gatewaysConfigured, setGatewaysConfigured] = useState(false);
  const [folderId, setFolderId] = useState<string | null>(null);
  const [query, setQuery] = useState("");
  const deferredQuery = useDeferredValue(query);
  const [shown, setShown] = useState(PAGE_SIZE);
  const [sortMode, setSortMode] = useState<SortMode>(readSortMode);
  const [chooser, setChooser] = useState<{ tile: Tile; items: StockItem[] } | null>(null);
  const [priceFor, setPriceFor] = useState<{ tile: Tile } | null>(null);
  // The trade-in dialog, with the description it opens with (a trade-in tile's name).
  const [tradeIn, setTradeIn] = useState<{ description: string } | null>(null);

  const [basket, setBasket] = useState<BasketLine[]>([]);
  // The repair the till was opened for; its lines come from the repairs page.
  const [linkedRepairId, setLinkedRepairId] = useState<string | null>(null);
  const [orderDiscountType, setOrderDiscountType] = useState<"fixed" | "percent">("percent");
  const [orderDiscountValue, setOrderDiscountValue] = useState(0);
  const enabledMethods = useMemo(() => getEnabledPaymentMethods(settingValue(settings, "pos_enabled_payment_methods")), [settings]);
  const defaultMethod = useMemo(
    () => resolveDefaultPaymentMethod(settingValue<string>(settings, "default_pos_payment_method"), settingValue(settings, "pos_enabled_payment_methods")),
    [settings],
  );
  const [method, setMethod] = useState<PaymentMethod>(defaultMethod);
  const [cashAmount, setCashAmount] = useState("");
  const [splitLines, setSplitLines] = useState<SplitLine[]>(() => initialSplitLines(0));
  const [checkoutOpen, setCheckoutOpen] = useState(false);
  const [receipt, setReceipt] = useState<CompletedSale | null>(null);
  const [toast, setToast] = useState<Toast | null>(null);
  const toastTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const saleGuard = useRef({ running: false });
  // The completion's status while it runs ("Processing sale…"), else null.
  const [saleStatus, setSaleStatus] = useState<string | null>(null);

  const showToast = useCallback((text: string, tone: Toast["tone"] = "info", ms = 3000) => {
    if (toastTimer.current) clearTimeout(toastTimer.current);
    setToast({ text, tone });
    toastTimer.current = setTimeout(() => setToast(null), ms);
  }, []);

  useEffect(() => setMethod(defaultMethod), [defaultMethod]);

  useEffect(() => {
    try {
      localStorage.removeItem("pos-basket-focus");
    } catch {
      // storage may be unavailable
    }
  }, []);

  usePersistedPageState<SavedTill>(
    "pos",
    () => ({ basket, linkedRepairId, repairIdsInBasket: repairIdsOfLines(basket), orderDiscountType, orderDiscountValue, cashAmount, splitLines }),
    (s) => {
      if (Array.isArray(s.basket)) setBasket(s.basket);
      setLinkedRepairId(typeof s.linkedRepairId === "string" && s.linkedRepairId ? s.linkedRepairId : null);
      if (s.orderDiscountType) setOrderDiscountType(s.orderDiscountType);
      setOrderDiscountValue(Number(s.orderDiscountValue) || 0);
      setCashAmount(typeof s.cashAmount === "string" ? s.cashAmount : "");
      if (Array.isArray(s.splitLines) && s.splitLines.length >= 2) setSplitLines(s.splitLines);
    },
  );

  // ------------------------------------------------------------------ loading
  const reloadLocal = useCallback(async () => {
    if (!shopId) return;
    const next = await loadLocalCatalogue(shopId);
    setCatalogue(next);
    const gateways = await db.paymentGateways.where("shop_id").equals(shopId).toArray();
    setGatewaysConfigured(gateways.some((g) => g.enabled !== false));
  }, [shopId]);

  useEffect(() => {
    if (!shopId) return;
    void reloadLocal();
    // Sales rung up just before the page was left are pushed now rather than at the next sync round.
    if (isOnline()) scheduleTransactionPush(shopId);
  }, [shopId, reloadLocal]);
  useInventoryAutoRefresh(shopId, () => void reloadLocal(), { tables: CATALOGUE_TABLES, alsoRefresh: refreshTillExtras });

  const search = useMemo(() => buildTillSearch(catalogue), [catalogue]);
  const itemsById = useMemo(() => new Map(catalogue.items.map((i) => [i.id, i])), [catalogue]);
  const hits = useMemo(() => search.search(deferredQuery), [search, deferredQuery]);
  const [sales, setSales] = useState<{ type?: unknown; items?: unknown }[]>([]);
  useEffect(() => {
    if (sortMode !== "popular" || !shopId) return;
    void db.transactions.where("shop_id").equals(shopId).toArray().then((rows) => setSales(rows as { type?: unknown; items?: unknown }[]));
  }, [sortMode, shopId, catalogue]);
  const popularity = useMemo(
    () => (sortMode === "popular" ? tilePopularity(sales, search.tileIndex, search.linkMap) : undefined),
    [sortMode, sales, search],
  );
  const folderTiles = useMemo(
    () => sortTiles(visibleTilesInFolder(search.tileIndex, folderId), sortMode, popularity),
    [search, folderId, sortMode, popularity],
  );
  // Stock items linked straight to the open folder show beside its tiles.
  const folderItems = useMemo(() => (folderId ? getInventoryForTile(folderId, catalogue.items, search.linkMap) : []), [folderId, catalogue, search]);
  const breadcrumb = useMemo(() => {
    if (!folderId) return [];
    const t = search.tileIndex.byId.get(folderId);
    return t ? [...search.tileIndex.ancestors(folderId), t] : [];
  }, [search, folderId]);

  // ------------------------------------------------------------------ totals
  const totals = useMemo(
    () => computeBasketTotals(basket, orderDiscountValue > 0 ? orderDiscountType : null, orderDiscountValue, null, vatRate),
    [basket, orderDiscountType, orderDiscountValue, vatRate],
  );
  const due = amountDueNow(totals.total);
  const cashTyped = parseMoneyInput(cashAmount);
  const cashReceived = cashTyped ?? 0;
  const change = changeDue(cashReceived, due, method);
  // The receipt is built once per sale from the till as it stood at completion.
  const pendingReceipt = useMemo(
    () =>
      receipt
        ? receiptChoiceForSale(
            receipt,
            { shopId: shopId ?? "", basket, totals, method, cashTyped, splitLines, staffName: staff?.name ?? null, vatRate },
            settings,
            money,
          )
        : null,
    [receipt],
  );
  const splitValid = isSplitValid(splitLines, due);

  useEffect(() => {
    if (method === "mixed") setSplitLines((lines) => rebalanceSplitLines(lines, Math.max(0, due)));
  }, [due, method]);

  // ------------------------------------------------------------------ adding
  const afterAdd = useCallback(
    (name: string, qty = 1) => {
      showToast(qty > 1 ? `Added: ${name} ×${qty}` : `Added: ${name}`);
      setQuery("");
      setFolderId(null);
      setShown(PAGE_SIZE);
    },
    [showToast],
  );

  const addItem = useCallback(
    (item: StockItem, tile?: Tile | null, price?: number | null) => {
      const ref = tile ? search.tileIndex.ref(tile.id) : null;
      setBasket((b) => addStockItem(b, item, { tile: ref, price }).basket);
      afterAdd(tile?.name || item.item_name);
      return item;
    },
    [search, afterAdd],
  );

  const addService = useCallback(
    (tile: Tile, price?: number | null) => {
      const ref = search.tileIndex.ref(tile.id);
      if (!ref) return;
      setBasket((b) => addServiceTile(b, ref, { price }).basket);
      afterAdd(tile.name);
    },
    [search, afterAdd],
  );

  const pickItem = useCallback(
    (item: StockItem) => {
      if (item.is_variable_price) setPriceFor({ tile: { id: item.id, shop_id: item.shop_id, parent_id: null, type: "item", name: item.item_name, price: 0 } });
      else addItem(item);
    },
    [addItem],
  );

  const openTile = useCallback(
    (tile: Tile) => {
      if (tile.type === "folder") {
        setFolderId(tile.id);
        return;
      }
      if (isTradeInName(tile.name, tile.sku)) {
        setTradeIn({ description: tile.name });
        return;
      }
      const linked = getInventoryForTile(tile.id, catalogue.items, search.linkMap);
      if (linked.length === 1) {
        if (linked[0].is_variable_price) setPriceFor({ tile });
        else addItem(linked[0], tile);
      } else if (linked.length > 1) setChooser({ tile, items: linked });
      else if (!((Number(tile.price) || 0) > 0)) setPriceFor({ tile });
      else addService(tile);
    },
    [catalogue, search, addItem, addService],
  );

  const handleScan = useCallback(
    async (raw: string) => {
      const code = raw.trim();
      if (!code || !shopId) return;
      const lower = code.toLowerCase();
      const found = catalogue.items.find((i) => (i.barcode ?? "").toLowerCase() === lower);
      const addScanned = (item: StockItem) => {
        addItem(item);
        if (isStockUntracked(item)) showToast(`Added: ${item.item_name} (stock not counted yet)`);
        else if (isOutOfStock(item)) showToast(`Out of stock: ${item.item_name} — added to basket (update stock when counted)`, "info", 4000);
      };
      if (found) {
        addScanned(found);
        return;
      }
      if (shouldIgnoreScan(code, normalizeScanFormat(settingValue(settings, "product_scan_format")))) return;
      if (isProductBarcode(code) && isOnline()) {
        const row = await findInventoryByBarcodeOnServer(shopId, code);
        if (row) {
          await reloadLocal();
          addScanned(row as unknown as StockItem);
          return;
        }
      }
      showToast(`Barcode not found: ${code}`);
    },
    [catalogue, shopId, settings, addItem, showToast, reloadLocal],
  );

  // ------------------------------------------------------------------ after a sale
  const resetForNextSale = () => {
    setReceipt(null);
    setBasket([]);
    setLinkedRepairId(null);
    setCheckoutOpen(false);
    setOrderDiscountValue(0);
    setCashAmount("");
    setSplitLines(initialSplitLines(0));
    setMethod(defaultMethod);
    savePageState("pos", emptyTill(orderDiscountType));
    releaseSaleGuard(saleGuard.current);
    void reloadLocal();
  };
  const afterSale = useAfterSale({ reset: resetForNextSale, dialogOpen: !!(chooser || priceFor || tradeIn || receipt) });
  // A screen lock closes the till's open dialogs; the basket itself stays for whoever unlocks.
  useEffect(() => {
    const close = () => {
      setChooser(null);
      setPriceFor(null);
      setTradeIn(null);
    };
    window.addEventListener(BEFORE_LOCK_EVENT, close);
    return () => window.removeEventListener(BEFORE_LOCK_EVENT, close);
  }, []);

  // ------------------------------------------------------------------ checkout
  const chooseMethod = (m: PaymentMethod) => {
    setMethod(m);
    if (m === "mixed") setSplitLines((lines) => splitLinesForMethodChoice(lines, due));
  };

  const canConfirm = basket.length > 0 && !!staff && !receipt && saleStatus === null && (method !== "mixed" || splitValid);
  const confirmLabel = due < 0 ? "Complete, Pay Customer" : Math.abs(due) <= NOTHING ? "Complete — No Charge" : "Confirm Sale";

  const confirmSale = async () => {
    if (saleGuard.current.running) return;
    if (toastTimer.current) clearTimeout(toastTimer.current);
    setToast(null);
    setSaleStatus("Processing sale…");
    const result = await completeSale(
      saleGuard.current,
      {
        shopId: shopId ?? "",
        staff: staff ? { id: staff.id, name: staff.name } : null,
        basket,
        orderDiscountType: orderDiscountValue > 0 ? orderDiscountType : null,
        orderDiscountValue,
        promo: null,
        vatRate,
        method,
        splitLines,
        cashTyped,
        gatewaysConfigured,
        terminalGatewayId: null,
        linkedRepairId,
        drawerSwitches: settingValue(settings, "open_drawer_on_payment_methods"),
        formatMoney: money,
      },
      itemsById,
    ).finally(() => setSaleStatus(null));
    if (!result.ok) {
      if (!result.ignored) showToast(result.error, "error", 6000);
      return;
    }
    const sale = result.sale;
    showToast(sale.toast, "info", 6000);
    setReceipt(sale);
    sale.persisted.catch(() => showToast(SAVE_FAILED(sale.receiptNumber), "error", 12000));
    void sale.background.then(() => reloadLocal());
  };

  // After the receipt choice is done with the sale (it has already opened the drawer).
  const finishSale = () => {
    afterSale.finish(receipt);
  };

  const openCheckout = () => {
    if (!staff) return showToast("Please select a salesperson first.", "error");
    if (!basket.length) return showToast("Basket is empty.", "error");
    setCheckoutOpen(true);
  };

  const clearBasket = () => {
    setBasket([]);
    setLinkedRepairId(null);
    setOrderDiscountValue(0);
    savePageState("pos", emptyTill(orderDiscountType));
  };

  if (!shopId) return <div className="till-empty">Choose a shop to start selling.</div>;

  const disabled = !staff;
  const list = deferredQuery.trim() ? hits : null;

  return (
    <div className="till" data-testid="till">
      <section className="till-catalogue">
        <div className="till-toolbar">
          <input
            className="till-search"
            data-testid="till-search"
            placeholder="Search or scan…"
            value={query}
            disabled={disabled}
            onChange={(e) => {
              setQuery(e.target.value);
              setShown(PAGE_SIZE);
            }}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                const code = query;
                setQuery("");
                void handleScan(code);
              }
            }}
          />
          <select
            aria-label="Sort tiles"
            value={sortMode}
            onChange={(e) => {
              const v = e.target.value as SortMode;
              setSortMode(v);
              try {
                localStorage.setItem(SORT_KEY, v);
              } catch {
                // storage may be unavailable
              }
            }}
          >
            <option value="alpha">A–Z</option>
            <option value="popular">Popular</option>
            <option value="custom">Custom</option>
          </select>
        </div>
        {disabled && <div className="till-notice">Select a salesperson to start selling</div>}
        {!list && (
          <nav className="till-breadcrumb">
            <button type="button" onClick={() => setFolderId(null)}>
              Categories
            </button>
            {breadcrumb.map((t) => (
              <button type="button" key={t.id} onClick={() => setFolderId(t.id)}>
                › {t.name}
              </button>
            ))}
          </nav>
        )}
        <CatalogueGrid
          query={deferredQuery}
          hits={hits}
          shown={shown}
          folderTiles={folderTiles}
          folderItems={folderItems}
          itemsById={itemsById}
          search={search}
          disabled={disabled}
          money={money}
          onOpen={openTile}
          onPick={pickItem}
        />
        {list && hits.length > shown && (
          <button type="button" onClick={() => setShown((n) => n + PAGE_SIZE)}>
            Show more ({hits.length - shown} more)
          </button>
        )}
      </section>

      <section className="till-basket" data-testid="till-basket">
        <header className="till-basket-head">
          <strong>Basket</strong>
          <span>{staff ? `Salesperson: ${staff.name}` : "No salesperson"}</span>
          <button type="button" onClick={() => setTradeIn({ description: "" })} disabled={disabled}>
            + Trade-in
          </button>
          <button type="button" onClick={clearBasket} disabled={!basket.length || !!receipt}>
            Clear
          </button>
        </header>
        <ul className="till-lines">
          {basket.map((line) => (
            <BasketRow
              key={line.id}
              line={line}
              money={money}
              onQty={(d) => setBasket((b) => changeLineQty(b, line.id, d))}
              onRemove={() => setBasket((b) => removeLine(b, line.id))}
              onUnit={(a) => setBasket((b) => setLineUnitAmount(b, line.id, a))}
              onPercent={(p) => setBasket((b) => (p > 0 ? setLinePercentOff(b, line.id, p) : clearLineDiscount(b, line.id)))}
              onFixed={(v) => setBasket((b) => (v > 0 ? setLineFixedOff(b, line.id, v) : clearLineDiscount(b, line.id)))}
              onNote={(note) => setBasket((b) => b.map((l) => (l.id === line.id ? { ...l, note } : l)))}
              onProductName={(text) => setBasket((b) => setLineProductName(b, line.id, text, line.catalog_service_id ? search.tileIndex.ref(line.catalog_service_id) : null))}
              onClearDiscount={() => setBasket((b) => clearLineDiscount(b, line.id))}
              symbol={symbol}
              costs={line.source === "inventory" ? line.cost_price : null}
            />
          ))}
        </ul>
        <div className="till-order-discount">
          <label>
            Order discount
            <select value={orderDiscountType} onChange={(e) => setOrderDiscountType(e.target.value as "fixed" | "percent")}>
              <option value="percent">%</option>
              <option value="fixed">{symbol}</option>
            </select>
            <input
              inputMode="decimal"
              value={orderDiscountValue || ""}
              onChange={(e) => {
                const v = Math.max(0, Number(sanitizeMoneyText(e.target.value)) || 0);
                setOrderDiscountValue(orderDiscountType === "percent" ? Math.min(100, v) : v);
              }}
            />
          </label>
          {orderDiscountValue > 0 && (
            <button type="button" onClick={() => setOrderDiscountValue(0)}>
              Clear
            </button>
          )}
        </div>
        <dl className="till-totals" data-testid="till-totals">
          <dt>Subtotal</dt>
          <dd>{money(totals.subtotal)}</dd>
          {totals.totalDiscount > NOTHING && (
            <>
              <dt>Discount</dt>
              <dd>−{money(totals.totalDiscount)}</dd>
            </>
          )}
          {totals.hasTradeIn ? (
            <>
              <dt>VAT @ {vatRate}% (on sales)</dt>
              <dd>{money(totals.saleVat)}</dd>
              {Math.abs(totals.vat - totals.saleVat) > 0.01 && (
                <>
                  <dt>Net VAT</dt>
                  <dd>{money(totals.vat)}</dd>
                </>
              )}
            </>
          ) : (
            <>
              <dt>VAT @ {vatRate}%</dt>
              <dd>{money(totals.vat)}</dd>
            </>
          )}
          <dt className="till-total">Total</dt>
          <dd className="till-total" data-testid="till-total">
            {money(totals.total)}
          </dd>
        </dl>
        {!checkoutOpen ? (
          <button type="button" className="till-primary" data-testid="till-checkout" onClick={openCheckout} disabled={!basket.length || !!receipt}>
            Checkout
          </button>
        ) : (
          <div className="till-checkout" data-testid="till-checkout-panel">
            <h3>{totals.total < 0 ? "How was the customer paid? (trade-in / payout)" : totals.hasTradeIn ? "Payment method (sale after trade-in credit)" : "Payment method"}</h3>
            <div className="till-methods">
              {enabledMethods.map((m) => (
                <button type="button" key={m.value} data-testid={`till-method-${m.value}`} className={m.value === method ? "active" : ""} onClick={() => chooseMethod(m.value)}>
                  {m.label}
                </button>
              ))}
            </div>
            {method === "cash" && (
              <div className="till-cash">
                <div>{due < 0 ? "Pay customer (cash out)" : "Sale total"}: {money(Math.abs(due))}</div>
                {due > 0 && (
                  <>
                    <label>
                      Cash received
                      <input data-testid="till-cash-received" inputMode="decimal" value={cashAmount} placeholder={money(exactCashAmount(due))} onChange={(e) => setCashAmount(sanitizeMoneyText(e.target.value))} />
                    </label>
                    <div className="till-quick-cash">
                      {quickCashAmounts(currency, due).map((n) => (
                        <button type="button" key={n} onClick={() => setCashAmount(String(n))}>
                          {money(n)}
                        </button>
                      ))}
                      <button type="button" onClick={() => setCashAmount(exactCashAmount(due).toFixed(2))}>
                        Exact
                      </button>
                    </div>
                    {cashTyped === null || Math.abs(cashReceived - due) <= NOTHING ? (
                      <div>Exact payment — no change</div>
                    ) : cashReceived + NOTHING < due ? (
                      <div className="till-warn">Still due: {money(due - cashReceived)}</div>
                    ) : (
                      <div data-testid="till-change">Change due: {money(change)}</div>
                    )}
                  </>
                )}
              </div>
            )}
            {method === "mixed" && (
              <SplitEditor lines={splitLines} due={Math.max(0, due)} money={money} onChange={setSplitLines} valid={splitValid} />
            )}
            {method === "card" && gatewaysConfigured && due > 0 && (
              <div className="till-warn">Card terminals are not available on this till yet. Please select a payment terminal, or take the card on a standalone machine and choose another method.</div>
            )}
            <div className="till-checkout-actions">
              <button type="button" onClick={() => setCheckoutOpen(false)} disabled={!!receipt}>
                Back to POS
              </button>
              <button type="button" className="till-primary" data-testid="till-confirm" disabled={!canConfirm} onClick={() => void confirmSale()}>
                {saleStatus !== null ? saleStatus || "Completing…" : confirmLabel}
              </button>
            </div>
          </div>
        )}
      </section>

      {chooser && (
        <Dialog title={chooser.tile.name} onClose={() => setChooser(null)}>
          {chooser.items.map((item) => (
            <button type="button" key={item.id} className="till-choice" onClick={() => { setChooser(null); addItem(item, chooser.tile); }}>
              {item.item_name} · {item.barcode ?? "—"} · {String(item.condition ?? "")} · {money(Number(item.retail_price) || 0)} · {stockLabel(item)}
            </button>
          ))}
        </Dialog>
      )}
      {priceFor && (
        <PriceDialog
          name={priceFor.tile.name}
          money={money}
          onClose={() => setPriceFor(null)}
          onConfirm={(price) => {
            const tile = priceFor.tile;
            setPriceFor(null);
            const linked = getInventoryForTile(tile.id, catalogue.items, search.linkMap);
            const direct = itemsById.get(tile.id);
            if (direct) addItem(direct, null, price);
            else if (linked.length === 1) addItem(linked[0], tile, price);
            else addService(tile, price);
          }}
        />
      )}
      {tradeIn && (
        <TradeInDialog
          symbol={symbol}
          basket={basket}
          description={tradeIn.description}
          onClose={() => setTradeIn(null)}
          onAdd={(line, checkout) => {
            setTradeIn(null);
            setBasket((b) => [...b, line]);
            showToast(`Trade-in: ${line.name} − ${money(Math.abs(line.price))}`);
            if (!checkout) return;
            if (staff) setCheckoutOpen(true);
            else showToast("Select a salesperson, then tap Checkout to pay the customer.", "error", 4000);
          }}
        />
      )}
      <ReceiptChoice pending={pendingReceipt} settings={settings} notify={showToast} onFinished={finishSale} />
      {saleStatus !== null && !receipt && (
        <div className="till-cover" role="status" data-testid="till-completing">
          <div className="till-dialog">
            <h2>Completing sale</h2>
            <p>Please wait…</p>
          </div>
        </div>
      )}
      <AfterSaleLockBanner seconds={afterSale.lockIn} onStay={afterSale.cancelLock} />
      {toast && (
        <div className={`till-toast ${toast.tone}`} role="status" data-testid="till-toast">
          {toast.text}
        </div>
      )}
    </div>
  );
}

function StockBadge({ item }: { item?: StockItem }) {
  if (!item || isStockUntracked(item)) return null;
  const tone = isOutOfStock(item) ? "out" : isLowStock(item) ? "low" : "ok";
  return <span className={`till-stock ${tone}`}>{Number(item.stock_level) || 0}</span>;
}

/** The tiles of the open folder, or the search results; drawn again only when they change. */
const CatalogueGrid = memo(function CatalogueGrid(props: {
  query: string;
  hits: SearchHit[];
  shown: number;
  folderTiles: Tile[];
  folderItems: StockItem[];
  itemsById: Map<string, StockItem>;
  search: TillSearch;
  disabled: boolean;
  money: (n: number) => string;
  onOpen: (t: Tile) => void;
  onPick: (i: StockItem) => void;
}) {
  const { search, itemsById, disabled, money } = props;
  const primary = (tileId: string) => itemsById.get((search.linkMap.get(tileId) ?? [])[0] ?? "");
  const searching = props.query.trim() !== "";
  return (
    <div className="till-grid" data-testid="till-grid" data-query={props.query}>
      {searching
        ? props.hits.slice(0, props.shown).map((hit) =>
            hit.kind === "item" ? (
              <ItemButton key={`i-${hit.item.id}`} item={hit.item} disabled={disabled} money={money} onPick={props.onPick} />
            ) : (
              <TileButton key={`t-${hit.tile.id}`} tile={hit.tile} disabled={disabled} money={money} path={search.tileIndex.pathOf(hit.tile.id)} onOpen={props.onOpen} item={primary(hit.tile.id)} />
            ),
          )
        : [
            ...props.folderTiles.map((t) => <TileButton key={t.id} tile={t} disabled={disabled} money={money} onOpen={props.onOpen} item={primary(t.id)} />),
            ...props.folderItems.map((item) => <ItemButton key={`i-${item.id}`} item={item} disabled={disabled} money={money} onPick={props.onPick} />),
          ]}
    </div>
  );
});

const ItemButton = memo(function ItemButton(props: { item: StockItem; disabled: boolean; money: (n: number) => string; onPick: (i: StockItem) => void }) {
  const { item } = props;
  return (
    <button type="button" className="till-tile item" disabled={props.disabled} onClick={() => props.onPick(item)} data-testid={`till-item-${item.item_name}`}>
      <span className="till-tile-name">{item.item_name}</span>
      <span className="till-tile-price">{props.money(Number(item.retail_price) || 0)}</span>
      <StockBadge item={item} />
    </button>
  );
});

const TileButton = memo(function TileButton(props: { tile: Tile; item?: StockItem; disabled: boolean; money: (n: number) => string; path?: string; onOpen: (t: Tile) => void }) {
  const { tile, item } = props;
  const price = Number(tile.price) || 0;
  const style = tile.tile_bg_color ? { background: `${tile.tile_bg_color}22`, borderColor: tile.tile_border_color ?? undefined } : undefined;
  return (
    <button type="button" className={`till-tile ${tile.type}`} style={style} disabled={props.disabled} onClick={() => props.onOpen(tile)} data-testid={`till-tile-${tile.name}`}>
      {props.path && <span className="till-tile-path">{props.path}</span>}
      <span className="till-tile-name">{tile.name}</span>
      {tile.type === "item" && tile.sku && <span className="till-tile-sku">{tile.sku}</span>}
      {tile.type === "item" && price > 0 && <span className="till-tile-price">{props.money(price)}</span>}
      {tile.type === "item" && (Number(tile.staff_commission_rate) || 0) > 0 && <span className="till-tile-sku">{tile.staff_commission_rate}% commission</span>}
      <StockBadge item={item} />
    </button>
  );
});

function BasketRow(props: {
  line: BasketLine;
  money: (n: number) => string;
  onQty: (d: number) => void;
  onRemove: () => void;
  onUnit: (a: number) => void;
  onPercent: (p: number) => void;
  onFixed: (perUnit: number) => void;
  onNote: (note: string) => void;
  onProductName: (text: string) => void;
  onClearDiscount: () => void;
  symbol: string;
  costs: number | null;
}) {
  const { line, money } = props;
  const total = lineTotalAfterDiscount(line);
  const unit = line.qty ? total / line.qty : 0;
  const saved = lineGross(line) - total;
  const trade = isTradeInLine(line);
  const [editing, setEditing] = useState<string | null>(null);
  const [naming, setNaming] = useState<string | null>(null);
  return (
    <li className="till-line" data-testid="till-line">
      <div className="till-line-name">
        {line.name}
        {line.note && <small> — {line.note}</small>}
      </div>
      <div className="till-line-money">
        {editing !== null ? (
          <input
            autoFocus
            inputMode="decimal"
            value={editing}
            onChange={(e) => setEditing(sanitizeMoneyText(e.target.value))}
            onBlur={() => {
              const v = parseMoneyInput(editing);
              if (v !== null) props.onUnit(v);
              setEditing(null);
            }}
            onKeyDown={(e) => e.key === "Enter" && (e.target as HTMLInputElement).blur()}
          />
        ) : (
          <button type="button" className="till-link" onClick={() => setEditing(Math.abs(unit).toFixed(2))}>
            {money(unit)}
          </button>
        )}
        {line.original_price > unit + NOTHING && !trade && <s>{money(line.original_price)}</s>}
        <small>{line.tax_included === false ? "ex VAT" : "inc VAT"}</small>
        {saved > NOTHING && <small>Saved {money(saved)}</small>}
        {props.costs !== null && <small>Costs {money(props.costs)}</small>}
      </div>
      <div className="till-line-qty">
        {!trade && (
          <>
            <button type="button" aria-label="Less" onClick={() => props.onQty(-1)}>−</button>
            <span>{line.qty}</span>
            <button type="button" aria-label="More" onClick={() => props.onQty(1)}>+</button>
          </>
        )}
        {!trade && (
          <label className="till-line-off">
            {props.symbol} off:
            <DraftNumberInput
              value={line.line_discount_type === "fixed" && line.qty ? roundMoney(line.line_discount_value / line.qty) : null}
              onValue={props.onFixed}
            />
          </label>
        )}
        {!trade && (
          <label className="till-line-off">
            % off:
            <DraftNumberInput value={line.line_discount_type === "percent" ? line.line_discount_value : null} onValue={(v) => props.onPercent(Math.min(100, v))} />
          </label>
        )}
        {!trade && line.line_discount_type && (
          <button type="button" onClick={props.onClearDiscount}>
            Reset
          </button>
        )}
        <strong>{money(total)}</strong>
        <button type="button" aria-label="Remove" onClick={props.onRemove}>✕</button>
      </div>
      {!trade && (
        <input
          className="till-line-note"
          placeholder="Product name"
          aria-label="Product name"
          maxLength={120}
          value={naming ?? line.product_detail ?? ""}
          onChange={(e) => setNaming(e.target.value)}
          onBlur={() => {
            if (naming !== null) props.onProductName(naming);
            setNaming(null);
          }}
          onKeyDown={(e) => e.key === "Enter" && (e.target as HTMLInputElement).blur()}
        />
      )}
      <input
        className="till-line-note"
        placeholder="Line note (optional)"
        maxLength={isTradeInLine(line) ? 200 : 120}
        value={line.note ?? ""}
        onChange={(e) => props.onNote(e.target.value)}
      />
    </li>
  );
}

/** A number field that keeps what is typed ("2.") while it has focus and reports each value. */
function DraftNumberInput(props: { value: number | null; onValue: (v: number) => void }) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <input
      inputMode="decimal"
      value={draft ?? (props.value === null ? "" : String(props.value))}
      onChange={(e) => {
        const text = sanitizeMoneyText(e.target.value);
        setDraft(text);
        props.onValue(Math.max(0, Number(text) || 0));
      }}
      onBlur={() => setDraft(null)}
    />
  );
}

function SplitEditor(props: { lines: SplitLine[]; due: number; money: (n: number) => string; onChange: (l: SplitLine[]) => void; valid: boolean }) {
  const { lines, due } = props;
  const [drafts, setDrafts] = useState<Record<string, string>>({});
  return (
    <div className="till-split" data-testid="till-split">
      {lines.map((l, i) => (
        <div key={l.id} className="till-split-line">
          <select
            value={l.method}
            onChange={(e) => props.onChange(lines.map((x, j) => (j === i ? { ...x, method: e.target.value as SplitMethod } : x)))}
          >
            {SPLIT_METHODS.map((m) => (
              <option key={m} value={m}>
                {SPLIT_LABELS[m]}
              </option>
            ))}
          </select>
          <input
            data-testid={`till-split-${i}`}
            inputMode="decimal"
            value={drafts[l.id] ?? l.amount.toFixed(2)}
            onFocus={() => setDrafts((d) => ({ ...d, [l.id]: l.amount ? String(l.amount) : "" }))}
            onChange={(e) => {
              const text = sanitizeMoneyText(e.target.value);
              setDrafts((d) => ({ ...d, [l.id]: text }));
              props.onChange(editSplitAmount(lines, i, Number(text) || 0, due));
            }}
            onBlur={() => setDrafts((d) => {
              const next = { ...d };
              delete next[l.id];
              return next;
            })}
          />
          {lines.length > 2 && (
            <button type="button" aria-label="Remove split line" onClick={() => props.onChange(removeSplitLine(lines, i, due))}>
              ✕
            </button>
          )}
        </div>
      ))}
      {lines.length < 4 && (
        <button type="button" onClick={() => props.onChange(addSplitLine(lines))}>
          Add payment
        </button>
      )}
      <div className={props.valid ? "" : "till-warn"}>
        {props.money(sumSplitLines(lines))} of {props.money(due)}
      </div>
    </div>
  );
}

function PriceDialog(props: { name: string; money: (n: number) => string; onClose: () => void; onConfirm: (price: number) => void }) {
  const [text, setText] = useState("");
  const value = parseMoneyInput(text);
  return (
    <Dialog title={props.name} onClose={props.onClose} testId="till-price">
      <label>
        Price
        <input autoFocus inputMode="decimal" data-testid="till-price-input" value={text} onChange={(e) => setText(sanitizeMoneyText(e.target.value))} />
      </label>
      <button type="button" className="till-primary" data-testid="till-price-confirm" disabled={value === null} onClick={() => value !== null && props.onConfirm(value)}>
        Add {value !== null ? props.money(value) : ""}
      </button>
    </Dialog>
  );
}
