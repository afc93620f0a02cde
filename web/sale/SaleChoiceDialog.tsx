// Several sales fit a scanned or typed receipt number, or none has it and some
// have numbers close to it: staff pick the one on the customer's receipt.
import { paymentMethodLabel } from "../settings/formatting";
import { Dialog } from "../shared/Dialog";
import type { TransactionRow } from "./receiptData";

export function SaleChoiceDialog<S extends TransactionRow>(props: {
  sales: readonly S[];
  /** What is said above the list: by default that several sales share the number. */
  intro?: string;
  money: (n: number) => string;
  onChoose: (sale: S) => void;
  onClose: () => void;
}) {
  return (
    <Dialog title="Which sale?" onClose={props.onClose} testId="till-sale-choice">
      <p>{props.intro ?? "Several sales fit that receipt number. Choose the one on the customer's receipt."}</p>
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
