// The authentication service at /auth/v1: passwords, sessions with rotated refresh tokens,
// e-mailed links and codes, the PKCE code exchange and the TOTP second factor.
import type { IncomingMessage, ServerResponse } from 'node:http';
import { createHash, createHmac, randomBytes, randomInt, timingSafeEqual } from 'node:crypto';
import bcrypt from 'bcryptjs';
import * as OTPAuth from 'otpauth';
import QRCode from 'qrcode';
import type { Database } from './db.ts';
import { bearer, HttpError, readJson, send, sendJson } from './http.ts';
import type { Claims, Tokens } from './jwt.ts';
import type { Outbox } from './mail.ts';
import { AttemptLimiter, type AttemptKey, type AttemptLimits } from './attempts.ts';
import { allowedRedirect } from './redirects.ts';

type Json = Record<string, unknown>;

const API_VERSION = '2024-01-01';
const REFRESH_REUSE_SECONDS = 10;
const LINK_LIFETIME_SECONDS = 3600;
const CHALLENGE_LIFETIME_SECONDS = 300;
const PASSWORD_COST = 10;

function authError(status: number, code: string, message: string, extra: Json = {}): HttpError {
  return new HttpError(status, { code, error_code: code, msg: message, message, ...extra });
}

const sha256 = (s: string) => createHash('sha256').update(s).digest('hex');
const randomToken = () => randomBytes(32).toString('base64url');

function sameText(a: string, b: string): boolean {
  const x = Buffer.from(a);
  const y = Buffer.from(b);
  return x.length === y.length && timingSafeEqual(x, y);
}

function normaliseEmail(v: unknown): string {
  if (typeof v !== 'string') return '';
  return v.trim().toLowerCase();
}

function validEmail(email: string): boolean {
  return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email);
}

interface UserRow {
  id: string;
  email: string;
  encrypted_password: string | null;
  email_confirmed_at: string | null;
  raw_user_meta_data: Json;
  raw_app_meta_data: Json;
  new_email: string | null;
  last_sign_in_at: string | null;
  created_at: string;
  updated_at: string;
}

interface FactorRow {
  id: string;
  user_id: string;
  friendly_name: string | null;
  factor_type: string;
  status: string;
  secret: string;
  created_at: string;
  updated_at: string;
}

export interface AuthOptions {
  accessTokenSeconds: number;
  siteUrl: string;
  /** The public address of this service, for links in e-mails. */
  publicUrl: string;
  mailFrom: string;
  requireEmailConfirmation: boolean;
  /** Patterns of the addresses besides the site that e-mailed links may lead to. */
  redirectUrls: string[];
  /**
   * Wrong guesses allowed: passwords and e-mailed codes per e-mail address from one client address (or
   * from one known device) and per client address across addresses; second-factor codes per user.
   */
  attempts: AttemptLimits;
}

/**
 * The header that hands a device its token after a right password or code; the device sends the token
 * back as `device_token` in the body of later sign-ins, where it stands in for the client address.
 */
const DEVICE_HEADER = 'X-Halvorine-Device';

/** The answer to a caller that used up its attempts, as the hosted service gives it. */
const tooManyAttempts = () => authError(429, 'over_request_rate_limit', 'Request rate limit reached');

/**
 * The address the request came from, in one form for IPv4 whether or not it arrived over IPv6. It is
 * the connection's own peer: no header a client sends can change it.
 */
function clientAddress(req: IncomingMessage): string {
  const a = req.socket.remoteAddress ?? 'unknown';
  return a.startsWith('::ffff:') ? a.slice(7) : a;
}

const iso = (v: unknown) => (v === null || v === undefined ? null : new Date(String(v)).toISOString());

export class AuthService {
  private readonly attempts: AttemptLimiter;
  /** A hash of the same cost as a user's, compared when an address has none, so that timing tells nothing. */
  private standIn: Promise<string> | null = null;
  /** How many password comparisons were made at each bcrypt cost (read by the tests). */
  readonly passwordComparisons = new Map<number, number>();
  /** Signs the device tokens; a restart forgets them, as it forgets the counts. */
  private readonly deviceKey = randomBytes(32);
  /** While set (by the tests), every limited check waits here once it has taken its attempt. */
  private hold: { until: Promise<void>; waiting: number } | null = null;

  constructor(
    private readonly db: Database,
    private readonly tokens: Tokens,
    private readonly outbox: Outbox,
    private readonly opts: AuthOptions,
  ) {
    this.attempts = new AttemptLimiter(opts.attempts.windowSeconds);
  }

  // ----- guesses ------------------------------------------------------------------------------

  /**
   * Checks one guess within its limits: the attempt is taken before the guess is looked at, kept when
   * the check answers null (a wrong guess) and given back when it answers a value or fails to check.
   */
  private async guess<T>(keys: AttemptKey[], check: () => T | null | Promise<T | null>): Promise<T | null> {
    const attempt = this.attempts.take(keys);
    if (!attempt) throw tooManyAttempts();
    try {
      const hold = this.hold;
      if (hold) {
        hold.waiting++;
        await hold.until;
        hold.waiting--;
      }
      const found = await check();
      if (found !== null) attempt.refund();
      return found;
    } catch (err) {
      attempt.refund();
      throw err;
    }
  }

  /**
   * Holds every limited check after it has taken its attempt, until released: lets a test see how
   * many guesses sent together get as far as their check.
   */
  holdChecks(): { waiting: () => number; release: () => void } {
    let release!: () => void;
    const hold = { until: new Promise<void>((r) => (release = r)), waiting: 0 };
    this.hold = hold;
    return {
      waiting: () => hold.waiting,
      release: () => {
        if (this.hold === hold) this.hold = null;
        release();
      },
    };
  }

  private deviceMac(email: string, id: string): string {
    return createHmac('sha256', this.deviceKey).update(`${email}\n${id}`).digest('base64url');
  }

  /** A token for a device that has just given the right password or code for an address. */
  private deviceToken(email: string, presented: string | null): string {
    if (presented) return presented;
    const id = randomBytes(16).toString('base64url');
    return `${id}.${this.deviceMac(email, id)}`;
  }

  /** The device a token names, when it was issued here for this address; otherwise null. */
  private knownDevice(email: string, token: unknown): string | null {
    if (typeof token !== 'string' || token.length > 200) return null;
    const [id, mac, rest] = token.split('.');
    if (!id || !mac || rest !== undefined) return null;
    return sameText(mac, this.deviceMac(email, id)) ? id : null;
  }

  /**
   * The counts a guess at an address's password or e-mailed code goes into. From a device that has
   * got in before with this address: that device's own count, which nobody else can fill. Otherwise:
   * the address from this client address, and this client address across all addresses. No count
   * is kept for an address alone, so a stranger's guesses from elsewhere never lock its owner out.
   */
  private guessKeys(kind: 'password' | 'code', email: string, req: IncomingMessage, device: unknown): AttemptKey[] {
    const { max, clientMax } = this.opts.attempts;
    const known = this.knownDevice(email, device);
    if (known) return [{ key: `${kind}:device:${known}`, max }];
    const client = clientAddress(req);
    return [
      { key: `${kind}:address:${email}:client:${client}`, max },
      { key: `${kind}:client:${client}`, max: clientMax },
    ];
  }

  // ----- users --------------------------------------------------------------------------------

  private async one<T>(sql: string, params: unknown[]): Promise<T | null> {
    const r = await this.db.query(`with x as (${sql}) select to_json(x) as j from x`, params);
    return (r.rows[0]?.j as T) ?? null;
  }

  private userByEmail(email: string) {
    return this.one<UserRow>('select * from auth.users where email = $1', [email]);
  }

  private userById(id: string) {
    return this.one<UserRow>('select * from auth.users where id = $1::text::uuid', [id]);
  }

  private async factors(userId: string): Promise<FactorRow[]> {
    const r = await this.db.query(
      `select coalesce(json_agg(f order by f.created_at), '[]'::json) as j from auth.mfa_factors f where f.user_id = $1::text::uuid`,
      [userId],
    );
    return r.rows[0].j as FactorRow[];
  }

  /** Creates a user; the one place where passwords are hashed. */
  async createUser(email: string, password: string | null, meta: Json, confirmed: boolean): Promise<UserRow> {
    const hash = password ? await bcrypt.hash(password, PASSWORD_COST) : null;
    const r = await this.one<UserRow>(
      `insert into auth.users (email, encrypted_password, raw_user_meta_data, email_confirmed_at)
       values ($1, $2, $3::text::jsonb, case when $4 = 'true' then now() end) returning *`,
      [email, hash, JSON.stringify(meta ?? {}), confirmed ? 'true' : 'false'],
    );
    return r!;
  }

  /** Compares a password with a user's hash, or with a stand-in of the same cost when there is none. */
  private async passwordMatches(password: string, hash: string | null | undefined): Promise<boolean> {
    this.standIn ??= bcrypt.hash(randomToken(), PASSWORD_COST);
    const against = hash || (await this.standIn);
    const cost = bcrypt.getRounds(against);
    this.passwordComparisons.set(cost, (this.passwordComparisons.get(cost) ?? 0) + 1);
    const same = await bcrypt.compare(password, against);
    return same && !!hash;
  }

  async setPassword(userId: string, password: string): Promise<void> {
    const hash = await bcrypt.hash(password, PASSWORD_COST);
    await this.db.query('update auth.users set encrypted_password = $1, updated_at = now() where id = $2::text::uuid', [hash, userId]);
  }

  private async userJson(u: UserRow, withIdentities = true): Promise<Json> {
    const factors = await this.factors(u.id);
    return {
      id: u.id,
      aud: 'authenticated',
      role: 'authenticated',
      email: u.email,
      email_confirmed_at: iso(u.email_confirmed_at),
      phone: '',
      confirmed_at: iso(u.email_confirmed_at),
      confirmation_sent_at: undefined,
      new_email: u.new_email ?? undefined,
      last_sign_in_at: iso(u.last_sign_in_at),
      app_metadata: u.raw_app_meta_data ?? { provider: 'email', providers: ['email'] },
      user_metadata: u.raw_user_meta_data ?? {},
      identities: withIdentities
        ? [
            {
              identity_id: u.id,
              id: u.id,
              user_id: u.id,
              identity_data: { email: u.email, email_verified: !!u.email_confirmed_at, phone_verified: false, sub: u.id },
              provider: 'email',
              last_sign_in_at: iso(u.last_sign_in_at),
              created_at: iso(u.created_at),
              updated_at: iso(u.updated_at),
              email: u.email,
            },
          ]
        : [],
      factors: factors.length
        ? factors.map((f) => ({
            id: f.id,
            friendly_name: f.friendly_name ?? undefined,
            factor_type: f.factor_type,
            status: f.status,
            created_at: iso(f.created_at),
            updated_at: iso(f.updated_at),
          }))
        : undefined,
      created_at: iso(u.created_at),
      updated_at: iso(u.updated_at),
      is_anonymous: false,
    };
  }

  // ----- sessions -----------------------------------------------------------------------------

  private async issueSession(u: UserRow, sessionId: string | null, method: string): Promise<Json> {
    const now = Math.floor(Date.now() / 1000);
    let session: { id: string; aal: string; amr: { method: string; timestamp: number }[] };
    if (sessionId) {
      session = (await this.one('select id, aal, amr from auth.sessions where id = $1::text::uuid', [sessionId]))!;
    } else {
      session = (await this.one(
        `insert into auth.sessions (user_id, aal, amr) values ($1::text::uuid, 'aal1', $2::text::jsonb) returning id, aal, amr`,
        [u.id, JSON.stringify([{ method, timestamp: now }])],
      ))!;
      await this.db.query('update auth.users set last_sign_in_at = now() where id = $1::text::uuid', [u.id]);
      u = (await this.userById(u.id))!;
    }
    const refresh = randomToken();
    await this.db.query('insert into auth.refresh_tokens (token_hash, session_id, user_id) values ($1, $2::text::uuid, $3::text::uuid)', [
      sha256(refresh),
      session.id,
      u.id,
    ]);
    const user = await this.userJson(u);
    const claims: Json = {
      sub: u.id,
      aud: 'authenticated',
      role: 'authenticated',
      email: u.email,
      phone: '',
      app_metadata: user.app_metadata,
      user_metadata: user.user_metadata,
      aal: session.aal,
      amr: session.amr,
      session_id: session.id,
      is_anonymous: false,
    };
    const lifetime = this.opts.accessTokenSeconds;
    return {
      access_token: await this.tokens.sign(claims, lifetime),
      token_type: 'bearer',
      expires_in: lifetime,
      expires_at: now + lifetime,
      refresh_token: refresh,
      user,
    };
  }

  /** The signed-in caller: a valid access token whose session still exists. */
  private async caller(req: IncomingMessage): Promise<{ user: UserRow; claims: Claims }> {
    const token = bearer(req);
    if (!token) throw authError(401, 'no_authorization', 'This endpoint requires a valid Bearer token');
    const v = await this.tokens.verify(token);
    if ('error' in v) {
      throw authError(
        403,
        'bad_jwt',
        v.error === 'expired'
          ? 'invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired'
          : 'invalid JWT: unable to parse or verify signature',
      );
    }
    if (v.claims.role !== 'authenticated' || !v.claims.sub) throw authError(403, 'bad_jwt', 'invalid claim: missing sub claim');
    if (v.claims.session_id) {
      const s = await this.one('select id from auth.sessions where id = $1::text::uuid', [v.claims.session_id]);
      if (!s) throw authError(403, 'session_not_found', 'Session from session_id claim in JWT does not exist');
    }
    const user = await this.userById(v.claims.sub);
    if (!user) throw authError(403, 'user_not_found', 'User from sub claim in JWT does not exist');
    return { user, claims: v.claims };
  }

  // ----- e-mailed links -----------------------------------------------------------------------

  /** A caller's redirect address when it leads to the site or an allowed address; otherwise none. */
  private allowedRedirect(raw: string | null | undefined): string | null {
    return raw ? allowedRedirect(raw, this.opts.siteUrl, this.opts.redirectUrls) : null;
  }

  private async sendLink(
    u: UserRow,
    type: 'signup' | 'magiclink' | 'recovery' | 'email_change',
    to: string,
    requestedRedirect: string | null,
    pkce: { challenge: string; method: string } | null,
  ): Promise<void> {
    const redirectTo = this.allowedRedirect(requestedRedirect);
    const token = randomToken();
    const tokenHash = sha256(token);
    const code = String(randomInt(0, 1_000_000)).padStart(6, '0');
    await this.db.query(
      `update auth.one_time_tokens set used_at = now() where user_id = $1::text::uuid and token_type = $2 and used_at is null`,
      [u.id, type],
    );
    await this.db.query(
      `insert into auth.one_time_tokens (token_hash, otp_hash, user_id, token_type, redirect_to, code_challenge, code_challenge_method)
       values ($1, $2, $3::text::uuid, $4, $5, $6, $7)`,
      [sha256(tokenHash), sha256(`${to}:${code}`), u.id, type, redirectTo, pkce?.challenge ?? null, pkce?.method ?? null],
    );
    const pageLink = this.verifyPageLink(tokenHash, type, to, redirectTo);
    const serviceLink =
      `${this.opts.publicUrl}/auth/v1/verify?token=${encodeURIComponent(tokenHash)}&type=${type}` +
      (redirectTo ? `&redirect_to=${encodeURIComponent(redirectTo)}` : '');
    const subjects = {
      signup: 'Confirm your email',
      magiclink: 'Your sign-in link',
      recovery: 'Reset your password',
      email_change: 'Confirm your new email address',
    };
    const html =
      `<p>${subjects[type]}</p><p><a href="${escapeHtml(pageLink)}">${escapeHtml(pageLink)}</a></p>` +
      `<p>Or enter this code: <strong>${code}</strong></p>` +
      `<p><small>Direct link: <a href="${escapeHtml(serviceLink)}">${escapeHtml(serviceLink)}</a></small></p>`;
    await this.outbox.capture({
      kind: `auth_${type}`,
      to,
      from: this.opts.mailFrom,
      subject: subjects[type],
      html,
      link: pageLink,
      purpose: code,
    });
    const column = type === 'recovery' ? 'recovery_sent_at' : 'confirmation_sent_at';
    await this.db.query(`update auth.users set ${column} = now() where id = $1::text::uuid`, [u.id]);
  }

  /** The application's own landing page for a link: its /auth/verify with the token hash and type. */
  private verifyPageLink(tokenHash: string, type: string, email: string, redirectTo: string | null): string {
    let base: URL;
    try {
      base = new URL(redirectTo ?? this.opts.siteUrl);
    } catch {
      base = new URL(this.opts.siteUrl);
    }
    const onVerifyPage = base.pathname === '/auth/verify';
    const link = new URL('/auth/verify', base.origin);
    if (onVerifyPage) base.searchParams.forEach((v, k) => link.searchParams.set(k, v));
    link.searchParams.set('token', tokenHash);
    link.searchParams.set('type', type);
    link.searchParams.set('email', email);
    if (!onVerifyPage && redirectTo && base.pathname !== '/') link.searchParams.set('redirect', base.pathname + base.search);
    return link.toString();
  }

  /** Consumes a link token (by hash, or by e-mail and code) and marks the user accordingly. */
  private async consumeToken(
    body: Json,
    req: IncomingMessage,
  ): Promise<{ user: UserRow; type: string; redirectTo: string | null; challenge: string | null; method: string | null }> {
    const type = String(body.type ?? '');
    const accepted: Record<string, string[]> = {
      signup: ['signup'],
      email: ['signup', 'magiclink'],
      magiclink: ['magiclink', 'signup'],
      recovery: ['recovery'],
      invite: ['signup'],
      email_change: ['email_change'],
    };
    const kinds = accepted[type];
    if (!kinds) throw authError(400, 'validation_failed', 'Verify requires a verification type');
    let row: Json | null = null;
    if (typeof body.token_hash === 'string' && body.token_hash) {
      row = await this.one(`select * from auth.one_time_tokens where token_hash = $1 and token_type = any(string_to_array($2, ','))`, [
        sha256(body.token_hash),
        kinds.join(','),
      ]);
    } else if (typeof body.token === 'string' && body.email) {
      const email = normaliseEmail(body.email);
      const code = body.token.trim();
      row = await this.guess(this.guessKeys('code', email, req, body.device_token), async () => {
        const found = await this.one<Json>(
          `select t.* from auth.one_time_tokens t where t.otp_hash = $1 and t.token_type = any(string_to_array($2, ','))`,
          [sha256(`${email}:${code}`), kinds.join(',')],
        );
        return found && !found.used_at ? found : null;
      });
    } else {
      throw authError(400, 'validation_failed', 'Verify requires either a token or a token hash');
    }
    const age = row ? (Date.now() - new Date(String(row.created_at)).getTime()) / 1000 : 0;
    if (!row || row.used_at || age > LINK_LIFETIME_SECONDS) {
      throw authError(403, 'otp_expired', 'Email link is invalid or has expired');
    }
    // Taken in one statement, so that the same code or link sent twice together opens one session.
    const taken = await this.db.query('update auth.one_time_tokens set used_at = now() where token_hash = $1 and used_at is null', [
      row.token_hash,
    ]);
    if (!taken.affected) throw authError(403, 'otp_expired', 'Email link is invalid or has expired');
    const tokenType = String(row.token_type);
    if (tokenType === 'email_change') {
      await this.db.query(
        `update auth.users set email = new_email, new_email = null, email_confirmed_at = now(), updated_at = now()
          where id = $1::text::uuid and new_email is not null`,
        [row.user_id],
      );
    } else {
      await this.db.query('update auth.users set email_confirmed_at = coalesce(email_confirmed_at, now()) where id = $1::text::uuid', [
        row.user_id,
      ]);
    }
    const user = (await this.userById(String(row.user_id)))!;
    return {
      user,
      type: tokenType,
      redirectTo: (row.redirect_to as string) ?? null,
      challenge: (row.code_challenge as string) ?? null,
      method: (row.code_challenge_method as string) ?? null,
    };
  }

  private async flowCode(userId: string, challenge: string, method: string, kind: string): Promise<string> {
    const code = randomToken();
    await this.db.query(
      `insert into auth.flow_state (auth_code_hash, user_id, code_challenge, code_challenge_method, authentication_method)
       values ($1, $2::text::uuid, $3, $4, $5)`,
      [sha256(code), userId, challenge, method, kind],
    );
    return code;
  }

  // ----- routes -------------------------------------------------------------------------------

  async handle(req: IncomingMessage, res: ServerResponse, path: string, query: URLSearchParams): Promise<void> {
    const headers = { 'X-Supabase-Api-Version': API_VERSION };
    try {
      const method = req.method ?? 'GET';
      const key = `${method} ${path.replace(/^factors\/[^/]+/, 'factors/:id')}`;
      let out: { status: number; body: unknown } | 'done';
      switch (key) {
        case 'GET health':
          out = { status: 200, body: { version: 'local', name: 'auth', description: 'Halvorine local authentication' } };
          break;
        case 'GET settings':
          out = {
            status: 200,
            body: {
              external: { email: true, phone: false },
              disable_signup: false,
              mailer_autoconfirm: !this.opts.requireEmailConfirmation,
              phone_autoconfirm: false,
              sms_provider: '',
              saml_enabled: false,
            },
          };
          break;
        case 'POST token':
          out = { status: 200, body: await this.token(req, res, query) };
          break;
        case 'POST signup':
          out = { status: 200, body: await this.signup(req, query) };
          break;
        case 'POST resend':
          out = { status: 200, body: await this.resend(req, query) };
          break;
        case 'POST otp':
          out = { status: 200, body: await this.otp(req, query) };
          break;
        case 'POST recover':
          out = { status: 200, body: await this.recover(req, query) };
          break;
        case 'POST verify':
          out = { status: 200, body: await this.verifyPost(req, res) };
          break;
        case 'GET verify':
          await this.verifyGet(req, res, query);
          out = 'done';
          break;
        case 'GET user':
          out = { status: 200, body: await this.userJson((await this.caller(req)).user) };
          break;
        case 'PUT user':
          out = { status: 200, body: await this.updateUser(req, query) };
          break;
        case 'POST logout':
          await this.logout(req, query);
          out = { status: 204, body: null };
          break;
        case 'POST factors':
          out = { status: 200, body: await this.enrol(req) };
          break;
        case 'POST factors/:id/challenge':
          out = { status: 200, body: await this.challenge(req, path.split('/')[1]) };
          break;
        case 'POST factors/:id/verify':
          out = { status: 200, body: await this.verifyFactor(req, path.split('/')[1]) };
          break;
        case 'DELETE factors/:id':
          out = { status: 200, body: await this.unenrol(req, path.split('/')[1]) };
          break;
        default:
          throw authError(404, 'not_found', 'Not found');
      }
      if (out === 'done') return;
      if (out.status === 204) return send(res, 204, null, headers);
      sendJson(res, out.status, out.body, headers);
    } catch (err) {
      if (err instanceof HttpError) return sendJson(res, err.status, err.body, headers);
      console.error('[auth] request failed:', err);
      sendJson(res, 500, { code: 'unexpected_failure', error_code: 'unexpected_failure', msg: 'Unexpected failure' }, headers);
    }
  }

  private async body(req: IncomingMessage): Promise<Json> {
    const b = await readJson(req).catch((err: unknown) => {
      if (err instanceof HttpError && err.status === 413) throw err;
      throw authError(400, 'bad_json', 'Could not parse request body as JSON');
    });
    return b && typeof b === 'object' && !Array.isArray(b) ? (b as Json) : {};
  }

  private async token(req: IncomingMessage, res: ServerResponse, query: URLSearchParams): Promise<Json> {
    const grant = query.get('grant_type');
    const body = await this.body(req);
    if (grant === 'password') {
      const email = normaliseEmail(body.email);
      const password = typeof body.password === 'string' ? body.password : '';
      const u = email ? await this.userByEmail(email) : null;
      const ok = await this.guess(this.guessKeys('password', email, req, body.device_token), async () =>
        (await this.passwordMatches(password, u?.encrypted_password)) ? true : null,
      );
      if (!u || !ok) throw authError(400, 'invalid_credentials', 'Invalid login credentials');
      if (!u.email_confirmed_at && this.opts.requireEmailConfirmation) throw authError(400, 'email_not_confirmed', 'Email not confirmed');
      this.handDeviceToken(res, email, body.device_token);
      return this.issueSession(u, null, 'password');
    }
    if (grant === 'refresh_token') {
      const token = typeof body.refresh_token === 'string' ? body.refresh_token : '';
      const row = token
        ? await this.one<{ session_id: string; user_id: string; revoked_at: string | null }>(
            `select r.session_id, r.user_id, r.revoked_at from auth.refresh_tokens r join auth.sessions s on s.id = r.session_id
              where r.token_hash = $1`,
            [sha256(token)],
          )
        : null;
      if (!row) throw authError(400, 'refresh_token_not_found', 'Invalid Refresh Token: Refresh Token Not Found');
      if (row.revoked_at && (Date.now() - new Date(row.revoked_at).getTime()) / 1000 > REFRESH_REUSE_SECONDS) {
        // A token used again long after it was rotated may have leaked: end the whole session.
        await this.db.query('delete from auth.sessions where id = $1::text::uuid', [row.session_id]);
        throw authError(400, 'refresh_token_already_used', 'Invalid Refresh Token: Already Used');
      }
      await this.db.query('update auth.refresh_tokens set revoked_at = coalesce(revoked_at, now()) where token_hash = $1', [sha256(token)]);
      await this.db.query('update auth.sessions set updated_at = now() where id = $1::text::uuid', [row.session_id]);
      const u = await this.userById(row.user_id);
      if (!u) throw authError(400, 'user_not_found', 'User not found');
      return this.issueSession(u, row.session_id, 'password');
    }
    if (grant === 'pkce') {
      const code = typeof body.auth_code === 'string' ? body.auth_code : '';
      const verifier = typeof body.code_verifier === 'string' ? body.code_verifier : '';
      if (!code || !verifier)
        throw authError(400, 'validation_failed', 'invalid request: both auth code and code verifier should be non-empty');
      const flow = await this.one<{
        user_id: string;
        code_challenge: string;
        code_challenge_method: string;
        created_at: string;
        used_at: string | null;
        authentication_method: string;
      }>('select * from auth.flow_state where auth_code_hash = $1', [sha256(code)]);
      if (!flow || flow.used_at || (Date.now() - new Date(flow.created_at).getTime()) / 1000 > LINK_LIFETIME_SECONDS) {
        throw authError(404, 'flow_state_not_found', 'invalid flow state, no valid flow state found');
      }
      const expected = flow.code_challenge_method === 's256' ? createHash('sha256').update(verifier).digest('base64url') : verifier;
      if (!sameText(expected, flow.code_challenge))
        throw authError(403, 'bad_code_verifier', 'code challenge does not match previously saved code verifier');
      await this.db.query('update auth.flow_state set used_at = now() where auth_code_hash = $1', [sha256(code)]);
      const u = (await this.userById(flow.user_id))!;
      return this.issueSession(u, null, flow.authentication_method === 'recovery' ? 'recovery' : 'otp');
    }
    throw authError(400, 'unsupported_grant_type', 'unsupported_grant_type');
  }

  /** Hands the device its token for the address it has just got in with (the one it sent, if that was valid). */
  private handDeviceToken(res: ServerResponse, email: string, presented: unknown): void {
    res.setHeader(DEVICE_HEADER, this.deviceToken(email, this.knownDevice(email, presented) ? String(presented) : null));
  }

  private pkceOf(body: Json): { challenge: string; method: string } | null {
    if (typeof body.code_challenge !== 'string' || !body.code_challenge) return null;
    const method = String(body.code_challenge_method ?? 'plain').toLowerCase();
    if (method !== 's256' && method !== 'plain') throw authError(400, 'validation_failed', 'Code challenge method not supported');
    return { challenge: body.code_challenge, method };
  }

  private checkPassword(password: unknown): string {
    if (typeof password !== 'string' || password.length < 6) {
      throw authError(422, 'weak_password', 'Password should be at least 6 characters.', { weak_password: { reasons: ['length'] } });
    }
    return password;
  }

  private async signup(req: IncomingMessage, query: URLSearchParams): Promise<Json> {
    const body = await this.body(req);
    const email = normaliseEmail(body.email);
    if (!validEmail(email)) throw authError(400, 'validation_failed', 'Unable to validate email address: invalid format');
    const password = this.checkPassword(body.password);
    const redirectTo = query.get('redirect_to');
    const existing = await this.userByEmail(email);
    if (existing) {
      if (existing.email_confirmed_at || !this.opts.requireEmailConfirmation) {
        // An address already registered: answer as for a new sign-up but without identities,
        // so that the address's owner is not revealed to the caller.
        return { ...(await this.userJson(existing, false)), identities: [] };
      }
      await this.sendLink(existing, 'signup', email, redirectTo, this.pkceOf(body));
      return this.userJson(existing);
    }
    const meta = body.data && typeof body.data === 'object' ? (body.data as Json) : {};
    const u = await this.createUser(email, password, meta, !this.opts.requireEmailConfirmation);
    if (!this.opts.requireEmailConfirmation) return this.issueSession(u, null, 'password');
    await this.sendLink(u, 'signup', email, redirectTo, this.pkceOf(body));
    return this.userJson(u);
  }

  private async resend(req: IncomingMessage, query: URLSearchParams): Promise<Json> {
    const body = await this.body(req);
    const email = normaliseEmail(body.email);
    const type = String(body.type ?? '');
    if (type !== 'signup' && type !== 'email_change')
      throw authError(400, 'validation_failed', 'Missing one of these types: signup, email_change');
    const u = email ? await this.userByEmail(email) : null;
    if (u && type === 'signup' && !u.email_confirmed_at) await this.sendLink(u, 'signup', email, query.get('redirect_to'), null);
    if (u && type === 'email_change' && u.new_email) await this.sendLink(u, 'email_change', u.new_email, query.get('redirect_to'), null);
    return { message_id: null };
  }

  private async otp(req: IncomingMessage, query: URLSearchParams): Promise<Json> {
    const body = await this.body(req);
    const email = normaliseEmail(body.email);
    if (!validEmail(email)) throw authError(400, 'validation_failed', 'Unable to validate email address: invalid format');
    let u = await this.userByEmail(email);
    if (!u) {
      if (body.create_user === false) throw authError(422, 'otp_disabled', 'Signups not allowed for otp');
      const meta = body.data && typeof body.data === 'object' ? (body.data as Json) : {};
      u = await this.createUser(email, null, meta, false);
    }
    await this.sendLink(u, u.email_confirmed_at ? 'magiclink' : 'signup', email, query.get('redirect_to'), this.pkceOf(body));
    return {};
  }

  private async recover(req: IncomingMessage, query: URLSearchParams): Promise<Json> {
    const body = await this.body(req);
    const email = normaliseEmail(body.email);
    const u = email ? await this.userByEmail(email) : null;
    // The answer is the same whether or not the address is registered.
    if (u) await this.sendLink(u, 'recovery', email, query.get('redirect_to'), this.pkceOf(body));
    return {};
  }

  private async verifyPost(req: IncomingMessage, res: ServerResponse): Promise<Json> {
    const body = await this.body(req);
    const t = await this.consumeToken(body, req);
    // A right code (not a link's hash) proves the device as a right password does.
    if (!body.token_hash && typeof body.token === 'string') this.handDeviceToken(res, normaliseEmail(body.email), body.device_token);
    return this.issueSession(t.user, null, t.type === 'recovery' ? 'recovery' : 'otp');
  }

  /** The e-mailed service link: confirms and sends the browser on with a code (PKCE) or tokens. */
  private async verifyGet(req: IncomingMessage, res: ServerResponse, query: URLSearchParams): Promise<void> {
    const fallback = this.opts.siteUrl;
    let target: URL;
    try {
      const t = await this.consumeToken({ token_hash: query.get('token'), type: query.get('type') }, req);
      target = new URL(this.allowedRedirect(t.redirectTo) ?? this.allowedRedirect(query.get('redirect_to')) ?? fallback);
      if (t.challenge && t.method) {
        target.searchParams.set('code', await this.flowCode(t.user.id, t.challenge, t.method, t.type));
      } else {
        const s = await this.issueSession(t.user, null, t.type === 'recovery' ? 'recovery' : 'otp');
        const frag = new URLSearchParams({
          access_token: String(s.access_token),
          expires_at: String(s.expires_at),
          expires_in: String(s.expires_in),
          refresh_token: String(s.refresh_token),
          token_type: 'bearer',
          type: t.type,
        });
        target.hash = frag.toString();
      }
    } catch (err) {
      if (!(err instanceof HttpError)) throw err;
      target = new URL(fallback);
      target.hash = new URLSearchParams({
        error: 'access_denied',
        error_code: String(err.body.code),
        error_description: String(err.body.msg),
      }).toString();
    }
    send(res, 303, null, { Location: target.toString() });
  }

  private async updateUser(req: IncomingMessage, query: URLSearchParams): Promise<Json> {
    const { user, claims } = await this.caller(req);
    const body = await this.body(req);
    if (body.password !== undefined) {
      const password = this.checkPassword(body.password);
      // A session opened from a recovery or one-time link sets a password without the old one;
      // any other session must name the current password, so a left-open session cannot take over the account.
      const fromLink = (claims.amr ?? []).some((a) => a.method === 'recovery' || a.method === 'otp');
      if (user.encrypted_password && !fromLink) {
        const current = typeof body.current_password === 'string' ? body.current_password : '';
        if (!current) throw authError(400, 'current_password_required', 'Current password required when setting new password.');
        // A guess at the current password is a guess at the sign-in password: it counts alike.
        const right = await this.guess(this.guessKeys('password', user.email, req, body.device_token), async () =>
          (await this.passwordMatches(current, user.encrypted_password)) ? true : null,
        );
        if (!right) throw authError(400, 'current_password_mismatch', 'Current password is incorrect.');
      }
      await this.setPassword(user.id, password);
    }
    if (body.data && typeof body.data === 'object') {
      await this.db.query(
        `update auth.users set raw_user_meta_data = raw_user_meta_data || $1::text::jsonb, updated_at = now() where id = $2::text::uuid`,
        [JSON.stringify(body.data), user.id],
      );
    }
    if (body.email !== undefined) {
      const email = normaliseEmail(body.email);
      if (!validEmail(email)) throw authError(400, 'validation_failed', 'Unable to validate email address: invalid format');
      if (email !== user.email) {
        if (await this.userByEmail(email))
          throw authError(422, 'email_exists', 'A user with this email address has already been registered');
        await this.db.query('update auth.users set new_email = $1, updated_at = now() where id = $2::text::uuid', [email, user.id]);
        const fresh = (await this.userById(user.id))!;
        await this.sendLink(fresh, 'email_change', email, query.get('redirect_to'), null);
      }
    }
    return this.userJson((await this.userById(user.id))!);
  }

  private async logout(req: IncomingMessage, query: URLSearchParams): Promise<void> {
    const { user, claims } = await this.caller(req);
    const scope = query.get('scope') ?? 'global';
    if (scope === 'local') {
      await this.db.query('delete from auth.sessions where id = $1::text::uuid', [claims.session_id ?? null]);
    } else if (scope === 'others') {
      await this.db.query('delete from auth.sessions where user_id = $1::text::uuid and id <> $2::text::uuid', [
        user.id,
        claims.session_id ?? null,
      ]);
    } else {
      await this.db.query('delete from auth.sessions where user_id = $1::text::uuid', [user.id]);
    }
  }

  // ----- second factor ------------------------------------------------------------------------

  private totp(f: Pick<FactorRow, 'secret' | 'friendly_name'>, email: string): OTPAuth.TOTP {
    return new OTPAuth.TOTP({
      issuer: 'Halvorine POS',
      label: email,
      algorithm: 'SHA1',
      digits: 6,
      period: 30,
      secret: OTPAuth.Secret.fromBase32(f.secret),
    });
  }

  /**
   * Once a user has a verified factor, changing the factors (a new one, or removing one) needs a
   * session that has passed the second factor: a stolen password alone must not replace it.
   */
  private requireSecondLevel(claims: Claims, factors: FactorRow[], message: string): void {
    if (claims.aal !== 'aal2' && factors.some((f) => f.status === 'verified')) {
      throw authError(403, 'insufficient_aal', message);
    }
  }

  private async enrol(req: IncomingMessage): Promise<Json> {
    const { user, claims } = await this.caller(req);
    const body = await this.body(req);
    const factors = await this.factors(user.id);
    this.requireSecondLevel(claims, factors, 'AAL2 required to enroll a new factor');
    if (body.factor_type !== 'totp') throw authError(422, 'mfa_factor_type_not_supported', 'Only the totp factor type is available here');
    const name = typeof body.friendly_name === 'string' && body.friendly_name ? body.friendly_name : null;
    if (name && factors.some((f) => f.friendly_name === name)) {
      throw authError(422, 'mfa_factor_name_conflict', `A factor with the friendly name "${name}" for this user already exists`);
    }
    // Unverified enrolments left behind by earlier attempts are replaced.
    await this.db.query(`delete from auth.mfa_factors where user_id = $1::text::uuid and status = 'unverified'`, [user.id]);
    const secret = new OTPAuth.Secret({ size: 20 }).base32;
    const f = (await this.one<FactorRow>(
      `insert into auth.mfa_factors (user_id, friendly_name, factor_type, secret) values ($1::text::uuid, $2, 'totp', $3) returning *`,
      [user.id, name, secret],
    ))!;
    const issuer = typeof body.issuer === 'string' && body.issuer ? body.issuer : 'Halvorine POS';
    const totp = new OTPAuth.TOTP({
      issuer,
      label: user.email,
      algorithm: 'SHA1',
      digits: 6,
      period: 30,
      secret: OTPAuth.Secret.fromBase32(secret),
    });
    const uri = totp.toString();
    const qr = await QRCode.toString(uri, { type: 'svg' });
    return { id: f.id, type: 'totp', friendly_name: name ?? undefined, totp: { qr_code: qr, secret, uri } };
  }

  private async ownFactor(userId: string, factorId: string): Promise<FactorRow> {
    if (!/^[0-9a-f-]{36}$/i.test(factorId)) throw authError(404, 'mfa_factor_not_found', 'Factor not found');
    const f = await this.one<FactorRow>('select * from auth.mfa_factors where id = $1::text::uuid and user_id = $2::text::uuid', [
      factorId,
      userId,
    ]);
    if (!f) throw authError(404, 'mfa_factor_not_found', 'Factor not found');
    return f;
  }

  /** A factor not yet verified becomes one only from a session that passed an existing one. */
  private async ownFactorToUse(user: UserRow, claims: Claims, factorId: string): Promise<FactorRow> {
    const f = await this.ownFactor(user.id, factorId);
    if (f.status !== 'verified') this.requireSecondLevel(claims, await this.factors(user.id), 'AAL2 required to verify a new factor');
    return f;
  }

  private async challenge(req: IncomingMessage, factorId: string): Promise<Json> {
    const { user, claims } = await this.caller(req);
    const f = await this.ownFactorToUse(user, claims, factorId);
    const c = (await this.one<{ id: string; created_at: string }>(
      'insert into auth.mfa_challenges (factor_id) values ($1::text::uuid) returning id, created_at',
      [f.id],
    ))!;
    return { id: c.id, type: 'totp', expires_at: Math.floor(new Date(c.created_at).getTime() / 1000) + CHALLENGE_LIFETIME_SECONDS };
  }

  private async verifyFactor(req: IncomingMessage, factorId: string): Promise<Json> {
    const { user, claims } = await this.caller(req);
    const f = await this.ownFactorToUse(user, claims, factorId);
    const body = await this.body(req);
    const challengeId = typeof body.challenge_id === 'string' ? body.challenge_id : '';
    const c = /^[0-9a-f-]{36}$/i.test(challengeId)
      ? await this.one<{ id: string; created_at: string; verified_at: string | null }>(
          'select * from auth.mfa_challenges where id = $1::text::uuid and factor_id = $2::text::uuid',
          [challengeId, f.id],
        )
      : null;
    if (!c) throw authError(404, 'mfa_challenge_not_found', 'Challenge not found');
    if (c.verified_at || (Date.now() - new Date(c.created_at).getTime()) / 1000 > CHALLENGE_LIFETIME_SECONDS) {
      throw authError(
        422,
        'mfa_challenge_expired',
        `MFA challenge ${c.id} has expired, verify against another challenge or create a new challenge.`,
      );
    }
    const code = typeof body.code === 'string' ? body.code.trim() : '';
    // The code is the second factor: its guesses count per user, whose password they already need.
    const right = await this.guess([{ key: `totp:user:${user.id}`, max: this.opts.attempts.max }], () =>
      /^\d{6}$/.test(code) && this.totp(f, user.email).validate({ token: code, window: 1 }) !== null ? true : null,
    );
    if (!right) throw authError(422, 'mfa_verification_failed', 'Invalid TOTP code entered');
    await this.db.query('update auth.mfa_challenges set verified_at = now() where id = $1::text::uuid', [c.id]);
    await this.db.query(`update auth.mfa_factors set status = 'verified', updated_at = now() where id = $1::text::uuid`, [f.id]);
    const now = Math.floor(Date.now() / 1000);
    const sessionId = claims.session_id ?? null;
    if (!sessionId) throw authError(403, 'session_not_found', 'Session from session_id claim in JWT does not exist');
    await this.db.query(
      `update auth.sessions set aal = 'aal2', factor_id = $2::text::uuid, updated_at = now(),
              amr = $3::text::jsonb || amr where id = $1::text::uuid`,
      [sessionId, f.id, JSON.stringify([{ method: 'totp', timestamp: now }])],
    );
    return this.issueSession((await this.userById(user.id))!, sessionId, 'totp');
  }

  private async unenrol(req: IncomingMessage, factorId: string): Promise<Json> {
    const { user, claims } = await this.caller(req);
    const f = await this.ownFactor(user.id, factorId);
    this.requireSecondLevel(claims, await this.factors(user.id), 'AAL2 required to unenroll verified factor');
    await this.db.query('delete from auth.mfa_factors where id = $1::text::uuid', [f.id]);
    return { id: f.id };
  }
}

function escapeHtml(s: string): string {
  return s.replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]!);
}
