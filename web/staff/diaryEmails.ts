// The diary's e-mails: a new request to the diary managers, and each event to the person concerned.
// Sent in the background; a failure is only logged.
import { WEB_SERVICE_URL } from "../data/config";
import { sendEmailOrQueue } from "../data/emailSend";
import type { OutgoingEmail } from "../data/webService";
import { canManageDiary } from "../settings/diaryAccess";
import { staffName } from "./commission";
import { formatDateList, formatDateRange, leaveLabel, type Settings } from "./entitlement";
import type { DiaryStaff, LeaveRequestRow } from "./diaryData";

export type DiaryEvent = "leave_requested" | "leave_added" | "leave_approved" | "leave_declined" | "leave_removed";

const VALID_EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const escape = (s: string) => s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");

const PERSONAL: Record<DiaryEvent, [string, string]> = {
  leave_requested: ["Leave request submitted", "Your leave request was submitted and is pending approval."],
  leave_added: ["Diary entry added", "A diary entry was added for you."],
  leave_approved: ["Leave approved", "Your leave request was approved."],
  leave_declined: ["Leave declined", "Your leave request was declined."],
  leave_removed: ["Diary entry removed", "A diary entry attached to you was removed."],
};

type RequestFields = Pick<
  LeaveRequestRow,
  "staff_id" | "leave_type" | "start_date" | "end_date" | "day_count" | "staff_note" | "review_note"
>;

export interface DiaryMailInput {
  shopId: string;
  settings: Settings;
  staff: readonly DiaryStaff[];
  event: DiaryEvent;
  request: RequestFields;
  dates: string[];
  /** Whoever made the change (left out of the managers' mail). */
  actorId: string | null;
  byName: string | null;
}

function detailTable(name: string, r: RequestFields, dates: string[], byName: string | null): string {
  const rows: [string, string][] = [
    ["Staff", name],
    ["Type", leaveLabel(r.leave_type)],
    ["Dates", dates.length ? formatDateList(dates) : formatDateRange(r.start_date, r.end_date)],
  ];
  if (Number(r.day_count) > 0) rows.push(["Days", String(Number(r.day_count))]);
  if (r.staff_note) rows.push(["Note", r.staff_note]);
  if (r.review_note) rows.push(["Review note", r.review_note]);
  if (byName) rows.push(["By", byName]);
  return `<table>${rows.map(([k, v]) => `<tr><th align="left">${escape(k)}</th><td>${escape(v)}</td></tr>`).join("")}</table>`;
}

const button = (href: string, label: string) => `<p><a href="${escape(href)}">${escape(label)}</a></p>`;

/** The e-mails one diary event sends. */
export function diaryEmails(input: DiaryMailInput): OutgoingEmail[] {
  const s = input.settings ?? {};
  const text = (k: string) => (typeof s[k] === "string" ? (s[k] as string).trim() : "");
  const from = {
    from_name: text("email_sender_name") || text("smtp_from_name") || text("shop_name") || "Halvo POS",
    from_address: text("email_sender_address") || text("smtp_from_email") || null,
    purpose: "staff_diary",
    shop_id: input.shopId,
  };
  const person = input.staff.find((x) => x.id === input.request.staff_id);
  const name = staffName(person);
  const dates = input.dates.length ? formatDateList(input.dates) : formatDateRange(input.request.start_date, input.request.end_date);
  const table = detailTable(name, input.request, input.dates, input.byName);
  const out: OutgoingEmail[] = [];
  if (input.event === "leave_requested") {
    const link = `${WEB_SERVICE_URL}/staff?tab=diary&view=approvals`;
    for (const m of input.staff) {
      const email = String(m.email ?? "").trim();
      if (m.id === input.request.staff_id || m.id === input.actorId || !VALID_EMAIL.test(email) || !canManageDiary(m.role, s)) continue;
      out.push({
        ...from,
        to: email,
        subject: `Leave request: ${name} — ${dates}`,
        html: `<p>${escape(name)} submitted a leave request that needs approval.</p>${table}${button(link, "Open diary to approve or edit")}<p>Or open: ${escape(link)}</p>`,
      });
    }
  }
  const email = String(person?.email ?? "").trim();
  if (VALID_EMAIL.test(email)) {
    const [subject, line] = PERSONAL[input.event];
    out.push({
      ...from,
      to: email,
      subject: `${subject} — ${dates}`,
      html: `<p>Hi ${escape(name)},</p><p>${line}</p>${table}${button(`${WEB_SERVICE_URL}/staff?tab=diary&view=calendar`, "Open staff diary")}`,
    });
  }
  return out;
}

export function sendDiaryEmails(input: DiaryMailInput): void {
  for (const mail of diaryEmails(input)) {
    void sendEmailOrQueue(mail)
      .then((r) => {
        if (!r.success) console.warn("[staff-diary-emails]", r.error);
      })
      .catch((err: unknown) => console.warn("[staff-diary-emails]", err instanceof Error ? err.message : String(err)));
  }
}
