// Several sales fit a scanned or typed receipt number: staff pick the one on
// the customer's receipt.
import { paymentMethodLabel } from "../settings/formatting";
import { Dialog } from "../shared/Dialog";
import type { TransactionRow } from "../sale/receiptData";

export function SaleChoiceDialog(props: {
  sales: readonly TransactionRow[];
  money: (n: number) => string;
  onChoose: (sale: TransactionRow) => void;
  onClose: () => void;
}) {
  return (
    <Dialog title="Which sale?" onClose={props.onClose} testId="till-sale-choice">
      <p>Several sales fit that receipt number. Choose the one on the customer's receipt.</p>
      <ul className="till-found-lines">
        {props.sales.map((sale) => (
          <li key={sale.id}>
            <button type="button" data-testid={`till-sale-choice-${sale.id}`} onClick={() => props.onChoose(sale)}>
              {[
                sale.receipt_number ?? "",
                sale.created_at ? new Date(sale.created_at).toLocaleString("en-GB", { dateStyle: "medium", timeStyle: "short" }) : "",
                sale.payment_method ? paymentMethodLabel(sale.payment_method) : "",
                props.money(Number(sale.total_amount) || 0),
              ]
                .filter(Boolean)
                .join(" · ")}
            </button>
          </li>
        ))}
      </ul>
    </Dialog>
  );
}
