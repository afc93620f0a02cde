// Settings → Documents: how repair tickets print, the repair e-mails and the shop's own mail
// server (whose password is write-only), the receipt's QR code, e-mail subject and layout, this
// device's alignment, and the receipt and ticket template editors with their live previews.
import { useId } from "react";
import { DeviceAlignmentPanel } from "./DeviceAlignment";
import { ReadyEmails, RepairIntakeEmail, WelcomeEmail } from "./EmailTemplates";
import { ReceiptTemplateEditor, TicketTemplateEditor } from "./TemplateEditors";
import { LabelLayouts } from "./LabelLayouts";
import { NumberField, SaveButton, Section, SelectField, TextField, Toggle } from "./fields";
import type { SettingsFormState } from "./useSettingsForm";
import type { SmtpField } from "../settingsSave";

const DESTINATIONS = [
  ["thermal", "Thermal receipt printer"],
  ["document", "Office / WiFi printer (A4 or Letter)"],
  ["prompt", "Ask each time"],
] as const;
const PREVIEWS = [
  ["thermal", "Thermal receipt preview"],
  ["document", "Office / A4 preview"],
] as const;
const PAPERS = [
  ["A4", "A4"],
  ["Letter", "US Letter"],
] as const;
const EMAIL_MODES = [
  ["inline_ticket", "Full ticket in email body"],
  ["welcome_pdf", "Welcome letter + PDF attachment"],
  ["ask_each_time", "Ask staff each time"],
] as const;
const HISTORY = [
  ["7", "7 days"],
  ["14", "14 days"],
  ["30", "30 days"],
  ["90", "90 days"],
  ["365", "365 days"],
  ["0", "All mail"],
] as const;
const REPAIR_DISPLAY = [
  ["grouped_breakdown", "Job total + item amounts"],
  ["grouped_total", "Job total only"],
  ["itemized", "Itemized lines (legacy)"],
] as const;
const STAFF_FORMAT = [
  ["full", "Full name"],
  ["first", "First name only"],
] as const;

/** A mail server field: editing one that the connection depends on clears the last verification. */
function SmtpInput({ state, name, label, type = "text" }: { state: SettingsFormState; name: SmtpField; label: string; type?: string }) {
  const id = useId();
  const error = state.fieldErrors[name];
  const isPort = name === "smtp_port";
  const value = isPort ? state.smtpPortText : String(state.form[name] ?? "");
  return (
    <div className="settings-field">
      <label htmlFor={id}>{label}</label>
      <input
        id={id}
        type={type}
        aria-invalid={error ? true : undefined}
        value={value}
        onChange={(e) => {
          if (isPort) {
            const digits = e.target.value.replace(/\D/g, "");
            state.setSmtpPortText(digits);
            state.setField("smtp_secure", digits === "465");
          } else state.setField(name, e.target.value);
          state.setField("smtp_verified_at", null);
        }}
      />
      {error && <small className="till-warn">{error}</small>}
    </div>
  );
}

function SmtpPassword({ state }: { state: SettingsFormState }) {
  const id = useId();
  const error = state.fieldErrors.smtp_pass;
  return (
    <div className="settings-field">
      <label htmlFor={id}>Password</label>
      <input
        id={id}
        type="password"
        autoComplete="new-password"
        aria-invalid={error ? true : undefined}
        placeholder={state.smtpPassSet ? "Saved — enter only to change" : "Mailbox or app password"}
        value={state.typed.smtpPass ?? ""}
        onChange={(e) => {
          state.setTyped({ smtpPass: e.target.value });
          state.setField("smtp_verified_at", null);
        }}
      />
      {error && <small className="till-warn">{error}</small>}
    </div>
  );
}

export function DocumentsTab({ state }: { state: SettingsFormState }) {
  const smtpOn = state.form.smtp_enabled === true;
  const verified = typeof state.form.smtp_verified_at === "string" ? state.form.smtp_verified_at : null;
  return (
    <>
      <h3>Repairs &amp; tickets</h3>
      <Section id="settings-doc-repair-print" title="Repair ticket printing defaults">
        <SelectField state={state} name="repair_print_destination" label="Print repair tickets to" options={DESTINATIONS} />
        <SelectField state={state} name="repair_preview_layout" label="Preview layout" options={PREVIEWS} />
        <SelectField state={state} name="repair_document_paper_size" label="Paper size" options={PAPERS} />
        <Toggle state={state} name="repair_intake_prompt_ticket" label="Ask to print / email customer ticket" />
        <Toggle state={state} name="repair_intake_prompt_label" label="Ask to print shop copy / device label" />
        <Toggle state={state} name="repair_intake_label_offer_ticket" label="On shop-copy prompt: offer thermal ticket for the device" />
      </Section>
      <TicketTemplateEditor state={state} />
      <LabelLayouts
        shopId={typeof state.form.shop_id === "string" ? state.form.shop_id : null}
        shopName={typeof state.form.shop_name === "string" ? state.form.shop_name : undefined}
      />
      <h3>Emails</h3>
      <Section id="settings-doc-repair-emails" title="Repair emails">
        <RepairIntakeEmail state={state} />
        <h4>Repair email format</h4>
        <SelectField state={state} name="repair_email_default_mode" label="Default repair email" options={EMAIL_MODES} />
        <WelcomeEmail state={state} />
        <ReadyEmails state={state} />
      </Section>
      <Section id="settings-doc-smtp" title="Custom domain email">
        <Toggle state={state} name="smtp_enabled" label="Enable Custom SMTP" />
        {smtpOn && (
          <>
            <SmtpInput state={state} name="smtp_host" label="SMTP Host" />
            <SmtpInput state={state} name="smtp_port" label="Port" />
            <SmtpInput state={state} name="smtp_user" label="Username" />
            <SmtpPassword state={state} />
            <TextField state={state} name="smtp_from_name" label="From Name" />
            <SmtpInput state={state} name="smtp_from_email" label="From Email" type="email" />
            <Toggle state={state} name="smtp_secure" label="Use SSL/TLS (port 465)" />
            <TextField state={state} name="imap_host" label="IMAP host" hint='Blank uses the SMTP host with "smtp." turned into "imap."' />
            <NumberField state={state} name="imap_port" label="IMAP port" fallback={993} />
            <Toggle state={state} name="imap_secure" label="IMAP uses SSL (port 993)" />
            <SelectField state={state} name="mail_history_days" label="Show mail from" options={HISTORY} numeric />
            <button type="button" onClick={() => void state.testSmtp()}>
              Test Connection
            </button>
            {verified && <small>{`Last verified ${new Date(verified).toLocaleString("en-GB")}`}</small>}
          </>
        )}
      </Section>
      <SaveButton state={state} label="Save Templates" />
      <h3>Receipts</h3>
      <Section id="settings-doc-receipt-qr" title="Receipt QR code">
        <Toggle state={state} name="receipt_show_qr_code" label="Show QR code on receipts" />
        {state.form.receipt_show_qr_code === true && (
          <>
            <TextField state={state} name="receipt_qr_url" label="QR Code URL" type="url" hint="e.g. Google Reviews link" />
            <TextField state={state} name="receipt_qr_message" label="Message Above QR" placeholder="Scan to leave us a review!" />
          </>
        )}
      </Section>
      <Section id="settings-doc-receipt-email" title="Email receipt">
        <TextField
          state={state}
          name="receipt_email_subject"
          label="Email subject"
          placeholder="Receipt of purchase — {{receipt_number}}"
          hint="Variables: {{receipt_number}} {{shop_name}}"
        />
      </Section>
      <Section id="settings-doc-receipt-layout" title="Receipt layout options">
        <Toggle state={state} name="receipt_date_time_same_line" label="Date & time on same line" />
        <Toggle state={state} name="receipt_show_date_time_labels" label={'Show "Date:" / "Time:" labels'} />
        <Toggle state={state} name="receipt_items_wrap_names" label="Wrap long product names to multiple lines" />
        <Toggle state={state} name="receipt_show_item_barcode" label="Show item barcode beneath each product" />
        <Toggle state={state} name="receipt_barcode_image" label="Render receipt barcode as scannable image" />
        <Toggle state={state} name="receipt_show_ticket_label" label={'Show "Ticket:" label before receipt number / barcode'} />
        <Toggle state={state} name="receipt_show_staff_name" label="Show staff name on receipts" />
        {state.form.receipt_show_staff_name !== false && (
          <SelectField state={state} name="receipt_staff_name_format" label="Staff name on receipts" options={STAFF_FORMAT} />
        )}
        <SelectField state={state} name="receipt_repair_display" label="Repair payment lines" options={REPAIR_DISPLAY} />
      </Section>
      <DeviceAlignmentPanel />
      <ReceiptTemplateEditor state={state} />
    </>
  );
}
