// "Notify parts order?": asked when a repair is set to Parts to order. Sending
// puts the repair's parts on the order requests and e-mails the parts address.
import { useState } from "react";
import { NO_RECIPIENT, getPartsOrderRecipient, sendRepairPartsOrder } from "../orders/orderEmail";
import type { ShopSettings } from "../settings/settingsKeys";
import type { Repair } from "./repairRecord";

export function PartsOrderQuestion(props: {
  shopId: string;
  repair: Repair;
  ticket: string;
  settings: ShopSettings | null;
  onClose: () => void;
  onMessage: (text: string, kind: "success" | "error") => void;
}) {
  const to = getPartsOrderRecipient(props.settings);
  const [sending, setSending] = useState(false);
  const send = async () => {
    setSending(true);
    const result = await sendRepairPartsOrder(props.shopId, props.settings, props.repair as Record<string, unknown>);
    setSending(false);
    if (result.success) {
      props.onMessage(`Parts order email sent to ${result.to}. It is listed under Inventory → To order.`, "success");
      props.onClose();
    } else props.onMessage(result.error || "Failed to send email.", "error");
  };
  return (
    <div className="repairs-cover" role="dialog" aria-label="Notify parts order?">
      <div className="repairs-dialog">
        <h3>Notify parts order?</h3>
        <p>
          Ticket {props.ticket} is set to <strong>Parts to order</strong>. Send an email to{" "}
          <strong>{to || "the address configured in Settings"}</strong>?
        </p>
        {!to && (
          <p className="repairs-sub" role="note">
            {NO_RECIPIENT}
          </p>
        )}
        <div className="repairs-dialog-actions">
          <button type="button" onClick={props.onClose}>
            Not now
          </button>
          <button type="button" disabled={!to || sending} onClick={() => void send()}>
            {sending ? "Sending…" : "Send email"}
          </button>
        </div>
      </div>
    </div>
  );
}
