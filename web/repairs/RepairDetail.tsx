// One repair in detail: who and what it is, its status with the balance
// question, its notes, items and payments, and the ready, collected and
// payment actions.
import { Fragment, useEffect, useMemo, useRef, useState } from "react";
import { createPortal } from "react-dom";
import type { StoreRow } from "../data/storage";
import { formatCurrency, formatShortDateTime } from "../settings/formatting";
import { DEVICE_CHECKLIST_ITEMS, getRepairStatuses, getRepairStatusLabel, isPartsToOrderStatus } from "../settings/repairStatuses";
import { readyTime } from "./repairList";
import type { ShopSettings } from "../settings/settingsKeys";
import { parseNoteEntries } from "./noteJournal";
import { addNote, changeRepairStatus, closedBalanceFields, markRepairCollected, markRepairReady, type NoteField } from "./repairActions";
import { transactionAmountForRepair } from "../sale/repairLines";
import { repairLineAmount, repairTotals } from "./repairMoney";
import { reconcileRepairAmountPaid } from "./repairPayments";
import { keptBasketAmount, paymentPanelTexts } from "./repairPaymentPanel";
import { RepairPhotos } from "./RepairPhotos";
import { PaymentOptions } from "./PaymentOptions";
import { DepositKeypad } from "./DepositKeypad";
import { PartsOrderQuestion } from "./PartsOrderQuestion";
import { RepairRefundDialog } from "./RepairRefundDialog";
import { printRepairStickerWithMessages, useTicketPrinting } from "./TicketPrinting";
import { RepairEmailDialog } from "./RepairEmailDialog";
import { RepairWriteEmail } from "./RepairWriteEmail";
import { NoteText } from "./NoteText";
import { repairOnThisDevice, type EmailPurpose, type SendOutcome } from "./repairEmail";
import { addAllToTillAddress, batchSummary, chargeItemAddress, owingDevices } from "./repairTakePayment";
import {
  additionalContacts,
  batchOf,
  childRepairs,
  loadParentRepair,
  loadRepairCustomer,
  refreshOpenRepair,
  type Customer,
} from "./repairView";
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
  /** The page's repairs: the parent, the children and the other devices of the intake are found there first. */
  listed: readonly Repair[];
  onChanged: (repair: Repair) => void;
  onClose: () => void;
  /** Opens another repair in this view. */
  onOpen: (id: string) => void;
  /** Hands repairs to the till for their balances, or for a deposit split between them. */
  onSendToTill: (repairs: Repair[], deposit: number) => void;
  /** Goes to another address of the app (the till, a customer). */
  onGo: (address: string) => void;
  onEdit: (repair: Repair) => void;
  onWarranty: (repair: Repair) => void;
  onDelete: (repair: Repair) => void;
  show: (text: string, tone?: "info" | "error", ms?: number) => void;
}

type Question = { status: string; outstanding: number } | null;

/** The money flags the repair keeps among its metadata: shown as the payment state, not as metadata. */
const MONEY_FLAGS = ["balance_closed", "original_quoted_price", "charge_via_pos"];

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
  listed,
  onChanged,
  onClose,
  onOpen,
  onSendToTill,
  onGo,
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
  const [customer, setCustomer] = useState<Customer | null>(null);
  const [parent, setParent] = useState<Repair | null>(null);
  const [paying, setPaying] = useState<"options" | "deposit" | null>(null);
  const [partsOrder, setPartsOrder] = useState(false);
  const [refunding, setRefunding] = useState(false);
  const [emailing, setEmailing] = useState<EmailPurpose | null>(null);
  // Counts the refunds made here: each one reads the receipts again.
  const [refunded, setRefunded] = useState(0);
  const money = (x: number) => formatCurrency(x, currency);
  const tickets = useTicketPrinting({ shopId, settings, show });
  const live = useRef({ repair, listed, onChanged });
  live.current = { repair, listed, onChanged };

  // Around the repair: its customer and its parent (this device first, then the back-end).
  useEffect(() => {
    let alive = true;
    setCustomer(null);
    setParent(null);
    const { repair: r, listed: list } = live.current;
    void loadRepairCustomer(shopId, r.customer_id).then((c) => alive && setCustomer(c));
    void loadParentRepair(shopId, r, list).then((p) => alive && setParent(p));
    return () => {
      alive = false;
    };
  }, [shopId, repair.id, repair.customer_id, repair.parent_repair_id]);

  useEffect(() => {
    let alive = true;
    setRevealed(false);
    const reconcile = () =>
      reconcileRepairAmountPaid(shopId, repair.id).then((outcome) => {
        if (!alive || !outcome) return;
        setReceipts(outcome.transactions);
        if (outcome.amountPaid !== null) live.current.onChanged({ ...live.current.repair, amount_paid: outcome.amountPaid } as Repair);
      });
    // Shown at once and reconciled; online, the back-end's copy and the recent sales are read, then reconciled again.
    void reconcile()
      .then(() => refreshOpenRepair(shopId, live.current.repair))
      .then((fresh) => {
        if (!alive) return;
        if (fresh) live.current.onChanged(fresh);
        return reconcile();
      });
    return () => {
      alive = false;
    };
    // Reconciled when another repair opens or after a refund, not on every change of this one.
  }, [shopId, repair.id, refunded]);

  const totals = useMemo(() => repairTotals(repair), [repair]);
  const attributed = receipts.reduce((s, t) => s + transactionAmountForRepair(t, repair.id), 0);
  const paid = receipts.length ? Math.max(0, attributed) : Math.max(0, Number(repair.amount_paid) || 0);
  const outstanding = Math.max(0, totals.grandTotal - paid);
  const status = String(repair.status ?? "");
  const panel = paymentPanelTexts(
    {
      status,
      grandTotal: totals.grandTotal,
      paid,
      inBasket: keptBasketAmount(repair.id),
      refunded: receipts.some((t) => t.type === "refund"),
    },
    money,
  );

  const applyStatus = async (newStatus: string, extra?: Record<string, unknown>) => {
    setQuestion(null);
    const result = await changeRepairStatus(shopId, repair, newStatus, staff, settings, extra);
    if (!result.ok) return show(result.error, "error", 4000);
    if (!result.value) return;
    onChanged(result.value);
    show(`Status changed to ${getRepairStatusLabel(newStatus, settings)}.`);
    if (isPartsToOrderStatus(newStatus)) setPartsOrder(true);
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

  const paidOf = (r: Repair) => (r.id === repair.id ? paid : Math.max(0, Number(r.amount_paid) || 0));
  const batch = batchOf(repair, listed);
  const owing = owingDevices(batch, paidOf);
  const children = childRepairs(repair, listed);
  const contacts = additionalContacts(repair, customer);
  const checklist =
    repair.intake_checklist && typeof repair.intake_checklist === "object" ? (repair.intake_checklist as Record<string, unknown>) : {};
  const lastPayment = receipts.find((t) => t.type !== "refund" && transactionAmountForRepair(t, repair.id) > 0.009);
  const name = (v: unknown) => (typeof v === "string" && v.trim() ? v : null);
  const history: [string, string | null | undefined, string | null][] = [
    ["Booked In", name(repair.created_at), name(repair.staff_member)],
    ["Completed / Ready", readyTime(repair), name(repair.ready_by_staff_name)],
    ["Last Updated", name(repair.updated_at), null],
    ["Collected", name(repair.collected_at), name(repair.collected_by_staff_name)],
    ["Payment Processed", name(lastPayment?.created_at), name(repair.payment_by_staff_name) ?? name(lastPayment?.staff_name)],
  ];
  const lock = shownLockType(repair);
  const items = Array.isArray(repair.repair_items) ? (repair.repair_items as Record<string, unknown>[]) : [];
  // Screens show the number without its prefix; tickets and e-mails carry it whole.
  const ticket = shortTicket(repair.ticket_number);

  return (
    <aside className="repair-detail" aria-label={`Repair #${ticket}`}>
      <header className="repair-detail-head">
        <h2>Repair #{ticket}</h2>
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
      {(repair.parent_repair_id || children.length > 0) && (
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
      )}
      {batch.length > 1 && (
        <BatchPanel
          batch={batch}
          current={repair.id}
          paidOf={paidOf}
          money={money}
          onOpen={onOpen}
          onJointTicket={() => tickets.printTickets([batch])}
          onAddAll={() => onGo(addAllToTillAddress(batch, paidOf))}
        />
      )}
      {contacts.length > 0 && (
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
      )}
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
      <KeyValues title="Repair Extras" value={repair.extras} />
      <KeyValues title="Custom Metadata" value={repair.custom_metadata} hide={MONEY_FLAGS} />
      <RepairPhotos shopId={shopId} repairId={repair.id} onMessage={(message, tone) => show(message, tone ?? "info", 4000)} />
      <NoteSection
        shopId={shopId}
        title="Customer Reported Issue"
        value={repair.customer_reported_issue}
        placeholder="Add a customer reported issue..."
        typed={issue}
        onType={setIssue}
        onSave={() => void saveNote("customer_reported_issue", issue, () => setIssue(""))}
      />
      <NoteSection
        shopId={shopId}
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
        {panel.basket && <p className="repairs-sub">{panel.basket}</p>}
        <p data-testid="repair-payment-state">{panel.state}</p>
        {panel.jobLine && <p>{panel.jobLine}</p>}
        {panel.note && <p className="repairs-sub">{panel.note}</p>}
        {outstanding > 0.009 && (
          <div className="repairs-dialog-actions">
            {owing.length > 1 ? (
              <>
                <button type="button" onClick={() => setPaying("options")}>
                  Take Payment…
                </button>
                <button type="button" onClick={() => setPaying("options")}>
                  Take Deposit…
                </button>
              </>
            ) : (
              <>
                <button type="button" onClick={() => onSendToTill([repair], 0)}>
                  {paid > 0.009 ? `Take remaining balance of ${money(outstanding)}` : `Take full payment of ${money(outstanding)}`}
                </button>
                <button type="button" onClick={() => setPaying("deposit")}>
                  Take Deposit in POS
                </button>
              </>
            )}
          </div>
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
      <footer className="repair-detail-actions">
        <button
          type="button"
          onClick={() =>
            void printRepairStickerWithMessages(repair, {
              shopId,
              settings,
              show,
              customerName: customer ? `${String(customer.first_name ?? "")} ${String(customer.last_name ?? "")}`.trim() : undefined,
              currentStaffName: staff.name ?? undefined,
            })
          }
        >
          Label
        </button>
        <button type="button" onClick={() => tickets.printTickets([[repair]])}>
          Ticket
        </button>
        <button type="button" onClick={() => setEmailing("repair_ticket")}>
          Email ticket
        </button>
        <RepairWriteEmail
          shopId={shopId}
          repair={repair}
          settings={settings}
          staff={staff}
          onSent={(outcome) => {
            show(outcome.message, outcome.tone, 5000);
            // The note the e-mail left is read back from this device.
            void repairOnThisDevice(repair.id).then((fresh) => fresh && live.current.onChanged(fresh));
          }}
        />
        {status !== "ready" && status !== "collected" && status !== "warranty_return" && (
          <details className="repair-ready-menu">
            <summary>Ready</summary>
            <button type="button" disabled={busy} onClick={() => void mark("ready")}>
              Just mark as ready
            </button>
            <button type="button" disabled={busy || !repair.email} onClick={() => setEmailing("repair_ready")}>
              {repair.email ? "Email & mark ready" : "Email & mark ready (needs email)"}
            </button>
          </details>
        )}
        {status === "ready" && (
          <button type="button" disabled={busy} onClick={() => void mark("collected")}>
            Mark Collected
          </button>
        )}
        <button type="button" onClick={() => onWarranty(repair)}>
          Create warranty repair
        </button>
        {paid > 0.009 && (
          <button type="button" onClick={() => setRefunding(true)}>
            Refund payment
          </button>
        )}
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
            onSendToTill([repair], 0);
          }}
          onLeave={() => void applyStatus(question.status)}
          onNoCharge={() => void applyStatus(question.status, closedBalanceFields(repair, false))}
          onChargeItem={async () => {
            await applyStatus(question.status, closedBalanceFields(repair, true));
            onGo(chargeItemAddress(repair));
          }}
        />
      )}
      {paying === "options" && (
        <PaymentOptions
          repair={repair}
          owing={owing}
          balance={outstanding}
          currency={currency}
          fromView
          onSend={(repairs, deposit) => {
            setPaying(null);
            onSendToTill(repairs, deposit);
          }}
          onSkip={() => setPaying(null)}
        />
      )}
      {paying === "deposit" && (
        <DepositKeypad
          title="Take deposit"
          subtitle={`Repair #${ticket} — balance due ${money(outstanding)}`}
          max={outstanding}
          currency={currency}
          onConfirm={(amount) => {
            setPaying(null);
            onSendToTill([repair], amount);
          }}
          onCancel={() => setPaying(null)}
        />
      )}
      {refunding && (
        <RepairRefundDialog
          shopId={shopId}
          repair={repair}
          receipts={receipts}
          staff={staff}
          settings={settings}
          money={money}
          onClose={() => setRefunding(false)}
          onDone={(done) => {
            setRefunding(false);
            setRefunded((n) => n + 1);
            show(`Refund ${done.receiptNumber} for ${money(done.refundTotal)} processed.`, "info", 6000);
          }}
        />
      )}
      {/* Over the whole page, not inside this side panel. */}
      {createPortal(tickets.element, document.body)}
      {emailing &&
        createPortal(
          <RepairEmailDialog
            shopId={shopId}
            repair={repair}
            settings={settings}
            staff={staff}
            purpose={emailing}
            onClose={(outcome: SendOutcome | null) => {
              const purpose = emailing;
              setEmailing(null);
              if (!outcome) return;
              show(outcome.noteError ?? outcome.message, outcome.noteError ? "error" : "info", 5000);
              // The note the e-mail left, and the ticket marked sent, are read back from this device.
              void repairOnThisDevice(repair.id).then((fresh) => fresh && live.current.onChanged(fresh));
              if (purpose === "repair_ready") void mark("ready");
            }}
          />,
          document.body,
        )}
      {partsOrder && (
        <PartsOrderQuestion
          shopId={shopId}
          repair={repair}
          ticket={ticket}
          settings={settings}
          onClose={() => setPartsOrder(false)}
          onMessage={(text, kind) => show(text, kind === "error" ? "error" : "info", 4000)}
        />
      )}
    </aside>
  );
}

function NoteSection(props: {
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

function BalanceQuestion(props: {
  ticket: string;
  question: { status: string; outstanding: number };
  money: (x: number) => string;
  onCancel: () => void;
  onPay: () => void;
  onLeave: () => void;
  onNoCharge: () => void;
  onChargeItem: () => void;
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
              <button type="button" onClick={props.onChargeItem}>
                Charge item on POS (e.g. Inspection)
              </button>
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

function BatchPanel(props: {
  batch: readonly Repair[];
  current: string;
  paidOf: (r: Repair) => number;
  money: (x: number) => string;
  onOpen: (id: string) => void;
  onJointTicket: () => void;
  onAddAll: () => void;
}) {
  const summary = batchSummary(props.batch, props.paidOf);
  return (
    <section aria-label={`Linked intake · ${props.batch.length} devices`}>
      <h3>Linked intake · {props.batch.length} devices</h3>
      <p>Total quoted: {props.money(summary.totalQuoted)}</p>
      <div className="repair-batch">
        {summary.devices.map((d) => (
          <button
            type="button"
            key={d.repair.id}
            aria-current={d.repair.id === props.current ? "true" : undefined}
            onClick={() => props.onOpen(d.repair.id)}
          >
            <strong>{d.heading}</strong> {shortTicket(d.repair.ticket_number)} {props.money(d.grandTotal)}
            {d.paid > 0.009 ? ` · Paid/deposit ${props.money(d.paid)}` : ""}
            {d.fullyPaid ? " · Fully paid" : ""}
          </button>
        ))}
      </div>
      <div className="repairs-dialog-actions">
        <button type="button" onClick={props.onJointTicket}>
          Print joint ticket
        </button>
        <button type="button" onClick={props.onAddAll}>
          Add all to POS
        </button>
      </div>
    </section>
  );
}

/** An object's entries as a list of names and values; nothing when it has none to show. */
function KeyValues(props: { title: string; value: unknown; hide?: readonly string[] }) {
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
