// The rules of writing an e-mail: a mailbox template filled in for a customer and device, the
// fields a message needs before it goes, and the short one-page ticket a message can carry.
import { jsPDF } from "jspdf";
import type { MailTemplate } from "../data/mailbox";
import { findEmailAddresses } from "../shared/emailAddresses";
import { escapeHtml } from "../print/receiptHtml";
import { fail, ok, type Result } from "../shared/result";

/** The repair a message is about, as far as writing to its customer needs it. */
export interface ComposeRepair {
  id: string;
  ticket_number?: unknown;
  customer_first_name?: unknown;
  customer_last_name?: unknown;
  device_make?: unknown;
  device_model?: unknown;
  colour?: unknown;
  email?: unknown;
}

const str = (v: unknown) => (typeof v === "string" ? v.trim() : typeof v === "number" ? String(v) : "");
const joinWords = (...parts: unknown[]) => parts.map(str).filter(Boolean).join(" ");

export interface TemplateValues {
  customer_name: string;
  first_name: string;
  last_name: string;
  device: string;
  ticket: string;
}

export function templateValues(repair: ComposeRepair | null | undefined): TemplateValues {
  return {
    customer_name: joinWords(repair?.customer_first_name, repair?.customer_last_name),
    first_name: str(repair?.customer_first_name),
    last_name: str(repair?.customer_last_name),
    device: joinWords(repair?.device_make, repair?.device_model, repair?.colour),
    ticket: str(repair?.ticket_number),
  };
}

const PLACEHOLDER = /\{\{\s*(customer_name|first_name|last_name|device|ticket)\s*\}\}/g;

/**
 * A template's subject and body for this repair. The body's values are escaped; a subject is plain
 * text. The customer option greets by name and the device option closes with the device and ticket,
 * each only when the body does not already hold it.
 */
export function applyMailTemplate(
  template: Pick<MailTemplate, "subject" | "body_html" | "include_customer" | "include_device">,
  repair: ComposeRepair | null | undefined,
): { subject: string; html: string } {
  const v = templateValues(repair);
  const subject = (template.subject ?? "").replace(PLACEHOLDER, (_, k: keyof TemplateValues) => v[k]).replace(/[\r\n]+/g, " ");
  let html = (template.body_html ?? "").replace(PLACEHOLDER, (_, k: keyof TemplateValues) => escapeHtml(v[k]));
  const holds = (text: string) => html.toLowerCase().includes(escapeHtml(text).toLowerCase());
  if (template.include_customer && v.customer_name && !holds(v.customer_name)) {
    html = `<p>Hi ${escapeHtml(v.customer_name)},</p>${html}`;
  }
  if (template.include_device) {
    const line = [v.device, v.ticket ? `Ticket ${v.ticket}` : ""].filter(Boolean).join(" · ");
    const key = v.device || (v.ticket ? `Ticket ${v.ticket}` : "");
    if (line && !holds(key)) html = `${html}<p>${escapeHtml(line)}</p>`;
  }
  return { subject, html };
}

export const REQUIRED_FIELDS_MESSAGE = "Add an email address and a subject.";

/** A message's recipients, each list with every address once, and its subject on one line. */
export interface ComposedAddresses {
  to: string[];
  cc: string[];
  bcc: string[];
  subject: string;
}

/** The addresses of a message, or the message that says what is missing. */
export function composeAddresses(fields: { to: string; cc: string; bcc: string; subject: string }): Result<ComposedAddresses> {
  const to = findEmailAddresses(fields.to);
  const subject = fields.subject.replace(/[\r\n]+/g, " ").trim();
  if (to.length === 0 || !subject) return fail(REQUIRED_FIELDS_MESSAGE);
  return ok({ to, cc: findEmailAddresses(fields.cc), bcc: findEmailAddresses(fields.bcc), subject });
}

export function composerTitle(title: string | null | undefined, repair: ComposeRepair | null | undefined): string {
  return title || (repair ? "Email customer" : "New message");
}

/** The lines of the short ticket: empty ones are left out. */
export function ticketPdfLines(repair: ComposeRepair): string[] {
  const v = templateValues(repair);
  return [
    ["Ticket", v.ticket],
    ["Customer", v.customer_name],
    ["Device", v.device],
  ]
    .filter(([, value]) => value)
    .map(([label, value]) => `${label}: ${value}`);
}

export const ticketPdfFilename = (repair: ComposeRepair) => `${templateValues(repair).ticket || "repair-ticket"}.pdf`;

/** The one-page ticket as a PDF (base64): the heading, then one line each for ticket, customer and device. */
export function ticketPdfBase64(repair: ComposeRepair): string {
  const doc = new jsPDF({ unit: "mm", format: "a4" });
  doc.setFontSize(16);
  doc.text("Repair ticket", 14, 20);
  doc.setFontSize(11);
  ticketPdfLines(repair).forEach((line, i) => doc.text(line, 14, 32 + i * 8));
  const uri = doc.output("datauristring");
  return uri.slice(uri.indexOf(",") + 1);
}
