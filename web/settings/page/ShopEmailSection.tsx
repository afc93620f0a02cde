// Settings → Shop → Email Settings: the sender's name and address, and for a director the parts-to-order
// and low-stock recipients.
import { findEmailAddresses } from "../../shared/emailAddresses";
import { Section, TextField, Toggle } from "./fields";
import type { SettingsFormState } from "./useSettingsForm";

/** The addresses found in a recipient field, as e-mail links. */
function AddressLinks({ text }: { text: unknown }) {
  const found = findEmailAddresses(typeof text === "string" ? text : "");
  if (found.length === 0) return null;
  return (
    <ul className="settings-addresses">
      {found.map((a) => (
        <li key={a}>
          <a href={`mailto:${a}`}>{a}</a>
        </li>
      ))}
    </ul>
  );
}

export function ShopEmailSection({
  state,
  director,
  shopNamePlaceholder,
}: {
  state: SettingsFormState;
  director: boolean;
  shopNamePlaceholder: string;
}) {
  return (
    <Section id="settings-shop-email-sender" title="Email Settings">
      <p>
        E-mails are sent through Resend. The sender name always shows your shop name; a custom sender address needs its domain verified with
        Resend first.
      </p>
      <TextField state={state} name="email_sender_name" label="Sender Name" placeholder={shopNamePlaceholder} />
      <TextField
        state={state}
        name="email_sender_address"
        label="Sender Email Address"
        type="email"
        hint="leave blank for Resend default"
      />
      {director && (
        <>
          <TextField
            state={state}
            name="parts_to_order_email"
            label="Parts to order — email recipient"
            placeholder={String(state.form.shop_email || "") || "orders@example.com, repairs@example.com"}
          />
          <small>
            Used when you email the parts list from Repairs / Dashboard (repair status <strong>Parts to order</strong>). Separate more than
            one address with a comma and a space. Leave blank to use the shop email above. Independent of low-stock emails below.
          </small>
          <AddressLinks text={state.form.parts_to_order_email} />
          <h4>Low stock reminders — email recipient</h4>
          <small>
            Separate address for inventory low-stock digests (daily cron + <strong>Email list</strong> on Inventory). Separate more than one
            address with a comma and a space. Does not use the parts-to-order address — set this explicitly.
          </small>
          <Toggle state={state} name="low_stock_email_enabled" label="Send daily low-stock reminder" />
          <TextField state={state} name="low_stock_email" label="Low stock recipient email" />
          <AddressLinks text={state.form.low_stock_email} />
          <TextField state={state} name="low_stock_email_time" label="Send time (24h)" type="time" />
        </>
      )}
    </Section>
  );
}
