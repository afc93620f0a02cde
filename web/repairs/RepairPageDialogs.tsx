// What the repairs page opens over its list: the intake form, the payment choice and ticket steps after
// a new intake, and deleting a repair (with the manager's PIN where the rights fall short).
import type { Dispatch, SetStateAction } from "react";
import { deleteRepairLocal } from "../data/repairWrites";
import { notifyLocalDataChanged } from "../data/storage";
import type { ShopSettings } from "../settings/settingsKeys";
import { RefundPinDialog } from "../transactions/RefundPinDialog";
import type { RefundPinSettings } from "../transactions/refundPin";
import { IntakeForm } from "./IntakeForm";
import { forgetOpenIntake, keepIntake } from "./intakeSession";
import { IntakeAfterSteps } from "./IntakeAfterSteps";
import { PaymentOptions } from "./PaymentOptions";
import { DeleteRepairDialog } from "./DeleteRepairDialog";
import { repairTotals } from "./repairMoney";
import { sendRepairsToTill, type SendToTillSteps } from "./repairPayments";
import { owingDevices } from "./repairTakePayment";
import { batchOf } from "./repairView";
import { shortTicket, type Repair, type StaffRef } from "./repairRecord";
import type { useRepairDrafts } from "./useRepairDrafts";
import type { RepairIntakeFlow } from "./useRepairIntakeFlow";

interface RepairPageDialogsProps {
  shopId: string | null;
  settings: ShopSettings | null;
  staff: StaffRef;
  currency: string;
  repairs: Repair[];
  setRepairs: Dispatch<SetStateAction<Repair[]>>;
  reload: (showLoading: boolean) => Promise<void> | void;
  drafts: ReturnType<typeof useRepairDrafts>;
  flow: RepairIntakeFlow;
  deleting: Repair | null;
  setDeleting: (repair: Repair | null) => void;
  pinFor: Repair | null;
  setPinFor: (repair: Repair | null) => void;
  setOpenId: (id: string | null) => void;
  tillSteps: SendToTillSteps;
  show: (text: string, tone?: "info" | "error", ms?: number) => void;
}

export function RepairPageDialogs(props: RepairPageDialogsProps) {
  const { shopId, settings, staff, currency, repairs, setRepairs, reload, flow, deleting, setDeleting, pinFor, setPinFor, show } = props;
  const { intake, setIntake, openDraft, paymentFor, setPaymentFor, afterIntake, setAfterIntake } = flow;
  return (
    <>
      {intake && shopId && (
        <IntakeForm
          key={intake.key}
          shopId={shopId}
          settings={settings}
          staff={staff}
          repairs={repairs}
          editing={intake.editing}
          draft={intake.draft}
          restored={intake.restored ?? null}
          autoSave={props.drafts.autoSave}
          deleteDraft={props.drafts.deleteDraft}
          show={show}
          onClose={() => {
            openDraft.current = null;
            setIntake(null);
          }}
          onDraftId={flow.setOpenDraft}
          onSaved={(repair, { anotherDevice, isNew }) => {
            setRepairs((list) => [repair, ...list.filter((r) => r.id !== repair.id)]);
            props.drafts.setDrafts((list) => list.filter((d) => d.id !== repair.id));
            void reload(false);
            openDraft.current = null;
            if (anotherDevice) return;
            setIntake(null);
            if (!isNew) return show("Repair saved.");
            show(`Repair saved. Ticket: ${shortTicket(repair.ticket_number)} — choose payment option below.`, "info", 5000);
            setPaymentFor(repair);
          }}
        />
      )}
      {deleting && shopId && (
        <DeleteRepairDialog
          repair={deleting}
          onCancel={() => setDeleting(null)}
          onConfirm={() => {
            const gone = deleting;
            setDeleting(null);
            props.setOpenId(null);
            setRepairs((list) => list.filter((r) => r.id !== gone.id));
            show(`Deleted repair #${String(gone.ticket_number ?? "")}.`);
            void deleteRepairLocal(shopId, gone.id)
              .then(() => notifyLocalDataChanged("repairs", shopId))
              .catch((error: unknown) =>
                show(error instanceof Error && error.message ? error.message : "Failed to delete repair.", "error", 5000),
              );
          }}
        />
      )}
      {paymentFor && (
        <PaymentOptions
          repair={paymentFor}
          owing={owingDevices(batchOf(paymentFor, repairs), (r) => Math.max(0, Number(r.amount_paid) || 0))}
          balance={repairTotals(paymentFor).balanceDue}
          currency={currency}
          fromView={false}
          onSend={(list, deposit) => sendRepairsToTill(list, deposit, props.tillSteps, "intake")}
          onSkip={() => {
            setAfterIntake(paymentFor);
            setPaymentFor(null);
          }}
        />
      )}
      {afterIntake && shopId && (
        <IntakeAfterSteps
          key={afterIntake.id}
          shopId={shopId}
          repair={afterIntake}
          batch={batchOf(afterIntake, repairs)}
          settings={settings}
          staff={staff}
          show={show}
          onClose={() => {
            // The intake is over: the session forgets it, and nothing of its form is kept.
            forgetOpenIntake(shopId);
            keepIntake(null);
            setAfterIntake(null);
          }}
        />
      )}
      {pinFor && (
        <RefundPinDialog
          title="Manager PIN"
          text="Enter the manager or director PIN used for returns to delete this repair."
          settings={settings as RefundPinSettings | null}
          onAuthorised={() => {
            setDeleting(pinFor);
            setPinFor(null);
          }}
          onCancel={() => setPinFor(null)}
        />
      )}
    </>
  );
}
