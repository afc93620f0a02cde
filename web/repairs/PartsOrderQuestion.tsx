// "Notify parts order?": asked when a repair is set to Parts to order, naming
// where the order e-mail would go. The e-mail itself is not sent from here yet.
import { settingValue, type ShopSettings } from "../settings/settingsKeys";

/** Where a parts order goes: the shop's parts address, else its own e-mail; "" when neither is set. */
export function partsOrderRecipient(settings: ShopSettings | null | undefined): string {
  const parts = String(settingValue(settings, "parts_to_order_email") ?? "").trim();
  return parts || String(settings?.shop_email ?? "").trim();
}

export const PARTS_ORDER_EMAIL_NOT_BUILT = "Parts order e-mails are not built yet: order the part from your supplier directly.";

export function PartsOrderQuestion(props: { ticket: string; settings: ShopSettings | null; onClose: () => void }) {
  const to = partsOrderRecipient(props.settings);
  return (
    <div className="repairs-cover" role="dialog" aria-label="Notify parts order?">
      <div className="repairs-dialog">
        <h3>Notify parts order?</h3>
        <p>
          Ticket {props.ticket} is set to <strong>Parts to order</strong>. Send an email to{" "}
          <strong>{to || "the address configured in Settings"}</strong>?
        </p>
        <p className="repairs-sub" role="note">
          {to ? PARTS_ORDER_EMAIL_NOT_BUILT : "Set a Parts to order email (or shop email) in Settings first."}
        </p>
        <div className="repairs-dialog-actions">
          <button type="button" onClick={props.onClose}>
            Not now
          </button>
          <button type="button" disabled>
            Send email
          </button>
        </div>
      </div>
    </div>
  );
}
