// Confirms the price, quantity, VAT basis and an optional product name of a
// catalogue entry before it becomes a line.
import { useEffect, useRef, useState } from "react";
import { formatCurrency, getCurrencySymbol } from "../settings/formatting";
import {
  PRODUCT_NAME_MAX,
  canConfirm,
  keypadResult,
  keypadView,
  pressKey,
  readQuantity,
  startPence,
  startQuantity,
  type KeypadKey,
  type KeypadResult,
} from "../shared/priceKeypad";
import { isTextField } from "../shared/barcodeWedge";
import { Dialog } from "../shared/Dialog";
import { useLargeAmountCheck } from "../shared/MoneyInput";

export interface PriceKeypadProps {
  title: string;
  subtitle?: string;
  currencyCode?: string;
  defaultPrice?: number;
  defaultPriceIncludesVat?: boolean;
  defaultQuantity?: number;
  allowQuantity?: boolean;
  allowZeroPrice?: boolean;
  showProductName?: boolean;
  productNamePlaceholder?: string;
  onConfirm: (r: KeypadResult) => void;
  onCancel: () => void;
}

const KEYS: KeypadKey[] = ["1", "2", "3", "4", "5", "6", "7", "8", "9", "00", "0", "back"];

export function PriceKeypad(props: PriceKeypadProps) {
  const symbol = getCurrencySymbol(props.currencyCode);
  const allowQuantity = props.allowQuantity !== false;
  const allowZero = props.allowZeroPrice === true;
  const [pence, setPence] = useState(() => startPence(props.defaultPrice));
  const [quantity, setQuantity] = useState(() => startQuantity(props.defaultQuantity));
  const [includesVat, setIncludesVat] = useState(props.defaultPriceIncludesVat !== false);
  const [name, setName] = useState("");
  const view = keypadView({ pence, quantity, allowQuantity, allowZero, defaultPrice: Number(props.defaultPrice) || 0, symbol });
  const allowed = canConfirm(pence, allowZero);
  // A price above the one-line bound is asked about once before it is taken.
  const large = useLargeAmountCheck((n) => formatCurrency(n, props.currencyCode));
  const confirm = () => {
    if (allowed && large.take(pence / 100)) props.onConfirm(keypadResult(pence, includesVat, quantity, name));
  };
  const edit = (key: KeypadKey) => {
    large.reset();
    setPence((p) => pressKey(p, key));
  };
  const live = useRef({ confirm, edit });
  live.current = { confirm, edit };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.repeat || e.ctrlKey || e.altKey || e.metaKey) return;
      if (e.key === "Enter") {
        e.preventDefault();
        live.current.confirm();
        return;
      }
      // Escape is the dialog's own; digits and Backspace edit the amount outside text fields.
      if (isTextField(e.target)) return;
      if (/^\d$/.test(e.key)) live.current.edit(e.key as KeypadKey);
      else if (e.key === "Backspace" || e.key === "Delete") live.current.edit("back");
      else return;
      e.preventDefault();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, []);

  return (
    <Dialog title={props.title} onClose={props.onCancel} testId="price-keypad">
      {props.subtitle && <p>{props.subtitle}</p>}
      <div className="keypad-amount">
        <div>{view.label}</div>
        <div data-testid="price-keypad-amount">
          {symbol}
          {view.price}
        </div>
        {view.saving && <div data-testid="price-keypad-saving">{view.saving}</div>}
      </div>
      {large.question && (
        <p className="till-warn" role="alert">
          {large.question}
        </p>
      )}
      <div className="keypad-keys">
        {KEYS.map((k) => (
          <button type="button" key={k} aria-label={k === "back" ? "Backspace" : undefined} onClick={() => edit(k)}>
            {k === "back" ? "⌫" : k}
          </button>
        ))}
      </div>
      {allowQuantity && (
        <div className="keypad-quantity">
          <button type="button" aria-label="Fewer" onClick={() => setQuantity((q) => Math.max(1, q - 1))}>
            −
          </button>
          <input aria-label="Quantity" inputMode="numeric" value={quantity} onChange={(e) => setQuantity(readQuantity(e.target.value))} />
          <button type="button" aria-label="More" onClick={() => setQuantity((q) => q + 1)}>
            +
          </button>
        </div>
      )}
      <label>
        <input type="checkbox" checked={includesVat} onChange={(e) => setIncludesVat(e.target.checked)} /> Price includes VAT
      </label>
      {props.showProductName !== false && (
        <label>
          Product name (optional)
          <input
            value={name}
            maxLength={PRODUCT_NAME_MAX}
            placeholder={`Name (optional) — ${props.productNamePlaceholder ?? "e.g. iPhone 13 White 128GB"}`}
            onChange={(e) => setName(e.target.value)}
          />
        </label>
      )}
      <div className="till-checkout-actions">
        <button type="button" onClick={props.onCancel}>
          Cancel
        </button>
        <button type="button" className="till-primary" data-testid="price-keypad-confirm" disabled={!allowed} onClick={confirm}>
          {large.question ? `Confirm ${formatCurrency(pence / 100, props.currencyCode)}` : view.confirm}
        </button>
      </div>
    </Dialog>
  );
}
