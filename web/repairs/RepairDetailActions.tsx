// The repair view's actions: label, ticket and e-mail, ready and collected, warranty, refund and delete.
import type { ReactNode } from "react";
import type { EmailPurpose } from "./repairEmail";
import type { Repair } from "./repairRecord";

export interface RepairDetailActionsProps {
  repair: Repair;
  status: string;
  busy: boolean;
  paid: number;
  onLabel: () => void;
  onTicket: () => void;
  onEmail: (purpose: EmailPurpose) => void;
  /** The "Write email" button, beside the ticket's e-mail. */
  writeEmail: ReactNode;
  onMark: (what: "ready" | "collected") => void;
  onWarranty: (repair: Repair) => void;
  onRefund: () => void;
  onDelete: (repair: Repair) => void;
}

export function RepairDetailActions(props: RepairDetailActionsProps) {
  const { repair, status, busy, paid } = props;
  return (
    <footer className="repair-detail-actions">
      <button type="button" onClick={props.onLabel}>
        Label
      </button>
      <button type="button" onClick={props.onTicket}>
        Ticket
      </button>
      <button type="button" onClick={() => props.onEmail("repair_ticket")}>
        Email ticket
      </button>
      {props.writeEmail}
      {status !== "ready" && status !== "collected" && status !== "warranty_return" && (
        <details className="repair-ready-menu">
          <summary>Ready</summary>
          <button type="button" disabled={busy} onClick={() => props.onMark("ready")}>
            Just mark as ready
          </button>
          <button type="button" disabled={busy || !repair.email} onClick={() => props.onEmail("repair_ready")}>
            {repair.email ? "Email & mark ready" : "Email & mark ready (needs email)"}
          </button>
        </details>
      )}
      {status === "ready" && (
        <button type="button" disabled={busy} onClick={() => props.onMark("collected")}>
          Mark Collected
        </button>
      )}
      <button type="button" onClick={() => props.onWarranty(repair)}>
        Create warranty repair
      </button>
      {paid > 0.009 && (
        <button type="button" onClick={props.onRefund}>
          Refund payment
        </button>
      )}
      <button type="button" className="repairs-danger" onClick={() => props.onDelete(repair)}>
        Delete
      </button>
    </footer>
  );
}
