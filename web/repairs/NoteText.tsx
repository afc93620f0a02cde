/**
 * A note's text with the links that sent e-mails leave ("[[mail:id|label]]") shown as buttons that
 * open the stored copy. The copy's body is untrusted: it is sanitised and shown in a frame that runs
 * no scripts.
 */
import DOMPurify from "dompurify";
import { useState } from "react";
import { createPortal } from "react-dom";
import { getStoredMail, type MailMessage } from "../data/mailbox";
import { formatDateTime } from "../settings/formatting";
import { NO_ANSWER_READ_MESSAGE, shownBackendError } from "../data/backendErrors";

const LINK = /\[\[mail:([0-9a-fA-F-]+)\|([^\]]*)\]\]/g;

export function noteParts(text: string): (string | { id: string; label: string })[] {
  const out: (string | { id: string; label: string })[] = [];
  let at = 0;
  for (const m of text.matchAll(LINK)) {
    if (m.index! > at) out.push(text.slice(at, m.index));
    out.push({ id: m[1], label: m[2] || "View email" });
    at = m.index! + m[0].length;
  }
  if (at < text.length) out.push(text.slice(at));
  return out;
}

export function NoteText({ text, shopId }: { text: string; shopId: string | null }) {
  const [open, setOpen] = useState<{ mail?: MailMessage; error?: string } | null>(null);
  const show = async (id: string) => {
    if (!shopId) return setOpen({ error: "Open a shop before viewing this email." });
    try {
      setOpen({ mail: await getStoredMail(shopId, id) });
    } catch (err) {
      setOpen({ error: shownBackendError(err, "Could not open that email.", NO_ANSWER_READ_MESSAGE) });
    }
  };
  const to = (m: MailMessage) => (Array.isArray(m.to_addresses) ? m.to_addresses.join(", ") : m.to_addresses) || "—";
  return (
    <>
      {noteParts(text).map((p, i) =>
        typeof p === "string" ? (
          <span key={i}>{p}</span>
        ) : (
          <button key={i} type="button" className="note-mail-link" onClick={() => void show(p.id)}>
            {p.label}
          </button>
        ),
      )}
      {open &&
        createPortal(
          <div className="repairs-cover" role="dialog" aria-label={open.mail?.subject || "Email"}>
            <div className="repairs-dialog" style={{ width: "min(720px, 95vw)", maxWidth: "95vw" }}>
              {open.error ? (
                <p role="alert" className="repairs-error">
                  {open.error}
                </p>
              ) : (
                <>
                  <h3>{open.mail!.subject || "Email"}</h3>
                  <p className="repairs-sub">
                    To {to(open.mail!)} · {open.mail!.created_at ? formatDateTime(open.mail!.created_at) : ""}
                  </p>
                  <iframe
                    title="Email"
                    sandbox=""
                    style={{ width: "100%", height: "50vh", border: "1px solid #ddd" }}
                    srcDoc={DOMPurify.sanitize(open.mail!.html || "<p>No message body.</p>")}
                  />
                </>
              )}
              <div className="repairs-dialog-actions">
                <button type="button" onClick={() => setOpen(null)}>
                  Close
                </button>
              </div>
            </div>
          </div>,
          document.body,
        )}
    </>
  );
}
