// The shop mailbox through the web service, with an on-device store used only
// while the service reports that its mailbox storage is missing.
import { generateUuid, nowIso } from "./db";
import { apiPost } from "./webService";

export interface MailMessage {
  id: string;
  folder: string;
  subject: string;
  from_address: string;
  to_addresses: string[] | string;
  cc_addresses?: string[] | string | null;
  bcc_addresses?: string[] | string | null;
  html?: string | null;
  staff_name?: string | null;
  repair_id?: string | null;
  attachments?: unknown[] | null;
  created_at: string;
  source: "imap" | "stored";
  imap_mailbox?: string;
  imap_uid?: number | string;
  reply_to?: string[] | string | null;
  unread?: boolean;
  flagged?: boolean;
  [key: string]: unknown;
}

export interface MailTemplate {
  id: string;
  name: string;
  subject: string;
  body_html: string;
  include_customer: boolean;
  include_device: boolean;
}

class MailboxError extends Error {
  constructor(
    message: string,
    readonly code?: string,
  ) {
    super(message);
  }
}

const LOCAL_MAILBOX_NOTICE =
  "Mailbox storage is not on the server yet. Showing mail saved on this device. Apply migration 129_shop_mailbox.sql, and set an IMAP host to load the live inbox.";
const LOCAL_SEARCH_NOTICE = "Searching mail saved on this device.";
export const MAIL_UNREAD_EVENT = "halvorine-mail-unread";

/** One mailbox call; a failure status throws with the service's message and code. */
async function mailboxRequest(body: Record<string, unknown>): Promise<Record<string, unknown>> {
  const res = await apiPost("/api/mailbox", body);
  let parsed: Record<string, unknown> = {};
  try {
    const json: unknown = await res.json();
    if (json && typeof json === "object") parsed = json as Record<string, unknown>;
  } catch {
    parsed = {};
  }
  if (!res.ok) {
    const message = typeof parsed.error === "string" && parsed.error ? parsed.error : `Mailbox request failed (${res.status})`;
    throw new MailboxError(message, typeof parsed.code === "string" ? parsed.code : undefined);
  }
  return parsed;
}

function isMailboxStorageMissing(error: unknown): boolean {
  if (error instanceof MailboxError && error.code === "mailbox_table_missing") return true;
  const message = error instanceof Error ? error.message : String(error ?? "");
  return /shop_mail_|does not exist|schema cache/i.test(message);
}

interface LocalMailbox {
  messages: MailMessage[];
  templates: MailTemplate[];
}

const mailboxKey = (shop: string) => `halvorine-mailbox:${shop}`;
const unreadKey = (shop: string) => `halvorine-mail-unread:${shop}`;
const flaggedKey = (shop: string) => `halvorine-mail-flagged:${shop}`;

function readLocal(shop: string): LocalMailbox {
  try {
    const parsed = JSON.parse(localStorage.getItem(mailboxKey(shop)) ?? "null") as Partial<LocalMailbox> | null;
    return {
      messages: Array.isArray(parsed?.messages) ? parsed!.messages : [],
      templates: Array.isArray(parsed?.templates) ? parsed!.templates : [],
    };
  } catch {
    return { messages: [], templates: [] };
  }
}

function writeLocal(shop: string, box: LocalMailbox): void {
  localStorage.setItem(mailboxKey(shop), JSON.stringify(box));
}

function readIdList(key: string): Set<string> {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(key) ?? "[]");
    return new Set(Array.isArray(parsed) ? parsed.filter((x): x is string => typeof x === "string") : []);
  } catch {
    return new Set();
  }
}

function toggleId(key: string, id: string, present: boolean): void {
  const ids = readIdList(key);
  if (present) ids.add(id);
  else ids.delete(id);
  localStorage.setItem(key, JSON.stringify([...ids]));
}

export function getLocalUnreadMailIds(shop: string): Set<string> {
  return readIdList(unreadKey(shop));
}

export function getLocalFlaggedMailIds(shop: string): Set<string> {
  return readIdList(flaggedKey(shop));
}

export function notifyMailUnreadChanged(detail: unknown): void {
  if (typeof window !== "undefined") window.dispatchEvent(new CustomEvent(MAIL_UNREAD_EVENT, { detail }));
}

function putFirst<T extends { id: string }>(list: T[], item: T): T[] {
  return [item, ...list.filter((x) => x.id !== item.id)];
}

async function orLocal<T>(call: () => Promise<T>, local: () => T): Promise<T> {
  try {
    return await call();
  } catch (error) {
    if (isMailboxStorageMissing(error)) return local();
    throw error;
  }
}

export async function listMail(shop: string, folder: string, historyDays = 30): Promise<{ messages: MailMessage[]; notice?: string }> {
  return orLocal(
    async () => {
      const body = await mailboxRequest({ action: "list", shopId: shop, folder, historyDays });
      const out: { messages: MailMessage[]; notice?: string } = { messages: (body.messages as MailMessage[]) ?? [] };
      if (typeof body.notice === "string") out.notice = body.notice;
      return out;
    },
    () => ({ messages: readLocal(shop).messages.filter((m) => m.folder === folder), notice: LOCAL_MAILBOX_NOTICE }),
  );
}

export async function readMail(shop: string, message: MailMessage): Promise<MailMessage> {
  if (message.source !== "imap") {
    if (message.html) return message;
    return readLocal(shop).messages.find((m) => m.id === message.id) ?? message;
  }
  const body = await mailboxRequest({
    action: "read",
    shopId: shop,
    mailbox: message.imap_mailbox,
    uid: message.imap_uid,
    folder: message.folder,
  });
  return (body.message as MailMessage) ?? message;
}

export interface DraftInput extends Partial<MailMessage> {
  shopId: string;
}

export async function saveDraftMail(draft: DraftInput): Promise<MailMessage> {
  const { shopId, ...fields } = draft;
  return orLocal(
    async () => (await mailboxRequest({ ...fields, action: "save", shopId, folder: "drafts" })).message as MailMessage,
    () => {
      const stored: MailMessage = {
        to_addresses: [],
        subject: "",
        ...fields,
        id: fields.id || generateUuid(),
        folder: "drafts",
        from_address: "",
        created_at: nowIso(),
        source: "stored",
      };
      const box = readLocal(shopId);
      writeLocal(shopId, { ...box, messages: putFirst(box.messages, stored) });
      return stored;
    },
  );
}

export interface SentInput extends Partial<MailMessage> {
  shopId: string;
  fromAddress?: string | null;
}

export async function recordSentMail(sent: SentInput): Promise<MailMessage | null> {
  const { shopId, fromAddress, ...fields } = sent;
  try {
    const body = await mailboxRequest({ ...fields, fromAddress, action: "save", shopId, folder: "sent" });
    return (body.message as MailMessage) ?? null;
  } catch (error) {
    if (!isMailboxStorageMissing(error)) return null;
    const stored: MailMessage = {
      to_addresses: [],
      subject: "",
      ...fields,
      id: fields.id || generateUuid(),
      folder: "sent",
      from_address: fromAddress ?? "",
      created_at: nowIso(),
      source: "stored",
    };
    const box = readLocal(shopId);
    writeLocal(shopId, { ...box, messages: [stored, ...box.messages] });
    return stored;
  }
}

export async function getStoredMail(shop: string, id: string): Promise<MailMessage> {
  return orLocal(
    async () => (await mailboxRequest({ action: "getStored", shopId: shop, id })).message as MailMessage,
    () => {
      const copy = readLocal(shop).messages.find((m) => m.id === id);
      if (!copy) throw new MailboxError("That email copy is not on this device.");
      return copy;
    },
  );
}

function plainText(html: string): string {
  return html.replace(/<[^>]*>/g, " ");
}

function joined(value: string[] | string | null | undefined): string {
  return Array.isArray(value) ? value.join(" ") : (value ?? "");
}

export async function searchMail(shop: string, folder: string, query: string): Promise<{ messages: MailMessage[]; notice?: string }> {
  return orLocal(
    async () => {
      const body = await mailboxRequest({ action: "search", shopId: shop, folder, query });
      const out: { messages: MailMessage[]; notice?: string } = { messages: (body.messages as MailMessage[]) ?? [] };
      if (typeof body.notice === "string") out.notice = body.notice;
      return out;
    },
    () => {
      // Tags become spaces; runs of spaces count as one, so "screen fixed" finds "Screen <b>fixed</b>".
      const needle = query.trim().toLowerCase().replace(/\s+/g, " ");
      const messages = readLocal(shop).messages.filter((m) => {
        if (m.folder !== folder) return false;
        const text = [m.subject, m.from_address, joined(m.to_addresses), joined(m.cc_addresses), plainText(m.html ?? "")].join(" ");
        return text.toLowerCase().replace(/\s+/g, " ").includes(needle);
      });
      return { messages, notice: LOCAL_SEARCH_NOTICE };
    },
  );
}

export async function getUnreadMailCount(shop: string): Promise<number> {
  if (!shop) return 0;
  try {
    const body = await mailboxRequest({ action: "unreadCount", shopId: shop });
    return typeof body.count === "number" && Number.isFinite(body.count) ? body.count : 0;
  } catch {
    return 0;
  }
}

export async function setMailSeen(shop: string, message: MailMessage, seen: boolean): Promise<void> {
  if (message.source === "imap") {
    await mailboxRequest({ action: "flags", shopId: shop, mailbox: message.imap_mailbox, uid: message.imap_uid, seen });
    return;
  }
  toggleId(unreadKey(shop), message.id, !seen);
  // A stored message read on one till is read on the others too; the device's own unread mark stays per device.
  if (seen) await mailboxRequest({ action: "read", shopId: shop, id: message.id }).catch(() => undefined);
}

export async function setMailFlagged(shop: string, message: MailMessage, flagged: boolean): Promise<void> {
  if (message.source === "imap") {
    await mailboxRequest({ action: "flags", shopId: shop, mailbox: message.imap_mailbox, uid: message.imap_uid, flagged });
    return;
  }
  toggleId(flaggedKey(shop), message.id, flagged);
}

export async function moveMail(shop: string, message: MailMessage, folder: string): Promise<void> {
  const body =
    message.source === "imap"
      ? { action: "move", shopId: shop, mailbox: message.imap_mailbox, uid: message.imap_uid, folder }
      : { action: "move", shopId: shop, id: message.id, folder };
  await orLocal(
    async () => void (await mailboxRequest(body)),
    () => {
      const box = readLocal(shop);
      writeLocal(shop, { ...box, messages: box.messages.map((m) => (m.id === message.id ? { ...m, folder } : m)) });
    },
  );
}

export async function listMailTemplates(shop: string): Promise<MailTemplate[]> {
  return orLocal(
    async () => {
      const body = await mailboxRequest({ action: "listTemplates", shopId: shop });
      return Array.isArray(body.templates) ? (body.templates as MailTemplate[]) : [];
    },
    () => readLocal(shop).templates,
  );
}

export async function saveMailTemplate(shop: string, template: Partial<MailTemplate>): Promise<MailTemplate> {
  return orLocal(
    async () => (await mailboxRequest({ action: "saveTemplate", shopId: shop, template })).template as MailTemplate,
    () => {
      const stored: MailTemplate = {
        name: "",
        subject: "",
        body_html: "",
        include_customer: false,
        include_device: false,
        ...template,
        id: template.id || generateUuid(),
      };
      const box = readLocal(shop);
      writeLocal(shop, { ...box, templates: putFirst(box.templates, stored) });
      return stored;
    },
  );
}

export async function deleteMailTemplate(shop: string, id: string): Promise<void> {
  await orLocal(
    async () => void (await mailboxRequest({ action: "deleteTemplate", shopId: shop, id })),
    () => {
      const box = readLocal(shop);
      writeLocal(shop, { ...box, templates: box.templates.filter((t) => t.id !== id) });
    },
  );
}
