// The checkout's part for ordered lines: the order total, what is paid now,
// the balance left for collection, and who ordered it.
import type { BasketLine } from "../sale/basket";
import { MoneyInput } from "../shared/MoneyInput";
import { newSupplierOrderFromBasket, type OrderCustomer } from "../sale/orderBasket";
import type { OrderCheckoutState } from "./useTillLines";
import "./tillLines.css";

const CUSTOMER_FIELDS: [keyof OrderCustomer, string][] = [
  ["first_name", "First name"],
  ["last_name", "Last name"],
  ["email", "Email"],
  ["phone", "Phone"],
  ["address", "Address"],
];

export function OrderCheckoutSection(props: {
  basket: readonly BasketLine[];
  state: OrderCheckoutState;
  money: (n: number) => string;
  symbol: string;
}) {
  const { state, money, symbol } = props;
  const order = newSupplierOrderFromBasket(props.basket, state.payNow);
  if (!order) return null;
  return (
    <section className="till-order-checkout" data-testid="till-order-checkout">
      <div className="till-order-row">
        <strong>To order</strong>
        <span>{money(order.order_total)}</span>
      </div>
      <label>
        Pay now
        <MoneyInput testId="till-order-pay-now" text={state.payNow} placeholder={order.order_total.toFixed(2)} onText={state.setPayNow} />
      </label>
      <div className="till-quick-cash">
        <button type="button" onClick={() => state.setPayNow("0")}>
          {symbol}0 now
        </button>
        <button type="button" onClick={() => state.setPayNow("")}>
          Full price
        </button>
      </div>
      <small>
        {symbol}0 now takes nothing today and leaves the full amount to pay on collection. Full price charges the ordered items on this
        sale. Any other amount is a deposit.
      </small>
      <div className="till-order-row" data-testid="till-order-balance">
        <span>Balance later</span>
        <span>{money(order.balance_due)}</span>
      </div>
      <div className="till-order-customer">
        {CUSTOMER_FIELDS.map(([key, label]) => (
          <input
            key={key}
            aria-label={label}
            placeholder={label}
            value={state.customer[key] ?? ""}
            onChange={(e) => state.setCustomer({ ...state.customer, [key]: e.target.value })}
          />
        ))}
      </div>
      <small>Customer details are optional. Completing the sale emails the ordered lines to your parts address.</small>
    </section>
  );
}
