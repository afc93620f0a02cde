// The form of a custom next-visit promo: discount, minimum order, expiry,
// message and where the receipt prints it.
import { useState } from "react";
import type { PromoPosition } from "../print/receiptTypes";
import { readCustomPromo, type CustomPromoInput } from "./receiptPromo";

export interface CustomPromoLabels {
  percent: string;
  fixed: string;
  value: string;
  minOrder: string;
  days: string;
  /** Shown for percentage codes when given: the most the code takes off a sale. */
  maxDiscount?: string;
  positions: Record<PromoPosition, string>;
  submit: string;
}

export function CustomPromoForm(props: {
  labels: CustomPromoLabels;
  defaults: { minOrder: string; message: string; position: PromoPosition; maxDiscount?: string };
  busy?: boolean;
  onSubmit: (input: CustomPromoInput) => void;
}) {
  const { labels } = props;
  const [input, setInput] = useState<CustomPromoInput>({
    type: "percent",
    valueText: "",
    minOrderText: props.defaults.minOrder,
    daysText: "30",
    message: props.defaults.message,
    position: props.defaults.position,
    ...(labels.maxDiscount ? { maxDiscountText: props.defaults.maxDiscount ?? "" } : {}),
  });
  const [error, setError] = useState("");
  const set = (patch: Partial<CustomPromoInput>) => setInput((i) => ({ ...i, ...patch }));
  const submit = () => {
    const read = readCustomPromo(input);
    if (!read.ok) return setError(read.error);
    setError("");
    props.onSubmit(input);
  };
  return (
    <div className="till-custom-promo" data-testid="custom-promo">
      <div className="till-methods">
        <button type="button" aria-pressed={input.type === "percent"} onClick={() => set({ type: "percent" })}>
          {labels.percent}
        </button>
        <button type="button" aria-pressed={input.type === "fixed"} onClick={() => set({ type: "fixed" })}>
          {labels.fixed}
        </button>
      </div>
      <label>
        {labels.value}
        <input inputMode="decimal" value={input.valueText} onChange={(e) => set({ valueText: e.target.value })} />
      </label>
      <label>
        {labels.minOrder}
        <input inputMode="decimal" value={input.minOrderText} onChange={(e) => set({ minOrderText: e.target.value })} />
      </label>
      {labels.maxDiscount && input.type === "percent" && (
        <label>
          {labels.maxDiscount}
          <input inputMode="decimal" value={input.maxDiscountText ?? ""} onChange={(e) => set({ maxDiscountText: e.target.value })} />
        </label>
      )}
      <label>
        {labels.days}
        <input inputMode="numeric" value={input.daysText} onChange={(e) => set({ daysText: e.target.value })} />
      </label>
      <label>
        Receipt message
        <input value={input.message} onChange={(e) => set({ message: e.target.value })} />
      </label>
      <label>
        Position on receipt
        <select value={input.position} onChange={(e) => set({ position: e.target.value as PromoPosition })}>
          {(Object.keys(labels.positions) as PromoPosition[]).map((p) => (
            <option key={p} value={p}>
              {labels.positions[p]}
            </option>
          ))}
        </select>
      </label>
      {error && <div className="till-warn">{error}</div>}
      <button type="button" className="till-primary" disabled={props.busy} onClick={submit}>
        {labels.submit}
      </button>
    </div>
  );
}
