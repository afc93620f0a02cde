// The product's web service on its own origin: shop creation, captured e-mail, the SMTP test against
// a configured fake, the shop mailbox, the contact form, product lookups, and the update manifests and installers.
import type { IncomingMessage, ServerResponse } from 'node:http';
import { randomBytes, randomUUID } from 'node:crypto';
import { readFile, stat } from 'node:fs/promises';
import { extname, resolve, sep } from 'node:path';
import { owesSecondFactor, type Runner } from './context.ts';
import type { Query } from './db.ts';
import { bearer, HttpError, readJson, send, sendJson } from './http.ts';
import { LookupError, lookupRoute } from './productLookup.ts';
import type { Claims, Tokens } from './jwt.ts';
import type { Outbox } from './mail.ts';
import { attachmentsOf as checkedAttachments, headerText, MailFieldError } from './mailFields.ts';

const CRM_PATHS = new Set(['/api/integrations/crm', '/api/integrations/crm/open', '/api/customers/crm']);
const CRM_UNAVAILABLE = 'Halvorine CRM is not available on this installation, so no workspace can be linked or opened here.';

type Json = Record<string, unknown>;

export interface WebServiceOptions {
  platformMailAddress: string;
  supportMailAddress: string;
  fakeSmtpHosts: string[];
  updatesDir: string | null;
  /** The web application's build, served for every other page address as the hosted service does. */
  webDist: string | null;
}

const fail = (status: number, error: string, code?: string) => new HttpError(status, code ? { error, code } : { error });
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const EMAIL = /^[^\s@<>,;]+@[^\s@<>,;]+\.[^\s@<>,;]+$/;

function text(v: unknown, max = 100_000): string {
  if (typeof v !== 'string') return '';
  return v.slice(0, max);
}

/** A message's files as the mail fields allow them, or the 400 that says which one is wrong. */
function attachmentsOf(v: unknown, contentOptional = false) {
  try {
    return checkedAttachments(v, contentOptional);
  } catch (err) {
    if (err instanceof MailFieldError) throw fail(400, err.message);
    throw err;
  }
}

function addresses(v: unknown): string[] {
  const list = Array.isArray(v) ? v : typeof v === 'string' ? v.split(',') : [];
  return list.map((s) => String(s).trim()).filter(Boolean);
}

const MIME: Record<string, string> = {
  '.json': 'application/json',
  '.exe': 'application/vnd.microsoft.portable-executable',
  '.msi': 'application/x-msi',
  '.sig': 'text/plain',
  '.dmg': 'application/x-apple-diskimage',
  '.apk': 'application/vnd.android.package-archive',
  '.zip': 'application/zip',
  '.gz': 'application/gzip',
  '.AppImage': 'application/octet-stream',
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.ico': 'image/x-icon',
  '.webp': 'image/webp',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.webmanifest': 'application/manifest+json',
  '.txt': 'text/plain',
  '.map': 'application/json',
  '.wasm': 'application/wasm',
};

export class WebService {
  constructor(
    private readonly runner: Runner,
    private readonly tokens: Tokens,
    private readonly outbox: Outbox,
    private readonly opts: WebServiceOptions,
  ) {}

  async handle(req: IncomingMessage, res: ServerResponse, url: URL): Promise<void> {
    const path = url.pathname;
    try {
      if (req.method === 'GET' || req.method === 'HEAD') {
        const head = req.method === 'HEAD';
        if (path === '/tauri-updates.json' || path === '/updates.json' || path.startsWith('/downloads/')) {
          if (await this.serveFile(res, this.opts.updatesDir, path, head)) return;
          if (path !== '/downloads/' || !this.opts.webDist) throw fail(404, 'Not found');
        }
        if (path === '/health') return sendJson(res, 200, { ok: true });
        if (!path.startsWith('/api/')) return await this.page(res, path, head);
      }
      if (!path.startsWith('/api/')) throw fail(404, 'Not found');
      const lookup = req.method === 'GET' ? lookupRoute(path) : null;
      if (lookup) {
        await this.caller(req);
        try {
          return sendJson(res, 200, lookup(url.searchParams), { 'Cache-Control': 'no-store' });
        } catch (err) {
          if (err instanceof LookupError) throw fail(err.status, err.message);
          throw err;
        }
      }
      if (CRM_PATHS.has(path)) return sendJson(res, 200, await this.crmAnswer(req, path));
      if (req.method !== 'POST') throw fail(405, 'Method not allowed');
      const body = ((await readJson(req).catch((err: unknown) => {
        if (err instanceof HttpError && err.status === 413) throw err;
        throw fail(400, 'Invalid JSON body');
      })) ?? {}) as Json;
      if (typeof body !== 'object' || Array.isArray(body)) throw fail(400, 'Invalid JSON body');
      if (path === '/api/contact') return sendJson(res, 200, await this.contact(body));
      const claims = await this.caller(req);
      let out: Json;
      switch (path) {
        case '/api/create-shop':
          out = await this.createShop(claims, body);
          break;
        case '/api/send-email':
          out = await this.sendEmail(claims, body);
          break;
        case '/api/test-smtp':
          out = await this.testSmtp(claims, body);
          break;
        case '/api/mailbox':
          out = await this.mailbox(claims, body);
          break;
        default:
          throw fail(501, 'This service is not available on the local web service yet.', 'not_implemented');
      }
      sendJson(res, 200, out);
    } catch (err) {
      if (err instanceof HttpError) return sendJson(res, err.status, err.body);
      const e = err as { code?: string; message?: string };
      if (e && typeof e.code === 'string' && e.code === '42501') return sendJson(res, 403, { error: 'Not allowed for this shop' });
      console.error('[web-service] request failed:', err);
      sendJson(res, 500, { error: 'Internal server error' });
    }
  }

  /**
   * Halvorine CRM is not part of this installation: no shop is linked to it and no CRM customer is
   * known, and linking, unlinking or opening it says why instead of failing on the method.
   */
  private async crmAnswer(req: IncomingMessage, path: string): Promise<Json> {
    await this.caller(req);
    if (req.method === 'GET' && path === '/api/customers/crm') return { linked: false, crmCustomers: [], links: [] };
    if (req.method === 'GET' && path === '/api/integrations/crm') return { linked: false };
    throw fail(503, CRM_UNAVAILABLE, 'crm_unavailable');
  }

  /** The signed-in user, from the bearer token alone. */
  private async caller(req: IncomingMessage): Promise<Claims> {
    const token = bearer(req);
    if (!token) throw fail(401, 'Missing bearer token', 'unauthorized');
    const v = await this.tokens.verify(token);
    if ('error' in v) throw fail(401, v.error === 'expired' ? 'Session expired' : 'Invalid token', 'unauthorized');
    if (v.claims.role !== 'authenticated' || !v.claims.sub) throw fail(401, 'Sign in first', 'unauthorized');
    if (await owesSecondFactor(this.runner.db.query, v.claims)) {
      throw fail(403, 'Enter the code from your authenticator app to finish signing in, then try again.', 'insufficient_aal');
    }
    return v.claims;
  }

  private async requireMember(q: Query, claims: Claims, shopId: unknown): Promise<string> {
    if (typeof shopId !== 'string' || !UUID.test(shopId)) throw fail(400, 'shopId is required');
    const r = await q('select 1 from pos.shop_members where shop_id = $1::text::uuid and user_id = $2::text::uuid', [shopId, claims.sub]);
    if (!r.rows.length) throw fail(403, 'You are not a member of this shop', 'forbidden');
    return shopId;
  }

  private async createShop(claims: Claims, body: Json): Promise<Json> {
    if (body.userId !== undefined && body.userId !== null && body.userId !== claims.sub) {
      throw fail(403, 'A shop can only be created for the signed-in user', 'forbidden');
    }
    const name = text(body.shopName, 200).trim();
    if (!name) throw fail(400, 'Shop name is required');
    const type = text(body.businessType, 64).trim() || 'general';
    const slugBase =
      name
        .toLowerCase()
        .replace(/[^a-z0-9]+/g, '-')
        .replace(/^-|-$/g, '')
        .slice(0, 40) || 'shop';
    const slug = `${slugBase}-${randomBytes(3).toString('hex')}`;
    const shopId = randomUUID();
    const shop = await this.runner.as(null, async (q) => {
      const r = await q(
        `with s as (insert into pos.shops (id, name, slug, shop_type, owner_user_id) values ($1::text::uuid, $2, $3, $4, $5::text::uuid)
                    returning id, name, slug, shop_type, crm_workspace_id)
         select to_json(s) as j from s`,
        [shopId, name, slug, type, claims.sub],
      );
      await q(`insert into pos.shop_members (shop_id, user_id, role) values ($1::text::uuid, $2::text::uuid, 'owner')`, [
        shopId,
        claims.sub,
      ]);
      await q(`insert into pos.shop_settings (shop_id, shop_name) values ($1::text::uuid, $2)`, [shopId, name]);
      await q(`update pos.user_profiles set active_shop_id = $1::text::uuid, updated_at = now() where id = $2::text::uuid`, [
        shopId,
        claims.sub,
      ]);
      return r.rows[0].j as Json;
    });
    return { shop };
  }

  private async sendEmail(claims: Claims, body: Json): Promise<Json> {
    const to = addresses(body.to);
    if (!to.length || to.some((a) => !EMAIL.test(a))) throw fail(400, 'A valid recipient address is required');
    const subject = headerText(body.subject, 998);
    if (!subject) throw fail(400, 'Subject is required');
    const attachments = attachmentsOf(body.attachments);
    const { shopId, from } = await this.runner.as(null, async (q) => {
      let allowed = [this.opts.platformMailAddress.toLowerCase()];
      let shopId: string | null = null;
      if (body.shopId !== undefined && body.shopId !== null && body.shopId !== '') {
        shopId = await this.requireMember(q, claims, body.shopId);
        const s = await q(
          `select email_sender_address, shop_email, smtp_from_email from pos.shop_settings where shop_id = $1::text::uuid`,
          [shopId],
        );
        const row = s.rows[0] ?? {};
        allowed = allowed.concat(
          [row.email_sender_address, row.shop_email, row.smtp_from_email]
            .filter((v): v is string => typeof v === 'string' && v !== '')
            .map((v) => v.toLowerCase()),
        );
      }
      const from = text(body.fromAddress, 320).trim().toLowerCase() || this.opts.platformMailAddress;
      if (!allowed.includes(from))
        throw fail(403, 'The sender address must be the shop\u2019s own address or the platform\u2019s', 'sender_not_allowed');
      return { shopId, from };
    });
    const cc = addresses(body.cc);
    const bcc = addresses(body.bcc);
    const id = await this.outbox.capture({
      kind: 'send_email',
      to: [...to, ...cc.map((a) => `cc:${a}`), ...bcc.map((a) => `bcc:${a}`)].join(', '),
      from,
      fromName: headerText(body.fromName, 200) || null,
      subject,
      html: text(body.html, 5_000_000),
      shopId,
      purpose: text(body.purpose, 64) || 'generic',
      attachments,
    });
    return { success: true, id, messageId: id };
  }

  private async testSmtp(claims: Claims, body: Json): Promise<Json> {
    // The page never holds the kept password: an empty one in the request means the kept one, and only
    // for the server and user it was kept for, so that it cannot be sent to a server the caller names.
    const kept = await this.runner.as(null, async (q) => {
      const shopId = await this.requireMember(q, claims, body.shopId);
      const r = await q(
        `select pos.shop_smtp_password($1::text::uuid) as pass,
                (select s.smtp_host from pos.shop_settings s where s.shop_id = $1::text::uuid) as host,
                (select s.smtp_user from pos.shop_settings s where s.shop_id = $1::text::uuid) as "user"`,
        [shopId],
      );
      return r.rows[0] as { pass: string | null; host: string | null; user: string | null };
    });
    const host = text(body.host, 255).trim().toLowerCase();
    const user = text(body.user, 320).trim();
    const port = Number(body.port);
    if (!host || !Number.isInteger(port) || port < 1 || port > 65535) throw fail(400, 'Host and a port from 1 to 65535 are required');
    // Nothing is ever connected to: only the configured fake hosts answer.
    if (!this.opts.fakeSmtpHosts.includes(host)) {
      throw fail(
        400,
        `Could not connect to ${host}:${port} (this local web service only knows the test mail servers ${this.opts.fakeSmtpHosts.join(', ')})`,
      );
    }
    let pass = text(body.pass);
    if (!pass && text(kept.pass)) {
      const sameServer = text(kept.host).trim().toLowerCase() === host && text(kept.user).trim() === user;
      if (!sameServer) {
        throw fail(
          400,
          'Enter the password for this mail server: the saved password is only used with the saved server and user name.',
          'smtp_password_required',
        );
      }
      pass = text(kept.pass);
    }
    if (!user || !pass) throw fail(400, 'Invalid login: 535 Authentication failed');
    return { verified: true };
  }

  private async contact(body: Json): Promise<Json> {
    const email = text(body.email, 320).trim();
    const message = text(body.message, 20_000).trim();
    if (!EMAIL.test(email) || !message) throw fail(400, 'Please give your e-mail address and a message.');
    // The subject, name and category go into a header line: no line break may start another.
    const name = headerText(body.name, 200) || 'Someone';
    const category = headerText(body.category, 100) || 'General';
    const subject = headerText(body.subject, 300) || 'Contact Form';
    const esc = (s: string) => s.replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]!);
    await this.outbox.capture({
      kind: 'contact',
      to: this.opts.supportMailAddress,
      from: this.opts.platformMailAddress,
      subject: `[POS] [${category}] ${subject} from ${name}`,
      html: `<p><b>From:</b> ${esc(name)} &lt;${esc(email)}&gt;</p><p><b>Category:</b> ${esc(category)}</p><p><b>Subject:</b> ${esc(subject)}</p><hr><p>${esc(message).replace(/\n/g, '<br>')}</p>`,
      purpose: 'contact_form',
    });
    return { success: true, message: 'Message sent successfully.' };
  }

  private async mailbox(claims: Claims, body: Json): Promise<Json> {
    const action = text(body.action, 32);
    return this.runner.as(claims, async (q) => {
      const shopId = await this.requireMember(q, claims, body.shopId);
      const msgCols = `id, folder, subject, from_address, to_addresses, cc_addresses, bcc_addresses, html, staff_name, repair_id, attachments, created_at, is_read, is_flagged, 'stored' as source`;
      const list = async (where: string, params: unknown[]) =>
        (
          await q(
            `select coalesce(json_agg(m order by m.created_at desc), '[]'::json) as j from (select ${msgCols} from pos.shop_mail_messages where ${where}) m`,
            params,
          )
        ).rows[0].j as Json[];
      switch (action) {
        case 'list': {
          const days = Math.min(Math.max(Number(body.historyDays) || 30, 1), 3650);
          const messages = await list(`shop_id = $1::text::uuid and folder = $2 and created_at > now() - ($3::text || ' days')::interval`, [
            shopId,
            text(body.folder, 64) || 'inbox',
            days,
          ]);
          return { messages };
        }
        case 'search': {
          // The typed text is matched as it stands: the pattern's own characters are escaped.
          const query = `%${text(body.query, 200)
            .trim()
            .toLowerCase()
            .replace(/[\\%_]/g, (c) => `\\${c}`)}%`;
          const messages = await list(
            `shop_id = $1::text::uuid and folder = $2 and lower(coalesce(subject,'') || ' ' || coalesce(from_address,'') || ' ' || coalesce(to_addresses::text,'') || ' ' || coalesce(cc_addresses::text,'') || ' ' || coalesce(html,'')) like $3 escape '\\'`,
            [shopId, text(body.folder, 64) || 'inbox', query],
          );
          return { messages };
        }
        case 'getStored':
        case 'read': {
          const id = text(body.id, 64);
          if (!UUID.test(id)) throw fail(400, 'No such message in this mailbox');
          const [message] = await list('shop_id = $1::text::uuid and id = $2::text::uuid', [shopId, id]);
          if (!message) throw fail(404, 'That email copy is not on the server.');
          if (action === 'read') await q('update pos.shop_mail_messages set is_read = true where id = $1::text::uuid', [id]);
          return { message };
        }
        case 'save': {
          // A kept copy lists its files as a sent message does; a sent copy may leave their contents out.
          const attachments = attachmentsOf(body.attachments, true);
          const id = UUID.test(text(body.id, 64)) ? text(body.id, 64) : randomUUID();
          const r = await q(
            `insert into pos.shop_mail_messages (id, shop_id, folder, subject, from_address, to_addresses, cc_addresses, html, staff_name, repair_id, attachments, is_read, bcc_addresses)
             values ($1::text::uuid, $2::text::uuid, $3, $4, $5, $6::text::jsonb, $7::text::jsonb, $8, $9, $10::text::uuid, $11::text::jsonb, true, $12::text::jsonb)
             on conflict (id) do update set folder = excluded.folder, subject = excluded.subject, to_addresses = excluded.to_addresses,
               cc_addresses = excluded.cc_addresses, bcc_addresses = excluded.bcc_addresses, html = excluded.html, attachments = excluded.attachments
             returning id`,
            [
              id,
              shopId,
              text(body.folder, 64) || 'drafts',
              headerText(body.subject, 998),
              text(body.from_address ?? body.fromAddress, 320),
              JSON.stringify(addresses(body.to_addresses ?? body.to)),
              JSON.stringify(addresses(body.cc_addresses ?? body.cc)),
              text(body.html, 5_000_000),
              text(body.staff_name, 200) || null,
              UUID.test(text(body.repair_id, 64)) ? text(body.repair_id, 64) : null,
              JSON.stringify(attachments),
              JSON.stringify(addresses(body.bcc_addresses ?? body.bcc)),
            ],
          );
          const [message] = await list('shop_id = $1::text::uuid and id = $2::text::uuid', [shopId, String(r.rows[0].id)]);
          return { message };
        }
        case 'unreadCount': {
          const r = await q(
            `select count(*)::int as n from pos.shop_mail_messages where shop_id = $1::text::uuid and folder = 'inbox' and not is_read`,
            [shopId],
          );
          return { count: Number(r.rows[0].n) };
        }
        case 'move': {
          const id = text(body.id, 64);
          if (!UUID.test(id)) throw fail(400, 'Only stored messages can be moved on this server');
          await q('update pos.shop_mail_messages set folder = $1 where shop_id = $2::text::uuid and id = $3::text::uuid', [
            text(body.folder, 64) || 'inbox',
            shopId,
            id,
          ]);
          return { ok: true };
        }
        case 'flags':
          throw fail(400, 'No IMAP server is configured for this shop', 'imap_not_configured');
        case 'listTemplates': {
          const r = await q(
            `select coalesce(json_agg(t order by t.updated_at desc), '[]'::json) as j from (select id, name, subject, body_html, include_customer, include_device, updated_at from pos.shop_mail_templates where shop_id = $1::text::uuid) t`,
            [shopId],
          );
          return { templates: r.rows[0].j };
        }
        case 'saveTemplate': {
          const t = (body.template ?? {}) as Json;
          const id = UUID.test(text(t.id, 64)) ? text(t.id, 64) : randomUUID();
          const r = await q(
            `with t as (insert into pos.shop_mail_templates (id, shop_id, name, subject, body_html, include_customer, include_device)
               values ($1::text::uuid, $2::text::uuid, $3, $4, $5, $6::text::boolean, $7::text::boolean)
               on conflict (id) do update set name = excluded.name, subject = excluded.subject, body_html = excluded.body_html,
                 include_customer = excluded.include_customer, include_device = excluded.include_device, updated_at = now()
               returning id, name, subject, body_html, include_customer, include_device)
             select to_json(t) as j from t`,
            [
              id,
              shopId,
              text(t.name, 200),
              text(t.subject, 998),
              text(t.body_html, 1_000_000),
              t.include_customer === true,
              t.include_device === true,
            ],
          );
          return { template: r.rows[0].j };
        }
        case 'deleteTemplate': {
          const id = text(body.id, 64);
          if (UUID.test(id))
            await q('delete from pos.shop_mail_templates where shop_id = $1::text::uuid and id = $2::text::uuid', [shopId, id]);
          return { ok: true };
        }
        default:
          throw fail(400, `Unknown mailbox action: ${action}`);
      }
    });
  }

  /** A page of the web application: its file, the route's own index.html, else the application page. */
  private async page(res: ServerResponse, path: string, head: boolean): Promise<void> {
    const dist = this.opts.webDist;
    if (dist) {
      for (const candidate of [path, path.replace(/\/?$/, '/index.html')]) {
        if (await this.serveFile(res, dist, candidate, head)) return;
      }
      if (!extname(path) && (await this.serveFile(res, dist, '/index.html', head))) return;
    }
    throw fail(404, 'Not found');
  }

  /** Sends a file below a folder; false when there is none (or the path leaves the folder). */
  private async serveFile(res: ServerResponse, folder: string | null, path: string, head: boolean): Promise<boolean> {
    if (!folder) return false;
    const base = resolve(folder);
    let rel: string;
    try {
      rel = decodeURIComponent(path);
    } catch {
      return false;
    }
    const file = resolve(base, '.' + rel);
    if (!file.startsWith(base + sep)) return false;
    const info = await stat(file).catch(() => null);
    if (!info || !info.isFile()) return false;
    const headers = {
      'Content-Type': MIME[extname(file)] ?? 'application/octet-stream',
      'Content-Length': String(info.size),
      'Cache-Control': 'no-cache',
    };
    if (head) send(res, 200, null, headers);
    else send(res, 200, await readFile(file), headers);
    return true;
  }
}
