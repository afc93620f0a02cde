// A sale found by its receipt number at the till: what was sold, and its
// receipt to print again.
import { paymentMethodLabel } from "../settings/formatting";
import { Dialog } from "./Dialog";
import type { TransactionRow } from "./receiptData";

export function FoundSaleDialog(props: { sale: TransactionRow; money: (n: number) => string; onReprint: () => void; onClose: () => void }) {
  const { sale, money } = props;
  const when = sale.created_at ? new Date(sale.created_at).toLocaleString("en-GB", { dateStyle: "medium", timeStyle: "short" }) : "";
  return (
    <Dialog title={`Receipt ${sale.receipt_number ?? ""}`} onClose={props.onClose} testId="till-found-sale">
      <p>
        {[when, sale.payment_method ? paymentMethodLabel(sale.payment_method) : "", sale.staff_name ?? ""].filter(Boolean).join(" · ")}
      </p>
      <ul className="till-found-lines">
        {(sale.items ?? []).map((line, i) => (
          <li key={`${String(line.id)}-${i}`}>
            <span>
              {line.qty ?? 1} × {line.name ?? "Item"}
            </span>
            <span>{money(Number(line.line_total) || 0)}</span>
          </li>
        ))}
      </ul>
      <p className="till-total">Total {money(Number(sale.total_amount) || 0)}</p>
      <div className="till-checkout-actions">
        <button type="button" className="till-primary" data-testid="till-found-reprint" onClick={props.onReprint}>
          Print receipt again
        </button>
        <button type="button" onClick={props.onClose}>
          Close
        </button>
      </div>
    </Dialog>
  );
}
