// Sending e-mail with the offline fallback to the e-mail queue, and the contact form with a queue of its own.
import { isOnline } from "./db";
import { queueEmailForSend } from "./emailQueue";
import { apiPost, postSendEmailApi, readJson, type OutgoingEmail } from "./webService";

export interface SendResult {
  success: boolean;
  queued?: boolean;
  message?: string;
  error?: string;
}

export async function sendEmailOrQueue(email: OutgoingEmail): Promise<SendResult> {
  const result = await postSendEmailApi(email);
  if (result.ok) return { success: true };
  if (result.status && result.status !== 404 && result.status !== 503 && result.error) {
    return { success: false, error: result.error };
  }
  try {
    await queueEmailForSend(email);
    return { success: true, queued: true, message: "Email queued. Will send when online." };
  } catch {
    return { success: false, error: "Unable to queue email. Please check your connection." };
  }
}

export interface ContactForm {
  name: string;
  email: string;
  category: string;
  subject: string;
  message: string;
}

/** A subject is one line: line breaks inside it become spaces. */
function contactSubjectLine(subject: string): string {
  return (subject ?? "").replace(/[\r\n]+/g, " ").trim();
}

// Contact messages waiting for the web service. They wait here rather than in the mail queue:
// a visitor who is not signed in has no session for it, and the service composes the message itself.
const CONTACT_QUEUE_KEY = "halvorine-pos-contact-queue";

function readContactQueue(): ContactForm[] {
  try {
    const rows: unknown = JSON.parse(localStorage.getItem(CONTACT_QUEUE_KEY) ?? "[]");
    return Array.isArray(rows) ? (rows as ContactForm[]) : [];
  } catch {
    return [];
  }
}

function writeContactQueue(rows: ContactForm[]): void {
  if (rows.length === 0) localStorage.removeItem(CONTACT_QUEUE_KEY);
  else localStorage.setItem(CONTACT_QUEUE_KEY, JSON.stringify(rows));
}

export const queuedContactMessages = (): number => readContactQueue().length;

type ContactPost = { kind: "sent"; message: string } | { kind: "refused"; error: string } | { kind: "unreachable" };

async function postContact(form: ContactForm): Promise<ContactPost> {
  try {
    const res = await apiPost("/api/contact", form);
    // A host without the web service may answer every address with a page: that sent nothing.
    if (res.ok && !(res.headers.get("Content-Type") ?? "").includes("json")) return { kind: "unreachable" };
    const body = await readJson(res);
    if (res.ok) return { kind: "sent", message: typeof body.message === "string" ? body.message : "Message sent successfully." };
    if (res.status === 503 || res.status === 404) return { kind: "unreachable" };
    return { kind: "refused", error: typeof body.error === "string" ? body.error : `Server error ${res.status}` };
  } catch {
    return { kind: "unreachable" };
  }
}

export async function submitContactForm(input: ContactForm): Promise<SendResult> {
  const form = { ...input, subject: contactSubjectLine(input.subject) };
  if (isOnline()) {
    const posted = await postContact(form);
    if (posted.kind === "sent") return { success: true, message: posted.message };
    if (posted.kind === "refused") return { success: false, error: posted.error };
  }
  try {
    writeContactQueue([...readContactQueue(), form]);
    return { success: true, queued: true, message: "Message queued. Will send when online." };
  } catch {
    return { success: false, error: "Unable to send message. Please check your connection." };
  }
}

let retrying: Promise<number> | null = null;

/**
 * Sends the waiting contact messages through the contact path, oldest first, and stops at the
 * first the service cannot take yet. One the service refuses is dropped, as resending it could
 * never succeed. Answers how many are still waiting.
 */
export function retryQueuedContactMessages(): Promise<number> {
  retrying ??= (async () => {
    let rows = readContactQueue();
    while (rows.length > 0 && isOnline()) {
      const posted = await postContact(rows[0]);
      if (posted.kind === "unreachable") break;
      if (posted.kind === "refused") console.warn("[Contact] A queued message was refused:", posted.error);
      rows = readContactQueue().slice(1);
      writeContactQueue(rows);
    }
    return rows.length;
  })().finally(() => {
    retrying = null;
  });
  return retrying;
}
