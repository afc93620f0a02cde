// Writing an e-mail, about a repair or not: To, Cc, Bcc, subject, a quick template from the shop's
// mailbox, the rich-text body, files and the repair's short ticket as attachments; it sends (queued
// when it cannot go now, files kept), keeps the sent copy or notes it on the repair, or saves a draft.
import "./compose.css";
import { useEffect, useRef, useState } from "react";
import { sendEmailOrQueue } from "../data/emailSend";
import { listMailTemplates, recordSentMail, saveDraftMail, type MailTemplate } from "../data/mailbox";
import type { EmailAttachmentInput } from "../data/webService";
import { findEmailAddresses } from "../shared/emailAddresses";
import {
  applyMailTemplate,
  composeAddresses,
  composerTitle,
  templateValues,
  ticketPdfBase64,
  ticketPdfFilename,
  type ComposeRepair,
} from "./composeRules";
import { MAX_FILE_BYTES, readFileAsAttachment, splitAttachments, type ComposeAttachment } from "./attachments";
import { EmailEditor } from "./EmailEditor";
import { sanitizeComposedHtml } from "./safeCompose";
import type { Result } from "../shared/result";
import { shownBackendError } from "../data/backendErrors";

export interface ComposeInitial {
  id?: string;
  to?: string;
  cc?: string;
  bcc?: string;
  subject?: string;
  html?: string;
  attachments?: unknown[] | null;
}

export interface ComposeTarget {
  shopId: string;
  fromName: string | null;
  fromAddress: string | null;
  staff: { id?: string | null; name?: string | null };
  repair?: ComposeRepair | null;
  /** Notes a sent e-mail on its repair (and keeps the sent copy). */
  logToRepair?: (sent: { to: string; subject: string; html: string }) => Promise<Result>;
}

export interface ComposeOutcome {
  message: string;
  tone: "info" | "error";
}

const errorText = (e: unknown, fallback: string) => shownBackendError(e, fallback);

export function RepairEmailComposer(props: {
  target: ComposeTarget;
  initial?: ComposeInitial;
  title?: string;
  onClose: () => void;
  onSaved: (outcome: ComposeOutcome) => void;
}) {
  const { target, initial = {} } = props;
  const repair = target.repair ?? null;
  const ticket = templateValues(repair).ticket;
  const [to, setTo] = useState(initial.to ?? (typeof repair?.email === "string" ? repair.email : ""));
  const [cc, setCc] = useState(initial.cc ?? "");
  const [bcc, setBcc] = useState(initial.bcc ?? "");
  const [subject, setSubject] = useState(initial.subject ?? (ticket ? `Repair ${ticket}` : ""));
  const [html, setHtml] = useState(initial.html ?? "<p><br></p>");
  const [start] = useState(() => splitAttachments(initial.attachments));
  const [files, setFiles] = useState<ComposeAttachment[]>(start.kept);
  const [withTicket, setWithTicket] = useState(false);
  const [templates, setTemplates] = useState<MailTemplate[]>([]);
  const [templateId, setTemplateId] = useState("");
  const [busy, setBusy] = useState<"send" | "draft" | null>(null);
  const [error, setError] = useState<string | null>(null);
  const filePicker = useRef<HTMLInputElement>(null);
  const close = useRef(props.onClose);
  close.current = props.onClose;
  const title = composerTitle(props.title, repair);

  // The shop whose templates the list holds; until they are read the list says it is busy.
  const [templatesOf, setTemplatesOf] = useState<string | null>(null);
  useEffect(() => {
    let alive = true;
    const shown = (list: MailTemplate[]) => {
      if (!alive) return;
      setTemplates(list);
      setTemplatesOf(target.shopId);
    };
    listMailTemplates(target.shopId).then(shown, () => shown([]));
    return () => {
      alive = false;
    };
  }, [target.shopId]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && close.current();
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, []);

  const pickTemplate = (id: string) => {
    setTemplateId(id);
    const t = templates.find((x) => x.id === id);
    if (!t) return;
    const filled = applyMailTemplate(t, repair);
    setSubject(filled.subject);
    setHtml(filled.html || "<p><br></p>");
  };

  const addFiles = async (list: FileList | null) => {
    setError(null);
    for (const file of Array.from(list ?? [])) {
      if (file.size > MAX_FILE_BYTES) {
        setError(`${file.name} is too large to attach (at most 15 MB).`);
        continue;
      }
      try {
        const read = await readFileAsAttachment(file);
        setFiles((f) => [...f, read]);
      } catch (e) {
        setError(errorText(e, `Could not read ${file.name}.`));
      }
    }
  };

  const send = async () => {
    setError(null);
    const composed = composeAddresses({ to, cc, bcc, subject });
    if (!composed.ok) return setError(composed.error);
    const fields = composed.value;
    const attachments: EmailAttachmentInput[] = [...files];
    if (withTicket && repair) {
      try {
        attachments.push({ filename: ticketPdfFilename(repair), content: ticketPdfBase64(repair), contentType: "application/pdf" });
      } catch {
        // Never sent without the ticket it says it carries.
        return setError("Could not prepare the ticket PDF.");
      }
    }
    const body = sanitizeComposedHtml(html);
    setBusy("send");
    const sent = await sendEmailOrQueue({
      to: fields.to.join(", "),
      ...(fields.cc.length ? { cc: fields.cc } : {}),
      ...(fields.bcc.length ? { bcc: fields.bcc } : {}),
      subject: fields.subject,
      html: body,
      shop_id: target.shopId,
      from_name: target.fromName,
      from_address: target.fromAddress,
      purpose: "repair_notification",
      attachments,
    });
    if (!sent.success) {
      setBusy(null);
      return setError(sent.error || "Could not send the email.");
    }
    const count = attachments.length;
    let outcome: ComposeOutcome = {
      tone: "info",
      message: sent.queued
        ? count
          ? `Email queued with ${count} attachment${count === 1 ? "" : "s"}. Will send when online.`
          : "Email queued. Will send when online."
        : `Email sent to ${fields.to.join(", ")}`,
    };
    if (repair && target.logToRepair) {
      const logged = await target.logToRepair({ to: fields.to.join(", "), subject: fields.subject, html: body });
      if (!logged.ok)
        outcome = { tone: "error", message: `The email was sent. The repair note could not be saved: ${logged.error || "unknown error"}` };
    } else {
      await recordSentMail({
        shopId: target.shopId,
        fromAddress: target.fromAddress,
        to_addresses: fields.to,
        cc_addresses: fields.cc,
        bcc_addresses: fields.bcc,
        subject: fields.subject,
        html: body,
        staff_name: target.staff.name ?? null,
        staff_id: target.staff.id ?? null,
        // Names and types only: the stored copy does not keep the files.
        attachments: attachments.map((a) => ({ filename: a.filename, contentType: a.contentType, content: "" })),
      });
    }
    setBusy(null);
    props.onSaved(outcome);
    props.onClose();
  };

  const saveDraft = async () => {
    setError(null);
    setBusy("draft");
    try {
      await saveDraftMail({
        shopId: target.shopId,
        ...(initial.id ? { id: initial.id } : {}),
        to_addresses: findEmailAddresses(to),
        cc_addresses: findEmailAddresses(cc),
        bcc_addresses: findEmailAddresses(bcc),
        subject,
        html: sanitizeComposedHtml(html),
        staff_name: target.staff.name ?? null,
        staff_id: target.staff.id ?? null,
        repair_id: repair?.id ?? null,
        attachments: files,
      });
      setBusy(null);
      props.onSaved({ tone: "info", message: "Draft saved." });
      props.onClose();
    } catch (e) {
      setBusy(null);
      setError(errorText(e, "Could not save the draft."));
    }
  };

  return (
    <div className="compose-cover" role="dialog" aria-modal="true" aria-label={title} data-testid="mail-composer">
      <div className="compose-dialog">
        <header>
          <h2>{title}</h2>
          <button type="button" aria-label="Close" onClick={props.onClose}>
            ✕
          </button>
        </header>
        <label>
          Quick template
          <select value={templateId} onChange={(e) => pickTemplate(e.target.value)} aria-busy={templatesOf !== target.shopId}>
            <option value="">Write a new message</option>
            {templates.map((t) => (
              <option key={t.id} value={t.id}>
                {t.name || "(no name)"}
              </option>
            ))}
          </select>
        </label>
        <label>
          To <input value={to} onChange={(e) => setTo(e.target.value)} autoFocus={!to} />
        </label>
        <label>
          Cc <input value={cc} placeholder="optional, separate addresses with commas" onChange={(e) => setCc(e.target.value)} />
        </label>
        <label>
          Bcc <input value={bcc} placeholder="optional, hidden from other recipients" onChange={(e) => setBcc(e.target.value)} />
        </label>
        <label>
          Subject <input value={subject} onChange={(e) => setSubject(e.target.value)} />
        </label>
        <EmailEditor value={html} onChange={setHtml} />
        <div className="compose-files">
          <button type="button" onClick={() => filePicker.current?.click()}>
            Attach files
          </button>
          <input
            ref={filePicker}
            type="file"
            multiple
            hidden
            data-testid="compose-files"
            onChange={(e) => {
              const list = e.target.files;
              void addFiles(list).finally(() => {
                e.target.value = "";
              });
            }}
          />
          {repair && ticket && (
            <label className="compose-check">
              <input type="checkbox" checked={withTicket} onChange={(e) => setWithTicket(e.target.checked)} /> Attach repair ticket PDF
            </label>
          )}
          <ul aria-label="Attachments">
            {files.map((f, i) => (
              <li key={`${f.filename}-${i}`}>
                {f.filename}{" "}
                <button
                  type="button"
                  aria-label={`Remove ${f.filename}`}
                  onClick={() => setFiles((list) => list.filter((_, j) => j !== i))}
                >
                  ✕
                </button>
              </li>
            ))}
            {start.missing.map((name) => (
              <li key={`missing-${name}`} className="compose-missing">
                {name} — not kept with the message, not attached
              </li>
            ))}
          </ul>
        </div>
        {error && (
          <p className="compose-error" role="alert">
            {error}
          </p>
        )}
        <div className="compose-actions">
          <button type="button" onClick={() => void saveDraft()} disabled={busy !== null}>
            {busy === "draft" ? "Saving…" : "Save draft"}
          </button>
          <button type="button" className="primary" onClick={() => void send()} disabled={busy !== null}>
            {busy === "send" ? "Sending…" : "Send"}
          </button>
        </div>
      </div>
    </div>
  );
}
