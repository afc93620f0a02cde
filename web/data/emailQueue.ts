// E-mails that could not be sent at once wait here and go out when online.
import { db, generateUuid, isOnline, nowIso, type EmailQueueEntry } from "./db";
import { errorMessage } from "./supabase";
import { postSendEmailApi, type OutgoingEmail } from "./webService";

const MAX_EMAIL_ATTEMPTS = 5;

export async function queueEmailForSend(email: OutgoingEmail): Promise<void> {
  const row: EmailQueueEntry = {
    id: generateUuid(),
    to: email.to,
    subject: email.subject,
    html: email.html,
    shop_id: email.shop_id ?? null,
    from_name: email.from_name ?? null,
    from_address: email.from_address ?? null,
    purpose: email.purpose || "generic",
    created_at: nowIso(),
    attempts: 0,
    error: null,
    sent_at: null,
    // Copies and attachments are part of the message: a queued e-mail keeps them.
    cc: email.cc ?? null,
    bcc: email.bcc ?? null,
    attachments: email.attachments ?? null,
  };
  await db.emailQueue.add(row);
  console.log(`[EmailQueue] Queued email to ${row.to} — ${row.subject}`);
}

async function flushOnce(): Promise<void> {
  if (!isOnline()) return;
  const rows = (await db.emailQueue.toArray())
    .filter((r) => r.attempts < MAX_EMAIL_ATTEMPTS && !r.sent_at)
    .sort((a, b) => a.created_at.localeCompare(b.created_at));
  if (!rows.length) return;
  console.log(`[EmailQueue] Processing ${rows.length} pending emails...`);
  for (const row of rows) {
    try {
      const result = await postSendEmailApi({
        to: row.to,
        cc: row.cc ?? undefined,
        bcc: row.bcc ?? undefined,
        subject: row.subject,
        html: row.html,
        from_name: row.from_name,
        from_address: row.from_address,
        purpose: row.purpose,
        shop_id: row.shop_id,
        attachments: row.attachments ?? undefined,
      });
      if (result.ok) {
        await db.emailQueue.update(row.id, { sent_at: nowIso(), error: null });
        console.log(`[EmailQueue] Sent: ${row.to} — ${row.subject}`);
      } else {
        console.warn("[EmailQueue] API send failed, will retry later:", result.error);
        await db.emailQueue.update(row.id, { attempts: row.attempts + 1, error: result.error || "API unavailable" });
      }
    } catch (error) {
      await db.emailQueue.update(row.id, { attempts: row.attempts + 1, error: errorMessage(error) || "Network error" });
      console.warn(`[EmailQueue] Network error for ${row.to}:`, errorMessage(error));
    }
  }
}

let flushing: Promise<void> | null = null;

/** Sends the waiting e-mails; one flush at a time, a second caller shares the running one. */
export function flushEmailQueue(): Promise<void> {
  if (!flushing) {
    flushing = flushOnce()
      .catch((error) => console.warn("[EmailQueue] Flush failed:", errorMessage(error)))
      .finally(() => {
        flushing = null;
      });
  }
  return flushing;
}
