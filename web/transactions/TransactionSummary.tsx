// The transaction's summary and lines: who sold it, how it was paid, its totals and what was refunded of each line.
import {
  isFullyRefundedLine,
  isPartlyRefundedLine,
  isRefundableLine,
  lineAmountLeft,
  lineFullAmount,
  refundedAmountByLine,
  refundedQtyByLine,
  refundLineKey,
  type RefundState,
} from "../sale/refunds";
import { paymentText, whenText } from "./transactionText";
import { transactionIncludesRepair, transactionTypeLabel, type StoredTransaction } from "./transactionLoading";

export interface TransactionSummaryProps {
  tx: StoredTransaction;
  refunds: StoredTransaction[];
  refundedTotal: number;
  net: number;
  state: RefundState;
  isSale: boolean;
  money: (n: number) => string;
  canEditStaff?: boolean;
  canEditPayment?: boolean;
  onChangeStaff: () => void;
  onChangePayment: () => void;
}

export function TransactionSummary(props: TransactionSummaryProps) {
  const { tx, refunds, refundedTotal, net, state, isSale, money } = props;
  const amounts = refundedAmountByLine(refunds);
  const quantities = refundedQtyByLine(refunds);
  return (
    <>
      <p>
        {[whenText(tx.created_at), transactionTypeLabel(tx)].filter(Boolean).join(" · ")}
        {transactionIncludesRepair(tx) && <span className="tx-badge"> Repair</span>}
      </p>
      <dl className="tx-summary">
        <dt>Staff</dt>
        <dd>
          {tx.staff_name || "—"}
          {props.canEditStaff && isSale && (
            <button type="button" onClick={props.onChangeStaff}>
              Change
            </button>
          )}
        </dd>
        <dt>Payment</dt>
        <dd>
          {paymentText(tx, money)}
          {props.canEditPayment && (
            <button type="button" onClick={props.onChangePayment}>
              Change
            </button>
          )}
        </dd>
        {refunds.length > 0 && isSale ? (
          <>
            <dt>Net after refunds</dt>
            <dd data-testid="tx-net">
              <s>Was {money(Math.abs(Number(tx.total_amount) || 0))}</s> {money(net)} <small>{money(refundedTotal)} refunded</small>
            </dd>
          </>
        ) : (
          <>
            <dt>Total</dt>
            <dd>{money(Number(tx.total_amount) || 0)}</dd>
          </>
        )}
        <dt>VAT</dt>
        <dd>{money(Number(tx.tax_amount) || 0)}</dd>
      </dl>

      <ul className="till-found-lines" data-testid="tx-lines">
        {(tx.items ?? []).map((line, i) => {
          const key = refundLineKey(line);
          const back = amounts.get(key) ?? 0;
          const full = isFullyRefundedLine(line, amounts);
          const partly = isPartlyRefundedLine(line, amounts);
          const units = quantities.get(key) ?? 0;
          const amount = lineFullAmount(line);
          return (
            <li key={`${key}-${i}`}>
              <span>
                {line.line_kind === "trade_in" ? "Trade-In: " : ""}
                {line.name ?? "Item"}
                {full && <strong> Refunded</strong>}
                {line.note ? <small> {line.note}</small> : null} <small>Qty: {line.qty ?? 1}</small>
                {units > 0 && (
                  <small>
                    {" "}
                    ({units} refunded){partly ? ` · ${money(back)}` : ""}
                  </small>
                )}
              </span>
              {isRefundableLine(line) && back > 0 ? (
                <span>
                  <s>{money(amount)}</s> {full ? "Refunded" : money(lineAmountLeft(line, amounts))}
                </span>
              ) : (
                <span>
                  {amount > 0
                    ? money(Number(line.line_total ?? amount))
                    : Number(line.display_amount) > 0
                      ? money(Number(line.display_amount))
                      : "—"}
                </span>
              )}
            </li>
          );
        })}
      </ul>
      <p>
        Subtotal: {money(Number(tx.subtotal) || 0)}
        {Number(tx.discount_amount) > 0 && ` · Discount: -${money(Number(tx.discount_amount))}`}
        {Number(tx.promo_discount_amount) > 0 && ` · Promo: -${money(Number(tx.promo_discount_amount))}`}
      </p>

      {state === "full" && <p className="tx-banner">Fully refunded ({money(refundedTotal)} total)</p>}
      {state === "partial" && (
        <p className="tx-banner">
          Partially refunded — {money(refundedTotal)} refunded, {money(net)} remaining
        </p>
      )}
    </>
  );
}
