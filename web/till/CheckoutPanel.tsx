// The checkout under the totals: "Checkout", then the payment method, the cash
// tendered or the split, and the confirm button.
import { createPortal } from "react-dom";
import type { ReactNode } from "react";
import { NOTHING } from "../shared/money";
import { exactCashAmount, quickCashAmounts, type BasketTotals } from "../sale/basket";
import { CheckoutPromoPanel } from "./CheckoutPromoPanel";
import { PromoReceiptDialog } from "../sale/PromoReceiptDialog";
import { SplitEditor } from "../sale/SplitEditor";
import { MoneyInput } from "../shared/MoneyInput";
import type { CheckoutPromo } from "./useCheckoutPromo";
import type { Checkout } from "./useCheckout";
import { terminalOverlay, type OverlayButton } from "../payments/overlay";

export function CheckoutPanel(props: {
  checkout: Checkout;
  totals: BasketTotals;
  currency: string;
  money: (n: number) => string;
  hasLines: boolean;
  gatewaysConfigured: boolean;
  promo: CheckoutPromo;
  symbol: string;
  /** The part for ordered lines, when the basket orders anything in. */
  orderSection?: ReactNode;
}) {
  const { checkout: c, totals, money } = props;
  const { due, method } = c;
  const stray = c.strayCards.map((card) => (
    <div key={card.reference} className="till-warn" role="alert" data-testid="till-card-stray">
      {card.message}{" "}
      <button type="button" onClick={() => c.dismissStrayCard(card.reference)}>
        Dealt with
      </button>
    </div>
  ));
  if (!c.checkoutOpen) {
    return (
      <>
        {stray}
        <button
          type="button"
          className="till-primary"
          data-testid="till-checkout"
          onClick={c.openCheckout}
          disabled={!props.hasLines || !!c.receipt}
        >
          Checkout
        </button>
      </>
    );
  }
  const cashReceived = c.cashTyped ?? 0;
  return (
    <div className="till-checkout" data-testid="till-checkout-panel">
      <h3>
        {totals.total < 0
          ? "How was the customer paid? (trade-in / payout)"
          : totals.hasTradeIn
            ? "Payment method (sale after trade-in credit)"
            : "Payment method"}
      </h3>
      <div className="till-methods">
        {c.enabledMethods.map((m) => (
          <button
            type="button"
            key={m.value}
            data-testid={`till-method-${m.value}`}
            className={m.value === method ? "active" : ""}
            aria-pressed={m.value === method}
            onClick={() => c.chooseMethod(m.value)}
          >
            {m.label}
          </button>
        ))}
      </div>
      {method === "cash" && (
        <div className="till-cash">
          <div>
            {due < 0 ? "Pay customer (cash out)" : "Sale total"}: {money(Math.abs(due))}
          </div>
          {due > 0 && (
            <>
              <label>
                Cash received
                <MoneyInput
                  testId="till-cash-received"
                  text={c.cashAmount}
                  placeholder={money(exactCashAmount(due))}
                  onText={c.setCashAmount}
                />
              </label>
              <div className="till-quick-cash">
                {quickCashAmounts(props.currency, due).map((n) => (
                  <button type="button" key={n} onClick={() => c.setCashAmount(String(n))}>
                    {money(n)}
                  </button>
                ))}
                <button type="button" onClick={() => c.setCashAmount(exactCashAmount(due).toFixed(2))}>
                  Exact
                </button>
              </div>
              {c.cashTyped === null || Math.abs(cashReceived - due) <= NOTHING ? (
                <div>Exact payment — no change</div>
              ) : cashReceived + NOTHING < due ? (
                <div className="till-warn">Still due: {money(due - cashReceived)}</div>
              ) : (
                <div className="till-change" data-testid="till-change">
                  Change due: {money(c.change)}
                </div>
              )}
            </>
          )}
        </div>
      )}
      {method === "mixed" && (
        <SplitEditor
          lines={c.splitLines}
          due={Math.max(0, due)}
          money={money}
          onChange={c.setSplitLines}
          valid={c.splitValid}
          onTextOk={c.setSplitTextOk}
        />
      )}
      {method === "mixed" && c.gateways.length > 0 && due > 0 && (
        <label className="till-terminal-send">
          <input
            type="checkbox"
            data-testid="till-terminal-send"
            checked={c.splitToTerminal}
            onChange={(e) => c.setSplitToTerminal(e.target.checked)}
          />
          Send card amount to terminal
        </label>
      )}
      {method === "mixed" && c.gateways.length > 0 && due > 0 && !c.splitToTerminal && (
        // Not sent to the terminal: the sale records the card part as paid only once staff say they took it.
        <label className="till-terminal-send">
          <input
            type="checkbox"
            data-testid="till-card-elsewhere"
            checked={c.cardTakenElsewhere}
            onChange={(e) => c.setCardTakenElsewhere(e.target.checked)}
          />
          Card amount taken on a separate card machine
        </label>
      )}
      {(method === "card" || (method === "mixed" && c.terminalGatewayId !== null)) && c.gateways.length > 0 && due > 0 && (
        <label className="till-terminal-choice">
          Select terminal
          <select data-testid="till-terminal" value={c.terminalGatewayId ?? ""} onChange={(e) => c.chooseTerminal(e.target.value || null)}>
            <option value="">—</option>
            {c.gateways.map((g) => (
              <option key={g.id} value={g.id}>
                {g.label}
              </option>
            ))}
          </select>
        </label>
      )}
      {stray}
      {c.cardNotice && (
        <div className="till-warn" role="status" data-testid="till-card-kept">
          {c.cardNotice}
        </div>
      )}
      {c.terminal && <TerminalOverlayView checkout={c} total={money(c.terminal.amount ?? due)} />}
      {c.receiptPromoDialog &&
        c.shopId &&
        // Over the receipt choice, which covers the page.
        createPortal(
          <PromoReceiptDialog
            shopId={c.shopId}
            currencyCode={props.currency}
            presets={props.promo.presets}
            defaultPosition={props.promo.defaultPosition}
            defaultMessage={props.promo.defaultMessage}
            onCreated={c.addReceiptPromo}
            onClose={c.closeReceiptPromoDialog}
          />,
          document.body,
        )}
      {props.orderSection}
      <CheckoutPromoPanel promo={props.promo} promoDiscount={totals.promoDiscount} symbol={props.symbol} money={money} />
      <div className="till-checkout-actions">
        <button type="button" onClick={() => c.setCheckoutOpen(false)} disabled={!!c.receipt}>
          Back to POS
        </button>
        <button
          type="button"
          className="till-primary"
          data-testid="till-confirm"
          disabled={!c.canConfirm}
          onClick={() => void c.confirmSale()}
        >
          {c.saleStatus !== null ? c.saleStatus || "Completing…" : c.confirmLabel}
        </button>
      </div>
    </div>
  );
}

const OVERLAY_LABELS: Record<OverlayButton, string> = {
  cancel_on_terminal: "Cancel on Terminal",
  try_again: "Try Again",
  no_charge_on_terminal: "No Charge on Terminal",
  switch_to_cash: "Switch to Cash",
  close: "Close",
};
/** What the overlay needs of a payment waiting on a terminal; the sale's checkout and the exchange both have it. */
export type TerminalWait = Pick<Checkout, "terminal" | "cancelOnTerminal" | "closeTerminal" | "switchToCash"> &
  Partial<Pick<Checkout, "noChargeOnTerminal">>;
const OVERLAY_ACTIONS: Record<OverlayButton, (c: TerminalWait) => () => void> = {
  cancel_on_terminal: (c) => c.cancelOnTerminal,
  try_again: (c) => c.closeTerminal,
  no_charge_on_terminal: (c) => c.noChargeOnTerminal ?? c.closeTerminal,
  switch_to_cash: (c) => c.switchToCash,
  close: (c) => c.closeTerminal,
};

export function TerminalOverlayView(props: { checkout: TerminalWait; total: string }) {
  const c = props.checkout;
  const view = c.terminal ? terminalOverlay(c.terminal.status, c.terminal.message, c.terminal.unsettled) : null;
  if (!view) return null;
  // Over the whole page: nothing at the till may change while the card is with the customer.
  return createPortal(
    <div className="till-cover">
      <div className="till-dialog till-terminal-overlay" role="dialog" aria-modal="true" data-testid="till-terminal-overlay">
        <h3>{view.title}</h3>
        {view.message && <p>{view.message}</p>}
        {view.showTotal && <p className="till-terminal-total">{props.total}</p>}
        <div className="till-checkout-actions">
          {view.buttons.map((b) => (
            <button type="button" key={b} onClick={OVERLAY_ACTIONS[b](c)}>
              {OVERLAY_LABELS[b]}
            </button>
          ))}
        </div>
      </div>
    </div>,
    document.body,
  );
}
