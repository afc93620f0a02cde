/**
 * The dialog that e-mails a repair's ticket (after an intake, from the detail view) or the
 * ready-for-collection message: recipient, subject, format, the ticket's fields, a preview that runs
 * no scripts, and the HTML to edit by hand.
 */
import "./repairEmailDialog.css";
import { useEffect, useMemo, useState } from "react";
import type { ShopSettings } from "../settings/settingsKeys";
import { TICKET_SECTION_NAMES } from "../print/sectionNames";
import type { ReceiptTemplateSection } from "../print/receiptTypes";
import type { Repair, StaffRef } from "./repairRecord";
import {
  asksEmailFormat,
  defaultEmailFormat,
  emailSections,
  fillRepairPlaceholders,
  fillRepairSubject,
  readyTemplates,
  sendTicketEmail,
  templateOf,
  ticketEmailBody,
  type EmailFormat,
  type EmailPurpose,
  type SendOutcome,
  type TicketEmailRequest,
} from "./repairEmail";
import { ticketPaidAmounts, ticketSections } from "./repairTicket";

export interface RepairEmailDialogProps {
  shopId: string;
  repair: Repair;
  settings: ShopSettings | null;
  staff: StaffRef;
  purpose: EmailPurpose;
  onClose: (outcome: SendOutcome | null) => void;
}

export function RepairEmailDialog({ shopId, repair, settings, staff, purpose, onClose }: RepairEmailDialogProps) {
  const ready = purpose === "repair_ready";
  const templates = useMemo(() => readyTemplates(settings), [settings]);
  const [readyId, setReadyId] = useState(templates[0]?.id ?? "");
  const ctx = { settings, currentStaffName: staff.name };
  const intake = templateOf(settings?.repair_intake_email_template);
  const readyTemplate = templates.find((t) => t.id === readyId);
  const shopName = (typeof settings?.shop_name === "string" && settings.shop_name) || "Halvorine POS";
  const [format, setFormat] = useState<EmailFormat>(ready ? "inline_ticket" : defaultEmailFormat(settings));
  const introTemplate = ready ? (readyTemplate?.body ?? "") : (intake.body ?? "");
  const subjectFor = (f: EmailFormat) => {
    if (ready) return readyTemplate ? fillRepairSubject(readyTemplate.subject ?? "", repair, ctx) : "";
    const welcome = templateOf(settings?.repair_welcome_email_template).subject?.trim();
    if (f === "welcome_pdf" && welcome) return fillRepairSubject(welcome, repair, { ...ctx, welcome: true });
    return intake.subject?.trim()
      ? fillRepairSubject(intake.subject, repair, ctx)
      : `Repair Ticket ${String(repair.ticket_number ?? "")} — ${shopName}`;
  };
  const [to, setTo] = useState(typeof repair.email === "string" ? repair.email : "");
  const [subject, setSubject] = useState(() => subjectFor(format));
  const [sections, setSections] = useState<ReceiptTemplateSection[]>(() => emailSections(ticketSections(settings)));
  const [paidOf, setPaidOf] = useState<((r: Repair) => number) | undefined>(undefined);
  const [edited, setEdited] = useState<string | null>(null);
  const [editing, setEditing] = useState(false);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let alive = true;
    void ticketPaidAmounts(shopId, [repair]).then((f) => alive && setPaidOf(() => f));
    return () => {
      alive = false;
    };
  }, [shopId, repair]);

  const request: TicketEmailRequest = {
    shopId,
    repair,
    settings,
    sections,
    purpose,
    introHtml: fillRepairPlaceholders(introTemplate, repair, ctx),
    ticketTitle: ready ? "REPAIR TICKET — READY FOR COLLECTION" : undefined,
    format,
    currentStaffName: staff.name,
    paidOf,
  };
  let built = "";
  let buildError: string | null = null;
  try {
    built = ticketEmailBody(request);
  } catch {
    buildError = "Could not rebuild email from template.";
  }
  const html = edited ?? built;

  if (ready && templates.length === 0) {
    return (
      <div className="repairs-cover" role="dialog" aria-label="Send Ready for Collection Email">
        <div className="repairs-dialog">
          <h3>Send Ready for Collection Email</h3>
          <p>No ready email templates configured. Add templates in Settings.</p>
          <div className="repairs-dialog-actions">
            <button type="button" onClick={() => onClose(null)}>
              Close
            </button>
          </div>
        </div>
      </div>
    );
  }

  const send = async () => {
    setError(null);
    if (!to.trim()) return setError("Please enter a recipient email address.");
    setSending(true);
    const outcome = await sendTicketEmail(request, { to, subject, html, format }, staff);
    setSending(false);
    if (!outcome.ok) return setError(outcome.error || "Failed to send email.");
    onClose(outcome.value);
  };

  const title = ready ? "Send Ready for Collection Email" : "Email Repair Ticket";
  return (
    <div className="repairs-cover" role="dialog" aria-label={title}>
      <div className="repairs-dialog repair-email-dialog">
        <h3>{title}</h3>
        {ready && (
          <label className="repair-email-field">
            Select Template{" "}
            <select
              value={readyId}
              onChange={(e) => {
                setReadyId(e.target.value);
                const t = templates.find((x) => x.id === e.target.value);
                if (t) setSubject(fillRepairSubject(t.subject ?? "", repair, ctx));
                setEdited(null);
              }}
            >
              <option value="">Choose a template...</option>
              {templates.map((t) => (
                <option key={t.id} value={t.id}>
                  {t.name}
                </option>
              ))}
            </select>
          </label>
        )}
        <label className="repair-email-field">
          To <input type="email" value={to} onChange={(e) => setTo(e.target.value)} />
        </label>
        <label className="repair-email-field">
          Subject <input value={subject} onChange={(e) => setSubject(e.target.value)} />
        </label>
        {!ready && asksEmailFormat(settings) && (
          <fieldset>
            {(
              [
                ["inline_ticket", "Full ticket in email", "The full repair ticket is included in the email body (same as print)."],
                [
                  "welcome_pdf",
                  "Welcome letter + PDF ticket",
                  "A friendly message in the email body with the repair ticket attached as a PDF.",
                ],
              ] as const
            ).map(([value, label, hint]) => (
              <label key={value}>
                <input
                  type="radio"
                  checked={format === value}
                  onChange={() => {
                    setFormat(value);
                    setSubject(subjectFor(value));
                    setEdited(null);
                  }}
                />{" "}
                {label} <span className="repairs-sub">{hint}</span>
              </label>
            ))}
          </fieldset>
        )}
        {ready && <p className="repairs-sub">The full repair ticket (same as print) is included below this message in the email.</p>}
        {!ready && (
          <details>
            <summary>Fields to include in email (same as print ticket)</summary>
            <ul className="print-preview-fields">
              {sections
                .filter((s) => s.type !== "spacer")
                .map((s) => (
                  <li key={s.id}>
                    <label>
                      <input
                        type="checkbox"
                        checked={s.enabled}
                        disabled={edited !== null || s.type === "pin" || s.type === "lock_pattern"}
                        onChange={() => setSections((list) => list.map((x) => (x.id === s.id ? { ...x, enabled: !x.enabled } : x)))}
                      />{" "}
                      {TICKET_SECTION_NAMES[s.type] ?? s.type}
                    </label>
                  </li>
                ))}
            </ul>
          </details>
        )}
        <div className="repairs-dialog-actions">
          <button type="button" aria-pressed={!editing} onClick={() => setEditing(false)}>
            Preview
          </button>
          <button
            type="button"
            aria-pressed={editing}
            onClick={() => {
              setEditing(true);
              setEdited(html);
            }}
          >
            {"</> Edit HTML"}
          </button>
          {edited !== null && (
            <button
              type="button"
              onClick={() => {
                setEdited(null);
                setEditing(false);
              }}
            >
              Reset body from template
            </button>
          )}
        </div>
        {editing ? (
          <>
            <p className="repairs-sub">Edit the email HTML directly. Section checkboxes won't apply until you reset from template.</p>
            <textarea aria-label="Email HTML" rows={12} value={html} onChange={(e) => setEdited(e.target.value)} />
          </>
        ) : (
          <>
            <p className="repairs-sub">
              {format === "welcome_pdf"
                ? "Welcome email preview — ticket will be attached as PDF"
                : "Email preview — matches printed ticket layout"}
            </p>
            <iframe title="Email preview" data-testid="email-preview" sandbox="" srcDoc={html} className="repair-email-preview" />
          </>
        )}
        {(error || buildError) && (
          <p role="alert" className="repairs-error">
            {error || buildError}
          </p>
        )}
        <div className="repairs-dialog-actions">
          <button type="button" onClick={() => onClose(null)} disabled={sending}>
            Cancel
          </button>
          <button type="button" onClick={() => void send()} disabled={sending || (ready && !readyTemplate)}>
            {sending ? "Sending…" : ready ? `Send to ${to || "customer"}` : "Send Email"}
          </button>
        </div>
      </div>
    </div>
  );
}
