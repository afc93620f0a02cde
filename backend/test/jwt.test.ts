// Access tokens: a token checked once is answered from memory afterwards, but only until it expires
// and only for exactly the same token text.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { Tokens } from '../src/jwt.ts';

const SECRET = 'a-test-secret-that-is-long-enough-0123456789';

function clock(start: number) {
  let t = start;
  return { now: () => t, advance: (ms: number) => (t += ms) };
}

describe('access tokens', () => {
  it('refuses a token from its expiry second on, also after it was accepted', async () => {
    const c = clock(Date.parse('2026-03-05T10:00:00Z'));
    const tokens = new Tokens(SECRET, c.now);
    const token = await tokens.sign({ role: 'authenticated', sub: 'u1' }, 60);
    for (let i = 0; i < 2; i++) {
      const v = await tokens.verify(token);
      assert.ok('claims' in v && v.claims.sub === 'u1');
    }
    c.advance(59_999);
    assert.ok('claims' in (await tokens.verify(token)));
    c.advance(1);
    assert.deepEqual(await tokens.verify(token), { error: 'expired' });
    assert.deepEqual(await tokens.verify(token), { error: 'expired' });
    // A fresh instance without anything remembered gives the same answer.
    assert.deepEqual(await new Tokens(SECRET, c.now).verify(token), { error: 'expired' });
  });

  it('checks in full any token text it has not accepted before', async () => {
    const tokens = new Tokens(SECRET);
    const token = await tokens.sign({ role: 'authenticated', sub: 'u1' }, 60);
    assert.ok('claims' in (await tokens.verify(token)));
    const [header, payload, signature] = token.split('.');
    const forged = Buffer.from(JSON.stringify({ ...JSON.parse(Buffer.from(payload, 'base64url').toString()), sub: 'u2' })).toString(
      'base64url',
    );
    const flipped = signature.slice(0, -2) + (signature.endsWith('AA') ? 'BB' : 'AA');
    const cases: [string, string][] = [
      ['changed claims, old signature', `${header}.${forged}.${signature}`],
      ['changed signature', `${header}.${payload}.${flipped}`],
      ['signed with another secret', await new Tokens(SECRET + 'x').sign({ role: 'authenticated', sub: 'u1' }, 60)],
    ];
    for (const [label, text] of cases) assert.deepEqual(await tokens.verify(text), { error: 'invalid' }, label);
  });

  it('hands out claims that a caller cannot change for the next request', async () => {
    const tokens = new Tokens(SECRET);
    const token = await tokens.sign({ role: 'authenticated', sub: 'u1', amr: [{ method: 'password', timestamp: 1 }] }, 60);
    const first = await tokens.verify(token);
    assert.ok('claims' in first);
    first.claims.role = 'service_role';
    first.claims.amr![0].method = 'totp';
    const again = await tokens.verify(token);
    assert.ok('claims' in again);
    assert.equal(again.claims.role, 'authenticated');
    assert.equal(again.claims.amr![0].method, 'password');
  });
});
