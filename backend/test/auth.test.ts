// Sign-in through the official client: passwords, the TOTP second factor, refresh and expiry,
// sign-up with confirmation, one-time links, recovery and the PKCE code exchange.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import * as OTPAuth from 'otpauth';
import { startHarness, type Harness } from './harness.ts';

let h: Harness;

before(async () => {
  h = await startHarness({ HALVORINE_ACCESS_TOKEN_SECONDS: '2' });
});
after(() => h?.close());

const email = () => `user-${randomUUID().slice(0, 8)}@example.com`;

/** The newest captured message to an address, with the token hash and code it carries. */
async function lastMail(to: string): Promise<{ link: string; tokenHash: string; code: string; kind: string }> {
  const [m] = await h.sql(`select kind, link, purpose from mail.outbox where to_address = $1 order by created_at desc limit 1`, [to]);
  assert.ok(m, `a message was captured for ${to}`);
  const link = String(m.link);
  return { link, tokenHash: new URL(link).searchParams.get('token')!, code: String(m.purpose), kind: String(m.kind) };
}

function totpCode(secret: string, offsetSeconds = 0): string {
  return new OTPAuth.TOTP({ secret: OTPAuth.Secret.fromBase32(secret), digits: 6, period: 30 }).generate({
    timestamp: Date.now() + offsetSeconds * 1000,
  });
}

describe('password sign-in', () => {
  it('answers wrong passwords, unknown users and unconfirmed addresses as the hosted service does', async () => {
    const confirmed = email();
    const unconfirmed = email();
    await h.backend.auth.createUser(confirmed, 'right password', {}, true);
    await h.backend.auth.createUser(unconfirmed, 'right password', {}, false);
    const c = h.client();
    const cases: [string, string, number, string, string][] = [
      [confirmed, 'wrong password', 400, 'invalid_credentials', 'Invalid login credentials'],
      [email(), 'right password', 400, 'invalid_credentials', 'Invalid login credentials'],
      [unconfirmed, 'right password', 400, 'email_not_confirmed', 'Email not confirmed'],
    ];
    for (const [address, password, status, code, message] of cases) {
      const { data, error } = await c.auth.signInWithPassword({ email: address, password });
      assert.equal(data.session, null);
      assert.deepEqual([error?.status, error?.code, error?.message], [status, code, message], address);
    }
    const ok = await c.auth.signInWithPassword({ email: confirmed.toUpperCase(), password: 'right password' });
    assert.equal(ok.error, null);
    assert.equal(ok.data.user?.email, confirmed);
  });

  it('signs in with a password and a TOTP code computed from the enrolled secret', async () => {
    const address = email();
    await h.backend.auth.createUser(address, 'pass-word-1', {}, true);
    const c = h.client();
    await c.auth.signInWithPassword({ email: address, password: 'pass-word-1' });
    const enrol = await c.auth.mfa.enroll({ factorType: 'totp', friendlyName: 'Phone' });
    assert.equal(enrol.error, null);
    const factorId = enrol.data!.id;
    const secret = enrol.data!.totp.secret;
    assert.match(enrol.data!.totp.uri, /^otpauth:\/\/totp\//);
    assert.match(enrol.data!.totp.qr_code, /^data:image\/svg\+xml/);
    const first = await c.auth.mfa.challengeAndVerify({ factorId, code: totpCode(secret) });
    assert.equal(first.error, null);
    await c.auth.signOut();

    // A fresh sign-in starts at the first level and needs the code to reach the second.
    const d = h.client();
    await d.auth.signInWithPassword({ email: address, password: 'pass-word-1' });
    const before = await d.auth.mfa.getAuthenticatorAssuranceLevel();
    assert.deepEqual([before.data?.currentLevel, before.data?.nextLevel], ['aal1', 'aal2']);
    const factors = await d.auth.mfa.listFactors();
    assert.deepEqual(
      factors.data?.totp.map((f) => [f.id, f.status]),
      [[factorId, 'verified']],
    );
    const challenge = await d.auth.mfa.challenge({ factorId });
    const wrong = await d.auth.mfa.verify({
      factorId,
      challengeId: challenge.data!.id,
      code: '000000' === totpCode(secret) ? '111111' : '000000',
    });
    assert.equal(wrong.error?.code, 'mfa_verification_failed');
    const stale = await d.auth.mfa.verify({ factorId, challengeId: challenge.data!.id, code: totpCode(secret, -600) });
    assert.equal(stale.error?.code, 'mfa_verification_failed');
    const right = await d.auth.mfa.verify({ factorId, challengeId: challenge.data!.id, code: totpCode(secret) });
    assert.equal(right.error, null);
    const after = await d.auth.mfa.getAuthenticatorAssuranceLevel();
    assert.equal(after.data?.currentLevel, 'aal2');

    // Unenrolling a verified factor needs the second level; another user's factor is not found.
    const other = h.client();
    const otherAddress = email();
    await h.backend.auth.createUser(otherAddress, 'pass-word-2', {}, true);
    await other.auth.signInWithPassword({ email: otherAddress, password: 'pass-word-2' });
    assert.equal((await other.auth.mfa.unenroll({ factorId })).error?.code, 'mfa_factor_not_found');
    assert.equal((await d.auth.mfa.unenroll({ factorId })).error, null);
  });
});

describe('sessions', () => {
  it('rotates refresh tokens, refuses a rotated one, and expires access tokens', async () => {
    const address = email();
    await h.backend.auth.createUser(address, 'pass-word-3', {}, true);
    const c = h.client();
    const { data } = await c.auth.signInWithPassword({ email: address, password: 'pass-word-3' });
    const firstRefresh = data.session!.refresh_token;
    const access = data.session!.access_token;
    const refreshed = await c.auth.refreshSession();
    assert.equal(refreshed.error, null);
    assert.notEqual(refreshed.data.session!.refresh_token, firstRefresh);

    // The access token lives two seconds here; afterwards REST refuses it.
    const stale = h.client({ headers: { Authorization: `Bearer ${access}` } });
    await new Promise((r) => setTimeout(r, 3100));
    const { status, error } = await stale.from('shops').select('id');
    assert.deepEqual([status, (error as { message: string }).message], [401, 'JWT expired']);

    // A rotated token used again after the grace period ends the session.
    await h.sql(`update auth.refresh_tokens set revoked_at = now() - interval '1 minute' where revoked_at is not null returning 1`);
    const again = await fetch(`${h.backend.backendUrl}/auth/v1/token?grant_type=refresh_token`, {
      method: 'POST',
      headers: { apikey: h.backend.anonKey, 'content-type': 'application/json' },
      body: JSON.stringify({ refresh_token: firstRefresh }),
    });
    assert.equal(again.status, 400);
    assert.equal((await again.json()).code, 'refresh_token_already_used');
    const current = await c.auth.refreshSession();
    assert.ok(current.error, 'the whole session ended');
  });

  it('reads and updates the user and signs out', async () => {
    const address = email();
    await h.backend.auth.createUser(address, 'pass-word-4', {}, true);
    const c = h.client();
    await c.auth.signInWithPassword({ email: address, password: 'pass-word-4' });
    for (const [current, code] of [
      [undefined, 'current_password_required'],
      ['wrong-one', 'current_password_mismatch'],
    ] as const) {
      const refused = await c.auth.updateUser({ password: 'pass-word-5', current_password: current });
      assert.equal(refused.error?.code, code);
    }
    const updated = await c.auth.updateUser({ password: 'pass-word-5', current_password: 'pass-word-4', data: { full_name: 'Pat' } });
    assert.equal(updated.error, null);
    assert.equal(updated.data.user?.user_metadata.full_name, 'Pat');
    const token = (await c.auth.getSession()).data.session!.access_token;
    await c.auth.signOut();
    const res = await fetch(`${h.backend.backendUrl}/auth/v1/user`, {
      headers: { apikey: h.backend.anonKey, Authorization: `Bearer ${token}` },
    });
    assert.equal(res.status, 403);
    const again = await h.client().auth.signInWithPassword({ email: address, password: 'pass-word-5' });
    assert.equal(again.error, null);
  });
});

describe('e-mailed links', () => {
  it('signs up with confirmation and hides an address already registered', async () => {
    const address = email();
    const c = h.client();
    const up = await c.auth.signUp({ email: address, password: 'secret-1', options: { emailRedirectTo: 'http://127.0.0.1:5173/login' } });
    assert.equal(up.error, null);
    assert.equal(up.data.session, null);
    assert.equal(up.data.user?.identities?.length, 1);
    const mail = await lastMail(address);
    assert.equal(mail.kind, 'auth_signup');
    assert.equal(new URL(mail.link).pathname, '/auth/verify');
    assert.equal((await c.auth.signInWithPassword({ email: address, password: 'secret-1' })).error?.code, 'email_not_confirmed');
    const resent = await c.auth.resend({ type: 'signup', email: address });
    assert.equal(resent.error, null);
    const fresh = await lastMail(address);
    assert.notEqual(fresh.tokenHash, mail.tokenHash);
    assert.equal((await c.auth.verifyOtp({ type: 'signup', token_hash: mail.tokenHash })).error?.code, 'otp_expired');
    const verified = await c.auth.verifyOtp({ type: 'signup', token_hash: fresh.tokenHash });
    assert.equal(verified.error, null);
    assert.equal(verified.data.user?.email, address);
    const twice = await h.client().auth.signUp({ email: address, password: 'another-1' });
    assert.equal(twice.error, null);
    assert.deepEqual(twice.data.user?.identities, []);
    assert.equal((await h.client().auth.signInWithPassword({ email: address, password: 'secret-1' })).error, null);
  });

  it('signs in by a one-time link, by its code, and resets a password by recovery', async () => {
    const address = email();
    await h.backend.auth.createUser(address, 'old-pass-1', {}, true);
    const c = h.client();
    assert.equal((await c.auth.signInWithOtp({ email: address, options: { shouldCreateUser: false } })).error, null);
    const link = await lastMail(address);
    assert.equal(link.kind, 'auth_magiclink');
    assert.equal((await c.auth.verifyOtp({ type: 'magiclink', token_hash: link.tokenHash })).error, null);
    await c.auth.signOut();
    await c.auth.signInWithOtp({ email: address });
    const byCode = await lastMail(address);
    assert.equal((await c.auth.verifyOtp({ type: 'email', email: address, token: byCode.code })).error, null);

    assert.equal((await h.client().auth.resetPasswordForEmail(`nobody-${randomUUID()}@example.com`)).error, null);
    const r = h.client();
    await r.auth.resetPasswordForEmail(address, { redirectTo: 'http://127.0.0.1:5173/auth/verify?type=recovery' });
    const recovery = await lastMail(address);
    const url = new URL(recovery.link);
    assert.deepEqual([url.pathname, url.searchParams.get('type')], ['/auth/verify', 'recovery']);
    assert.equal((await r.auth.verifyOtp({ type: 'recovery', token_hash: recovery.tokenHash })).error, null);
    assert.equal((await r.auth.updateUser({ password: 'new-pass-1' })).error, null);
    assert.equal((await h.client().auth.signInWithPassword({ email: address, password: 'new-pass-1' })).error, null);
  });

  it('exchanges a PKCE code from the confirmation link for a session', async () => {
    const address = email();
    const store = new Map<string, string>();
    const storage = {
      getItem: (k: string) => store.get(k) ?? null,
      setItem: (k: string, v: string) => void store.set(k, v),
      removeItem: (k: string) => void store.delete(k),
    };
    const { createClient } = await import('@supabase/supabase-js');
    const c = createClient(h.backend.backendUrl, h.backend.anonKey, {
      auth: { flowType: 'pkce', storage, persistSession: true, autoRefreshToken: false, detectSessionInUrl: false },
      realtime: { transport: (await import('ws')).default as never },
    });
    await c.auth.signUp({ email: address, password: 'pkce-pass-1', options: { emailRedirectTo: 'http://127.0.0.1:5173/auth/callback' } });
    const mail = await lastMail(address);
    const service = `${h.backend.backendUrl}/auth/v1/verify?token=${mail.tokenHash}&type=signup`;
    const res = await fetch(service, { redirect: 'manual' });
    assert.equal(res.status, 303);
    const target = new URL(res.headers.get('location')!);
    assert.equal(target.pathname, '/auth/callback');
    const code = target.searchParams.get('code')!;
    const exchanged = await c.auth.exchangeCodeForSession(code);
    assert.equal(exchanged.error, null);
    assert.equal(exchanged.data.user?.email, address);
    assert.ok((await c.auth.exchangeCodeForSession(code)).error, 'a code works once');
  });
});
