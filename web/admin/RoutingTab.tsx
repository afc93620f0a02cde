// Which of the platform's inboxes handles each kind of automated e-mail, and whether it is sent.
import { useCallback, useEffect, useState } from "react";
import { fetchEmailRouting, saveEmailRoutes } from "../data/platformAdmin";
import { PLATFORM_INBOXES, routingLines, type RouteLine } from "./adminRules";
import { SaveBar, type Notify } from "./adminParts";

export function RoutingTab({ notify, userId }: { notify: Notify; userId: string | null }) {
  const [lines, setLines] = useState<RouteLine[]>(() => routingLines([]));
  const [saving, setSaving] = useState(false);

  const load = useCallback(async () => {
    const result = await fetchEmailRouting();
    if (result.ok) setLines(routingLines(result.value));
    else notify("error", result.error || "Failed to load routing");
  }, [notify]);

  useEffect(() => {
    void load();
  }, [load]);

  const change = (purpose: string, patch: Partial<RouteLine>) =>
    setLines((ls) => ls.map((l) => (l.purpose === purpose ? { ...l, ...patch } : l)));

  const save = async () => {
    if (!userId) return notify("error", "Not authenticated");
    setSaving(true);
    const result = await saveEmailRoutes(lines);
    setSaving(false);
    if (!result.ok) return notify("error", result.error || "Failed to save.");
    notify("success", "Email routing saved successfully.");
  };

  return (
    <div className="admin-tab" data-testid="admin-routing">
      <header className="admin-tab-head">
        <div>
          <h2>Email Routing Configuration</h2>
          <p className="admin-muted">{PLATFORM_INBOXES.length} available inboxes</p>
          <p>
            Each type of automated email is handled by one of the platform&apos;s inboxes. Changes take effect for new emails immediately.
          </p>
        </div>
      </header>
      <table className="admin-table">
        <thead>
          <tr>
            <th>Purpose</th>
            <th>Inbox</th>
            <th>Active</th>
          </tr>
        </thead>
        <tbody>
          {lines.map((l) => (
            <tr key={l.purpose}>
              <td>
                <strong>{l.label}</strong>
                <div className="admin-muted">{l.description}</div>
              </td>
              <td>
                <select
                  aria-label={`Inbox for ${l.label}`}
                  value={l.email_address}
                  disabled={!l.is_active}
                  onChange={(e) => change(l.purpose, { email_address: e.target.value })}
                >
                  {!(PLATFORM_INBOXES as readonly string[]).includes(l.email_address) && (
                    <option value={l.email_address}>{l.email_address}</option>
                  )}
                  {PLATFORM_INBOXES.map((inbox) => (
                    <option key={inbox} value={inbox}>
                      {inbox}
                    </option>
                  ))}
                </select>
              </td>
              <td>
                <label className="admin-toggle">
                  <input
                    type="checkbox"
                    role="switch"
                    aria-label={`${l.label} active`}
                    checked={l.is_active}
                    onChange={(e) => change(l.purpose, { is_active: e.target.checked })}
                  />
                </label>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      <section>
        <h3>Available Inboxes</h3>
        <ul className="admin-inboxes">
          {PLATFORM_INBOXES.map((inbox) => (
            <li key={inbox}>{inbox}</li>
          ))}
        </ul>
      </section>
      <SaveBar saving={saving} onReset={() => void load()} onSave={() => void save()} />
    </div>
  );
}
