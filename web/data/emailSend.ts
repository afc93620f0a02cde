// Sending e-mail with the offline fallback to the e-mail queue, and the contact form.
import { isOnline } from "./db";
import { SUPPORT_EMAIL } from "./config";
import { queueEmailForSend } from "./emailQueue";
import { apiPost, postSendEmailApi, type OutgoingEmail } from "./webService";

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

function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c]!);
}

export function contactEmailHtml(form: ContactForm): string {
  const message = escapeHtml(form.message ?? "").replace(/\r?\n/g, "<br>");
  return (
    `<p><strong>From:</strong> ${escapeHtml(form.name ?? "")} &lt;${escapeHtml(form.email ?? "")}&gt;</p>` +
    `<p><strong>Category:</strong> ${escapeHtml(form.category ?? "")}</p>` +
    `<p><strong>Subject:</strong> ${escapeHtml(form.subject || "N/A")}</p>` +
    `<hr>` +
    `<p>${message}</p>`
  );
}

export async function submitContactForm(form: ContactForm): Promise<SendResult> {
  if (isOnline()) {
    try {
      const res = await apiPost("/api/contact", form);
      let body: Record<string, unknown> = {};
      try {
        body = (await res.json()) as Record<string, unknown>;
      } catch {
        body = {};
      }
      if (res.ok) {
        return { success: true, message: typeof body.message === "string" ? body.message : "Message sent successfully." };
      }
      if (res.status !== 503 && res.status !== 404) {
        return { success: false, error: typeof body.error === "string" ? body.error : `Server error ${res.status}` };
      }
    } catch {
      // Unreachable: fall through to the queue.
    }
  }
  try {
    await queueEmailForSend({
      to: SUPPORT_EMAIL,
      subject: `[POS] [${form.category}] ${form.subject || "Contact Form"} from ${form.name}`,
      html: contactEmailHtml(form),
      purpose: "contact_form",
    });
    return { success: true, queued: true, message: "Message queued. Will send when online." };
  } catch {
    return { success: false, error: "Unable to send message. Please check your connection." };
  }
}
