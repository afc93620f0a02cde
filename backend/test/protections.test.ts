// What an attacker tries against sign-in and the shop data, one row each: a second factor skipped
// by a password-only session, secrets read back or sent to another server, e-mailed links sent
// elsewhere, password guessing at one bcrypt cost, tokens without an expiry, and the page's own
// request headers. The attempt limits of every secret are in limits.test.ts.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import * as OTPAuth from 'otpauth';
import { SignJWT } from 'jose';
import { startHarness, type Client, type Harness } from './harness.ts';
import { allowedRedirect } from '../src/redirects.ts';
import { ISSUER } from '../src/jwt.ts';
import { AttemptLimiter } from '../src/attempts.ts';

const ATTEMPTS = 3;
const JWT_SECRET = 'protections-test-secret-of-enough-length-0123456789';
let h: Harness;

before(async () => {
  h = await startHarness({
    HALVORINE_AUTH_ATTEMPTS: String(ATTEMPTS),
    HALVORINE_JWT_SECRET: JWT_SECRET,
    HALVORINE_REDIRECT_URLS: 'http://127.0.0.1:5173/**,https://*.shops.example/**',
    HALVORINE_FAKE_SMTP_HOSTS: 'smtp.example.com,mail.example.net',
  });
});
after(() => h?.close());

const email = () => `user-${randomUUID().slice(0, 8)}@example.com`;
const totpCode = (secret: string) => new OTPAuth.TOTP({ secret: OTPAuth.Secret.fromBase32(secret), digits: 6, period: 30 }).generate();

/** A shop owner with a verified TOTP factor: one client at the second level, one signed in by password only. */
async function ownerWithFactor() {
  const owner = await h.shopOwner();
  const enrol = await owner.client.auth.mfa.enroll({ factorType: 'totp' });
  assert.equal(enrol.error, null);
  const secret = enrol.data!.totp.secret;
  assert.equal((await owner.client.auth.mfa.challengeAndVerify({ factorId: enrol.data!.id, code: totpCode(secret) })).error, null);
  const passwordOnly = h.client();
  assert.equal((await passwordOnly.auth.signInWithPassword({ email: owner.email, password: owner.password })).error, null);
  return { ...owner, aal2: owner.client, aal1: passwordOnly, factorId: enrol.data!.id, secret };
}

async function lastLink(to: string): Promise<URL> {
  const [m] = await h.sql(`select link from mail.outbox where to_address = $1 order by created_at desc limit 1`, [to]);
  return new URL(String(m.link));
}

async function rawAuth(path: string, body: unknown, token?: string): Promise<{ status: number; body: Record<string, unknown> }> {
  const res = await fetch(`${h.backend.backendUrl}/auth/v1/${path}`, {
    method: 'POST',
    headers: { apikey: h.backend.anonKey, 'content-type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: JSON.stringify(body),
  });
  return { status: res.status, body: (await res.json()) as Record<string, unknown> };
}

const accessToken = async (c: Client) => (await c.auth.getSession()).data.session!.access_token;
const service = () => h.client({ key: h.backend.serviceKey });

/** How many rows a member's reads of each kind give (or the error). */
async function shopReads(c: Client): Promise<Record<string, unknown>> {
  const out: Record<string, unknown> = {};
  for (const table of ['shop_settings', 'inventory', 'transactions', 'shops', 'shop_members', 'user_profiles', 'v_daily_sales']) {
    const { data, error } = await c.from(table).select('*');
    out[table] = error ? error.message : (data as unknown[]).length;
  }
  return out;
}

type Case = { name: string; run: () => Promise<void> };

const cases: Case[] = [
  {
    name: 'a password-only session of a user with a verified factor cannot enrol, challenge a new factor or unenrol',
    run: async () => {
      const u = await ownerWithFactor();
      const enrol = await u.aal1.auth.mfa.enroll({ factorType: 'totp', friendlyName: 'attacker' });
      assert.deepEqual(
        [enrol.error?.status, enrol.error?.code, enrol.error?.message],
        [403, 'insufficient_aal', 'AAL2 required to enroll a new factor'],
      );
      // A new factor enrolled from the second level cannot be challenged or verified from the first.
      const spare = await u.aal2.auth.mfa.enroll({ factorType: 'totp', friendlyName: 'spare' });
      assert.equal(spare.error, null);
      const challenge = await u.aal1.auth.mfa.challenge({ factorId: spare.data!.id });
      assert.deepEqual([challenge.error?.status, challenge.error?.code], [403, 'insufficient_aal']);
      const direct = await rawAuth(
        `factors/${spare.data!.id}/verify`,
        { challenge_id: randomUUID(), code: totpCode(spare.data!.totp.secret) },
        await accessToken(u.aal1),
      );
      assert.deepEqual([direct.status, direct.body.code], [403, 'insufficient_aal']);
      for (const factorId of [spare.data!.id, u.factorId]) {
        const gone = await u.aal1.auth.mfa.unenroll({ factorId });
        assert.deepEqual([gone.error?.status, gone.error?.code], [403, 'insufficient_aal']);
      }
      const level = await u.aal1.auth.mfa.getAuthenticatorAssuranceLevel();
      assert.equal(level.data?.currentLevel, 'aal1');
      // The existing factor still takes the session to the second level, which may then change factors.
      assert.equal((await u.aal1.auth.mfa.challengeAndVerify({ factorId: u.factorId, code: totpCode(u.secret) })).error, null);
      assert.equal((await u.aal1.auth.mfa.unenroll({ factorId: spare.data!.id })).error, null);
    },
  },
  {
    name: 'row security gives a password-only session of a user with a verified factor no rows and no writes',
    run: async () => {
      const u = await ownerWithFactor();
      const itemId = randomUUID();
      assert.equal(
        (await u.aal2.from('inventory').insert({ id: itemId, shop_id: u.shopId, item_name: 'Case', stock_level: 2 })).error,
        null,
      );
      assert.equal((await u.aal2.from('shop_settings').insert({ shop_id: u.shopId, shop_name: 'Mine' })).error, null);
      await u.aal2.from('transactions').insert({ shop_id: u.shopId, type: 'sale', total_amount: 5 });

      const denied = await shopReads(u.aal1);
      assert.deepEqual(denied, {
        shop_settings: 0,
        inventory: 0,
        transactions: 0,
        shops: 0,
        shop_members: 0,
        user_profiles: 0,
        v_daily_sales: 0,
      });
      const insert = await u.aal1.from('inventory').insert({ shop_id: u.shopId, item_name: 'Planted' });
      assert.equal(insert.error?.code, '42501');
      const update = await u.aal1.from('inventory').update({ stock_level: 99 }).eq('id', itemId).select();
      assert.deepEqual(update.data, []);
      const rename = await u.aal1.from('shops').update({ name: 'Taken' }).eq('id', u.shopId).select();
      assert.deepEqual(rename.data, []);
      assert.equal((await u.aal1.rpc('adjust_inventory_stock', { p_id: itemId, p_shop_id: u.shopId, p_delta: 10 })).data, null);
      const [row] = await h.sql(`select stock_level from pos.inventory where id = $1::text::uuid`, [itemId]);
      assert.equal(row.stock_level, 2);

      // The same user at the second level, and a user without a factor at the first, read as before.
      assert.deepEqual(await shopReads(u.aal2), {
        shop_settings: 1,
        inventory: 1,
        transactions: 1,
        shops: 1,
        shop_members: 1,
        user_profiles: 1,
        v_daily_sales: 1,
      });
      const plain = await h.shopOwner();
      assert.equal((await plain.client.from('inventory').insert({ shop_id: plain.shopId, item_name: 'Cable' })).error, null);
      assert.equal((await shopReads(plain.client)).inventory, 1);
    },
  },
  {
    name: 'realtime, storage and the web service refuse a password-only session of a user with a verified factor alike',
    run: async () => {
      const u = await ownerWithFactor();
      // The client library hands realtime a new token only on sign-in and refresh, not after the
      // second factor: the page passes it on itself.
      await u.aal2.realtime.setAuth(await accessToken(u.aal2));
      const changes = (c: Client, name: string) => {
        const seen: unknown[] = [];
        const ready = new Promise<void>((resolve, reject) => {
          c.channel(name)
            .on('postgres_changes', { event: '*', schema: 'pos', table: 'inventory', filter: `shop_id=eq.${u.shopId}` }, (p) =>
              seen.push(p),
            )
            .subscribe((status, err) => (status === 'SUBSCRIBED' ? resolve() : status === 'CHANNEL_ERROR' ? reject(err) : undefined));
        });
        return { seen, ready };
      };
      const passed = changes(u.aal2, 'second-level');
      const owing = changes(u.aal1, 'first-level');
      await Promise.all([passed.ready, owing.ready]);
      await u.aal2.from('inventory').insert({ shop_id: u.shopId, item_name: 'Watched' });
      for (let i = 0; i < 200 && passed.seen.length === 0; i++) await new Promise((r) => setTimeout(r, 25));
      assert.deepEqual([passed.seen.length, owing.seen.length], [1, 0]);

      const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47]);
      const refused = await u.aal1.storage.from('shop-assets').upload(`${u.shopId}/logo.png`, png, { contentType: 'image/png' });
      assert.match(refused.error?.message ?? '', /row-level security/);
      assert.equal(
        (await u.aal2.storage.from('shop-assets').upload(`${u.shopId}/logo.png`, png, { contentType: 'image/png' })).error,
        null,
      );
      assert.deepEqual((await u.aal1.storage.from('shop-assets').list(u.shopId)).data, []);

      const api = async (c: Client) => {
        const res = await fetch(`${h.backend.webServiceUrl}/api/test-smtp`, {
          method: 'POST',
          headers: { Authorization: `Bearer ${await accessToken(c)}`, 'content-type': 'application/json' },
          body: JSON.stringify({ shopId: u.shopId, host: 'smtp.example.com', port: 587, user: 'shop', pass: 'x' }),
        });
        return [res.status, ((await res.json()) as { code?: string }).code];
      };
      assert.deepEqual(await api(u.aal1), [403, 'insufficient_aal']);
      assert.equal((await api(u.aal2))[0], 200);
    },
  },
  {
    name: 'e-mailed links lead only to the site or an allowed address, and the verify endpoint never sends tokens elsewhere',
    run: async () => {
      const site = new URL(h.backend.webServiceUrl).origin;
      const c = h.client();
      const asked: [string, string][] = [
        ['https://evil.example/steal', site],
        ['http://127.0.0.1:5174/login', site],
        ['http://127.0.0.1:5173@evil.example/login', site],
        ['https://a.b.shops.example/login', site],
        ['http://127.0.0.1:5173/login', 'http://127.0.0.1:5173'],
        ['https://north.shops.example/login', 'https://north.shops.example'],
        [`${site}/welcome`, site],
      ];
      for (const [redirectTo, origin] of asked) {
        const address = email();
        assert.equal((await c.auth.signUp({ email: address, password: 'secret-1', options: { emailRedirectTo: redirectTo } })).error, null);
        assert.equal((await lastLink(address)).origin, origin, redirectTo);
      }
      // Magic link, recovery and e-mail change follow the same rule.
      const known = email();
      await h.backend.auth.createUser(known, 'secret-2', {}, true);
      await c.auth.signInWithOtp({ email: known, options: { emailRedirectTo: 'https://evil.example/' } });
      assert.equal((await lastLink(known)).origin, site);
      await c.auth.resetPasswordForEmail(known, { redirectTo: 'https://evil.example/' });
      assert.equal((await lastLink(known)).origin, site);
      const signedIn = h.client();
      await signedIn.auth.signInWithPassword({ email: known, password: 'secret-2' });
      const moved = email();
      await signedIn.auth.updateUser({ email: moved }, { emailRedirectTo: 'https://evil.example/' });
      assert.equal((await lastLink(moved)).origin, site);

      // A crafted service link naming another address still lands on the site with the tokens.
      await c.auth.signInWithOtp({ email: known });
      const token = (await lastLink(known)).searchParams.get('token')!;
      const res = await fetch(
        `${h.backend.backendUrl}/auth/v1/verify?token=${token}&type=magiclink&redirect_to=${encodeURIComponent('https://evil.example/')}`,
        { redirect: 'manual' },
      );
      assert.equal(res.status, 303);
      const target = new URL(res.headers.get('location')!);
      assert.equal(target.origin, site);
      assert.match(target.hash, /access_token=/);
    },
  },
  {
    name: 'the mail server password and gateway secrets are never read back, only whether they are set',
    run: async () => {
      const u = await h.shopOwner();
      const written = await u.client
        .from('shop_settings')
        .insert({ shop_id: u.shopId, smtp_host: 'smtp.example.com', smtp_pass: 'hunter2' })
        .select();
      assert.deepEqual(
        written.data?.map((r) => [r.smtp_pass, r.smtp_pass_set]),
        [[null, true]],
      );
      const all = await u.client.from('shop_settings').select('*').eq('shop_id', u.shopId).single();
      assert.deepEqual([all.data?.smtp_pass, all.data?.smtp_pass_set], [null, true]);
      const named = await u.client.from('shop_settings').select('smtp_pass').eq('shop_id', u.shopId).single();
      assert.deepEqual(named.data, { smtp_pass: null });
      // Saving the form without a new password (left out, or empty) keeps the old one; a new one replaces it.
      const kept = async () => (await service().rpc('shop_smtp_password', { p_shop_id: u.shopId })).data;
      for (const change of [{ smtp_host: 'mail.example.com' }, { smtp_pass: '' }, { smtp_pass: null, smtp_pass_set: false }]) {
        const saved = await u.client
          .from('shop_settings')
          .upsert({ shop_id: u.shopId, ...change }, { onConflict: 'shop_id' })
          .select();
        assert.deepEqual(
          saved.data?.map((r) => [r.smtp_pass, r.smtp_pass_set]),
          [[null, true]],
          JSON.stringify(change),
        );
        assert.equal(await kept(), 'hunter2');
      }
      await u.client.from('shop_settings').update({ smtp_pass: 'correct horse' }).eq('shop_id', u.shopId);
      assert.equal(await kept(), 'correct horse');
      const member = await u.client.rpc('shop_smtp_password', { p_shop_id: u.shopId });
      assert.equal(member.error?.code, '42501');
      // Realtime records carry the row as stored.
      const records: Record<string, unknown>[] = [];
      await new Promise<void>((resolve, reject) => {
        u.client
          .channel(`settings-${u.shopId}`)
          .on('postgres_changes', { event: '*', schema: 'pos', table: 'shop_settings' }, (p) =>
            records.push(p.new as Record<string, unknown>),
          )
          .subscribe((status, err) => (status === 'SUBSCRIBED' ? resolve() : status === 'CHANNEL_ERROR' ? reject(err) : undefined));
      });
      await u.client.from('shop_settings').update({ smtp_pass: 'in-flight' }).eq('shop_id', u.shopId);
      for (let i = 0; i < 200 && records.length === 0; i++) await new Promise((r) => setTimeout(r, 25));
      assert.deepEqual(
        records.map((r) => [r.smtp_pass, r.smtp_pass_set]),
        [[null, true]],
      );
      assert.ok(!JSON.stringify(records).includes('in-flight'));

      const gateways = await u.client
        .from('payment_gateways')
        .insert([
          { shop_id: u.shopId, provider: 'worldpay_nexo', config: { apiKey: 'public-key', apiSecret: 'wp-secret', merchantId: 'M1' } },
          { shop_id: u.shopId, provider: 'adyen', config: { apiKey: 'adyen-secret', merchantAccount: 'Shop' } },
        ])
        .select();
      assert.deepEqual(
        gateways.data?.map((g) => [g.config, g.config_secrets_set]),
        [
          [{ apiKey: 'public-key', merchantId: 'M1' }, ['apiSecret']],
          [{ merchantAccount: 'Shop' }, ['apiKey']],
        ],
      );
      const adyen = gateways.data![1];
      await u.client
        .from('payment_gateways')
        .update({ config: { merchantAccount: 'Shop 2', apiKey: '' } })
        .eq('id', adyen.id);
      assert.deepEqual((await service().rpc('payment_gateway_secrets', { p_gateway_id: adyen.id })).data, { apiKey: 'adyen-secret' });
      const reread = await u.client.from('payment_gateways').select('*').eq('id', adyen.id).single();
      assert.deepEqual([reread.data?.config, reread.data?.config_secrets_set], [{ merchantAccount: 'Shop 2' }, ['apiKey']]);
      // A new provider starts a new configuration, also when it comes as an upsert.
      const switched = await u.client
        .from('payment_gateways')
        .upsert({ id: adyen.id, shop_id: u.shopId, provider: 'worldpay_nexo', config: { apiSecret: 'wp-2', merchantId: 'M2' } })
        .select()
        .single();
      assert.deepEqual([switched.data?.config, switched.data?.config_secrets_set], [{ merchantId: 'M2' }, ['apiSecret']]);
      assert.deepEqual((await service().rpc('payment_gateway_secrets', { p_gateway_id: adyen.id })).data, { apiSecret: 'wp-2' });
      const everything = JSON.stringify(
        await h.sql(`select to_jsonb(s) as s from pos.shop_settings s union all select to_jsonb(g) from pos.payment_gateways g`),
      );
      for (const secret of ['hunter2', 'correct horse', 'in-flight', 'wp-secret', 'adyen-secret', 'wp-2'])
        assert.ok(!everything.includes(secret), secret);
    },
  },
  {
    name: 'the mail server test uses the kept password only with the kept server and user name',
    run: async () => {
      const u = await h.shopOwner();
      await u.client
        .from('shop_settings')
        .insert({ shop_id: u.shopId, smtp_host: 'smtp.example.com', smtp_user: 'shop@example.com', smtp_pass: 'hunter2' });
      const rows: [string, string, string, number, unknown][] = [
        ['smtp.example.com', 'shop@example.com', '', 200, { verified: true }],
        [' SMTP.example.com ', 'shop@example.com', '', 200, { verified: true }],
        ['mail.example.net', 'shop@example.com', '', 400, 'smtp_password_required'],
        ['smtp.example.com', 'someone@example.com', '', 400, 'smtp_password_required'],
        ['mail.example.net', 'someone@example.com', 'typed here', 200, { verified: true }],
      ];
      for (const [host, user, pass, status, answer] of rows) {
        const res = await fetch(`${h.backend.webServiceUrl}/api/test-smtp`, {
          method: 'POST',
          headers: { Authorization: `Bearer ${await accessToken(u.client)}`, 'content-type': 'application/json' },
          body: JSON.stringify({ shopId: u.shopId, host, port: 587, user, pass, secure: false }),
        });
        const body = (await res.json()) as Record<string, unknown>;
        assert.deepEqual([res.status, typeof answer === 'string' ? body.code : body], [status, answer], `${host} ${user} ${pass}`);
      }
    },
  },
  {
    name: "a member of one shop cannot replace another shop's kept secrets through an ignored duplicate",
    run: async () => {
      const a = await h.shopOwner();
      const b = await h.shopOwner();
      await b.client.from('shop_settings').insert({ shop_id: b.shopId, smtp_pass: 'b-secret' });
      const gateway = await b.client
        .from('payment_gateways')
        .insert({ shop_id: b.shopId, provider: 'adyen', config: { apiKey: 'b-key' } })
        .select()
        .single();
      const attempts = [
        a.client
          .from('shop_settings')
          .upsert({ shop_id: b.shopId, smtp_pass: 'a-wins' }, { onConflict: 'shop_id', ignoreDuplicates: true }),
        a.client
          .from('payment_gateways')
          .upsert({ id: gateway.data!.id, shop_id: a.shopId, provider: 'adyen', config: { apiKey: 'a-key' } }, { ignoreDuplicates: true }),
        a.client.from('shop_settings').insert({ shop_id: b.shopId, smtp_pass: 'a-wins' }),
      ];
      for (const attempt of attempts) await attempt;
      assert.equal((await service().rpc('shop_smtp_password', { p_shop_id: b.shopId })).data, 'b-secret');
      assert.deepEqual((await service().rpc('payment_gateway_secrets', { p_gateway_id: gateway.data!.id })).data, { apiKey: 'b-key' });
      // The same upsert by the shop's own member still keeps what it writes.
      await b.client.from('shop_settings').upsert({ shop_id: b.shopId, smtp_pass: 'b-new' }, { onConflict: 'shop_id' });
      assert.equal((await service().rpc('shop_smtp_password', { p_shop_id: b.shopId })).data, 'b-new');
    },
  },
  {
    name: 'password guesses are limited per address alike for known and unknown addresses, at the same bcrypt cost',
    run: async () => {
      const known = email();
      await h.backend.auth.createUser(known, 'right password', {}, true);
      const c = h.client();
      const comparisons = () => Object.fromEntries(h.backend.auth.passwordComparisons);
      const since = (before: Record<number, number>) =>
        Object.fromEntries(
          Object.entries(comparisons())
            .map(([cost, n]) => [cost, n - (before[Number(cost)] ?? 0)])
            .filter(([, n]) => n !== 0),
        );
      for (const address of [known, email()]) {
        const before = comparisons();
        for (let i = 0; i < ATTEMPTS; i++) {
          const { error } = await c.auth.signInWithPassword({ email: address, password: 'wrong password' });
          assert.equal(error?.code, 'invalid_credentials');
        }
        // Known or not, each guess cost one comparison of the same cost.
        assert.deepEqual(since(before), { 10: ATTEMPTS }, address);
        const limited = await c.auth.signInWithPassword({ email: address, password: 'right password' });
        assert.deepEqual(
          [limited.error?.status, limited.error?.code, limited.error?.message],
          [429, 'over_request_rate_limit', 'Request rate limit reached'],
        );
        assert.deepEqual(since(before), { 10: ATTEMPTS }, 'a refused attempt compares nothing');
      }
      const other = email();
      await h.backend.auth.createUser(other, 'right password', {}, true);
      assert.equal((await c.auth.signInWithPassword({ email: other, password: 'right password' })).error, null);
    },
  },
  {
    name: 'an access token without an expiry is refused as an expired one',
    run: async () => {
      const u = await h.shopOwner();
      const forever = await new SignJWT({ sub: u.userId, role: 'authenticated', aud: 'authenticated', aal: 'aal1' })
        .setProtectedHeader({ alg: 'HS256', typ: 'JWT' })
        .setIssuer(ISSUER)
        .setIssuedAt()
        .sign(new TextEncoder().encode(JWT_SECRET));
      const rest = await h
        .client({ headers: { Authorization: `Bearer ${forever}` } })
        .from('shops')
        .select('id');
      assert.deepEqual([rest.status, (rest.error as { message?: string } | null)?.message], [401, 'JWT expired']);
      const user = await fetch(`${h.backend.backendUrl}/auth/v1/user`, {
        headers: { apikey: h.backend.anonKey, Authorization: `Bearer ${forever}` },
      });
      const body = (await user.json()) as { code: string; msg: string };
      assert.deepEqual([user.status, body.code], [403, 'bad_jwt']);
      assert.match(body.msg, /token is expired/);
    },
  },
  {
    name: 'CORS lets through every header the application sends and still refuses other origins',
    run: async () => {
      const sent = [
        'authorization',
        'apikey',
        'content-type',
        'accept',
        'prefer',
        'accept-profile',
        'content-profile',
        'x-client-info',
        'range',
        'x-upsert',
        'x-metadata',
        'x-supabase-api-version',
        'x-retry-count',
        'cache-control',
        'pragma',
      ];
      for (const base of [h.backend.backendUrl, h.backend.webServiceUrl]) {
        const pre = await fetch(`${base}/updates.json`, {
          method: 'OPTIONS',
          headers: {
            Origin: 'halvorine://localhost',
            'Access-Control-Request-Method': 'GET',
            'Access-Control-Request-Headers': sent.join(', '),
          },
        });
        assert.equal(pre.status, 204, base);
        const allowed = (pre.headers.get('access-control-allow-headers') ?? '').split(',').map((s) => s.trim());
        assert.deepEqual(
          sent.filter((x) => !allowed.includes(x)),
          [],
          base,
        );
        const stranger = await fetch(`${base}/updates.json`, {
          method: 'OPTIONS',
          headers: { Origin: 'https://evil.example', 'Access-Control-Request-Method': 'GET', 'Access-Control-Request-Headers': 'pragma' },
        });
        assert.deepEqual([stranger.status, stranger.headers.get('access-control-allow-origin')], [403, null], base);
      }
    },
  },
];

describe('sign-in and data protections', () => {
  for (const c of cases) it(c.name, c.run);
});

describe('redirect address patterns', () => {
  const site = 'https://pos.example';
  const rows: [string, string[], string | null][] = [
    ['https://pos.example/login', [], 'https://pos.example/login'],
    ['https://pos.example:444/login', [], null],
    ['http://pos.example/login', [], null],
    ['https://pos.example.evil/login', [], null],
    ['https://user@pos.example/login', [], null],
    ['halvorine://localhost/login', [], null],
    ['not an address', ['**'], null],
    ['http://localhost:3000/a/b', ['http://localhost:3000/*'], null],
    ['http://localhost:3000/a/b', ['http://localhost:3000/**'], 'http://localhost:3000/a/b'],
    ['http://localhost:3000/a', ['http://localhost:3000/*'], 'http://localhost:3000/a'],
    ['https://x.y.shops.example/', ['https://*.shops.example/**'], null],
    ['https://x.shops.example/', ['https://*.shops.example/**'], 'https://x.shops.example/'],
    ['https://a@evil:80/?x.shops.example/', ['https://*.shops.example/**'], null],
    ['https://ab.shops.example/', ['https://a?.shops.example/'], 'https://ab.shops.example/'],
  ];
  it('follows the site, the wildcards and refuses the rest', () => {
    for (const [address, patterns, expected] of rows)
      assert.equal(allowedRedirect(address, site, patterns), expected, `${address} ${patterns}`);
  });
});

describe('attempt window', () => {
  it('counts an attempt when it is taken, gives it back on refund, and refuses a full key until its oldest attempt leaves the window', () => {
    let now = 0;
    const limiter = new AttemptLimiter(60, () => now);
    const a = { key: 'a', max: 2 };
    const b = { key: 'b', max: 2 };
    const wide = { key: 'wide', max: 3 };
    const taken = (keys: { key: string; max: number }[]) => limiter.take(keys) !== null;
    assert.equal(taken([a, wide]), true);
    now = 30_000;
    const right = limiter.take([a, b, wide])!;
    // Two attempts are out on a: a third is refused while the second is still being checked.
    assert.deepEqual([taken([a]), taken([b, a])], [false, false]);
    right.refund();
    right.refund();
    assert.deepEqual([taken([b, wide]), taken([b])], [true, true]);
    // b is full, and a refused take counted nothing in a or wide.
    assert.deepEqual([taken([b]), taken([a, b])], [false, false]);
    assert.deepEqual([taken([a, wide]), taken([wide])], [true, false]);
    now = 60_001;
    // The first attempt left the window: one each is free again.
    assert.deepEqual([taken([wide]), taken([wide])], [true, false]);
    assert.deepEqual([taken([a]), taken([a])], [true, false]);
  });
});
