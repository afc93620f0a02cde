// The web service's product lookups: barcode suggestions and picture search, for signed-in callers only.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, type Harness } from './harness.ts';

let h: Harness;
let token: string;

before(async () => {
  h = await startHarness();
  const owner = await h.shopOwner();
  token = (await owner.client.auth.getSession()).data.session!.access_token;
});
after(async () => h?.close());

async function get(path: string, auth = true): Promise<{ status: number; body: Record<string, unknown> }> {
  const res = await fetch(h.backend.webServiceUrl + path, { headers: auth ? { Authorization: `Bearer ${token}` } : {} });
  return { status: res.status, body: (await res.json()) as Record<string, unknown> };
}

describe('product lookups', () => {
  it('answers a known barcode with suggestions and an unknown one with a message', async () => {
    const known = await get('/api/barcode-lookup?barcode=5012-3456-78900');
    assert.equal(known.status, 200);
    assert.equal(known.body.barcode, '5012345678900');
    const [s] = known.body.suggestions as Record<string, unknown>[];
    assert.deepEqual(Object.keys(s).sort(), ['brand', 'id', 'imageUrl', 'priceHint', 'source', 'title']);
    assert.equal(s.title, 'USB-C Charging Cable 1m');
    const unknown = await get('/api/barcode-lookup?barcode=99999999');
    assert.deepEqual([unknown.status, unknown.body.suggestions], [200, []]);
    assert.equal(typeof unknown.body.message, 'string');
  });

  it('searches pictures by words and refuses short queries, short barcodes and missing tokens', async () => {
    const found = await get('/api/image-search?q=phone%20case');
    const results = found.body.results as { url: string; thumbnail: string; title: string }[];
    assert.ok(results.some((r) => r.title === 'Silicone Phone Case Black' && r.url.startsWith('data:image/svg+xml')));
    const cases: [string, boolean, number][] = [
      ['/api/image-search?q=x', true, 400],
      ['/api/barcode-lookup?barcode=1234567', true, 400],
      ['/api/barcode-lookup?barcode=5012345678900', false, 401],
      ['/api/image-search?q=cable', false, 401],
    ];
    for (const [path, auth, status] of cases) {
      const r = await get(path, auth);
      assert.equal(r.status, status, path);
      assert.equal(typeof r.body.error, 'string', path);
    }
  });
});
