// The dialogs the repair view opens over itself: the balance question of a status change, the payment
// options and the deposit keypad, the refund, the repair e-mail and the parts-order question.
import type { ReactNode } from "react";
import { createPortal } from "react-dom";
import type { StoreRow } from "../data/storage";
import type { ShopSettings } from "../settings/settingsKeys";
import { closedBalanceFields } from "./repairActions";
import { BalanceQuestion } from "./RepairDetailPayment";
import { PaymentOptions } from "./PaymentOptions";
import { DepositKeypad } from "./DepositKeypad";
import { PartsOrderQuestion } from "./PartsOrderQuestion";
import { RepairRefundDialog } from "./RepairRefundDialog";
import { RepairEmailDialog } from "./RepairEmailDialog";
import { repairOnThisDevice, type EmailPurpose, type SendOutcome } from "./repairEmail";
import { chargeItemAddress, type OwingDevice } from "./repairTakePayment";
import type { Repair, StaffRef } from "./repairRecord";

/** Which of the view's dialogs are open. */
export interface RepairDetailOpen {
  paying: "options" | "deposit" | null;
  refunding: boolean;
  emailing: EmailPurpose | null;
  partsOrder: boolean;
}

interface RepairDetailDialogsProps {
  shopId: string;
  repair: Repair;
  staff: StaffRef;
  settings: ShopSettings | null;
  currency: string;
  ticket: string;
  outstanding: number;
  owing: OwingDevice[];
  receipts: StoreRow<"transactions">[];
  money: (x: number) => string;
  open: RepairDetailOpen;
  setOpen: (change: Partial<RepairDetailOpen>) => void;
  question: { status: string; outstanding: number } | null;
  onQuestionCancel: () => void;
  applyStatus: (status: string, extra?: Record<string, unknown>) => Promise<void>;
  mark: (what: "ready" | "collected") => Promise<void>;
  refundMade: () => void;
  /** The printed-ticket choices, shown over the whole page. */
  tickets: ReactNode;
  onSendToTill: (repairs: Repair[], deposit: number) => void;
  onGo: (address: string) => void;
  /** Reads the repair back from this device after an e-mail left a note on it. */
  onFresh: (repair: Repair) => void;
  show: (text: string, tone?: "info" | "error", ms?: number) => void;
}

export function RepairDetailDialogs(props: RepairDetailDialogsProps) {
  const { shopId, repair, staff, settings, currency, ticket, outstanding, money, open, setOpen, question, applyStatus, show } = props;
  const { onSendToTill } = props;
  return (
    <>
      {question && (
        <BalanceQuestion
          ticket={ticket}
          question={question}
          money={money}
          onCancel={props.onQuestionCancel}
          onPay={async () => {
            await applyStatus(question.status);
            onSendToTill([repair], 0);
          }}
          onLeave={() => void applyStatus(question.status)}
          onNoCharge={() => void applyStatus(question.status, closedBalanceFields(repair, false))}
          onChargeItem={async () => {
            await applyStatus(question.status, closedBalanceFields(repair, true));
            props.onGo(chargeItemAddress(repair));
          }}
        />
      )}
      {open.paying === "options" && (
        <PaymentOptions
          repair={repair}
          owing={props.owing}
          balance={outstanding}
          currency={currency}
          fromView
          onSend={(repairs, deposit) => {
            setOpen({ paying: null });
            onSendToTill(repairs, deposit);
          }}
          onSkip={() => setOpen({ paying: null })}
        />
      )}
      {open.paying === "deposit" && (
        <DepositKeypad
          title="Take deposit"
          subtitle={`Repair #${ticket} — balance due ${money(outstanding)}`}
          max={outstanding}
          currency={currency}
          onConfirm={(amount) => {
            setOpen({ paying: null });
            onSendToTill([repair], amount);
          }}
          onCancel={() => setOpen({ paying: null })}
        />
      )}
      {open.refunding && (
        <RepairRefundDialog
          shopId={shopId}
          repair={repair}
          receipts={props.receipts}
          staff={staff}
          settings={settings}
          money={money}
          onClose={() => setOpen({ refunding: false })}
          onDone={(done) => {
            setOpen({ refunding: false });
            props.refundMade();
            show(`Refund ${done.receiptNumber} for ${money(done.refundTotal)} processed.`, "info", 6000);
          }}
        />
      )}
      {/* Over the whole page, not inside this side panel. */}
      {createPortal(props.tickets, document.body)}
      {open.emailing &&
        createPortal(
          <RepairEmailDialog
            shopId={shopId}
            repair={repair}
            settings={settings}
            staff={staff}
            purpose={open.emailing}
            onClose={(outcome: SendOutcome | null) => {
              const purpose = open.emailing;
              setOpen({ emailing: null });
              if (!outcome) return;
              show(outcome.noteError ?? outcome.message, outcome.noteError ? "error" : "info", 5000);
              // The note the e-mail left, and the ticket marked sent, are read back from this device.
              void repairOnThisDevice(repair.id).then((fresh) => fresh && props.onFresh(fresh));
              if (purpose === "repair_ready") void props.mark("ready");
            }}
          />,
          document.body,
        )}
      {open.partsOrder && (
        <PartsOrderQuestion
          shopId={shopId}
          repair={repair}
          ticket={ticket}
          settings={settings}
          onClose={() => setOpen({ partsOrder: false })}
          onMessage={(text, kind) => show(text, kind === "error" ? "error" : "info", 4000)}
        />
      )}
    </>
  );
}
