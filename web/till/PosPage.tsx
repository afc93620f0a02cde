// The till page: tiles and search on the left, the basket with its totals and
// the checkout on the right. The basket is a reducer, the checkout a hook, and
// each side a panel of its own; the page joins them and keeps the till across
// visits.
import { useCallback, useMemo, useReducer, useRef, useState } from "react";
import { useOptionalAuth } from "../auth/AuthContext";
import { useTillGateways } from "./useTillGateways";
import { useCurrentStaff } from "../auth/currentStaff";
import { formatCurrency, getCurrencySymbol } from "../settings/formatting";
import { useSettings } from "../settings/SettingsProvider";
import { settingValue } from "../settings/settingsKeys";
import { savePageState } from "../shared/pageState";
import { computeBasketTotals, type LineExtras } from "../sale/basket";
import { BasketPanel } from "./BasketPanel";
import { EMPTY_BASKET, basketReducer } from "./basketReducer";
import type { StockItem, Tile } from "../stock/catalogue";
import { CheckoutPanel } from "./CheckoutPanel";
import { openReceiptOf, type OpenReceipt } from "./pendingReceipt";
import { ExchangePanel } from "./ExchangePanel";
import { useExchangeMode } from "./useExchangeMode";
import { useScannedSale } from "./useScannedSale";
import { repairIdsOfLines } from "../sale/repairLines";
import { emptyTill, useSavedTill, type SavedTill } from "./savedTill";
import { TillDialogs } from "./TillDialogs";
import { TillModeButtons } from "./TillModeButtons";
import { useTillDialogs } from "./useTillDialogs";
import { AfterSaleLockBanner, useAfterSale } from "./useAfterSale";
import { useCheckout } from "./useCheckout";
import { useCheckoutPromo } from "./useCheckoutPromo";
import { useTillToast } from "./useTillToast";
import { useTillLines } from "./useTillLines";
import { TillOrdersList } from "./TillOrdersList";
import { TillRepairLists } from "./TillRepairLists";
import { OrderCheckoutSection } from "./OrderCheckoutSection";
import { TillCatalogue } from "./tiles/TillCatalogue";
import { useTillCatalogue } from "./tiles/useTillCatalogue";
import "./till.css";

export function PosPage() {
  const auth = useOptionalAuth();
  const shopId = auth?.activeShop?.id ?? null;
  const { settings, vatRate } = useSettings();
  const { staff } = useCurrentStaff();
  const currency = String(settingValue(settings, "currency_code") || "GBP");
  const money = useMemo(() => (n: number) => formatCurrency(n, currency), [currency]);
  const symbol = useMemo(() => getCurrencySymbol(currency), [currency]);

  const cat = useTillCatalogue(shopId);
  const { search, itemsById, catalogue } = cat;
  const reloadLocal = cat.reload;
  const gateways = useTillGateways(shopId, catalogue);
  const gatewaysConfigured = gateways.length > 0;
  const [state, dispatch] = useReducer(basketReducer, EMPTY_BASKET);
  const { basket, orderDiscountType, orderDiscountValue } = state;
  const { toast, showToast, clearToast } = useTillToast();
  const tileNames = useMemo(() => catalogue.tiles.map((t) => t.name), [catalogue]);
  const lines = useTillLines({
    shopId,
    settings,
    staff: staff ? { id: staff.id, name: staff.name } : null,
    state,
    dispatch,
    itemsById,
    tileNames,
    money,
    showToast,
  });

  const promo = useCheckoutPromo({
    shopId,
    basket,
    orderDiscount: { type: orderDiscountValue > 0 ? orderDiscountType : null, value: orderDiscountValue },
    itemsById,
    settings,
    symbol,
    showToast,
  });
  const appliedPromo = promo.applied;
  const totals = useMemo(
    () => computeBasketTotals(basket, orderDiscountValue > 0 ? orderDiscountType : null, orderDiscountValue, appliedPromo, vatRate),
    [basket, orderDiscountType, orderDiscountValue, appliedPromo, vatRate],
  );
  const checkout = useCheckout({
    shopId,
    staff: staff ? { id: staff.id, name: staff.name } : null,
    basket: state,
    totals,
    vatRate,
    settings,
    money,
    itemsById,
    gatewaysConfigured,
    gateways,
    promo,
    showToast,
    clearToast,
    reloadLocal,
    // Saved in the same step that completes the sale, so a reload at the receipt choice never brings the sold basket back.
    onSaleCompleted: (sale) => {
      savePageState("pos", { ...emptyTill(orderDiscountType), openReceipt: openReceiptOf(sale, shopId ?? "", soldTill()) });
      lines.saleCompleted(sale, basket);
    },
    order: lines.order,
    linkedRepair: lines.receiptRepair,
    receiptEmail: lines.receiptEmail,
    onSaleMissing: (open) => {
      reopenedFrom.current = null;
      const till = open.basket as Partial<SavedTill> | null;
      if (till && typeof till === "object") dispatch({ type: "restore", state: till });
      showToast(
        `Sale ${open.receiptNumber} was not saved on this device before the page was left. Its basket is back: complete the sale again.`,
        "error",
        12000,
      );
    },
  });
  const { receipt } = checkout;
  // The sale whose receipt choice was offered again after the page was come back to.
  const reopenedFrom = useRef<OpenReceipt | null>(null);
  /** The till as it stands, as the page state keeps it. */
  function soldTill(): SavedTill {
    return { ...state, repairIdsInBasket: repairIdsOfLines(basket), cashAmount: checkout.cashAmount, splitLines: checkout.splitLines };
  }

  useSavedTill({ shopId, orderDiscountType, receipt, soldTill, reopenedFrom, dispatch, checkout });

  // ------------------------------------------------------------------ adding
  const addItem = useCallback(
    (item: StockItem, tile: Tile | null, price?: number | null, extras?: LineExtras) => {
      dispatch({ type: "add-item", item, tile: tile ? search.tileIndex.ref(tile.id) : null, price, extras });
      showToast(`Added: ${tile?.name || item.item_name}`);
    },
    [search, showToast],
  );

  const addService = useCallback(
    (tile: Tile, price?: number | null, extras?: LineExtras) => {
      const ref = search.tileIndex.ref(tile.id);
      if (!ref) return;
      dispatch({ type: "add-service", tile: ref, price, extras });
      showToast(`Added: ${tile.name}`);
    },
    [search, showToast],
  );
  const tileRef = useCallback((id: string) => search.tileIndex.ref(id), [search]);

  // ------------------------------------------------------------------ receipts and tickets scanned
  const tillRef = useRef<HTMLDivElement>(null);
  const scanned = useScannedSale({ shopId, settings, money, showToast, onTicket: lines.openTicket });
  const { foundSale, reprint } = scanned;
  const { tradeIn, setTradeIn, refundMode, setRefundMode, refundReceipt, setRefundReceipt, confirmClear, setConfirmClear } =
    useTillDialogs(scanned);
  const openTradeIn = useCallback((description?: string) => setTradeIn({ description: description ?? "" }), [setTradeIn]);
  // Exchange mode: the basket holds the replacements.
  const exchange = useExchangeMode({
    shopId,
    settings,
    staff: staff ? { id: staff.id, name: staff.name } : null,
    vatRate,
    money,
    basket,
    itemsById,
    gateways,
    showToast,
    addItem: (item) => addItem(item, null),
    clearBasket: useCallback(() => dispatch({ type: "clear" }), []),
    onFinished: () => resetForNextSale(),
    onReceipt: setRefundReceipt,
  });

  // ------------------------------------------------------------------ after a sale
  const resetForNextSale = () => {
    reopenedFrom.current = null;
    dispatch({ type: "clear" });
    checkout.resetCheckout();
    savePageState("pos", emptyTill(orderDiscountType));
    void reloadLocal();
  };
  const [catalogueDialogOpen, setCatalogueDialogOpen] = useState(false);
  const pageDialogOpen = !!(
    tradeIn ||
    checkout.pendingReceipt ||
    foundSale ||
    scanned.choices ||
    reprint ||
    confirmClear ||
    refundMode ||
    refundReceipt ||
    lines.dialogOpen ||
    checkout.saleStatus !== null
  );
  const afterSale = useAfterSale({ reset: resetForNextSale, prompts: lines.prompts, dialogOpen: catalogueDialogOpen || pageDialogOpen });
  const clearBasket = () => {
    setConfirmClear(false);
    dispatch({ type: "clear" });
    savePageState("pos", emptyTill(orderDiscountType));
  };

  if (!shopId) return <div className="till-empty">Choose a shop to start selling.</div>;

  const disabled = !staff;

  return (
    <div className="till" data-testid="till" ref={tillRef}>
      {/* In exchange mode the exchange sits over the catalogue the replacements come from, beside the basket that holds them. */}
      <div className="till-left">
        {exchange.active && <ExchangePanel exchange={exchange} settings={settings} money={money} />}
        <TillCatalogue
          shopId={shopId}
          cat={cat}
          settings={settings}
          disabled={disabled}
          money={money}
          showToast={showToast}
          onAddItem={addItem}
          onAddService={addService}
          onTradeIn={openTradeIn}
          onDialogOpenChange={setCatalogueDialogOpen}
          onOtherCode={exchange.active ? exchange.onOtherCode : scanned.onOtherCode}
          onPromoScan={promo.takeScan}
          scanRoot={tillRef}
          scanBlocked={pageDialogOpen}
          scanHeld={checkout.saleRunning}
        />
      </div>

      <BasketPanel
        state={state}
        dispatch={lines.dispatch}
        totals={totals}
        vatRate={vatRate}
        money={money}
        symbol={symbol}
        staffName={staff?.name ?? null}
        disabled={disabled}
        locked={!!checkout.pendingReceipt}
        tileRef={tileRef}
        onTradeIn={() => setTradeIn({ description: "" })}
        onClear={() => (basket.length ? setConfirmClear(true) : clearBasket())}
      >
        {/* While the customer pays, the other ways of using the till make way for the basket's lines and totals. */}
        {!checkout.checkoutOpen && (
          <TillModeButtons
            disabled={disabled || !!checkout.pendingReceipt}
            exchangeActive={exchange.active}
            onRefund={() => setRefundMode(true)}
            onExchange={() => exchange.enter(scanned.lastReceipt)}
          />
        )}
        {!exchange.active && !checkout.checkoutOpen && (
          <div className="till-row till-lists-row">
            <TillOrdersList
              shopId={shopId}
              money={money}
              disabled={disabled || !!checkout.pendingReceipt}
              holdReload={pageDialogOpen}
              onAdd={lines.addOrderBalance}
            />
            <TillRepairLists
              shopId={shopId}
              money={money}
              disabled={disabled || !!checkout.pendingReceipt}
              onOpen={lines.openRepairPrompt}
            />
          </div>
        )}
        {!exchange.active && (
          <CheckoutPanel
            checkout={checkout}
            totals={totals}
            currency={currency}
            money={money}
            hasLines={basket.length > 0}
            gatewaysConfigured={gatewaysConfigured}
            promo={promo}
            symbol={symbol}
            orderSection={<OrderCheckoutSection basket={basket} state={lines.orderCheckout} money={money} symbol={symbol} />}
          />
        )}
      </BasketPanel>

      <TillDialogs
        shopId={shopId}
        settings={settings}
        staff={staff ? { id: staff.id, name: staff.name } : null}
        vatRate={vatRate}
        money={money}
        symbol={symbol}
        basket={basket}
        dispatch={dispatch}
        showToast={showToast}
        reloadLocal={reloadLocal}
        checkout={checkout}
        scanned={scanned}
        exchange={exchange}
        afterSale={afterSale}
        dialogs={{ tradeIn, setTradeIn, refundMode, setRefundMode, refundReceipt, setRefundReceipt, confirmClear, setConfirmClear }}
        onClearBasket={clearBasket}
      />

      {lines.dialogs}
      <AfterSaleLockBanner seconds={afterSale.lockIn} onStay={afterSale.cancelLock} />
      {toast && (
        <div className={`till-toast ${toast.tone}`} role="status" data-testid="till-toast">
          {toast.text}
        </div>
      )}
    </div>
  );
}
