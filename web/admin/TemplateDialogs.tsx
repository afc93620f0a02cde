// Creating, editing and previewing a platform e-mail template.
import { useRef, useState } from "react";
import { createEmailTemplate, updateEmailTemplate, type TemplateRow } from "../data/platformAdmin";
import { insertAtCursor, newTemplateError, placeholderOf, placeholdersIn, templateVariables } from "./adminRules";
import { AdminDialog, PreviewFrame, type Notify } from "./adminParts";

/** The body field with buttons that put a placeholder where the cursor is. */
function BodyEditor({
  value,
  onChange,
  variables,
  hint,
}: {
  value: string;
  onChange: (v: string) => void;
  variables: string[];
  hint: string;
}) {
  const area = useRef<HTMLTextAreaElement>(null);
  const insert = (name: string) => {
    const el = area.current;
    const next = insertAtCursor(value, el?.selectionStart ?? value.length, el?.selectionEnd ?? value.length, placeholderOf(name));
    onChange(next.text);
    requestAnimationFrame(() => {
      el?.focus();
      el?.setSelectionRange(next.cursor, next.cursor);
    });
  };
  return (
    <>
      <label className="admin-field">
        Body (HTML)
        <textarea ref={area} rows={10} value={value} onChange={(e) => onChange(e.target.value)} />
      </label>
      {variables.length > 0 && (
        <div className="admin-variables">
          <span>{hint}</span>
          {variables.map((v) => (
            <button key={v} type="button" onClick={() => insert(v)}>
              {placeholderOf(v)}
            </button>
          ))}
        </div>
      )}
    </>
  );
}

export function NewTemplateDialog({
  variables,
  notify,
  onDone,
}: {
  variables: string[];
  notify: Notify;
  onDone: (saved: boolean) => void;
}) {
  const [form, setForm] = useState({ purpose: "", label: "", subject: "", body: "" });
  const [saving, setSaving] = useState(false);
  const field = (key: "purpose" | "label" | "subject", label: string, placeholder: string) => (
    <label className="admin-field">
      {label}
      <input placeholder={placeholder} value={form[key]} onChange={(e) => setForm({ ...form, [key]: e.target.value })} />
    </label>
  );
  const save = async () => {
    const problem = newTemplateError(form);
    if (problem) return notify("error", problem);
    setSaving(true);
    const used = placeholdersIn(`${form.subject}\n${form.body}`);
    const result = await createEmailTemplate({ ...form, purpose: form.purpose.trim(), label: form.label.trim(), variables: used });
    setSaving(false);
    if (!result.ok) return notify("error", result.error || "Failed to save.");
    notify("success", "Template created.");
    onDone(true);
  };
  return (
    <AdminDialog title="Create New Template" onClose={() => onDone(false)}>
      {field("purpose", "Purpose Key", "e.g. welcome_shop")}
      {field("label", "Label", "e.g. Welcome Email")}
      {field("subject", "Subject", "Email subject line")}
      <BodyEditor value={form.body} onChange={(body) => setForm({ ...form, body })} variables={variables} hint="Insert variable:" />
      <div className="admin-actions">
        <button type="button" onClick={() => onDone(false)}>
          Cancel
        </button>
        <button type="button" className="primary" disabled={saving} onClick={() => void save()}>
          {saving ? "Saving..." : "Create Template"}
        </button>
      </div>
    </AdminDialog>
  );
}

export function EditTemplateDialog({
  template,
  notify,
  onDone,
}: {
  template: TemplateRow;
  notify: Notify;
  onDone: (saved: boolean) => void;
}) {
  const [subject, setSubject] = useState(template.subject ?? "");
  const [body, setBody] = useState(template.body ?? "");
  const [active, setActive] = useState(template.is_active !== false);
  const [saving, setSaving] = useState(false);
  const label = template.label || template.purpose;
  const save = async () => {
    setSaving(true);
    const result = await updateEmailTemplate(template.id, { subject, body, is_active: active });
    setSaving(false);
    if (!result.ok) return notify("error", result.error || "Failed to save.");
    notify("success", "Template saved.");
    onDone(true);
  };
  return (
    <AdminDialog title={`Edit Template — ${label}`} onClose={() => onDone(false)}>
      <label className="admin-field">
        Subject
        <input value={subject} onChange={(e) => setSubject(e.target.value)} />
      </label>
      <BodyEditor value={body} onChange={setBody} variables={templateVariables(template)} hint="Click to insert:" />
      <label className="admin-check">
        <input type="checkbox" checked={active} onChange={(e) => setActive(e.target.checked)} />
        Active
      </label>
      <div className="admin-actions">
        <button type="button" onClick={() => onDone(false)}>
          Cancel
        </button>
        <button type="button" className="primary" disabled={saving} onClick={() => void save()}>
          {saving ? "Saving..." : "Save Template"}
        </button>
      </div>
    </AdminDialog>
  );
}

export function TemplatePreviewDialog({ label, html, onClose }: { label: string; html: string; onClose: () => void }) {
  return (
    <AdminDialog title={`Live Preview — ${label}`} onClose={onClose}>
      <PreviewFrame title={`Preview of ${label}`} html={html} testId="template-preview" />
    </AdminDialog>
  );
}
