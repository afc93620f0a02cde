// One repair in detail: who and what it is, its status with the balance
// question, its notes, items and payments, and the ready, collected and
// payment actions.
import { useEffect, useMemo, useState } from "react";
import type { StoreRow } from "../data/storage";
import { formatCurrency, formatShortDateTime } from "../settings/formatting";
import { getRepairStatuses, getRepairStatusLabel } from "../settings/repairStatuses";
import type { ShopSettings } from "../settings/settingsKeys";
import { parseNoteEntries } from "./noteJournal";
import { addNote, changeRepairStatus, closedBalanceFields, markRepairCollected, markRepairReady, type NoteField } from "./repairActions";
import { transactionAmountForRepair } from "./repairLines";
import { repairLineAmount, repairTotals } from "./repairMoney";
import { reconcileRepairAmountPaid } from "./repairPayments";
import { RepairPhotos } from "./RepairPhotos";
import {
  asksAboutBalance,
  describePattern,
  LOCK_TYPE_LABELS,
  shortTicket,
  shownLockType,
  type Repair,
  type StaffRef,
} from "./repairRecord";

export interface RepairDetailProps {
  shopId: string;
  repair: Repair;
  staff: StaffRef;
  settings: ShopSettings | null;
  currency: string;
  onChanged: (repair: Repair) => void;
  onClose: () => void;
  onTakePayment: (repair: Repair) => void;
  onEdit: (repair: Repair) => void;
  onWarranty: (repair: Repair) => void;
  onDelete: (repair: Repair) => void;
  show: (text: string, tone?: "info" | "error", ms?: number) => void;
}

type Question = { status: string; outstanding: number } | null;

const text = (v: unknown) => (typeof v === "string" && v.trim() !== "" ? v : "—");

function warrantyText(days: unknown): string {
  const d = typeof days === "number" && days > 0 ? days : 0;
  if (!d) return "0 days";
  return `${Math.floor(d / 30)} mo ${d % 30} d (${d} days)`;
}

export function RepairDetail({
  shopId,
  repair,
  staff,
  settings,
  currency,
  onChanged,
  onClose,
  onTakePayment,
  onEdit,
  onWarranty,
  onDelete,
  show,
}: RepairDetailProps) {
  const [receipts, setReceipts] = useState<StoreRow<"transactions">[]>([]);
  const [question, setQuestion] = useState<Question>(null);
  const [revealed, setRevealed] = useState(false);
  const [note, setNote] = useState("");
  const [issue, setIssue] = useState("");
  const [busy, setBusy] = useState(false);
  const money = (x: number) => formatCurrency(x, currency);

  useEffect(() => {
    let alive = true;
    setRevealed(false);
    void reconcileRepairAmountPaid(shopId, repair.id).then((outcome) => {
      if (!alive || !outcome) return;
      setReceipts(outcome.transactions);
      if (outcome.amountPaid !== null) onChanged({ ...repair, amount_paid: outcome.amountPaid } as Repair);
    });
    return () => {
      alive = false;
    };
    // Reconciled when another repair opens, not on every change of this one.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [shopId, repair.id]);

  const totals = useMemo(() => repairTotals(repair), [repair]);
  const attributed = receipts.reduce((s, t) => s + transactionAmountForRepair(t, repair.id), 0);
  const paid = receipts.length ? Math.max(0, attributed) : Math.max(0, Number(repair.amount_paid) || 0);
  const outstanding = Math.max(0, totals.grandTotal - paid);
  const status = String(repair.status ?? "");

  const applyStatus = async (newStatus: string, extra?: Record<string, unknown>) => {
    setQuestion(null);
    const result = await changeRepairStatus(shopId, repair, newStatus, staff, settings, extra);
    if (!result.ok) return show(result.error, "error", 4000);
    if (!result.value) return;
    onChanged(result.value);
    show(`Status changed to ${getRepairStatusLabel(newStatus, settings)}.`);
  };

  const requestStatus = (newStatus: string) => {
    if (newStatus === status) return;
    if (asksAboutBalance(newStatus) && outstanding > 0.009) return setQuestion({ status: newStatus, outstanding });
    void applyStatus(newStatus);
  };

  const mark = async (what: "ready" | "collected") => {
    setBusy(true);
    const result =
      what === "ready" ? await markRepairReady(shopId, repair, staff) : await markRepairCollected(shopId, repair, staff, settings);
    setBusy(false);
    if (!result.ok) return show(result.error || (what === "ready" ? "Failed to mark ready." : "Failed to mark collected."), "error", 4000);
    onChanged(result.value);
    show(what === "ready" ? "Repair marked as ready for collection." : "Repair marked as collected.");
  };

  const saveNote = async (field: NoteField, value: string, clear: () => void) => {
    const result = await addNote(shopId, repair, field, value, staff.name);
    if (!result.ok) return show(result.error, "error", 4000);
    if (!result.value) return;
    clear();
    onChanged(result.value);
    show(field === "technician_notes" ? "Note added." : "Customer issue added.", "info", 2000);
  };

  const lock = shownLockType(repair);
  const items = Array.isArray(repair.repair_items) ? (repair.repair_items as Record<string, unknown>[]) : [];
  const ticket = String(repair.ticket_number ?? "");

  return (
    <aside className="repair-detail" aria-label={`Repair #${shortTicket(ticket)}`}>
      <header className="repair-detail-head">
        <h2>Repair #{shortTicket(ticket)}</h2>
        <select
          aria-label="Repair status"
          value={status === "parts_ordered" ? "awaiting_parts" : status}
          onChange={(e) => requestStatus(e.target.value)}
        >
          {getRepairStatuses(settings).map((s) => (
            <option key={s.key} value={s.key}>
              {s.label}
            </option>
          ))}
        </select>
        <button type="button" onClick={() => onEdit(repair)}>
          Edit repair
        </button>
        <button type="button" onClick={onClose}>
          Close
        </button>
      </header>
      <section>
        <strong>{text(`${repair.customer_first_name ?? ""} ${repair.customer_last_name ?? ""}`.trim())}</strong>
        <div>{text(repair.mobile)}</div>
        <div>{text(repair.email)}</div>
      </section>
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
                <button type="button" onClick={() => setRevealed((r) => !r)}>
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
      <RepairPhotos shopId={shopId} repairId={repair.id} onMessage={(message, tone) => show(message, tone ?? "info", 4000)} />
      <NoteSection
        title="Customer Reported Issue"
        value={repair.customer_reported_issue}
        placeholder="Add a customer reported issue..."
        typed={issue}
        onType={setIssue}
        onSave={() => void saveNote("customer_reported_issue", issue, () => setIssue(""))}
      />
      <NoteSection
        title="Technician Notes"
        value={repair.technician_notes}
        placeholder="Add a quick note..."
        typed={note}
        onType={setNote}
        onSave={() => void saveNote("technician_notes", note, () => setNote(""))}
      />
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
      <section className="repair-detail-pay">
        <h3>Payment</h3>
        <p data-testid="repair-payment-state">
          {status === "collected"
            ? outstanding > 0.009
              ? `Collected · Outstanding ${money(outstanding)}`
              : `Collected · Paid ${money(paid)}`
            : outstanding <= 0.009 && totals.grandTotal > 0
              ? `Paid ${money(totals.grandTotal)}`
              : paid > 0.009
                ? `Deposit ${money(paid)} · Outstanding ${money(outstanding)}`
                : `Unpaid · Outstanding ${money(outstanding || totals.grandTotal)}`}
        </p>
        {outstanding > 0.009 && (
          <button type="button" onClick={() => onTakePayment(repair)}>
            {paid > 0.009 ? `Take remaining balance of ${money(outstanding)}` : `Take full payment of ${money(outstanding)}`}
          </button>
        )}
        {receipts.length > 0 && (
          <>
            <h4>Linked receipts for this repair</h4>
            <ul>
              {receipts.map((t) => {
                const amount = transactionAmountForRepair(t, repair.id);
                return (
                  <li key={t.id}>
                    {t.receipt_number ? (
                      <a href={`/sales-records?receipt=${encodeURIComponent(String(t.receipt_number))}`}>{String(t.receipt_number)}</a>
                    ) : (
                      String(t.payment_method ?? "")
                    )}{" "}
                    {formatShortDateTime(t.created_at)}
                    {t.type === "refund" ? " · Refund" : ""}{" "}
                    <span className={amount < 0 ? "repairs-pay unpaid" : undefined}>{money(amount)}</span>
                  </li>
                );
              })}
            </ul>
          </>
        )}
      </section>
      <footer className="repair-detail-actions">
        {status !== "ready" && status !== "collected" && status !== "warranty_return" && (
          <button type="button" disabled={busy} onClick={() => void mark("ready")}>
            Ready
          </button>
        )}
        {status === "ready" && (
          <button type="button" disabled={busy} onClick={() => void mark("collected")}>
            Mark Collected
          </button>
        )}
        <button type="button" onClick={() => onWarranty(repair)}>
          Create warranty repair
        </button>
        <button type="button" className="repairs-danger" onClick={() => onDelete(repair)}>
          Delete
        </button>
      </footer>
      {question && (
        <BalanceQuestion
          ticket={ticket}
          question={question}
          money={money}
          onCancel={() => setQuestion(null)}
          onPay={async () => {
            await applyStatus(question.status);
            onTakePayment(repair);
          }}
          onLeave={() => void applyStatus(question.status)}
          onNoCharge={() => void applyStatus(question.status, closedBalanceFields(repair, false))}
        />
      )}
    </aside>
  );
}

function NoteSection(props: {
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
              {e.text}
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

function BalanceQuestion(props: {
  ticket: string;
  question: { status: string; outstanding: number };
  money: (x: number) => string;
  onCancel: () => void;
  onPay: () => void;
  onLeave: () => void;
  onNoCharge: () => void;
}) {
  const unrepairable = props.question.status === "unrepairable";
  const owed = (
    <>
      Ticket {props.ticket} has <strong>{props.money(props.question.outstanding)}</strong> outstanding
    </>
  );
  return (
    <div className="repairs-cover" role="dialog" aria-label={unrepairable ? "Unrepairable — any charge?" : "Balance still due"}>
      <div className="repairs-dialog">
        <h3>{unrepairable ? "Unrepairable — any charge?" : "Balance still due"}</h3>
        {unrepairable ? (
          <p>{owed}. Charge an inspection (or other POS item), take payment, or close at £0.</p>
        ) : (
          <p>{owed}. Take payment now, or leave the balance due.</p>
        )}
        <div className="repairs-dialog-actions">
          {unrepairable ? (
            <>
              <button type="button" onClick={props.onPay}>
                Pay quoted balance
              </button>
              <button type="button" onClick={props.onNoCharge}>
                No charge (£0)
              </button>
            </>
          ) : (
            <>
              <button type="button" onClick={props.onPay}>
                Pay now
              </button>
              <button type="button" onClick={props.onLeave}>
                Leave balance due
              </button>
            </>
          )}
          <button type="button" onClick={props.onCancel}>
            Cancel
          </button>
        </div>
      </div>
    </div>
  );
}
