// The sections of the repair view that show what the repair is: its customer, linked repairs and
// contacts, the device, the intake checklist, extras, notes, items and history.
import { Fragment } from "react";
import type { StoreRow } from "../data/storage";
import { formatShortDateTime } from "../settings/formatting";
import { DEVICE_CHECKLIST_ITEMS, getRepairStatusLabel } from "../settings/repairStatuses";
import type { ShopSettings } from "../settings/settingsKeys";
import { parseNoteEntries } from "./noteJournal";
import { NoteText } from "./NoteText";
import { readyTime } from "./repairList";
import { transactionAmountForRepair } from "../sale/repairLines";
import { repairLineAmount, type repairTotals } from "./repairMoney";
import { describePattern, LOCK_TYPE_LABELS, shortTicket, shownLockType, type Repair } from "./repairRecord";
import type { Customer } from "../customers/customerData";
import type { additionalContacts } from "./repairView";

const text = (v: unknown) => (typeof v === "string" && v.trim() !== "" ? v : "—");

function warrantyText(days: unknown): string {
  const d = typeof days === "number" && days > 0 ? days : 0;
  if (!d) return "0 days";
  return `${Math.floor(d / 30)} mo ${d % 30} d (${d} days)`;
}

export function RepairCustomer({ repair, customer, onGo }: { repair: Repair; customer: Customer | null; onGo: (address: string) => void }) {
  return (
    <section>
      <strong>{text(`${repair.customer_first_name ?? ""} ${repair.customer_last_name ?? ""}`.trim())}</strong>
      {typeof repair.customer_id === "string" && repair.customer_id && (
        <>
          {" "}
          <a
            href={`/customers?customer=${encodeURIComponent(repair.customer_id)}&from_repair=${encodeURIComponent(repair.id)}`}
            onClick={(e) => {
              e.preventDefault();
              onGo(`/customers?customer=${encodeURIComponent(String(repair.customer_id))}&from_repair=${encodeURIComponent(repair.id)}`);
            }}
          >
            Open customer profile
          </a>
        </>
      )}
      <div>{text(repair.mobile || customer?.mobile)}</div>
      <div>{text(repair.email || customer?.email)}</div>
    </section>
  );
}

export function LinkedRepairs(props: {
  repair: Repair;
  parent: Repair | null;
  children: readonly Repair[];
  settings: ShopSettings | null;
  onOpen: (id: string) => void;
}) {
  const { repair, parent, children, settings, onOpen } = props;
  return (
    <section aria-label="Linked repairs">
      <h3>Linked repairs</h3>
      {repair.parent_repair_id ? (
        parent ? (
          <button type="button" className="repair-link" onClick={() => onOpen(parent.id)}>
            Warranty for original ticket {shortTicket(parent.ticket_number)}
          </button>
        ) : (
          <p>Warranty claim linked to original repair</p>
        )
      ) : null}
      {children.map((c) => (
        <button type="button" className="repair-link" key={c.id} onClick={() => onOpen(c.id)}>
          {c.is_warranty === true || c.status === "warranty_return" ? "Warranty" : "Follow-up"} {shortTicket(c.ticket_number)} ·{" "}
          {getRepairStatusLabel(String(c.status ?? ""), settings)}
        </button>
      ))}
    </section>
  );
}

export function AdditionalContacts({ contacts }: { contacts: ReturnType<typeof additionalContacts> }) {
  return (
    <section>
      <h3>Customer details</h3>
      <h4>Additional contacts ({contacts.length})</h4>
      <ul className="repair-notes">
        {contacts.map((c, i) => (
          <li key={i}>
            {c.label ? `${c.label}: ` : ""}
            {c.value}
          </li>
        ))}
      </ul>
    </section>
  );
}

export function DeviceDetails(props: { repair: Repair; revealed: boolean; onReveal: () => void; money: (x: number) => string }) {
  const { repair, revealed, money } = props;
  const lock = shownLockType(repair);
  return (
    <section>
      <h3>Device details</h3>
      <dl className="repair-detail-grid">
        <dt>Make</dt>
        <dd>{text(repair.device_make)}</dd>
        <dt>Model</dt>
        <dd>{text(repair.device_model)}</dd>
        <dt>Colour</dt>
        <dd>{text(repair.colour)}</dd>
        <dt>Device lock</dt>
        <dd>
          {LOCK_TYPE_LABELS[lock]}
          {lock !== "none" && (
            <>
              {" "}
              {revealed
                ? lock === "pattern"
                  ? describePattern(String(repair.lock_pattern ?? ""))
                  : String(repair.pin ?? "")
                : lock === "pattern"
                  ? "Hidden"
                  : "••••••"}{" "}
              <button type="button" onClick={props.onReveal}>
                {revealed ? "Hide" : "Show"}
              </button>
            </>
          )}
        </dd>
        <dt>IMEI</dt>
        <dd>{text(repair.imei)}</dd>
        <dt>Serial Number</dt>
        <dd>{text(repair.serial_number)}</dd>
        <dt>Quoted Price</dt>
        <dd>{money(Number(repair.quoted_price) || 0)}</dd>
        <dt>Final Price</dt>
        <dd>{money(Number(repair.final_price) || 0)}</dd>
        <dt>Warranty</dt>
        <dd>{warrantyText(repair.warranty_period_days)}</dd>
        <dt>Warranty Until</dt>
        <dd>{repair.warranty_expiry ? formatShortDateTime(repair.warranty_expiry) : "—"}</dd>
      </dl>
    </section>
  );
}

export function IntakeChecklist({ repair }: { repair: Repair }) {
  const checklist =
    repair.intake_checklist && typeof repair.intake_checklist === "object" ? (repair.intake_checklist as Record<string, unknown>) : {};
  return (
    <section>
      <h3>Intake Checklist</h3>
      {repair.master_untested === true ? (
        <p>Master &quot;Untested&quot; enabled — all checklist items set to UNTESTED</p>
      ) : (
        <dl className="repair-detail-grid">
          {DEVICE_CHECKLIST_ITEMS.map((item) => (
            <Fragment key={item.key}>
              <dt>{item.label}</dt>
              <dd>{text(checklist[item.key])}</dd>
            </Fragment>
          ))}
        </dl>
      )}
    </section>
  );
}

export function RepairItems(props: { repair: Repair; totals: ReturnType<typeof repairTotals>; money: (x: number) => string }) {
  const { repair, totals, money } = props;
  const items = Array.isArray(repair.repair_items) ? (repair.repair_items as Record<string, unknown>[]) : [];
  return (
    <section>
      <h3>Repair Items</h3>
      {items.length === 0 ? (
        <p>—</p>
      ) : (
        <ul className="repair-detail-items">
          {items.map((item, i) => (
            <li key={i}>
              {String(item.name ?? "")} × {Number(item.qty) || 1} <span>{money(repairLineAmount(item))}</span>
              {item.added_by_staff_name ? <span className="repairs-sub"> by {String(item.added_by_staff_name)}</span> : null}
            </li>
          ))}
        </ul>
      )}
      <div>Items Total {money(totals.jobQuote + totals.accessoryTotal)}</div>
    </section>
  );
}

export function RepairHistory({ repair, receipts }: { repair: Repair; receipts: readonly StoreRow<"transactions">[] }) {
  const lastPayment = receipts.find((t) => t.type !== "refund" && transactionAmountForRepair(t, repair.id) > 0.009);
  const name = (v: unknown) => (typeof v === "string" && v.trim() ? v : null);
  const history: [string, string | null | undefined, string | null][] = [
    ["Booked In", name(repair.created_at), name(repair.staff_member)],
    ["Completed / Ready", readyTime(repair), name(repair.ready_by_staff_name)],
    ["Last Updated", name(repair.updated_at), null],
    ["Collected", name(repair.collected_at), name(repair.collected_by_staff_name)],
    ["Payment Processed", name(lastPayment?.created_at), name(repair.payment_by_staff_name) ?? name(lastPayment?.staff_name)],
  ];
  return (
    <section>
      <h3>Repair History</h3>
      <dl className="repair-detail-grid">
        {history.map(([label, at, by]) => (
          <Fragment key={label}>
            <dt>{label}</dt>
            <dd>
              {at ? formatShortDateTime(at) : "—"}
              {at && by ? <span className="repairs-sub"> by {by}</span> : null}
            </dd>
          </Fragment>
        ))}
      </dl>
    </section>
  );
}

export function NoteSection(props: {
  shopId: string;
  title: string;
  value: unknown;
  placeholder: string;
  typed: string;
  onType: (v: string) => void;
  onSave: () => void;
}) {
  const entries = parseNoteEntries(props.value);
  return (
    <section>
      <h3>{props.title}</h3>
      {entries.length === 0 ? (
        <p>—</p>
      ) : (
        <ul className="repair-notes">
          {entries.map((e, i) => (
            <li key={i}>
              {e.time && <span className="repairs-sub">{e.time} </span>}
              {e.author && <strong>{e.author} </strong>}
              <NoteText text={e.text} shopId={props.shopId} />
            </li>
          ))}
        </ul>
      )}
      <div className="repair-note-add">
        <input
          placeholder={props.placeholder}
          value={props.typed}
          onChange={(e) => props.onType(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") props.onSave();
          }}
        />
        <button type="button" onClick={props.onSave}>
          Add
        </button>
      </div>
    </section>
  );
}

/** An object's entries as a list of names and values; nothing when it has none to show. */
export function KeyValues(props: { title: string; value: unknown; hide?: readonly string[] }) {
  if (!props.value || typeof props.value !== "object" || Array.isArray(props.value)) return null;
  const entries = Object.entries(props.value as Record<string, unknown>).filter(
    ([k, v]) => !props.hide?.includes(k) && v !== null && v !== undefined && v !== "" && v !== false,
  );
  if (!entries.length) return null;
  return (
    <section>
      <h3>{props.title}</h3>
      <dl className="repair-detail-grid">
        {entries.map(([k, v]) => (
          <Fragment key={k}>
            <dt>{k.replace(/_/g, " ")}</dt>
            <dd>{v === true ? "Yes" : typeof v === "object" ? JSON.stringify(v) : String(v)}</dd>
          </Fragment>
        ))}
      </dl>
    </section>
  );
}
