// The basket side of the till: its head, the lines, the order discount and the
// totals. Rows are memoised on their line, so a change to one line redraws
// only that row.
import { memo, useState, type ReactNode } from "react";
import { NOTHING, isLargeLineAmount, readMoneyText, roundMoney } from "../shared/money";
import { discountsInPence, isTradeInLine, lineGross, lineTotalAfterDiscount, type BasketLine, type BasketTotals } from "../sale/basket";
import type { TileRef } from "../stock/catalogue";
import type { BasketAction, BasketState, OrderDiscountType } from "./basketReducer";
import { MoneyInput, useLargeAmountCheck } from "../shared/MoneyInput";
import { canOrderLine } from "../sale/orderBasket";
import "./tillLines.css";

export interface BasketPanelProps {
  state: BasketState;
  dispatch: (action: BasketAction) => void;
  totals: BasketTotals;
  vatRate: number;
  money: (n: number) => string;
  symbol: string;
  staffName: string | null;
  disabled: boolean;
  /** A sale's receipt choice is open: the basket it sold stays as it is. */
  locked: boolean;
  tileRef: (id: string) => TileRef | null;
  onTradeIn: () => void;
  onClear: () => void;
  /** The checkout button or panel, drawn below the totals. */
  children: ReactNode;
}

export function BasketPanel(props: BasketPanelProps) {
  const { state, dispatch, totals, vatRate, money, symbol } = props;
  const { basket, orderDiscountType, orderDiscountValue } = state;
  return (
    <section className="till-basket" data-testid="till-basket">
      <header className="till-basket-head">
        <strong>Basket</strong>
        <span>{props.staffName ? `Salesperson: ${props.staffName}` : "No salesperson"}</span>
        <button type="button" onClick={props.onTradeIn} disabled={props.disabled}>
          + Trade-in
        </button>
        <button type="button" onClick={props.onClear} disabled={!basket.length || props.locked}>
          Clear
        </button>
      </header>
      <ul className="till-lines" data-testid="till-lines">
        {basket.map((line) => (
          <BasketRow key={line.id} line={line} money={money} symbol={symbol} dispatch={dispatch} tileRef={props.tileRef} />
        ))}
      </ul>
      {/* The totals and the payment stay in view under the lines, which scroll on their own. */}
      <div className="till-basket-foot" data-testid="till-basket-foot">
        <div className="till-order-discount">
          <label>
            Order discount
            <select
              value={orderDiscountType}
              onChange={(e) => dispatch({ type: "order-discount-type", value: e.target.value as OrderDiscountType })}
            >
              <option value="percent">%</option>
              <option value="fixed">{symbol}</option>
            </select>
            <DraftNumberInput value={orderDiscountValue || null} onValue={(value) => dispatch({ type: "order-discount-value", value })} />
          </label>
          {orderDiscountValue > 0 && (
            <button type="button" onClick={() => dispatch({ type: "order-discount-value", value: 0 })}>
              Clear
            </button>
          )}
        </div>
        <BasketTotalsList totals={totals} vatRate={vatRate} money={money} />
        {props.children}
      </div>
    </section>
  );
}

function BasketTotalsList({ totals, vatRate, money }: { totals: BasketTotals; vatRate: number; money: (n: number) => string }) {
  return (
    <dl className="till-totals" data-testid="till-totals">
      <dt>Subtotal</dt>
      <dd>{money(totals.subtotal)}</dd>
      {totals.totalDiscount > NOTHING && (
        <>
          <dt>Discount</dt>
          <dd>−{money(discountsInPence(totals).totalDiscount)}</dd>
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
  );
}

const BasketRow = memo(function BasketRow(props: {
  line: BasketLine;
  money: (n: number) => string;
  symbol: string;
  dispatch: (action: BasketAction) => void;
  tileRef: (id: string) => TileRef | null;
}) {
  const { line, money, dispatch } = props;
  const id = line.id;
  const total = lineTotalAfterDiscount(line);
  const unit = line.qty ? total / line.qty : 0;
  const saved = lineGross(line) - total;
  const trade = isTradeInLine(line);
  const costs = line.source === "inventory" ? line.cost_price : null;
  const [editing, setEditing] = useState<string | null>(null);
  const [naming, setNaming] = useState<string | null>(null);
  const large = useLargeAmountCheck(money);
  /**
   * Takes the typed unit amount. Text that is not money keeps the field open with its reason; a large
   * amount is asked about first and taken only by Enter once asked, never by leaving the field.
   */
  const commitUnit = (viaEnter: boolean) => {
    if (editing === null) return;
    const read = readMoneyText(editing);
    if (!read.ok) return;
    if (read.value !== null) {
      if (isLargeLineAmount(read.value) && !(viaEnter && large.question !== null)) {
        large.take(read.value);
        return;
      }
      dispatch({ type: "unit", id, amount: read.value });
    }
    large.reset();
    setEditing(null);
  };
  if (line.hide_price === true) {
    // A part of a repair's job: listed under the job line, not charged again, so there is nothing to edit.
    return (
      <li className="till-line till-line-component" data-testid="till-line">
        <div className="till-line-name">
          {line.qty > 1 ? `${line.qty}× ` : ""}
          {line.name}
          <small> — in the job{typeof line.display_amount === "number" ? ` (${money(line.display_amount)})` : ""}</small>
        </div>
        <button type="button" aria-label="Remove" onClick={() => dispatch({ type: "remove", id })}>
          ✕
        </button>
      </li>
    );
  }
  return (
    <li className="till-line" data-testid="till-line">
      <div className="till-line-name">
        {line.name}
        {line.note && <small> — {line.note}</small>}
      </div>
      <div className="till-line-money">
        {editing !== null ? (
          <>
            <MoneyInput
              autoFocus
              ariaLabel="Amount per unit"
              testId="till-line-unit"
              text={editing}
              onText={(t) => {
                setEditing(t);
                large.reset();
              }}
              onBlur={() => commitUnit(false)}
              onKeyDown={(e) => {
                if (e.key === "Enter") commitUnit(true);
                if (e.key === "Escape") {
                  large.reset();
                  setEditing(null);
                }
              }}
            />
            {large.question && (
              <small className="till-field-error" role="alert">
                {large.question.replace("confirm it again", "press Enter")}
              </small>
            )}
          </>
        ) : (
          <button
            type="button"
            className="till-link"
            // The cost price is for staff only: the customer across the counter sees the screen too.
            title={costs !== null ? `Costs ${money(costs)}` : undefined}
            onClick={() => setEditing(Math.abs(unit).toFixed(2))}
          >
            {money(unit)}
          </button>
        )}
        {line.original_price > unit + NOTHING && !trade && <s>{money(line.original_price)}</s>}
        <small>{line.tax_included === false ? "ex VAT" : "inc VAT"}</small>
        {saved > NOTHING && <small>Saved {money(saved)}</small>}
      </div>
      <div className="till-line-qty">
        {!trade && (
          <>
            <button type="button" aria-label="Less" onClick={() => dispatch({ type: "qty", id, delta: -1 })}>
              −
            </button>
            <span>{line.qty}</span>
            <button type="button" aria-label="More" onClick={() => dispatch({ type: "qty", id, delta: 1 })}>
              +
            </button>
          </>
        )}
        {!trade && (
          <label className="till-line-off">
            {props.symbol} off:
            <DraftNumberInput
              value={line.line_discount_type === "fixed" && line.qty ? roundMoney(line.line_discount_value / line.qty) : null}
              onValue={(v) => dispatch({ type: "fixed-off", id, perUnit: v })}
            />
          </label>
        )}
        {!trade && (
          <label className="till-line-off">
            % off:
            <DraftNumberInput
              value={line.line_discount_type === "percent" ? line.line_discount_value : null}
              onValue={(v) => dispatch({ type: "percent-off", id, percent: Math.min(100, v) })}
            />
          </label>
        )}
        {!trade && line.line_discount_type && (
          <button type="button" onClick={() => dispatch({ type: "clear-discount", id })}>
            Reset
          </button>
        )}
        <strong>{money(total)}</strong>
        {canOrderLine(line) && (
          <button
            type="button"
            className={line.to_order ? "till-ordering active" : "till-ordering"}
            aria-pressed={line.to_order === true}
            data-testid="till-line-order"
            onClick={() => dispatch({ type: "toggle-order", id })}
          >
            {line.to_order ? "Ordering" : "Order this"}
          </button>
        )}
        <button type="button" aria-label="Remove" onClick={() => dispatch({ type: "remove", id })}>
          ✕
        </button>
      </div>
      <div className="till-line-texts">
        {!trade && (
          <input
            className="till-line-note"
            placeholder="Product name"
            aria-label="Product name"
            maxLength={120}
            value={naming ?? line.product_detail ?? ""}
            onChange={(e) => setNaming(e.target.value)}
            onBlur={() => {
              if (naming !== null)
                dispatch({
                  type: "product-name",
                  id,
                  text: naming,
                  tile: line.catalog_service_id ? props.tileRef(line.catalog_service_id) : null,
                });
              setNaming(null);
            }}
            onKeyDown={(e) => e.key === "Enter" && (e.target as HTMLInputElement).blur()}
          />
        )}
        <input
          className="till-line-note"
          placeholder="Line note (optional)"
          maxLength={trade ? 200 : 120}
          value={line.note ?? ""}
          onChange={(e) => dispatch({ type: "note", id, note: e.target.value })}
        />
      </div>
    </li>
  );
});

/**
 * A discount field that keeps what is typed ("2.") while it has focus and
 * reports each value it can read; text it cannot read stays, with the reason.
 */
function DraftNumberInput(props: { value: number | null; onValue: (v: number) => void }) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <MoneyInput
      text={draft ?? (props.value === null ? "" : String(props.value))}
      onText={(text) => {
        setDraft(text);
        const read = readMoneyText(text);
        if (read.ok) props.onValue(read.value ?? 0);
      }}
      onBlur={() => {
        if (draft !== null && readMoneyText(draft).ok) setDraft(null);
      }}
    />
  );
}
