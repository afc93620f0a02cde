// The devices of a multi-device intake while it is open: each with its ticket and quote, a button
// that prints its ticket and one that opens it in the form, the joint ticket and the total quoted.
import { createPortal } from "react-dom";
import { formatCurrency } from "../settings/formatting";
import type { ShopSettings } from "../settings/settingsKeys";
import { batchQuoted, deviceLine } from "./intakeBatch";
import type { IntakeForm as FormFields } from "./intakeSave";
import { shortTicket, type Repair } from "./repairRecord";
import { useTicketPrinting } from "./TicketPrinting";

export function IntakeBatchList(props: {
  shopId: string;
  settings: ShopSettings | null;
  batch: Repair[];
  form: FormFields;
  editingId: string | null;
  disabled: boolean;
  currency: string;
  onEdit: (r: Repair) => void;
  show: (text: string, tone?: "info" | "error", ms?: number) => void;
}) {
  const { batch, currency } = props;
  const tickets = useTicketPrinting({ shopId: props.shopId, settings: props.settings, show: props.show });
  return (
    <section className="intake-batch" aria-label="Devices in this intake">
      <h3>Devices in this intake ({batch.length})</h3>
      <ul>
        {batch.map((r, i) => (
          <li key={r.id}>
            {deviceLine(r, i)} · {shortTicket(r.ticket_number)} · {formatCurrency(Number(r.quoted_price) || 0, currency)}{" "}
            <button type="button" disabled={tickets.busy} onClick={() => tickets.printTickets([[r]])}>
              Ticket
            </button>
            {props.editingId !== r.id && (
              <button type="button" disabled={props.disabled} onClick={() => props.onEdit(r)}>
                Edit
              </button>
            )}
          </li>
        ))}
      </ul>
      <button type="button" disabled={tickets.busy} onClick={() => tickets.printTickets([batch])}>
        Joint ticket
      </button>
      <p>Total quoted: {formatCurrency(batchQuoted(batch, props.form), currency)}</p>
      {/* Over the whole page, not inside the form. */}
      {createPortal(tickets.element, document.body)}
    </section>
  );
}
