// "Payment options": a device's balance, or the balances of every unpaid
// device of its intake, taken in full or as a deposit at the till.
import { useState } from "react";
import { formatCurrency } from "../settings/formatting";
import { DepositKeypad } from "./DepositKeypad";
import { splitDeposit } from "./repairPayments";
import { shortTicket, type Repair } from "./repairRecord";
import { deviceLabel, type OwingDevice } from "./repairTakePayment";

export interface PaymentOptionsProps {
  repair: Repair;
  /** The devices of the repair's intake that still owe something (the repair itself among them when it does). */
  owing: readonly OwingDevice[];
  /** The repair's own balance. */
  balance: number;
  currency: string;
  /** Reached from the detail view rather than straight after an intake. */
  fromView: boolean;
  onSend: (repairs: Repair[], deposit: number) => void;
  /** "No payment now — continue to ticket", or closing. */
  onSkip: () => void;
}

type Keypad = { devices: Repair[]; max: number; title: string; subtitle: string } | null;

export function PaymentOptions(props: PaymentOptionsProps) {
  const money = (x: number) => formatCurrency(x, props.currency);
  const [keypad, setKeypad] = useState<Keypad>(null);
  const { repair, owing } = props;
  const ticket = shortTicket(repair.ticket_number);
  const device = deviceLabel(repair);
  const several = owing.length > 1;
  const customer = `${String(repair.customer_first_name ?? "")} ${String(repair.customer_last_name ?? "")}`.trim();
  const owingAll = owing.reduce((s, d) => s + d.balance, 0);

  const depositFor = (devices: Repair[], max: number) => {
    if (devices.length > 1) {
      const example = splitDeposit(10, devices.length).map(money).join(" + ");
      return setKeypad({
        devices,
        max,
        title: "Deposit amount (split across devices)",
        subtitle: `${devices.length} devices — total deposit will be split (e.g. ${money(10)} → ${example})`,
      });
    }
    setKeypad({
      devices,
      max,
      title: props.fromView ? "Take deposit" : "Deposit amount",
      subtitle: `Repair #${ticket} — ${props.fromView ? "balance due" : "balance"} ${money(max)}`,
    });
  };

  if (keypad) {
    return (
      <DepositKeypad
        title={keypad.title}
        subtitle={keypad.subtitle}
        max={keypad.max}
        currency={props.currency}
        onConfirm={(amount) => props.onSend(keypad.devices, amount)}
        onCancel={() => setKeypad(null)}
      />
    );
  }

  return (
    <div className="repairs-cover" role="dialog" aria-label="Payment options">
      <div className="repairs-dialog">
        <h3>
          Ticket {ticket} · {device}
        </h3>
        {customer && <p>{customer}</p>}
        {several ? (
          <>
            <p>This device balance: {money(props.balance)}</p>
            <ul>
              {owing.map((d) => (
                <li key={d.repair.id}>
                  {d.label} — {money(d.balance)}
                </li>
              ))}
            </ul>
            <p>
              Pay or take a deposit for this device only, or for every unpaid device on this intake. A shared deposit is split across
              devices (e.g. {money(10)} on two devices gives {money(5)} each).
            </p>
            <p>Shared deposit totals: {owing.map((d) => money(d.balance)).join(" · ")} (per device before deposit).</p>
          </>
        ) : (
          <>
            <p>Balance due: {money(props.balance)}</p>
            <p>Collect payment or a deposit in POS now, or skip and print the repair ticket only.</p>
          </>
        )}
        <div className="repairs-dialog-actions">
          {several ? (
            <>
              <button
                type="button"
                onClick={() =>
                  props.onSend(
                    owing.map((d) => d.repair),
                    0,
                  )
                }
              >
                Take payment — all {owing.length} devices
              </button>
              {props.balance > 0.009 && (
                <>
                  <button type="button" onClick={() => props.onSend([repair], 0)}>
                    Take payment — {device} only
                  </button>
                  <button type="button" onClick={() => depositFor([repair], props.balance)}>
                    Take deposit — {device} only
                  </button>
                </>
              )}
              <button
                type="button"
                onClick={() =>
                  depositFor(
                    owing.map((d) => d.repair),
                    owingAll,
                  )
                }
              >
                Take deposit — split across all devices
              </button>
            </>
          ) : (
            props.balance > 0.009 && (
              <>
                <button type="button" onClick={() => props.onSend([repair], 0)}>
                  Take full payment of {money(props.balance)}
                </button>
                <button type="button" onClick={() => depositFor([repair], props.balance)}>
                  Take deposit in POS
                </button>
              </>
            )
          )}
          <button type="button" onClick={props.onSkip}>
            {props.fromView ? "Close" : "No payment now — continue to ticket"}
          </button>
        </div>
      </div>
    </div>
  );
}
