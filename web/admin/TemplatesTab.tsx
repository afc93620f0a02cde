// The platform's e-mail templates: the list, previews in the branded layout, edits and test sends.
import { useCallback, useEffect, useMemo, useState } from "react";
import { fetchEmailBranding, fetchEmailTemplates, PLATFORM_ADDRESSES, queueTestEmail, type TemplateRow } from "../data/platformAdmin";
import {
  allVariables,
  defaultBranding,
  mergeBranding,
  placeholderOf,
  templatePreview,
  templateVariables,
  type Branding,
} from "./adminRules";
import type { Notify } from "./adminParts";
import { EditTemplateDialog, NewTemplateDialog, TemplatePreviewDialog } from "./TemplateDialogs";

type Open = { kind: "new" } | { kind: "edit"; template: TemplateRow } | { kind: "preview"; template: TemplateRow } | null;

export function TemplatesTab({ notify }: { notify: Notify }) {
  const defaults = useMemo(() => defaultBranding(PLATFORM_ADDRESSES.product, PLATFORM_ADDRESSES.support), []);
  const [templates, setTemplates] = useState<TemplateRow[]>([]);
  const [branding, setBranding] = useState<Branding>(defaults);
  const [loading, setLoading] = useState(true);
  const [open, setOpen] = useState<Open>(null);
  const [sending, setSending] = useState<string | null>(null);

  const load = useCallback(async () => {
    setLoading(true);
    const [list, brand] = await Promise.all([fetchEmailTemplates(), fetchEmailBranding()]);
    setLoading(false);
    if (list.ok) setTemplates(list.value);
    else notify("error", list.error);
    if (brand.ok) setBranding(mergeBranding(brand.value, defaults));
  }, [defaults, notify]);

  useEffect(() => {
    void load();
  }, [load]);

  const sendTest = async (t: TemplateRow) => {
    setSending(t.id);
    const result = await queueTestEmail(
      PLATFORM_ADDRESSES.testRecipient,
      `Test: ${t.purpose}`,
      "<p>This is a test email from Halvorine POS.</p>",
    );
    setSending(null);
    if (!result.ok) return notify("error", result.error);
    notify("success", "Test email queued. Will send when online.");
  };

  const closed = (saved: boolean) => {
    setOpen(null);
    if (saved) void load();
  };

  return (
    <div className="admin-tab" data-testid="admin-templates">
      <header className="admin-tab-head">
        <div>
          <h2>Email Templates</h2>
          <p className="admin-muted">Edit how every system email looks. Test sends include your branding.</p>
        </div>
        <button type="button" className="primary" onClick={() => setOpen({ kind: "new" })}>
          + New Template
        </button>
      </header>
      {loading ? (
        <p className="admin-muted">Loading…</p>
      ) : (
        <table className="admin-table">
          <thead>
            <tr>
              <th>Template</th>
              <th>Subject</th>
              <th>Status</th>
              <th>Actions</th>
            </tr>
          </thead>
          <tbody>
            {templates.map((t) => (
              <tr key={t.id} data-testid="template-row">
                <td>
                  <strong>{t.label || t.purpose}</strong>
                  {t.description && <div className="admin-muted">{t.description}</div>}
                  <div className="admin-variables-list">
                    {templateVariables(t).map((v) => (
                      <code key={v}>{placeholderOf(v)}</code>
                    ))}
                  </div>
                </td>
                <td>{t.subject}</td>
                <td>
                  <span className={t.is_active !== false ? "admin-badge on" : "admin-badge"}>
                    {t.is_active !== false ? "Active" : "Inactive"}
                  </span>
                </td>
                <td className="admin-row-actions">
                  <button type="button" onClick={() => setOpen({ kind: "edit", template: t })}>
                    Edit
                  </button>
                  <button type="button" onClick={() => setOpen({ kind: "preview", template: t })}>
                    Preview
                  </button>
                  <button type="button" disabled={sending === t.id} onClick={() => void sendTest(t)}>
                    {sending === t.id ? <span className="admin-spinner" aria-label="Sending" /> : "Send Test"}
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {open?.kind === "new" && <NewTemplateDialog variables={allVariables(templates)} notify={notify} onDone={closed} />}
      {open?.kind === "edit" && <EditTemplateDialog template={open.template} notify={notify} onDone={closed} />}
      {open?.kind === "preview" && (
        <TemplatePreviewDialog
          label={open.template.label || open.template.purpose}
          html={templatePreview(open.template.body ?? "", branding, PLATFORM_ADDRESSES.product, PLATFORM_ADDRESSES.support)}
          onClose={() => setOpen(null)}
        />
      )}
    </div>
  );
}
