// Limits on guessing: every check of a secret a caller can guess stops after a few wrong guesses
// with the platform's rate-limit answer, and a stranger's wrong passwords from elsewhere do not lock
// the owner out.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { request } from 'node:http';
import bcrypt from 'bcryptjs';
import * as OTPAuth from 'otpauth';
import { startHarness, type Client, type Harness } from './harness.ts';

const ATTEMPTS = 3;
const ADDRESS_ATTEMPTS = 5;
let h: Harness;

before(async () => {
  h = await startHarness({ HALVORINE_AUTH_ATTEMPTS: String(ATTEMPTS), HALVORINE_AUTH_ADDRESS_ATTEMPTS: String(ADDRESS_ATTEMPTS) });
});
after(() => h?.close());

interface Answer {
  status: number;
  code: unknown;
  headers: Record<string, string | string[] | undefined>;
  body: Record<string, unknown>;
}

/** A request from a given loopback client address (the back-end sees each as another client). */
function call(method: string, path: string, opts: { from?: string; token?: string; body?: unknown } = {}): Promise<Answer> {
  const url = new URL(path, h.backend.backendUrl);
  return new Promise((resolve, reject) => {
    const req = request(
      {
        host: url.hostname,
        port: url.port,
        path: url.pathname + url.search,
        method,
        localAddress: opts.from ?? '127.0.0.1',
        agent: false,
        headers: {
          apikey: h.backend.anonKey,
          'content-type': 'application/json',
          ...(opts.token ? { Authorization: `Bearer ${opts.token}` } : {}),
        },
      },
      (res) => {
        let text = '';
        res.on('data', (c) => (text += c));
        res.on('end', () => {
          const body = text ? (JSON.parse(text) as Record<string, unknown>) : {};
          resolve({ status: res.statusCode!, code: body.code ?? null, headers: res.headers, body });
        });
      },
    );
    req.on('error', reject);
    req.end(opts.body === undefined ? undefined : JSON.stringify(opts.body));
  });
}

const signIn = (email: string, password: string, from = '127.0.0.1') =>
  call('POST', '/auth/v1/token?grant_type=password', { from, body: { email, password } });
const accessToken = async (c: Client) => (await c.auth.getSession()).data.session!.access_token;
const totpCode = (secret: string) => new OTPAuth.TOTP({ secret: OTPAuth.Secret.fromBase32(secret), digits: 6, period: 30 }).generate();
const other = (code: string) => (code === '000000' ? '111111' : '000000');
const RATE_LIMITED = [429, 'over_request_rate_limit'];
const MANAGER_PIN = '2468';

/** A shop owner's shop with one manager (PIN 2468) and a stock item to delete. */
async function shopWithManager() {
  const owner = await h.shopOwner();
  // A low bcrypt cost keeps the many comparisons quick; the check reads the cost from the hash.
  await h.sql(`insert into pos.staff (shop_id, name, role, pin_code_hash) values ($1::text::uuid, 'Morgan', 'manager', $2) returning id`, [
    owner.shopId,
    bcrypt.hashSync(MANAGER_PIN, 4),
  ]);
  const token = await accessToken(owner.client);
  const item = async () => {
    const [row] = await h.sql(`insert into pos.inventory (shop_id, item_name) values ($1::text::uuid, 'Case') returning id`, [
      owner.shopId,
    ]);
    return String(row.id);
  };
  const remove = async (pin: string, staff: string) =>
    call('POST', '/rest/v1/rpc/delete_inventory_item', {
      token,
      body: { p_shop_id: owner.shopId, p_item_id: await item(), p_staff_pin: pin, p_staff_id: staff },
    });
  return { ...owner, remove };
}

interface Secret {
  name: string;
  /** Sets up, and gives a wrong guess and the right entry. */
  setup: () => Promise<{ wrong: () => Promise<Answer>; right: () => Promise<Answer>; afterwards?: () => Promise<void> }>;
  /** The refusal of a wrong guess: status and code. */
  refusal: [number, string];
  allowed: number;
}

const secrets: Secret[] = [
  {
    name: 'the password at sign-in, per address and client address',
    refusal: [400, 'invalid_credentials'],
    allowed: ATTEMPTS,
    setup: async () => {
      const u = await h.shopOwner();
      return {
        wrong: () => signIn(u.email, 'wrong password'),
        right: () => signIn(u.email, u.password),
        afterwards: async () => {
          // Another client address still signs in.
          assert.equal((await signIn(u.email, u.password, '127.0.0.2')).status, 200);
        },
      };
    },
  },
  {
    name: 'the current password of a password change, counted with the sign-in guesses',
    refusal: [400, 'current_password_mismatch'],
    allowed: ATTEMPTS,
    setup: async () => {
      const u = await h.shopOwner();
      const token = await accessToken(u.client);
      const change = (current: string) =>
        call('PUT', '/auth/v1/user', { token, body: { password: 'a new password', current_password: current } });
      return {
        wrong: () => change('wrong password'),
        right: () => change(u.password),
        afterwards: async () => {
          assert.deepEqual([(await signIn(u.email, u.password)).status], [429], 'the sign-in from the same client is limited too');
          assert.equal((await signIn(u.email, u.password, '127.0.0.2')).status, 200);
        },
      };
    },
  },
  {
    name: 'a TOTP code, per user',
    refusal: [422, 'mfa_verification_failed'],
    allowed: ATTEMPTS,
    setup: async () => {
      const u = await h.shopOwner();
      const enrol = await u.client.auth.mfa.enroll({ factorType: 'totp' });
      const { id: factorId, totp } = enrol.data!;
      assert.equal((await u.client.auth.mfa.challengeAndVerify({ factorId, code: totpCode(totp.secret) })).error, null);
      const passwordOnly = h.client();
      await passwordOnly.auth.signInWithPassword({ email: u.email, password: u.password });
      const token = await accessToken(passwordOnly);
      const challenge = (await passwordOnly.auth.mfa.challenge({ factorId })).data!.id;
      const verify = (code: string) =>
        call('POST', `/auth/v1/factors/${factorId}/verify`, { token, body: { challenge_id: challenge, code } });
      return { wrong: () => verify(other(totpCode(totp.secret))), right: () => verify(totpCode(totp.secret)) };
    },
  },
  ...(['email', 'recovery'] as const).map((type): Secret => ({
    name: `an e-mailed ${type} code, per address`,
    refusal: [403, 'otp_expired'],
    allowed: ATTEMPTS,
    setup: async () => {
      const u = await h.shopOwner();
      if (type === 'email') await h.client().auth.signInWithOtp({ email: u.email });
      else await h.client().auth.resetPasswordForEmail(u.email);
      const [mail] = await h.sql(`select purpose from mail.outbox where to_address = $1 order by created_at desc limit 1`, [u.email]);
      const code = String(mail.purpose);
      const verify = (token: string) => call('POST', '/auth/v1/verify', { body: { type, email: u.email, token } });
      return { wrong: () => verify(other(code)), right: () => verify(code) };
    },
  })),
  {
    name: 'the PIN of the PIN-checked delete, per staff member at the till',
    refusal: [403, '28000'],
    allowed: 5,
    setup: async () => {
      const shop = await shopWithManager();
      return {
        wrong: () => shop.remove('0000', 'till-technician'),
        right: () => shop.remove(MANAGER_PIN, 'till-technician'),
        afterwards: async () => {
          const limited = await shop.remove(MANAGER_PIN, 'till-technician');
          assert.ok(Number(limited.headers['retry-after']) > 0, 'the refusal says when to try again');
          // Another staff member of the shop still deletes with the right PIN.
          const allowed = await shop.remove(MANAGER_PIN, 'till-manager');
          assert.deepEqual([allowed.status, allowed.body.deleted], [200, true]);
        },
      };
    },
  },
  {
    name: 'the PIN of the PIN-checked delete, per shop whoever the page names',
    refusal: [403, '28000'],
    allowed: 15,
    setup: async () => {
      const shop = await shopWithManager();
      const neighbour = await shopWithManager();
      let n = 0;
      return {
        // A caller naming someone new each time still runs into the shop's count.
        wrong: () => shop.remove('0000', `staff-${n++}`),
        right: () => shop.remove(MANAGER_PIN, `staff-${n++}`),
        afterwards: async () => {
          const [count] = await h.sql(`select count(*)::int as n from pos_private.pin_failures where shop_id = $1::text::uuid`, [
            shop.shopId,
          ]);
          assert.equal(count.n, 15, 'the wrong PINs are counted where they were checked');
          assert.equal((await neighbour.remove(MANAGER_PIN, 'staff-0')).status, 200, 'another shop is not affected');
        },
      };
    },
  },
];

describe('every check of a guessable secret is limited, with the platform rate-limit answer', () => {
  for (const s of secrets) {
    it(s.name, async () => {
      const { wrong, right, afterwards } = await s.setup();
      for (let i = 0; i < s.allowed; i++) {
        const r = await wrong();
        assert.deepEqual([r.status, r.code], s.refusal, `guess ${i + 1}`);
      }
      const limited = await right();
      assert.deepEqual([limited.status, limited.code], RATE_LIMITED, 'the right entry after the allowed guesses');
      await afterwards?.();
    });
  }
});

describe("a stranger's wrong passwords", () => {
  it('use up their own client address first, and the address from anywhere only at the higher count', async () => {
    const u = await h.shopOwner();
    const steps: [string, 'wrong' | 'right', number][] = [
      ['127.0.0.2', 'wrong', 400],
      ['127.0.0.2', 'wrong', 400],
      ['127.0.0.2', 'wrong', 400],
      ['127.0.0.2', 'right', 429],
      // The owner at a till on another client address still signs in.
      ['127.0.0.1', 'right', 200],
      ['127.0.0.3', 'wrong', 400],
      ['127.0.0.3', 'wrong', 400],
      // Five wrong guesses for the address in all: now it is limited from everywhere.
      ['127.0.0.1', 'right', 429],
      ['127.0.0.4', 'right', 429],
    ];
    const seen = [];
    for (const [from, which] of steps) seen.push((await signIn(u.email, which === 'right' ? u.password : 'wrong password', from)).status);
    assert.deepEqual(
      seen,
      steps.map((s) => s[2]),
    );
  });
});
