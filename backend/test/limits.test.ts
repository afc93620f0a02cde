// Limits on guessing: every check of a secret a caller can guess stops after a few wrong guesses
// with the platform's rate-limit answer, guesses sent together are checked no further than that, and
// a stranger's wrong guesses from elsewhere do not lock the owner out.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { request } from 'node:http';
import bcrypt from 'bcryptjs';
import * as OTPAuth from 'otpauth';
import { startHarness, type Client, type Harness } from './harness.ts';

const ATTEMPTS = 3;
const CLIENT_ATTEMPTS = 7;
let h: Harness;

before(async () => {
  h = await startHarness({ HALVORINE_AUTH_ATTEMPTS: String(ATTEMPTS), HALVORINE_AUTH_CLIENT_ATTEMPTS: String(CLIENT_ATTEMPTS) });
});

// Each case guesses from client addresses of its own, so that the count per client address of one
// case does not reach into the next.
let lastAddress = 1;
const freshAddress = () => {
  lastAddress++;
  return `127.0.${lastAddress >> 8}.${lastAddress & 255}`;
};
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

const signIn = (email: string, password: string, from = '127.0.0.1', device?: string) =>
  call('POST', '/auth/v1/token?grant_type=password', { from, body: { email, password, device_token: device } });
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
  /** Checked by the back-end's own code (which a test can hold), not inside the database. */
  held: boolean;
}

const secrets: Secret[] = [
  {
    name: 'the password at sign-in, per address and client address',
    refusal: [400, 'invalid_credentials'],
    allowed: ATTEMPTS,
    held: true,
    setup: async () => {
      const u = await h.shopOwner();
      const from = freshAddress();
      return {
        wrong: () => signIn(u.email, 'wrong password', from),
        right: () => signIn(u.email, u.password, from),
        afterwards: async () => {
          // Another client address still signs in.
          assert.equal((await signIn(u.email, u.password, freshAddress())).status, 200);
        },
      };
    },
  },
  {
    name: 'the current password of a password change, counted with the sign-in guesses',
    refusal: [400, 'current_password_mismatch'],
    allowed: ATTEMPTS,
    held: true,
    setup: async () => {
      const u = await h.shopOwner();
      const from = freshAddress();
      const token = await accessToken(u.client);
      const change = (current: string) =>
        call('PUT', '/auth/v1/user', { from, token, body: { password: 'a new password', current_password: current } });
      return {
        wrong: () => change('wrong password'),
        right: () => change(u.password),
        afterwards: async () => {
          assert.deepEqual([(await signIn(u.email, u.password, from)).status], [429], 'the sign-in from the same client is limited too');
          assert.equal((await signIn(u.email, u.password, freshAddress())).status, 200, 'the password is unchanged');
        },
      };
    },
  },
  {
    name: 'a TOTP code, per user',
    refusal: [422, 'mfa_verification_failed'],
    allowed: ATTEMPTS,
    held: true,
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
        call('POST', `/auth/v1/factors/${factorId}/verify`, { from: freshAddress(), token, body: { challenge_id: challenge, code } });
      return { wrong: () => verify(other(totpCode(totp.secret))), right: () => verify(totpCode(totp.secret)) };
    },
  },
  ...(['email', 'recovery'] as const).map((type): Secret => ({
    name: `an e-mailed ${type} code, per address and client address`,
    refusal: [403, 'otp_expired'],
    allowed: ATTEMPTS,
    held: true,
    setup: async () => {
      const u = await h.shopOwner();
      const from = freshAddress();
      const code = await mailedCode(u.email, type);
      const verify = (token: string, at = from) => call('POST', '/auth/v1/verify', { from: at, body: { type, email: u.email, token } });
      return {
        wrong: () => verify(other(code)),
        right: () => verify(code),
        afterwards: async () => assert.equal((await verify(code, freshAddress())).status, 200, 'the code still works from elsewhere'),
      };
    },
  })),
  {
    name: 'the PIN of the PIN-checked delete, per staff member at the till',
    refusal: [403, '28000'],
    allowed: 5,
    held: false,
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
    held: false,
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

/** The code of the latest account e-mail of a type sent to an address. */
async function mailedCode(email: string, type: 'email' | 'recovery'): Promise<string> {
  if (type === 'email') await h.client().auth.signInWithOtp({ email });
  else await h.client().auth.resetPasswordForEmail(email);
  const [mail] = await h.sql(`select purpose from mail.outbox where to_address = $1 order by created_at desc limit 1`, [email]);
  return String(mail.purpose);
}

const tally = (answers: Answer[]) => {
  const out: Record<string, number> = {};
  for (const a of answers) out[`${a.status} ${a.code}`] = (out[`${a.status} ${a.code}`] ?? 0) + 1;
  return out;
};

/** Waits (without a deadline of its own) until a condition holds. */
async function until(condition: () => boolean): Promise<void> {
  while (!condition()) await new Promise((r) => setTimeout(r, 5));
}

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

const TOGETHER = 300;

describe('guesses sent together are checked only up to the limit, and the right one sent last is refused', () => {
  for (const s of secrets) {
    it(s.name, async () => {
      const { wrong, right, afterwards } = await s.setup();
      const compared = () => [...h.backend.auth.passwordComparisons.values()].reduce((a, b) => a + b, 0);
      const comparedBefore = compared();
      // Checks in the back-end's own code are held once they have taken their attempt, so that every
      // wrong guess is in before the right one, however fast each is checked. Checks in the database
      // take a lock per shop there; their wrong guesses are all answered before the right one is sent.
      const hold = s.held ? h.backend.auth.holdChecks() : null;
      const answers: Answer[] = [];
      const guesses = Array.from({ length: TOGETHER - 1 }, () => wrong().then((a) => (answers.push(a), a)));
      try {
        await until(() => answers.length + (hold?.waiting() ?? 0) === TOGETHER - 1);
        assert.equal(hold?.waiting() ?? 0, s.held ? s.allowed : 0, 'guesses being checked at once');
        const last = await right();
        assert.deepEqual([last.status, last.code], RATE_LIMITED, 'the right entry, sent last');
      } finally {
        hold?.release();
      }
      await Promise.all(guesses);
      assert.deepEqual(tally(answers), {
        [s.refusal.join(' ')]: s.allowed,
        [RATE_LIMITED.join(' ')]: TOGETHER - 1 - s.allowed,
      });
      if (s.refusal[1].includes('password') || s.refusal[1] === 'invalid_credentials')
        assert.equal(compared() - comparedBefore, s.allowed, 'passwords compared');
      await afterwards?.();
    });
  }
});

describe("a stranger's wrong guesses do not lock the owner out", () => {
  // Each kind of guess: a wrong one, and the right one (a fresh code for codes: each is used once).
  const kinds = [
    {
      kind: 'password',
      wrong: (email: string, from: string) => signIn(email, 'wrong password', from),
      right: async (u: { email: string; password: string }, from: string, device?: string) => signIn(u.email, u.password, from, device),
    },
    {
      kind: 'e-mailed code',
      wrong: async (email: string, from: string) =>
        call('POST', '/auth/v1/verify', { from, body: { type: 'email', email, token: '000000' } }),
      right: async (u: { email: string }, from: string, device?: string) => {
        let code = await mailedCode(u.email, 'email');
        // The stranger's fixed guess must stay wrong.
        while (code === '000000') code = await mailedCode(u.email, 'email');
        return call('POST', '/auth/v1/verify', { from, body: { type: 'email', email: u.email, token: code, device_token: device } });
      },
    },
  ];
  for (const { kind, wrong, right } of kinds) {
    for (const strangers of [1, 6, 20]) {
      it(`${kind}s from ${strangers} client address${strangers > 1 ? 'es' : ''}`, async () => {
        const u = await h.shopOwner();
        const till = freshAddress();
        // The owner's till signed in before and keeps the token it was handed.
        const first = await signIn(u.email, u.password, till);
        const device = String(first.headers['x-halvorine-device']);
        assert.equal(first.status, 200);
        const from = Array.from({ length: strangers }, freshAddress);
        // Each stranger guesses past the limit; the guesses beyond it are refused unchecked.
        for (const address of from) {
          const seen = [];
          for (let i = 0; i <= ATTEMPTS; i++) seen.push((await wrong(u.email, address)).status);
          assert.deepEqual(seen.slice(ATTEMPTS), [429], address);
        }
        const outcomes = {
          "the right entry from a stranger's address": (await right(u, from[0])).status,
          "the owner's till on its own address": (await right(u, till)).status,
          "the owner's till with its token, behind a stranger's address": (await right(u, from[0], device)).status,
          'the owner from a new address': (await right(u, freshAddress())).status,
          'a token handed for another address does not count for this one': (
            await right(
              u,
              from[0],
              String((await signIn((await h.shopOwner()).email, 'correct horse battery', till)).headers['x-halvorine-device']),
            )
          ).status,
        };
        assert.deepEqual(outcomes, {
          "the right entry from a stranger's address": 429,
          "the owner's till on its own address": 200,
          "the owner's till with its token, behind a stranger's address": 200,
          'the owner from a new address': 200,
          'a token handed for another address does not count for this one': 429,
        });
      });
    }
  }

  it('one client address guessing across accounts is stopped at its own count, which a known device passes', async () => {
    const owner = await h.shopOwner();
    const shared = freshAddress();
    const device = String((await signIn(owner.email, owner.password, shared)).headers['x-halvorine-device']);
    const seen = [];
    for (let i = 0; i < CLIENT_ATTEMPTS; i++) seen.push((await signIn(`someone-${i}@example.com`, 'wrong password', shared)).status);
    assert.deepEqual(new Set(seen), new Set([400]));
    const next = await h.shopOwner();
    assert.deepEqual(
      [
        (await signIn(next.email, next.password, shared)).status,
        (await signIn(owner.email, owner.password, shared, device)).status,
        (await signIn(owner.email, owner.password, freshAddress())).status,
      ],
      [429, 200, 200],
    );
  });
});

describe('the client address', () => {
  it('is the connection peer: a forwarding header does not change it', async () => {
    const u = await h.shopOwner();
    const from = freshAddress();
    for (let i = 0; i < ATTEMPTS; i++) await signIn(u.email, 'wrong password', from);
    const spoofed = await new Promise<number>((resolve, reject) => {
      const url = new URL('/auth/v1/token?grant_type=password', h.backend.backendUrl);
      const req = request(
        {
          host: url.hostname,
          port: url.port,
          path: url.pathname + url.search,
          method: 'POST',
          localAddress: from,
          agent: false,
          headers: {
            apikey: h.backend.anonKey,
            'content-type': 'application/json',
            'x-forwarded-for': '203.0.113.9',
            'x-real-ip': '203.0.113.9',
            forwarded: 'for=203.0.113.9',
          },
        },
        (res) => (res.resume(), resolve(res.statusCode!)),
      );
      req.on('error', reject);
      req.end(JSON.stringify({ email: u.email, password: u.password }));
    });
    assert.equal(spoofed, 429);
  });
});
