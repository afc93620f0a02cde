// The till page: tiles and search on the left, the basket with its totals and
// the checkout on the right. Money and sale logic live in the plain modules
// beside this file; the page only holds state and draws it.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useOptionalAuth } from "../auth/AuthContext";
import { isOnline } from "../data/storage";
import { scheduleTransactionPush } from "../data/saleWrites";
import { cardGatewaysConfigured } from "./tillData";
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
import type { StockItem, Tile } from "./catalogue";
import { receiptChoiceForSale } from "./pendingReceipt";
import { ReceiptChoice, type PendingReceipt } from "./ReceiptChoice";
import { SAVE_FAILED, completeSale, releaseSaleGuard, type CompletedSale } from "./sale";
import { repairIdsOfLines } from "../repairs/repairLines";
import { TradeInDialog } from "./TradeInDialog";
import { AfterSaleLockBanner, useAfterSale } from "./useAfterSale";
import { TillCatalogue } from "./tiles/TillCatalogue";
import { useTillCatalogue } from "./tiles/useTillCatalogue";
import "./till.css";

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

  const cat = useTillCatalogue(shopId);
  const { catalogue, search, itemsById } = cat;
  const [gatewaysConfigured, setGatewaysConfigured] = useState(false);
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
  // The receipt is built once per sale, from the till as it stood at completion.
  const [pendingReceipt, setPendingReceipt] = useState<PendingReceipt | null>(null);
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
  useEffect(() => {
    if (!shopId) return;
    void cardGatewaysConfigured(shopId).then(setGatewaysConfigured);
  }, [shopId, catalogue]);
  const reloadLocal = cat.reload;

  useEffect(() => {
    if (!shopId) return;
    // Sales rung up just before the page was left are pushed now rather than at the next sync round.
    if (isOnline()) scheduleTransactionPush(shopId);
  }, [shopId]);

  // ------------------------------------------------------------------ totals
  const totals = useMemo(
    () => computeBasketTotals(basket, orderDiscountValue > 0 ? orderDiscountType : null, orderDiscountValue, null, vatRate),
    [basket, orderDiscountType, orderDiscountValue, vatRate],
  );
  const due = amountDueNow(totals.total);
  const cashTyped = parseMoneyInput(cashAmount);
  const cashReceived = cashTyped ?? 0;
  const change = changeDue(cashReceived, due, method);
  const splitValid = isSplitValid(splitLines, due);

  useEffect(() => {
    if (method === "mixed") setSplitLines((lines) => rebalanceSplitLines(lines, Math.max(0, due)));
  }, [due, method]);

  // ------------------------------------------------------------------ adding
  const addItem = useCallback(
    (item: StockItem, tile: Tile | null, price?: number | null) => {
      const ref = tile ? search.tileIndex.ref(tile.id) : null;
      setBasket((b) => addStockItem(b, item, { tile: ref, price }).basket);
      showToast(`Added: ${tile?.name || item.item_name}`);
    },
    [search, showToast],
  );

  const addService = useCallback(
    (tile: Tile, price?: number | null) => {
      const ref = search.tileIndex.ref(tile.id);
      if (!ref) return;
      setBasket((b) => addServiceTile(b, ref, { price }).basket);
      showToast(`Added: ${tile.name}`);
    },
    [search, showToast],
  );
  const openTradeIn = useCallback((description?: string) => setTradeIn({ description: description ?? "" }), []);

  // ------------------------------------------------------------------ after a sale
  const resetForNextSale = () => {
    setReceipt(null);
    setPendingReceipt(null);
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
  const [catalogueDialogOpen, setCatalogueDialogOpen] = useState(false);
  const afterSale = useAfterSale({ reset: resetForNextSale, dialogOpen: !!(catalogueDialogOpen || tradeIn || receipt) });
  // A screen lock closes the till's open dialogs (the catalogue closes its own); the basket itself stays for whoever unlocks.
  useEffect(() => {
    const close = () => setTradeIn(null);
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
    setPendingReceipt(
      receiptChoiceForSale(
        sale,
        { shopId: shopId ?? "", basket, totals, method, cashTyped, splitLines, staffName: staff?.name ?? null, vatRate },
        settings,
        money,
      ),
    );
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

  return (
    <div className="till" data-testid="till">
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
      />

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
