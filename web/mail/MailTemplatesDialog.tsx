// "Quick-send templates": the shop's mailbox templates, listed, written and deleted; the composer
// offers them as its quick templates.
import "../compose/compose.css";
import { useEffect, useState } from "react";
import { deleteMailTemplate, listMailTemplates, saveMailTemplate, type MailTemplate } from "../data/mailbox";
import { EmailEditor } from "../compose/EmailEditor";
import { sanitizeComposedHtml } from "../compose/safeCompose";
import { mailErrorText } from "./useMailList";

type Editing = Omit<MailTemplate, "id"> & { id?: string };

const NEW_TEMPLATE: Editing = { name: "", subject: "", body_html: "<p></p>", include_customer: true, include_device: true };

export function MailTemplatesDialog({ shopId, onClose }: { shopId: string; onClose: () => void }) {
  const [templates, setTemplates] = useState<MailTemplate[]>([]);
  const [editing, setEditing] = useState<Editing | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let alive = true;
    listMailTemplates(shopId)
      .then((list) => alive && setTemplates(list))
      .catch(() => alive && setTemplates([]));
    return () => {
      alive = false;
    };
  }, [shopId]);

  const save = async () => {
    if (!editing) return;
    if (!editing.name.trim()) return;
    setBusy(true);
    setError(null);
    try {
      const stored = await saveMailTemplate(shopId, {
        ...editing,
        name: editing.name.trim(),
        body_html: sanitizeComposedHtml(editing.body_html),
      });
      setTemplates((list) => [stored, ...list.filter((t) => t.id !== stored.id && t.id !== editing.id)]);
      setEditing(null);
    } catch (e) {
      setError(mailErrorText(e, "Could not save the template."));
    } finally {
      setBusy(false);
    }
  };

  const remove = async (t: MailTemplate) => {
    setError(null);
    try {
      await deleteMailTemplate(shopId, t.id);
      setTemplates((list) => list.filter((x) => x.id !== t.id));
    } catch (e) {
      setError(mailErrorText(e, "Could not delete the template."));
    }
  };

  const set = (patch: Partial<Editing>) => setEditing((e) => (e ? { ...e, ...patch } : e));

  return (
    <div className="compose-cover" role="dialog" aria-modal="true" aria-label="Quick-send templates" data-testid="mail-templates">
      <div className="compose-dialog">
        <header>
          <h2>Quick-send templates</h2>
          <button type="button" aria-label="Close" onClick={onClose}>
            ✕
          </button>
        </header>
        <p className="mail-meta">
          Use <code>{"{{customer_name}}"}</code>, <code>{"{{first_name}}"}</code>, <code>{"{{device}}"}</code> and{" "}
          <code>{"{{ticket}}"}</code>. Name and device can also be added automatically when a template is used from a repair.
        </p>
        {editing ? (
          <>
            <label>
              Template name <input value={editing.name} onChange={(e) => set({ name: e.target.value })} autoFocus />
            </label>
            <label>
              Subject <input value={editing.subject} onChange={(e) => set({ subject: e.target.value })} />
            </label>
            <EmailEditor value={editing.body_html} onChange={(body_html) => set({ body_html })} label="Template body" />
            <label className="compose-check">
              <input type="checkbox" checked={editing.include_customer} onChange={(e) => set({ include_customer: e.target.checked })} /> Add
              the customer name if it is not already in the message
            </label>
            <label className="compose-check">
              <input type="checkbox" checked={editing.include_device} onChange={(e) => set({ include_device: e.target.checked })} /> Add the
              device and ticket number if they are not already in the message
            </label>
            {error && (
              <p className="compose-error" role="alert">
                {error}
              </p>
            )}
            <div className="compose-actions">
              <button type="button" onClick={() => setEditing(null)} disabled={busy}>
                Cancel
              </button>
              <button type="button" className="primary" onClick={() => void save()} disabled={busy || !editing.name.trim()}>
                Save template
              </button>
            </div>
          </>
        ) : (
          <>
            <ul className="mail-template-list">
              {templates.map((t) => (
                <li key={t.id}>
                  <span>
                    <strong>{t.name || "(no name)"}</strong> {t.subject}
                  </span>
                  <button type="button" onClick={() => setEditing({ ...t })}>
                    Edit
                  </button>
                  <button type="button" onClick={() => void remove(t)}>
                    Delete
                  </button>
                </li>
              ))}
            </ul>
            {error && (
              <p className="compose-error" role="alert">
                {error}
              </p>
            )}
            <div className="compose-actions">
              <button type="button" className="primary" onClick={() => setEditing({ ...NEW_TEMPLATE })}>
                New template
              </button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}
