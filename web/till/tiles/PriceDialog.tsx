// Asks for the price of an open-price tile or item before it goes into the basket.
import { useState } from "react";
import { parseMoneyInput, sanitizeMoneyText } from "../../shared/money";
import { Dialog } from "../Dialog";

export function PriceDialog(props: { name: string; money: (n: number) => string; onClose: () => void; onConfirm: (price: number) => void }) {
  const [text, setText] = useState("");
  const value = parseMoneyInput(text);
  return (
    <Dialog title={props.name} onClose={props.onClose} testId="till-price">
      <label>
        Price
        <input autoFocus inputMode="decimal" data-testid="till-price-input" value={text} onChange={(e) => setText(sanitizeMoneyText(e.target.value))} />
      </label>
      <button type="button" className="till-primary" data-testid="till-price-confirm" disabled={value === null} onClick={() => value !== null && props.onConfirm(value)}>
        Add {value !== null ? props.money(value) : ""}
      </button>
    </Dialog>
  );
}
