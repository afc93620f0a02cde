// The mailbox's own rules, free of React: who a reply goes to, its subject and quoted body, the
// order of the list, and how dates are shown.
import { findEmailAddresses, joinEmailAddresses } from "../shared/emailAddresses";
import type { MailMessage } from "../data/mailbox";

export type ReplyKind = "reply" | "replyAll" | "forward";

export const MAIL_FOLDERS = [
  { id: "inbox", label: "Inbox" },
  { id: "sent", label: "Sent" },
  { id: "drafts", label: "Drafts" },
  { id: "spam", label: "Spam" },
  { id: "trash", label: "Deleted" },
] as const;

export const MAIL_FILTERS = [
  { id: "all", label: "All" },
  { id: "unread", label: "Unread" },
  { id: "read", label: "Read" },
  { id: "flagged", label: "Flagged" },
] as const;

export type MailFilter = (typeof MAIL_FILTERS)[number]["id"];

export const LIST_WIDTH_KEY = "halvorine-mail-list-width";
const LIST_WIDTH_DEFAULT = 380;
export const LIST_WIDTH_MIN = 220;
export const LIST_WIDTH_MAX = 760;

/** The stored list width when it is a number within bounds, else the default. */
export function storedListWidth(raw: string | null): number {
  const n = Number(raw);
  return raw !== null && Number.isFinite(n) && n >= LIST_WIDTH_MIN && n <= LIST_WIDTH_MAX ? n : LIST_WIDTH_DEFAULT;
}

export function addressList(value: string[] | string | null | undefined): string[] {
  return findEmailAddresses(Array.isArray(value) ? value.join(", ") : (value ?? ""));
}

/** The shop's own addresses, lower-cased, from its mail settings and its listed address. */
export function shopOwnAddresses(settings: {
  smtp_from_email?: unknown;
  smtp_user?: unknown;
  email_sender_address?: unknown;
  shop_email?: unknown;
}): Set<string> {
  const raw = [settings.smtp_from_email, settings.smtp_user, settings.email_sender_address, settings.shop_email]
    .filter((v): v is string => typeof v === "string")
    .join(" ");
  return new Set(findEmailAddresses(raw).map((a) => a.toLowerCase()));
}

export interface ReplyAddresses {
  to: string;
  cc: string;
}

function senderOf(message: MailMessage): string[] {
  const replyTo = addressList(message.reply_to);
  return replyTo.length ? replyTo : addressList(message.from_address);
}

/** To and Cc of a reply, a reply to all, or a forward. */
export function replyAddresses(message: MailMessage, kind: ReplyKind, own: Set<string>): ReplyAddresses {
  if (kind === "forward") return { to: "", cc: "" };
  if (kind === "reply") return { to: joinEmailAddresses(senderOf(message)), cc: "" };
  const notOwn = (a: string) => !own.has(a.toLowerCase());
  const senders = senderOf(message).filter(notOwn);
  const toList = addressList(message.to_addresses).filter(notOwn);
  const ccList = addressList(message.cc_addresses).filter(notOwn);
  const without = (list: string[], taken: string[]) => {
    const t = new Set(taken.map((a) => a.toLowerCase()));
    return list.filter((a) => !t.has(a.toLowerCase()));
  };
  if (senders.length === 0) {
    // The shop wrote this message: answer its recipients again.
    const to = toList.length ? toList : senderOf(message);
    return { to: joinEmailAddresses(to), cc: joinEmailAddresses(without(ccList, to)) };
  }
  return { to: joinEmailAddresses(senders), cc: joinEmailAddresses(without(dedupe([...toList, ...ccList]), senders)) };
}

function dedupe(list: string[]): string[] {
  const seen = new Set<string>();
  return list.filter((a) => (seen.has(a.toLowerCase()) ? false : (seen.add(a.toLowerCase()), true)));
}

/** "Re: …" or "Fwd: …", never doubling a prefix the subject already has. */
export function replySubject(subject: string | null | undefined, kind: ReplyKind): string {
  const base = (subject ?? "").trim() || "(no subject)";
  const prefix = kind === "forward" ? "Fwd:" : "Re:";
  return base.toLowerCase().startsWith(prefix.toLowerCase()) ? base : `${prefix} ${base}`;
}

const DATE_FORMAT = new Intl.DateTimeFormat("en-GB", {
  day: "2-digit",
  month: "short",
  year: "numeric",
  hour: "2-digit",
  minute: "2-digit",
});

export function formatMailDate(value: string | null | undefined): string {
  if (!value) return "";
  const d = new Date(value);
  return Number.isNaN(d.getTime()) ? "" : DATE_FORMAT.format(d);
}

function escapeText(text: string): string {
  return text.replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c]!);
}

/** The body a reply or forward starts with; the quoted HTML must already be sanitised. */
export function quotedBody(message: MailMessage, safeHtml: string): string {
  const who = addressList(message.from_address)[0] ?? (message.from_address || "someone");
  const when = formatMailDate(message.created_at);
  // The empty first line is one the caret can stand on, above the quote.
  return `<p><br></p><p>On ${escapeText(when)}, ${escapeText(who)} wrote:</p><blockquote>${safeHtml}</blockquote>`;
}

/** Newest first; in the Inbox without a search, unread ones above read ones. */
export function orderMessages(messages: MailMessage[], unreadFirst: boolean): MailMessage[] {
  // Each time is read once, not at every comparison: a folder may hold thousands.
  const keyed = messages.map((m) => {
    const t = Date.parse(m.created_at);
    return { m, t: Number.isNaN(t) ? 0 : t, first: unreadFirst && Boolean(m.unread) };
  });
  keyed.sort((a, b) => (a.first !== b.first ? (a.first ? -1 : 1) : b.t - a.t));
  return keyed.map((k) => k.m);
}

export function filterMessages(messages: MailMessage[], filter: MailFilter): MailMessage[] {
  if (filter === "unread") return messages.filter((m) => m.unread);
  if (filter === "read") return messages.filter((m) => !m.unread);
  if (filter === "flagged") return messages.filter((m) => m.flagged);
  return messages;
}

/** The row's address: the sender, else the recipients, else "No address". */
export function rowAddress(message: MailMessage): string {
  return message.from_address || joinEmailAddresses(addressList(message.to_addresses)) || "No address";
}
