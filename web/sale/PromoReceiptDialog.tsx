// "Add promo to receipt": a next-visit code for a receipt printed again, from
// a preset or a custom form.
import { useState } from "react";
import type { PromoPosition } from "../print/receiptTypes";
import { getCurrencySymbol } from "../settings/formatting";
import { CustomPromoForm } from "./CustomPromoForm";
import { Dialog } from "../shared/Dialog";
import { createCustomPromo, createPresetPromo, type CustomPromoInput, type PromoCodeRow, type PromoPreset } from "./receiptPromo";
import { shownBackendError } from "../data/backendErrors";

export function PromoReceiptDialog(props: {
  shopId: string;
  currencyCode?: string;
  presets: readonly PromoPreset[];
  defaultPosition: PromoPosition;
  defaultMessage?: string | null;
  onCreated: (promo: PromoCodeRow) => void;
  onClose: () => void;
}) {
  const symbol = getCurrencySymbol(props.currencyCode);
  const [custom, setCustom] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const run = async (make: () => Promise<PromoCodeRow | null>) => {
    setBusy(true);
    setError("");
    try {
      const row = await make();
      if (!row) throw new Error("Could not create promo code.");
      props.onCreated(row);
    } catch (err) {
      setError(shownBackendError(err, "Failed to create promo."));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog title="Add promo to receipt" onClose={props.onClose} testId="promo-receipt-dialog">
      <p>Choose a preset or create a custom next-visit promo to print on the receipt.</p>
      {custom ? (
        <>
          <button type="button" onClick={() => setCustom(false)}>
            ← Back to presets
          </button>
          <CustomPromoForm
            busy={busy}
            labels={{
              percent: "% off next visit",
              fixed: `${symbol} off next visit`,
              value: "Discount value",
              minOrder: "Min order next time (optional)",
              days: "Expires in days",
              positions: {
                before_items: "Before items on receipt",
                after_items: "After items",
                after_totals: "After totals",
                after_footer: "After footer",
              },
              submit: "Create & continue",
            }}
            defaults={{ minOrder: "", message: props.defaultMessage ?? "", position: props.defaultPosition }}
            onSubmit={(input: CustomPromoInput) => void run(() => createCustomPromo(input, props.shopId, props.defaultMessage))}
          />
        </>
      ) : (
        <div className="till-promo-presets">
          {props.presets.map((p) => (
            <button
              type="button"
              key={p.id}
              disabled={busy}
              onClick={() => void run(() => createPresetPromo(p, props.shopId, symbol, props.defaultPosition))}
            >
              {p.label}
            </button>
          ))}
          <button type="button" onClick={() => setCustom(true)}>
            Custom promo…
          </button>
        </div>
      )}
      {error && <div className="till-warn">{error}</div>}
    </Dialog>
  );
}
