// Captured mail: every message the back-end or the web service would send is kept in the outbox
// table and written as a file to the outbox folder; nothing is relayed to a mail server.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Database } from './db.ts';

export interface OutgoingMail {
  kind: string;
  to: string;
  from?: string | null;
  fromName?: string | null;
  subject: string;
  html: string;
  shopId?: string | null;
  purpose?: string | null;
  link?: string | null;
  /** Files sent with the message, their content base64; kept in the outbox file, not the table. */
  attachments?: MailAttachment[];
}

export interface MailAttachment {
  filename: string;
  contentType: string;
  content: string;
}

export class Outbox {
  readonly folder: string;
  constructor(
    private readonly db: Database,
    scratchDir: string,
  ) {
    this.folder = join(scratchDir, 'outbox');
    mkdirSync(this.folder, { recursive: true, mode: 0o700 });
  }

  async capture(mail: OutgoingMail): Promise<string> {
    const r = await this.db.query(
      `insert into mail.outbox (kind, to_address, from_address, from_name, subject, html, shop_id, purpose, link)
       values ($1, $2, $3, $4, $5, $6, $7::text::uuid, $8, $9) returning id, created_at`,
      [
        mail.kind,
        mail.to,
        mail.from ?? null,
        mail.fromName ?? null,
        mail.subject,
        mail.html,
        mail.shopId ?? null,
        mail.purpose ?? null,
        mail.link ?? null,
      ],
    );
    const id = String(r.rows[0].id);
    const stamp = new Date().toISOString().replace(/[:.]/g, '-');
    const file = `${stamp}-${mail.kind}-${id}.json`;
    writeFileSync(join(this.folder, file), JSON.stringify({ id, ...mail }, null, 2) + '\n', { mode: 0o600 });
    await this.db.query('update mail.outbox set file_name = $1 where id = $2::text::uuid', [file, id]);
    return id;
  }
}
