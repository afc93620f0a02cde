// One row of the sales records: when, the receipt, its type and marks (trade-in, repair, refunds), who
// and how much. Drawn again only when its own props change: a keystroke that keeps a row in view
// leaves it as it is.
import { memo } from "react";
import { formatDateTime } from "../settings/formatting";
import { refundState } from "../sale/refunds";
import { transactionIncludesRepair, transactionTypeLabel, type StoredTransaction } from "../transactions/transactionLoading";
import { isTradeIn, sellerLabel, tradeInSeller } from "./salesRecords";

export const SalesRecordRow = memo(function SalesRecordRow(props: {
  tx: StoredTransaction;
  refunds: StoredTransaction[];
  selected: boolean;
  money: (n: number) => string;
  onSelect: (tx: StoredTransaction) => void;
}) {
  const { tx, refunds, selected, money, onSelect } = props;
  const seller = tradeInSeller(tx);
  const refund = tx.type === "sale" || tx.type === "repair_payment" ? refundState(tx, refunds) : "none";
  const tone = tx.type === "refund" ? "red" : tx.type === "sale" || tx.type === "repair_payment" ? "green" : "blue";
  return (
    <tr
      key={tx.id}
      id={`tx-row-${tx.id}`}
      className={selected ? "selected" : undefined}
      onClick={() => onSelect(tx)}
      data-testid="sales-row"
    >
      <td>{formatDateTime(tx.created_at)}</td>
      <td>{tx.receipt_number || "—"}</td>
      <td>
        <span className={`badge ${tone}`}>{transactionTypeLabel(tx)}</span>
      </td>
      <td>
        {isTradeIn(tx) && <span className="badge">Trade-in{seller && sellerLabel(seller) ? ` · ${sellerLabel(seller)}` : ""}</span>}
        {transactionIncludesRepair(tx) && <span className="badge">Repair</span>}
        {refund === "partial" && <span className="badge red">Partial refund</span>}
        {refund === "full" && <span className="badge red">Refunded</span>}
      </td>
      <td>{tx.staff_name || "—"}</td>
      <td className="money">{money(Number(tx.total_amount) || 0)}</td>
    </tr>
  );
});
