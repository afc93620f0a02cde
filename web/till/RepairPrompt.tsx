// The repair dialog of the till: what the repair costs, what was paid and
// when, and the next step — its balance into the basket, marking it collected,
// or the receipt of its last payment.
import { useNavigate } from "react-router-dom";
import { useState } from "react";
import { transactionTouchesRepair, transactionAmountForRepair, type RepairTransaction } from "../sale/repairLines";
import { repairGrandTotal } from "../repairs/repairMoney";
import { formatDateTime, paymentMethodLabel } from "../settings/formatting";
import { NOTHING } from "../shared/money";
import { Dialog } from "../shared/Dialog";
import { repairBalanceAtTill, ticketOf, type TillRepair } from "./repairBasket";
import { customerOf } from "./repairLists";

export interface RepairPromptProps {
  repair: TillRepair;
  txs: readonly RepairTransaction[];
  highlightReceipt?: string | null;
  money: (n: number) => string;
  onClose: () => void;
  onAddBalance: () => void;
  onMarkCollected: () => Promise<boolean>;
}

type Tx = RepairTransaction & { staff_name?: unknown; payment_method?: unknown };

function repairPromptTitle(collected: boolean, balance: number, paid: number): string {
  if (balance <= NOTHING && collected) return "Repair collected — sale complete";
  if (balance <= NOTHING && paid > NOTHING) return "Paid — ready to hand over?";
  if (balance <= NOTHING) return "Repair already paid";
  return "Balance due on repair";
}

export function RepairPrompt(props: RepairPromptProps) {
  const { repair, money } = props;
  const navigate = useNavigate();
  const [busy, setBusy] = useState(false);
  const touching = props.txs.filter((t) => transactionTouchesRepair(t, repair.id)) as Tx[];
  const total = repairGrandTotal(repair);
  const balance = repairBalanceAtTill(repair, touching);
  const paid = Math.max(0, total - balance);
  const collected = repair.status === "collected";
  const time = (t: Tx) => Date.parse(String(t.created_at ?? "")) || 0;
  const last =
    touching.find((t) => props.highlightReceipt && t.receipt_number === props.highlightReceipt) ??
    touching.filter((t) => t.type !== "refund").sort((a, b) => time(b) - time(a))[0];
  const receipt = last && typeof last.receipt_number === "string" ? last.receipt_number : null;
  return (
    <Dialog title={repairPromptTitle(collected, balance, paid)} onClose={props.onClose} testId="till-repair-prompt">
      <dl className="till-ask-money">
        <dt>Ticket</dt>
        <dd>{ticketOf(repair)}</dd>
        <dt>Device</dt>
        <dd>{[repair.device_make, repair.device_model].filter(Boolean).join(" ") || "Device"}</dd>
        <dt>Customer</dt>
        <dd>{customerOf(repair)}</dd>
        {typeof repair.mobile === "string" && repair.mobile && (
          <>
            <dt>Mobile</dt>
            <dd>{repair.mobile}</dd>
          </>
        )}
        <dt>Repair total</dt>
        <dd>{money(total)}</dd>
        <dt>Paid so far</dt>
        <dd>{money(paid)}</dd>
        <dt>Balance due</dt>
        <dd>{money(balance)}</dd>
      </dl>
      {last && (
        <p>
          {collected ? "Sale receipt" : "Last payment"}: {receipt ?? "—"} · {money(transactionAmountForRepair(last, repair.id))} ·{" "}
          {formatDateTime(String(last.created_at ?? ""))}
          {typeof last.staff_name === "string" && last.staff_name ? ` · ${last.staff_name}` : ""}
          {typeof last.payment_method === "string" ? ` · ${paymentMethodLabel(last.payment_method)}` : ""}
        </p>
      )}
      {balance <= NOTHING && (
        <p>
          {collected
            ? "This repair is collected and paid. Open the sale receipt if the customer needs a copy."
            : "Payment is complete. Mark as collected when the customer takes the device."}
        </p>
      )}
      <div className="till-checkout-actions">
        <button type="button" onClick={props.onClose}>
          Close
        </button>
        {!collected && (
          <button
            type="button"
            disabled={busy}
            data-testid="till-repair-collected"
            onClick={() => {
              setBusy(true);
              void props.onMarkCollected().finally(() => setBusy(false));
            }}
          >
            Mark as collected
          </button>
        )}
        {receipt && (
          <button type="button" onClick={() => navigate(`/sales-records?receipt=${encodeURIComponent(receipt)}`)}>
            View receipt
          </button>
        )}
        {balance > NOTHING && (
          <button type="button" className="till-primary" data-testid="till-repair-add-balance" onClick={props.onAddBalance}>
            Add {money(balance)} to basket
          </button>
        )}
      </div>
    </Dialog>
  );
}
