// Small pieces every console tab uses: the message callback, count cards, the sandboxed preview frame
// and a plain dialog.
import type { ReactNode } from "react";

export type Notify = (type: "success" | "error", text: string) => void;

export function CountCards({ cards }: { cards: [string, number | null][] }) {
  return (
    <div className="admin-cards">
      {cards.map(([label, value]) => (
        <div key={label} className="admin-card">
          <span className="admin-card-label">{label}</span>
          <strong className="admin-card-value">{value ?? "—"}</strong>
        </div>
      ))}
    </div>
  );
}

/** A preview of e-mail HTML: no scripts, no same-origin access, nothing but images loads inside. */
export function PreviewFrame({ title, html, testId }: { title: string; html: string; testId?: string }) {
  return <iframe className="admin-preview" title={title} sandbox="" srcDoc={html} data-testid={testId} />;
}

export function AdminDialog({ title, onClose, children }: { title: string; onClose: () => void; children: ReactNode }) {
  return (
    <div className="admin-overlay" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="admin-dialog" role="dialog" aria-modal="true" aria-label={title}>
        <header>
          <h2>{title}</h2>
          <button type="button" aria-label="Close" onClick={onClose}>
            ✕
          </button>
        </header>
        {children}
      </div>
    </div>
  );
}

/** "Reset" reloads what is stored; "Save Changes" stores the form. */
export function SaveBar({ saving, onReset, onSave }: { saving: boolean; onReset: () => void; onSave: () => void }) {
  return (
    <div className="admin-actions">
      <button type="button" onClick={onReset}>
        Reset
      </button>
      <button type="button" className="primary" disabled={saving} onClick={onSave}>
        {saving ? "Saving..." : "Save Changes"}
      </button>
    </div>
  );
}
