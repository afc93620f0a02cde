// What the transaction is tied to: its repair ticket, supplier order, trade-in seller, original sale and refunds.
import { useEffect, useState } from "react";
import { paymentMethodLabel } from "../settings/formatting";
import { type TradeInContact } from "../sale/basket";
import { refundNoteText, returnedValue } from "../sale/refunds";
import { getRepairLocalFirst } from "./repairLinks";
import { getSupplierOrder } from "../orders/supplierOrders";
import { primaryRepairIdOfTransaction, type StoredTransaction } from "./transactionLoading";
import { whenText } from "./transactionText";

export interface TransactionRelatedProps {
  tx: StoredTransaction;
  all: StoredTransaction[];
  refunds: StoredTransaction[];
  refundedTotal: number;
  shopId: string;
  money: (n: number) => string;
}

export function TransactionRelated(props: TransactionRelatedProps) {
  const { tx, all, refunds, refundedTotal, shopId, money } = props;
  const repairId = primaryRepairIdOfTransaction(tx);
  const [repair, setRepair] = useState<Record<string, unknown> | null>(null);
  useEffect(() => {
    if (!repairId) return;
    let live = true;
    void getRepairLocalFirst(repairId, shopId).then(
      (r) => live && setRepair(r),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [repairId, shopId]);
  const otherRepairReceipts = repairId
    ? all
        .filter((r) => r.id !== tx.id && (r.repair_id === repairId || primaryRepairIdOfTransaction(r) === repairId))
        .sort((a, b) => String(b.created_at ?? "").localeCompare(String(a.created_at ?? "")))
    : [];
  const order = getSupplierOrder(tx);
  const childPayments = all.filter((r) => r.original_transaction_id === tx.id && r.type !== "refund" && r.type !== "exchange");
  const details = (tx.payment_details ?? {}) as Record<string, unknown>;
  const tradeIn = !!details.trade_in || (tx.items ?? []).some((l) => l.line_kind === "trade_in");
  const payout =
    Number(details.customer_payout) > 0
      ? Number(details.customer_payout)
      : Number(tx.total_amount) < 0
        ? Math.abs(Number(tx.total_amount))
        : 0;
  // Who sold the traded-in goods: the sale's own record of them, else the first trade-in line's.
  const seller = ((details.trade_in_contact as TradeInContact | undefined) ??
    (tx.items ?? []).map((l) => (l as { trade_in_contact?: TradeInContact }).trade_in_contact).find(Boolean) ??
    null) as TradeInContact | null;
  const sellerName = seller ? [seller.first_name, seller.last_name].filter(Boolean).join(" ") : "";
  const originalSale = tx.original_transaction_id ? all.find((r) => r.id === tx.original_transaction_id) : undefined;

  return (
    <>
      {repairId && (
        <section data-testid="tx-linked-repair">
          <h3>Linked repair ticket</h3>
          <p>
            <a href={`/repairs?view_repair=${encodeURIComponent(repairId)}`}>View repair</a>
            {repair &&
              ` ${[repair.ticket_number, [repair.customer_first_name, repair.customer_last_name].filter(Boolean).join(" "), [repair.device_make, repair.device_model].filter(Boolean).join(" ")].filter(Boolean).join(" · ")}`}
          </p>
          {otherRepairReceipts.length > 0 && (
            <>
              <h4>Other receipts for this repair</h4>
              <ul>
                {otherRepairReceipts.map((r) => (
                  <li key={r.id}>
                    {r.receipt_number} {money(Number(r.total_amount) || 0)} · {whenText(r.created_at)}
                  </li>
                ))}
              </ul>
            </>
          )}
        </section>
      )}
      {order && (
        <section data-testid="tx-supplier-order">
          <p>
            {order.status === "settled"
              ? "Order paid"
              : order.status === "open"
                ? `Balance to pay ${money(order.balance_due)}`
                : "Order cancelled"}
            {order.collected_at ? " · Collected" : ""}
          </p>
          <p>
            {order.lines.map((l) => `${l.qty ?? 1}× ${l.name ?? "Item"}`).join(", ")} · order {money(order.order_total)}, paid{" "}
            {money(order.deposit_paid)}
          </p>
          {order.collected_at && (
            <p>
              Collected {whenText(order.collected_at)}
              {order.collected_by_staff_name ? ` · by ${order.collected_by_staff_name}` : ""}
            </p>
          )}
          {childPayments.map((c) => (
            <p key={c.id}>
              {c.receipt_number} {money(Number(c.total_amount) || 0)}
            </p>
          ))}
        </section>
      )}
      {tradeIn && (
        <section data-testid="tx-trade-in">
          <h3>Trade-in payout</h3>
          <p>
            Method: {paymentMethodLabel(String(details.payout_method ?? tx.payment_method ?? ""))}
            {payout > 0 && ` · Paid out: −${money(payout)}`}
          </p>
          {seller && (
            <>
              <h4>Seller details</h4>
              {sellerName && <p>Name: {sellerName}</p>}
              {seller.phone && <p>Phone: {seller.phone}</p>}
              {seller.email && <p>Email: {seller.email}</p>}
            </>
          )}
        </section>
      )}
      {originalSale && (tx.type === "refund" || tx.type === "exchange") && (
        <p>
          Original sale: {originalSale.receipt_number}
          {/* An exchange keeps its reason with its money in the payment details. */}
          {(tx.refund_reason ?? tx.payment_details?.exchange_reason)
            ? ` — ${String(tx.refund_reason ?? tx.payment_details?.exchange_reason)}`
            : ""}
        </p>
      )}
      {tx.type === "refund"
        ? refundNoteText(tx.notes, originalSale?.receipt_number) && (
            <p>Refund note: {refundNoteText(tx.notes, originalSale?.receipt_number)}</p>
          )
        : tx.notes && <p className="tx-notes">{tx.notes}</p>}
      {refunds.length > 0 && (
        <section data-testid="tx-refund-history">
          <h3>
            Refund history <small>({money(refundedTotal)} total refunded)</small>
          </h3>
          <ul>
            {refunds.map((r) => (
              <li key={r.id}>
                {r.receipt_number} · {whenText(r.created_at)}
                {r.type === "exchange"
                  ? ` — Exchange: ${String(r.payment_details?.exchange_reason ?? "")}`
                  : `${r.refund_reason ? ` — ${r.refund_reason}` : ""}${refundNoteText(r.notes, tx.receipt_number) ? ` · Note: ${refundNoteText(r.notes, tx.receipt_number)}` : ""}`}{" "}
                · {money(returnedValue(r))}
              </li>
            ))}
          </ul>
        </section>
      )}
    </>
  );
}
