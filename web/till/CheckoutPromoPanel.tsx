// The promo part of the checkout: a code for this sale, and the next-visit
// code its receipt will print.
import { useState } from "react";
import { CustomPromoForm, type CustomPromoLabels } from "../sale/CustomPromoForm";
import { promoValueLabel } from "../sale/receiptPromo";
import type { CheckoutPromo } from "./useCheckoutPromo";

export function CheckoutPromoPanel(props: { promo: CheckoutPromo; promoDiscount: number; symbol: string; money: (n: number) => string }) {
  const { promo, symbol } = props;
  const [typing, setTyping] = useState(false);
  const [text, setText] = useState("");
  const [custom, setCustom] = useState(false);
  const labels: CustomPromoLabels = {
    percent: "% Off",
    fixed: `${symbol} Off`,
    value: "Value",
    minOrder: "Min order",
    maxDiscount: "Max discount",
    days: "Expires in (days)",
    positions: { before_items: "Before items", after_items: "After items", after_totals: "After totals", after_footer: "After footer" },
    submit: "Generate for receipt",
  };
  const apply = () => {
    if (promo.applyTyped(text)) setText("");
  };
  return (
    <div className="till-promo" data-testid="till-promo">
      {promo.applied ? (
        <div>
          Promo {promo.applied.code}: −{props.money(props.promoDiscount)}{" "}
          <button type="button" onClick={promo.remove}>
            Remove
          </button>
        </div>
      ) : typing ? (
        <div>
          <input
            data-testid="till-promo-code"
            value={text}
            onChange={(e) => setText(e.target.value.toUpperCase())}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                apply();
              }
            }}
          />
          <button type="button" onClick={apply}>
            Apply
          </button>
          {promo.error && <div className="till-warn">{promo.error}</div>}
        </div>
      ) : (
        <button type="button" onClick={() => setTyping(true)}>
          Promo code?
        </button>
      )}
      {promo.receiptPromo ? (
        <div data-testid="till-receipt-promo">
          Receipt promo: {promo.receiptPromo.code} — {promoValueLabel(promo.receiptPromo, symbol)} off next order{" "}
          <button type="button" onClick={promo.removeReceiptPromo}>
            Remove
          </button>
        </div>
      ) : custom ? (
        <>
          <CustomPromoForm
            labels={labels}
            defaults={{ minOrder: "50", maxDiscount: "10", message: promo.defaultMessage, position: promo.defaultPosition }}
            onSubmit={(input) => void promo.createCustom(input).then((made) => made && setCustom(false))}
          />
          <p>Then tap Complete Sale & Print to finish and print the promo on the receipt.</p>
        </>
      ) : (
        <div className="till-promo-presets">
          {promo.presets.map((p) => (
            <button type="button" key={p.id} onClick={() => void promo.choosePreset(p)}>
              {p.label}
            </button>
          ))}
          <button type="button" onClick={() => setCustom(true)}>
            Create promo?
          </button>
        </div>
      )}
    </div>
  );
}
