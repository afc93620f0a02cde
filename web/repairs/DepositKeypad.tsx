// The deposit keypad: an amount typed in pence, at most the balance owed,
// confirmed with "POS" to take it at the till.
import { useEffect, useRef, useState } from "react";
import { getCurrencySymbol } from "../settings/formatting";
import { pressKey, type KeypadKey } from "../shared/priceKeypad";
import { depositKeypadState } from "./repairTakePayment";

const KEYS: KeypadKey[] = ["1", "2", "3", "4", "5", "6", "7", "8", "9", "00", "0", "back"];

export interface DepositKeypadProps {
  title: string;
  subtitle: string;
  /** The largest deposit: the balance owed (summed over the devices). */
  max: number;
  currency: string;
  onConfirm: (amount: number) => void;
  onCancel: () => void;
}

export function DepositKeypad(props: DepositKeypadProps) {
  const symbol = getCurrencySymbol(props.currency);
  const [pence, setPence] = useState(0);
  const state = depositKeypadState(pence, props.max, symbol);
  const live = useRef({ state, props });
  live.current = { state, props };

  // Typed on the keyboard as well: digits, Backspace, Enter to confirm, Esc to cancel.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const { state: s, props: p } = live.current;
      if (/^\d$/.test(e.key)) setPence((v) => pressKey(v, e.key as KeypadKey));
      else if (e.key === "Backspace") setPence((v) => pressKey(v, "back"));
      else if (e.key === "Enter") {
        if (s.canConfirm) p.onConfirm(s.amount);
      } else if (e.key === "Escape") p.onCancel();
      else return;
      e.preventDefault();
      e.stopPropagation();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);

  return (
    <div className="repairs-cover" role="dialog" aria-label={props.title}>
      <div className="repairs-dialog repair-keypad">
        <h3>{props.title}</h3>
        <p className="repairs-sub">{props.subtitle}</p>
        <output className="repair-keypad-amount" aria-label="Deposit">
          {symbol}
          {state.amount.toFixed(2)}
        </output>
        {state.warning && <p className="repairs-pay unpaid">{state.warning}</p>}
        <div className="repair-keypad-keys">
          {KEYS.map((k) => (
            <button
              type="button"
              key={k}
              aria-label={k === "back" ? "Backspace" : undefined}
              onClick={() => setPence((v) => pressKey(v, k))}
            >
              {k === "back" ? "⌫" : k}
            </button>
          ))}
        </div>
        <p className="repairs-sub">Type digits on the keyboard · Backspace · Enter to confirm · Esc to cancel</p>
        <div className="repairs-dialog-actions">
          <button type="button" onClick={props.onCancel}>
            Cancel
          </button>
          <button type="button" disabled={!state.canConfirm} onClick={() => props.onConfirm(state.amount)}>
            POS
          </button>
        </div>
      </div>
    </div>
  );
}
