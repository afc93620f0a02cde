/**
 * A repair's e-mails: the ticket in the body or a welcome letter with the ticket as a PDF, the
 * ready-for-collection e-mail, their placeholders, and the note each sent e-mail leaves on the repair
 * and its customer. Every value put into the HTML is escaped first.
 */
import { sendEmailOrQueue } from "../data/emailSend";
import { recordSentMail } from "../data/mailbox";
import { repositories } from "../data/storage";
import { updateRepairLocal } from "../data/repairWrites";
import { escapeHtml } from "../print/receiptHtml";
import { htmlToPdfBase64 } from "../print/htmlPdf";
import type { ReceiptTemplateSection } from "../print/receiptTypes";
import { formatCurrency, formatDateTime } from "../settings/formatting";
import { getRepairStatusLabel } from "../settings/repairStatuses";
import type { ShopSettings } from "../settings/settingsKeys";
import { orderEmailSender } from "../orders/orderEmail";
import { appendStampedNote } from "./noteJournal";
import { repairLineAmount, repairTotals } from "./repairMoney";
import { issueTextForTicket, type Repair } from "./repairRecord";
import { staffNameShown } from "./repairList";
import { repairTicketReceiptData, ticketPages, ticketPaperSize, type RepairTicketData } from "./repairTicket";
import { fail, ok, type Result } from "../shared/result";

export type EmailPurpose = "repair_intake" | "repair_ticket" | "repair_ready" | "repair_notification";
export type EmailFormat = "inline_ticket" | "welcome_pdf";

const DEFAULT_WELCOME_BODY =
  "Hello {{customer_name}},<br><br>Thank you for choosing {{shop_name}}. Please find your repair ticket attached.<br><br>Kind regards,<br>{{current_staff_name}}<br>{{shop_name}}";

const str = (v: unknown) => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");
const setting = (s: ShopSettings | null | undefined, key: string) => str(s?.[key]).trim();

/** A value as e-mail HTML: escaped, its line breaks as <br>. */
const htmlText = (value: string) => escapeHtml(value).replace(/\r?\n/g, "<br>");

export interface PlaceholderContext {
  settings: ShopSettings | null;
  currentStaffName?: string | null;
  /** The welcome e-mail names the signed-in staff member; other e-mails the booking staff. */
  welcome?: boolean;
}

/** The values of a repair's placeholders, already HTML. */
function repairPlaceholderValues(repair: Repair, c: PlaceholderContext): Record<string, string> {
  const s = c.settings;
  const currency = setting(s, "currency_code") || "GBP";
  const money = (x: number) => formatCurrency(x, currency);
  const booking = staffNameShown(repair.staff_member, s?.receipt_staff_name_format);
  const totals = repairTotals(repair);
  const items = Array.isArray(repair.repair_items) ? (repair.repair_items as Record<string, unknown>[]) : [];
  const orDash = (v: string) => (v.trim() ? v.trim() : "—");
  const name = `${str(repair.customer_first_name)} ${str(repair.customer_last_name)}`.trim();
  const device = `${str(repair.device_make)} ${str(repair.device_model)}`.trim();
  const issue = issueTextForTicket(repair);
  const notes = [issue, str(repair.technician_notes).trim()].filter(Boolean);
  const created = str(repair.created_at);
  const raw: Record<string, string> = {
    shop_name: setting(s, "shop_name") || "Halvorine POS",
    shop_address: setting(s, "shop_address"),
    shop_phone: setting(s, "shop_phone"),
    ticket_number: orDash(str(repair.ticket_number)),
    customer_name: name || "Customer",
    customer_mobile: orDash(str(repair.mobile)),
    device: orDash(device),
    colour: orDash(str(repair.colour)),
    imei: orDash(str(repair.imei)),
    serial_number: orDash(str(repair.serial_number)),
    status: repair.status ? getRepairStatusLabel(str(repair.status), s) : "—",
    staff_member: booking,
    current_staff_name: c.welcome ? c.currentStaffName?.trim() || str(repair.staff_member).trim() || booking : booking,
    customer_issue: issue,
    quoted_price: money(totals.jobQuote),
    quoted_price_with_accessories: money(totals.grandTotal),
    grand_total: money(totals.grandTotal),
    due: money(totals.grandTotal),
    items_total: money(items.reduce((sum, i) => sum + repairLineAmount(i), 0)),
    created_at: created ? formatDateTime(created) : "—",
  };
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(raw)) out[k] = htmlText(v);
  // Lists made here of escaped pieces.
  out.notes = notes.length ? notes.map(htmlText).join("<br><br>") : "—";
  out.repair_items_list = items.length
    ? items.map((i) => `• ${htmlText(str(i.name))} x${htmlText(str(i.qty ?? 1))} — ${htmlText(money(repairLineAmount(i)))}`).join("<br>")
    : "No items";
  return out;
}

/** Every {{placeholder}} of the template replaced by the repair's value (escaped); unknown ones are left. */
export function fillRepairPlaceholders(template: string, repair: Repair, c: PlaceholderContext): string {
  const values = repairPlaceholderValues(repair, c);
  return template.replace(/\{\{\s*([a-z_]+)\s*\}\}/g, (whole, key: string) => values[key] ?? whole);
}

/** The same for a subject line: plain text, so the values go in unescaped and line breaks as blanks. */
export function fillRepairSubject(template: string, repair: Repair, c: PlaceholderContext): string {
  const html = fillRepairPlaceholders(template, repair, c);
  const box = typeof document !== "undefined" ? document.createElement("textarea") : null;
  const text = html.replace(/<br>/g, " ");
  if (!box) return text;
  box.innerHTML = text;
  return box.value;
}

/** The ticket sections an e-mailed copy uses: the device passcode never goes out by e-mail. */
export const emailSections = (sections: readonly ReceiptTemplateSection[]) =>
  sections.map((s) => (s.type === "pin" || s.type === "lock_pattern" ? { ...s, enabled: false } : s));

function bodyOf(page: string): string {
  const styles = [...page.matchAll(/<style[^>]*>[\s\S]*?<\/style>/gi)].map((m) => m[0]).join("");
  const m = /<body[^>]*>([\s\S]*)<\/body>/i.exec(page);
  return styles + (m ? m[1] : page);
}

/** The ticket in an e-mail body: the office page without its page wrapper, the intro above it, in a 640 px column. */
function ticketEmailHtml(ticket: RepairTicketData, introHtml: string): string {
  const intro = introHtml.trim()
    ? `<div style="margin-bottom:20px">${introHtml}</div><hr style="border:0;border-top:1px solid #ccc;margin:0 0 20px">`
    : "";
  return `<div style="max-width:640px;margin:0 auto">${intro}${bodyOf(ticket.documentHtml)}</div>`;
}

const welcomeEmailHtml = (filled: string) => `<div style="max-width:640px;margin:0 auto">${filled}</div>`;

export interface EmailTemplate {
  subject?: string;
  body?: string;
}
export const templateOf = (v: unknown): EmailTemplate => (v && typeof v === "object" ? (v as EmailTemplate) : {});

export function defaultEmailFormat(s: ShopSettings | null): EmailFormat {
  return s?.repair_email_default_mode === "welcome_pdf" ? "welcome_pdf" : "inline_ticket";
}
export const asksEmailFormat = (s: ShopSettings | null) => s?.repair_email_default_mode === "ask_each_time";

export interface ReadyTemplate {
  id: string;
  name: string;
  subject: string;
  body: string;
}
export function readyTemplates(s: ShopSettings | null): ReadyTemplate[] {
  const list = s?.ready_email_templates;
  return Array.isArray(list) ? (list.filter((t) => t && typeof t === "object") as ReadyTemplate[]) : [];
}

export interface TicketEmailDraft {
  to: string;
  subject: string;
  html: string;
  format: EmailFormat;
}

export interface TicketEmailRequest {
  shopId: string;
  repair: Repair;
  settings: ShopSettings | null;
  sections: readonly ReceiptTemplateSection[];
  purpose: EmailPurpose;
  /** The intro above the ticket (filled already), for the inline format. */
  introHtml: string;
  ticketTitle?: string;
  format: EmailFormat;
  currentStaffName?: string | null;
  paidOf?: (r: Repair) => number;
}

/** The ticket pages of an e-mail: the e-mail sections, the given title. */
function emailTicketData(r: TicketEmailRequest): RepairTicketData {
  const paperSize = ticketPaperSize(r.settings);
  const receiptData = repairTicketReceiptData(r.repair, emailSections(r.sections), { settings: r.settings, paidOf: r.paidOf });
  if (r.ticketTitle) receiptData.title = r.ticketTitle;
  return { ...ticketPages(receiptData, paperSize), receiptData, paperSize };
}

/** The body of a ticket e-mail in the chosen format. */
export function ticketEmailBody(r: TicketEmailRequest, ticket: RepairTicketData = emailTicketData(r)): string {
  if (r.format === "inline_ticket") return ticketEmailHtml(ticket, r.introHtml);
  const body = templateOf(r.settings?.repair_welcome_email_template).body?.trim() || DEFAULT_WELCOME_BODY;
  return welcomeEmailHtml(
    fillRepairPlaceholders(body, r.repair, { settings: r.settings, currentStaffName: r.currentStaffName, welcome: true }),
  );
}

const ticketPdfName = (repair: Repair) => `repair-${str(repair.ticket_number) || "ticket"}.pdf`;

/** What a sent (or queued) ticket e-mail came to, for the repair page to say. */
export interface SendOutcome {
  message: string;
  queued?: boolean;
  /** The note could not be added after a successful send. */
  noteError?: string;
}

/** Sends a ticket e-mail (with the PDF for the welcome format), records it on the repair, and marks the ticket sent. */
export async function sendTicketEmail(
  r: TicketEmailRequest,
  draft: TicketEmailDraft,
  staff: { id?: string | null; name?: string | null },
): Promise<Result<SendOutcome>> {
  const to = draft.to.trim();
  if (!to) return fail("Please enter a recipient email address.");
  let attachments: { filename: string; content: string; contentType: string }[] = [];
  if (draft.format === "welcome_pdf") {
    try {
      const ticket = emailTicketData(r);
      const content = await htmlToPdfBase64(ticket.documentHtml, ticketPaperSize(r.settings));
      if (!content) throw new Error("Could not prepare PDF");
      attachments = [{ filename: ticketPdfName(r.repair), content, contentType: "application/pdf" }];
    } catch (err) {
      // Never sent without the ticket it promises.
      return fail(err instanceof Error && err.message ? err.message : "Could not prepare PDF");
    }
  }
  const sender = orderEmailSender(r.settings);
  const sent = await sendEmailOrQueue({
    to,
    subject: draft.subject,
    html: draft.html,
    purpose: r.purpose,
    attachments,
    shop_id: r.shopId,
    from_name: sender.name || null,
    from_address: sender.address || null,
  });
  if (!sent.success) return fail(sent.error || "Email failed");
  const outcome: SendOutcome = {
    queued: sent.queued,
    message: sent.queued
      ? "Email queued. Will send when online."
      : attachments.length
        ? `Email with PDF ticket sent to ${to}`
        : `Email sent to ${to}`,
  };
  const logged = await logRepairEmail({
    shopId: r.shopId,
    repairId: r.repair.id,
    to,
    subject: draft.subject,
    html: draft.html,
    staffId: staff.id ?? null,
    staffName: staff.name ?? null,
  });
  if (!logged.ok) outcome.noteError = `Email sent, but it was not added to the repair notes: ${logged.error || "unknown error"}`;
  if (r.purpose === "repair_ticket") {
    const at = new Date().toISOString();
    // Written through the repair's own record, so that a later push of the repair keeps it.
    await updateRepairLocal(
      r.shopId,
      r.repair.id,
      { ticket_email_sent: true, ticket_email_sent_at: at, updated_at: at },
      { awaitCloud: false },
    ).catch(() => undefined);
  }
  return ok(outcome);
}

/** The repair as this device holds it now (with the notes an e-mail left). */
export async function repairOnThisDevice(id: string): Promise<Repair | null> {
  return ((await repositories.repairs.get(id)) as Repair | undefined) ?? null;
}

export interface LogRepairEmail {
  shopId: string;
  repairId: string;
  to: string;
  subject: string;
  html: string;
  staffId?: string | null;
  staffName?: string | null;
}

/** Stores the sent copy and notes the e-mail on the repair and its customer. */
export async function logRepairEmail(e: LogRepairEmail): Promise<Result> {
  try {
    const stored = await recordSentMail({
      shopId: e.shopId,
      to_addresses: [e.to],
      subject: e.subject,
      html: e.html,
      staff_name: e.staffName ?? null,
      staff_id: e.staffId ?? null,
      repair_id: e.repairId,
    });
    const note = `Emailed ${e.to} — ${e.subject || "(no subject)"}.${stored?.id ? ` [[mail:${stored.id}|View email]]` : ""}`;
    const repair = await repositories.repairs.get(e.repairId);
    if (!repair) return fail("Repair not found on this device");
    const staff = e.staffName ?? "";
    const at = new Date().toISOString();
    // Stored here and queued; the back-end gets it in the background.
    await updateRepairLocal(
      e.shopId,
      e.repairId,
      { technician_notes: appendStampedNote(repair.technician_notes, note, staff), updated_at: at },
      { awaitCloud: false },
    );
    const customerId = typeof repair.customer_id === "string" ? repair.customer_id : "";
    if (customerId) {
      const customer = await repositories.customers.get(customerId);
      if (customer)
        await repositories.customers.update(customerId, { notes: appendStampedNote(customer.notes, note, staff), updated_at: at });
    }
    return ok();
  } catch (err) {
    return fail(err instanceof Error ? err.message : String(err));
  }
}
