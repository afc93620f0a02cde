// Asks for the price of an open-price tile or item before it goes into the basket.
import { useState } from "react";
import { readMoneyText } from "../../shared/money";
import { Dialog } from "../Dialog";
import { MoneyInput, useLargeAmountCheck } from "../MoneyInput";

export function PriceDialog(props: { name: string; money: (n: number) => string; onClose: () => void; onConfirm: (price: number) => void }) {
  const [text, setText] = useState("");
  const read = readMoneyText(text);
  const value = read.ok ? read.value : null;
  const large = useLargeAmountCheck(props.money);
  const confirm = () => {
    if (value !== null && large.take(value)) props.onConfirm(value);
  };
  return (
    <Dialog title={props.name} onClose={props.onClose} testId="till-price">
      <label>
        Price
        <MoneyInput
          autoFocus
          testId="till-price-input"
          text={text}
          onText={(t) => {
            setText(t);
            large.reset();
          }}
          onKeyDown={(e) => e.key === "Enter" && confirm()}
        />
      </label>
      {large.question && (
        <p className="till-warn" role="alert">
          {large.question}
        </p>
      )}
      <button type="button" className="till-primary" data-testid="till-price-confirm" disabled={value === null} onClick={confirm}>
        {large.question ? `Confirm ${props.money(value ?? 0)}` : `Add ${value !== null ? props.money(value) : ""}`}
      </button>
    </Dialog>
  );
}
