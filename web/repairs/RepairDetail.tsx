// One repair in detail: who and what it is, its status with the balance
// question, its notes, items and payments, and the ready, collected and
// payment actions.
import { useMemo, useState } from "react";
import { createPortal } from "react-dom";
import { formatCurrency } from "../settings/formatting";
import { getRepairStatuses, getRepairStatusLabel, isPartsToOrderStatus } from "../settings/repairStatuses";
import type { ShopSettings } from "../settings/settingsKeys";
import { addNote, changeRepairStatus, closedBalanceFields, markRepairCollected, markRepairReady, type NoteField } from "./repairActions";
import { transactionAmountForRepair } from "../sale/repairLines";
import { repairTotals } from "./repairMoney";
import { keptBasketAmount, paymentPanelTexts } from "./repairPaymentPanel";
import { RepairPhotos } from "./RepairPhotos";
import { PaymentOptions } from "./PaymentOptions";
import { DepositKeypad } from "./DepositKeypad";
import { PartsOrderQuestion } from "./PartsOrderQuestion";
import { RepairRefundDialog } from "./RepairRefundDialog";
import { printRepairStickerWithMessages, useTicketPrinting } from "./TicketPrinting";
import { RepairEmailDialog } from "./RepairEmailDialog";
import { RepairWriteEmail } from "./RepairWriteEmail";
import { repairOnThisDevice, type EmailPurpose, type SendOutcome } from "./repairEmail";
import { addAllToTillAddress, chargeItemAddress, owingDevices } from "./repairTakePayment";
import { additionalContacts, batchOf, childRepairs } from "./repairView";
import { asksAboutBalance, shortTicket, type Repair, type StaffRef } from "./repairRecord";
import {
  AdditionalContacts,
  DeviceDetails,
  IntakeChecklist,
  KeyValues,
  LinkedRepairs,
  NoteSection,
  RepairCustomer,
  RepairHistory,
  RepairItems,
} from "./RepairDetailSections";
import { BalanceQuestion, BatchPanel, RepairPaymentSection } from "./RepairDetailPayment";
import { useRepairDetailData } from "./useRepairDetailData";
import { RepairDetailActions } from "./RepairDetailActions";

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
  const [question, setQuestion] = useState<Question>(null);
  const [note, setNote] = useState("");
  const [issue, setIssue] = useState("");
  const [busy, setBusy] = useState(false);
  const [paying, setPaying] = useState<"options" | "deposit" | null>(null);
  const [partsOrder, setPartsOrder] = useState(false);
  const [refunding, setRefunding] = useState(false);
  const [emailing, setEmailing] = useState<EmailPurpose | null>(null);
  const money = (x: number) => formatCurrency(x, currency);
  const tickets = useTicketPrinting({ shopId, settings, show });
  const { receipts, customer, parent, revealed, setRevealed, refundMade, live } = useRepairDetailData(shopId, repair, listed, onChanged);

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
      <RepairCustomer repair={repair} customer={customer} onGo={onGo} />
      {(repair.parent_repair_id || children.length > 0) && (
        <LinkedRepairs repair={repair} parent={parent} children={children} settings={settings} onOpen={onOpen} />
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
      {contacts.length > 0 && <AdditionalContacts contacts={contacts} />}
      <DeviceDetails repair={repair} revealed={revealed} onReveal={() => setRevealed((r) => !r)} money={money} />
      <IntakeChecklist repair={repair} />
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
      <RepairItems repair={repair} totals={totals} money={money} />
      <RepairPaymentSection
        repair={repair}
        panel={panel}
        outstanding={outstanding}
        paid={paid}
        severalOwing={owing.length > 1}
        receipts={receipts}
        money={money}
        onOptions={() => setPaying("options")}
        onDeposit={() => setPaying("deposit")}
        onSendToTill={onSendToTill}
      />
      <RepairHistory repair={repair} receipts={receipts} />
      <RepairDetailActions
        repair={repair}
        status={status}
        busy={busy}
        paid={paid}
        onLabel={() =>
          void printRepairStickerWithMessages(repair, {
            shopId,
            settings,
            show,
            customerName: customer ? `${String(customer.first_name ?? "")} ${String(customer.last_name ?? "")}`.trim() : undefined,
            currentStaffName: staff.name ?? undefined,
          })
        }
        onTicket={() => tickets.printTickets([[repair]])}
        onEmail={setEmailing}
        writeEmail={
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
        }
        onMark={(what) => void mark(what)}
        onWarranty={onWarranty}
        onRefund={() => setRefunding(true)}
        onDelete={onDelete}
      />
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
            refundMade();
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
