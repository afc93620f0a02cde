// Settings → Documents → Emails: the repair intake and welcome templates and the ready-for-collection list.
import { useId } from "react";
import { generateUuid } from "../../data/storage";
import type { SettingsFormState } from "./useSettingsForm";

interface Template {
  id?: string;
  name?: string;
  subject: string;
  body: string;
}

function TemplateFields({
  template,
  onChange,
  subjectPlaceholder,
  bodyLabel,
}: {
  template: Template;
  onChange: (t: Template) => void;
  subjectPlaceholder?: string;
  bodyLabel: string;
}) {
  const ids = { subject: useId(), body: useId() };
  return (
    <>
      <label htmlFor={ids.subject}>Subject</label>
      <input
        id={ids.subject}
        placeholder={subjectPlaceholder}
        value={template.subject ?? ""}
        onChange={(e) => onChange({ ...template, subject: e.target.value })}
      />
      <label htmlFor={ids.body}>{bodyLabel}</label>
      <textarea id={ids.body} rows={6} value={template.body ?? ""} onChange={(e) => onChange({ ...template, body: e.target.value })} />
    </>
  );
}

const asTemplate = (v: unknown): Template => (v && typeof v === "object" ? (v as Template) : { subject: "", body: "" });

export function RepairIntakeEmail({ state }: { state: SettingsFormState }) {
  return (
    <div className="settings-field">
      <h4>Repair intake email</h4>
      <small>
        Variables:{" "}
        {"{{shop_name}} {{shop_address}} {{shop_phone}} {{ticket_number}} {{customer_name}} {{device}} {{quoted_price}} {{staff_member}}"}
      </small>
      <TemplateFields
        template={asTemplate(state.form.repair_intake_email_template)}
        bodyLabel="Body (HTML)"
        onChange={(t) => state.setField("repair_intake_email_template", t)}
      />
    </div>
  );
}

export function WelcomeEmail({ state }: { state: SettingsFormState }) {
  return (
    <div className="settings-field">
      <small>
        Variables: {"{{customer_name}} {{shop_name}} {{shop_phone}} {{ticket_number}} {{current_staff_name}} {{staff_member}} {{device}}"}
      </small>
      <TemplateFields
        template={asTemplate(state.form.repair_welcome_email_template)}
        subjectPlaceholder="Your repair ticket — {{ticket_number}}"
        bodyLabel="Welcome email body (HTML)"
        onChange={(t) => state.setField("repair_welcome_email_template", t)}
      />
    </div>
  );
}

export function ReadyEmails({ state }: { state: SettingsFormState }) {
  const list = (Array.isArray(state.form.ready_email_templates) ? state.form.ready_email_templates : []) as Template[];
  const put = (next: Template[]) => state.setField("ready_email_templates", next);
  return (
    <div className="settings-field">
      <h4>Ready for collection emails</h4>
      <small>
        Variables:{" "}
        {
          "{{shop_name}} {{shop_address}} {{shop_phone}} {{ticket_number}} {{customer_name}} {{device}} {{due}} {{items_total}} {{grand_total}}"
        }
      </small>
      {list.map((t, i) => (
        <fieldset key={t.id ?? i}>
          <input
            aria-label="Template name"
            value={t.name ?? ""}
            onChange={(e) => put(list.map((x, j) => (j === i ? { ...x, name: e.target.value } : x)))}
          />
          <TemplateFields template={t} bodyLabel="Email body (HTML)" onChange={(next) => put(list.map((x, j) => (j === i ? next : x)))} />
          <button type="button" aria-label="Remove template" onClick={() => put(list.filter((_, j) => j !== i))}>
            ×
          </button>
        </fieldset>
      ))}
      <button type="button" onClick={() => put([...list, { id: generateUuid(), name: "New Template", subject: "", body: "" }])}>
        Add Ready Email Template
      </button>
    </div>
  );
}
