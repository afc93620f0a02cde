// The repair view's money: the payment panel with its take-payment and deposit buttons and the
// receipts that paid towards the repair, the question a status change asks about a balance still
// due, and the devices booked in together.
import type { StoreRow } from "../data/storage";
import { formatShortDateTime } from "../settings/formatting";
import { transactionAmountForRepair } from "../sale/repairLines";
import type { paymentPanelTexts } from "./repairPaymentPanel";
import { shortTicket, type Repair } from "./repairRecord";
import { batchSummary } from "./repairTakePayment";

export interface RepairPaymentSectionProps {
  repair: Repair;
  panel: ReturnType<typeof paymentPanelTexts>;
  outstanding: number;
  paid: number;
  /** More than one device of the intake still owes: the payment options choose between them. */
  severalOwing: boolean;
  receipts: readonly StoreRow<"transactions">[];
  money: (x: number) => string;
  onOptions: () => void;
  onDeposit: () => void;
  onSendToTill: (repairs: Repair[], deposit: number) => void;
}

export function RepairPaymentSection(props: RepairPaymentSectionProps) {
  const { repair, panel, outstanding, paid, severalOwing, receipts, money } = props;
  return (
    <section className="repair-detail-pay">
      <h3>Payment</h3>
      {panel.basket && <p className="repairs-sub">{panel.basket}</p>}
      <p data-testid="repair-payment-state">{panel.state}</p>
      {panel.jobLine && <p>{panel.jobLine}</p>}
      {panel.note && <p className="repairs-sub">{panel.note}</p>}
      {outstanding > 0.009 && (
        <div className="repairs-dialog-actions">
          {severalOwing ? (
            <>
              <button type="button" onClick={props.onOptions}>
                Take Payment…
              </button>
              <button type="button" onClick={props.onOptions}>
                Take Deposit…
              </button>
            </>
          ) : (
            <>
              <button type="button" onClick={() => props.onSendToTill([repair], 0)}>
                {paid > 0.009 ? `Take remaining balance of ${money(outstanding)}` : `Take full payment of ${money(outstanding)}`}
              </button>
              <button type="button" onClick={props.onDeposit}>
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
  );
}

export function BalanceQuestion(props: {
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

export function BatchPanel(props: {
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
