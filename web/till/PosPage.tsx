// The till page: tiles and search on the left, the basket with its totals and
// the checkout on the right. Money and sale logic live in the plain modules
// beside this file; the page only holds state and draws it.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useOptionalAuth } from "../auth/AuthContext";
import { kickCashDrawer, printReceiptWithPrefetch } from "../print/receiptPrinting";
import type { ReceiptShopSettings } from "../print/receiptTypes";
import { db, isOnline } from "../data/db";
import { scheduleTransactionPush } from "../data/saleWrites";
import { useCurrentStaff } from "../locks/currentStaff";
import { formatCurrency, getCurrencySymbol } from "../settings/formatting";
import { getEnabledPaymentMethods, resolveDefaultPaymentMethod, type PaymentMethod } from "../settings/paymentMethods";
import { useSettings } from "../settings/SettingsProvider";
import { settingValue } from "../settings/settingsKeys";
import { usePersistedPageState, savePageState } from "../shared/pageState";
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
  makeTradeInLine,
  quickCashAmounts,
  rebalanceSplitLines,
  removeLine,
  removeSplitLine,
  setLineFixedOff,
  setLinePercentOff,
  setLineUnitAmount,
  splitLinesForMethodChoice,
  sumSplitLines,
  type BasketLine,
  type SplitLine,
  type SplitMethod,
} from "./basket";
import type { StockItem, Tile } from "./catalogue";
import {
  buildReceiptDataFromTransaction,
  enrichReceiptDataWithQr,
  type TillReceiptSettings,
  type TransactionRow,
} from "./receiptData";
import { SAVE_FAILED, completeSale, releaseSaleGuard, type CompletedSale } from "./sale";
import { TillCatalogue } from "./tiles/TillCatalogue";
import { useTillCatalogue } from "./tiles/useTillCatalogue";
import "./till.css";
import { Dialog } from "./Dialog";

const THERMAL_PRINT_UNLOCK_MS = 60_000;
const PRINTED_VIA: Record<string, string> = {
  usb: " (printed to USB)",
  spooler: " (printed via Windows queue)",
  serial: " (printed to serial)",
  tcp: " (printed via local server)",
};

interface SavedTill {
  basket: BasketLine[];
  orderDiscountType: "fixed" | "percent";
  orderDiscountValue: number;
  cashAmount: string;
  splitLines: SplitLine[];
}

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
  const [tradeInOpen, setTradeInOpen] = useState(false);

  const [basket, setBasket] = useState<BasketLine[]>([]);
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
  const [printingReceipt, setPrintingReceipt] = useState(false);
  const [toast, setToast] = useState<Toast | null>(null);
  const toastTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const saleGuard = useRef({ running: false });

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
    () => ({ basket, orderDiscountType, orderDiscountValue, cashAmount, splitLines }),
    (s) => {
      if (Array.isArray(s.basket)) setBasket(s.basket);
      if (s.orderDiscountType) setOrderDiscountType(s.orderDiscountType);
      setOrderDiscountValue(Number(s.orderDiscountValue) || 0);
      setCashAmount(typeof s.cashAmount === "string" ? s.cashAmount : "");
      if (Array.isArray(s.splitLines) && s.splitLines.length >= 2) setSplitLines(s.splitLines);
    },
  );

  // ------------------------------------------------------------------ loading
  useEffect(() => {
    if (!shopId) return;
    void db.paymentGateways
      .where("shop_id")
      .equals(shopId)
      .toArray()
      .then((gateways) => setGatewaysConfigured(gateways.some((g) => g.enabled !== false)));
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
  const openTradeIn = useCallback(() => setTradeInOpen(true), []);

  // ------------------------------------------------------------------ checkout
  const chooseMethod = (m: PaymentMethod) => {
    setMethod(m);
    if (m === "mixed") setSplitLines((lines) => splitLinesForMethodChoice(lines, due));
  };

  const canConfirm = basket.length > 0 && !!staff && !receipt && (method !== "mixed" || splitValid);
  const confirmLabel = due < 0 ? "Complete, Pay Customer" : Math.abs(due) <= NOTHING ? "Complete — No Charge" : "Confirm Sale";

  const confirmSale = async () => {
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
        drawerSwitches: settingValue(settings, "open_drawer_on_payment_methods"),
        formatMoney: money,
      },
      itemsById,
    );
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

  // The receipt choice: printing and e-mailing the receipt plug in here, before the drawer and the reset.
  const finishSale = () => {
    if (receipt?.drawer) {
      void kickCashDrawer()
        .then((r) => {
          if (!r.success) console.warn("[POS] Cash drawer kick failed:", r.error);
        })
        .catch((error: unknown) => console.warn("[POS] Cash drawer kick failed:", error));
    }
    setReceipt(null);
    setBasket([]);
    setCheckoutOpen(false);
    setOrderDiscountValue(0);
    setCashAmount("");
    setSplitLines(initialSplitLines(0));
    setMethod(defaultMethod);
    savePageState("pos", { basket: [], orderDiscountType, orderDiscountValue: 0, cashAmount: "", splitLines: [] });
    releaseSaleGuard(saleGuard.current);
    void reloadLocal();
  };

  // "Print thermal": one action at a time; the dialog unlocks by itself if the printer never answers.
  const printSaleReceipt = async () => {
    if (!receipt || printingReceipt) return;
    setPrintingReceipt(true);
    const unlock = setTimeout(() => setPrintingReceipt(false), THERMAL_PRINT_UNLOCK_MS);
    try {
      await receipt.persisted.catch(() => undefined);
      const shopSettings = settings as unknown as TillReceiptSettings;
      const data = await enrichReceiptDataWithQr(
        buildReceiptDataFromTransaction(receipt.row as unknown as TransactionRow, shopSettings),
        shopSettings,
      );
      const result = await printReceiptWithPrefetch(
        `pos-${receipt.receiptNumber}`,
        data,
        undefined,
        settings as unknown as ReceiptShopSettings,
      );
      if (result.success) {
        showToast(`Receipt ${receipt.receiptNumber} printed${PRINTED_VIA[result.method] ?? ""}.`, "info", 4000);
        finishSale();
      } else {
        showToast(`Sale complete, but print failed: ${result.error || "Unknown error"}`, "error", 8000);
      }
    } finally {
      clearTimeout(unlock);
      setPrintingReceipt(false);
    }
  };

  const openCheckout = () => {
    if (!staff) return showToast("Please select a salesperson first.", "error");
    if (!basket.length) return showToast("Basket is empty.", "error");
    setCheckoutOpen(true);
  };

  const clearBasket = () => {
    setBasket([]);
    setOrderDiscountValue(0);
    savePageState("pos", { basket: [], orderDiscountType, orderDiscountValue: 0, cashAmount: "", splitLines: [] });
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
      />

      <section className="till-basket" data-testid="till-basket">
        <header className="till-basket-head">
          <strong>Basket</strong>
          <span>{staff ? `Salesperson: ${staff.name}` : "No salesperson"}</span>
          <button type="button" onClick={() => setTradeInOpen(true)} disabled={disabled}>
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
                {confirmLabel}
              </button>
            </div>
          </div>
        )}
      </section>

      {tradeInOpen && (
        <TradeInDialog
          symbol={symbol}
          onClose={() => setTradeInOpen(false)}
          onAdd={(line) => {
            setTradeInOpen(false);
            setBasket((b) => [...b, line]);
            showToast(`Trade-in: ${line.name} − ${money(Math.abs(line.price))}`);
          }}
        />
      )}
      {receipt && (
        <Dialog title="Sale complete" onClose={finishSale} testId="till-receipt-choice">
          <p data-testid="till-receipt-number">
            Receipt {receipt.receiptNumber} · {money(receipt.total)}
          </p>
          <p>How would you like to provide the receipt?</p>
          {printingReceipt && <p role="status">Please wait — one print at a time</p>}
          <div className="till-checkout-actions">
            <button
              type="button"
              className="till-primary"
              data-testid="till-print-receipt"
              onClick={() => void printSaleReceipt()}
              disabled={printingReceipt}
            >
              {printingReceipt ? "Printing…" : "Print thermal"}
            </button>
            <button type="button" data-testid="till-no-receipt" onClick={finishSale} disabled={printingReceipt}>
              No receipt
            </button>
            <button type="button" onClick={finishSale} disabled={printingReceipt}>
              Cancel / close
            </button>
          </div>
        </Dialog>
      )}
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
  symbol: string;
  costs: number | null;
}) {
  const { line, money } = props;
  const total = lineTotalAfterDiscount(line);
  const unit = line.qty ? total / line.qty : 0;
  const saved = lineGross(line) - total;
  const trade = isTradeInLine(line);
  const [editing, setEditing] = useState<string | null>(null);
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
            <input
              inputMode="decimal"
              value={line.line_discount_type === "fixed" && line.qty ? roundMoney(line.line_discount_value / line.qty) : ""}
              onChange={(e) => props.onFixed(Number(sanitizeMoneyText(e.target.value)) || 0)}
            />
          </label>
        )}
        {!trade && (
          <label className="till-line-off">
            % off:
            <input
              inputMode="decimal"
              value={line.line_discount_type === "percent" ? line.line_discount_value : ""}
              onChange={(e) => props.onPercent(Math.min(100, Number(sanitizeMoneyText(e.target.value)) || 0))}
            />
          </label>
        )}
        <strong>{money(total)}</strong>
        <button type="button" aria-label="Remove" onClick={props.onRemove}>✕</button>
      </div>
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

const EMAIL = /^\S+@\S+\.\S+$/;

function TradeInDialog(props: { symbol: string; onClose: () => void; onAdd: (line: BasketLine) => void }) {
  const [what, setWhat] = useState("");
  const [note, setNote] = useState("");
  const [amount, setAmount] = useState("");
  const [first, setFirst] = useState("");
  const [last, setLast] = useState("");
  const [phone, setPhone] = useState("");
  const [email, setEmail] = useState("");
  const [error, setError] = useState<string | null>(null);
  const add = () => {
    if (!what.trim()) return setError("Describe what was taken in.");
    const value = Number(amount);
    if (!(value > 0)) return setError("Enter a valid trade-in amount.");
    if (email.trim() && !EMAIL.test(email.trim())) return setError("Enter a valid email address, or leave it blank.");
    const contact = { first_name: first.trim(), last_name: last.trim(), phone: phone.trim(), email: email.trim() };
    props.onAdd(makeTradeInLine({ description: what, note, amount: value, contact }));
  };
  return (
    <Dialog title="Trade-in / buy from customer" onClose={props.onClose}>
      <label>
        What was taken in *
        <input value={what} onChange={(e) => setWhat(e.target.value)} />
      </label>
      <label>
        Extra details / note (optional)
        <input value={note} maxLength={200} onChange={(e) => setNote(e.target.value)} />
      </label>
      <label>
        Amount paid / credit ({props.symbol}) *
        <input inputMode="decimal" value={amount} onChange={(e) => setAmount(sanitizeMoneyText(e.target.value))} />
      </label>
      <div className="till-row">
        <input placeholder="First name" value={first} onChange={(e) => setFirst(e.target.value)} />
        <input placeholder="Last name" value={last} onChange={(e) => setLast(e.target.value)} />
        <input placeholder="Contact number" value={phone} onChange={(e) => setPhone(e.target.value)} />
        <input placeholder="Email" value={email} onChange={(e) => setEmail(e.target.value)} />
      </div>
      {error && <div className="till-warn">{error}</div>}
      <button type="button" className="till-primary" onClick={add}>
        Add trade-in
      </button>
    </Dialog>
  );
}
