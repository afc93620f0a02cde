// One repair in detail: who and what it is, its status with the balance
// question, its notes, items and payments, and the ready, collected and
// payment actions.
import { useMemo, useState, type ReactNode } from "react";
import { formatCurrency } from "../settings/formatting";
import { getRepairStatuses } from "../settings/repairStatuses";
import type { ShopSettings } from "../settings/settingsKeys";
import { transactionAmountForRepair } from "../sale/repairLines";
import { repairTotals } from "./repairMoney";
import { keptBasketAmount, paymentPanelTexts } from "./repairPaymentPanel";
import { RepairPhotos } from "./RepairPhotos";
import { printRepairStickerWithMessages, useTicketPrinting } from "./TicketPrinting";
import { RepairWriteEmail } from "./RepairWriteEmail";
import { repairOnThisDevice } from "./repairEmail";
import { addAllToTillAddress, owingDevices } from "./repairTakePayment";
import { additionalContacts, batchOf, childRepairs } from "./repairView";
import { shortTicket, type Repair, type StaffRef } from "./repairRecord";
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
import { BatchPanel, RepairPaymentSection } from "./RepairDetailPayment";
import { useRepairDetailData } from "./useRepairDetailData";
import { useRepairDetailChanges } from "./useRepairDetailChanges";
import { RepairDetailActions } from "./RepairDetailActions";
import { RepairDetailDialogs, type RepairDetailOpen } from "./RepairDetailDialogs";

interface RepairDetailProps {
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
  /** The page's message while it shows: read at the top of this panel, which would otherwise lie over it. */
  notice?: ReactNode;
}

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
  notice,
}: RepairDetailProps) {
  const [open, setOpenState] = useState<RepairDetailOpen>({ paying: null, refunding: false, emailing: null, partsOrder: false });
  const setOpen = (change: Partial<RepairDetailOpen>) => setOpenState((o) => ({ ...o, ...change }));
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

  const changes = useRepairDetailChanges({
    shopId,
    repair,
    staff,
    settings,
    status,
    outstanding,
    onChanged,
    show,
    onPartsToOrder: () => setOpen({ partsOrder: true }),
  });

  const paidOf = (r: Repair) => (r.id === repair.id ? paid : Math.max(0, Number(r.amount_paid) || 0));
  const batch = batchOf(repair, listed);
  const owing = owingDevices(batch, paidOf);
  const children = childRepairs(repair, listed);
  const contacts = additionalContacts(repair, customer);
  // Screens show the number without its prefix; tickets and e-mails carry it whole.
  const ticket = shortTicket(repair.ticket_number);

  return (
    <aside className="repair-detail" aria-label={`Repair #${ticket}`}>
      {notice}
      <header className="repair-detail-head">
        <h2>Repair #{ticket}</h2>
        <select
          aria-label="Repair status"
          value={status === "parts_ordered" ? "awaiting_parts" : status}
          onChange={(e) => changes.requestStatus(e.target.value)}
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
        typed={changes.issue}
        onType={changes.setIssue}
        onSave={changes.saveIssue}
      />
      <NoteSection
        shopId={shopId}
        title="Technician Notes"
        value={repair.technician_notes}
        placeholder="Add a quick note..."
        typed={changes.note}
        onType={changes.setNote}
        onSave={changes.saveNote}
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
        onOptions={() => setOpen({ paying: "options" })}
        onDeposit={() => setOpen({ paying: "deposit" })}
        onSendToTill={onSendToTill}
      />
      <RepairHistory repair={repair} receipts={receipts} />
      <RepairDetailActions
        repair={repair}
        status={status}
        busy={changes.busy}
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
        onEmail={(purpose) => setOpen({ emailing: purpose })}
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
        onMark={(what) => void changes.mark(what)}
        onWarranty={onWarranty}
        onRefund={() => setOpen({ refunding: true })}
        onDelete={onDelete}
      />
      <RepairDetailDialogs
        shopId={shopId}
        repair={repair}
        staff={staff}
        settings={settings}
        currency={currency}
        ticket={ticket}
        outstanding={outstanding}
        owing={owing}
        receipts={receipts}
        money={money}
        open={open}
        setOpen={setOpen}
        question={changes.question}
        onQuestionCancel={() => changes.setQuestion(null)}
        applyStatus={changes.applyStatus}
        mark={changes.mark}
        refundMade={refundMade}
        tickets={tickets.element}
        onSendToTill={onSendToTill}
        onGo={onGo}
        onFresh={(fresh) => live.current.onChanged(fresh)}
        show={show}
      />
    </aside>
  );
}
