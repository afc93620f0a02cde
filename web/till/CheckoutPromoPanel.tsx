// The promo part of the checkout: a code for this sale, and the next-visit
// code its receipt will print.
import { useState } from "react";
import { promoValueLabel } from "./receiptPromo";
import type { CheckoutPromo } from "./useCheckoutPromo";

export function CheckoutPromoPanel(props: { promo: CheckoutPromo; promoDiscount: number; symbol: string; money: (n: number) => string }) {
  const { promo, symbol } = props;
  const [typing, setTyping] = useState(false);
  const [text, setText] = useState("");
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
      ) : (
        promo.presets.length > 0 && (
          <div className="till-promo-presets">
            {promo.presets.map((p) => (
              <button type="button" key={p.id} onClick={() => void promo.choosePreset(p)}>
                {p.label}
              </button>
            ))}
          </div>
        )
      )}
    </div>
  );
}
