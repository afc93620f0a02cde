// Till numbers within a shop and the shop's unique receipt numbers.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { schemaDir } from '../src/migrate.ts';
import { startHarness, type Harness } from './harness.ts';

let h: Harness;
let a: Awaited<ReturnType<Harness['shopOwner']>>;
let b: Awaited<ReturnType<Harness['shopOwner']>>;

before(async () => {
  h = await startHarness();
  a = await h.shopOwner();
  b = await h.shopOwner();
});

after(() => h?.close());

const claim = (who: typeof a, shopId: string, deviceId: string) =>
  who.client.rpc('claim_till_number', { p_shop_id: shopId, p_device_id: deviceId });

describe('till numbers', () => {
  it('answer one till the same number every time and every other till of the shop another, even at once', async () => {
    const devices = Array.from({ length: 6 }, () => randomUUID());
    const first = await Promise.all(devices.map((d) => claim(a, a.shopId, d)));
    for (const r of first) assert.equal(r.error, null);
    const numbers = first.map((r) => r.data as number);
    assert.equal(new Set(numbers).size, devices.length);
    assert.deepEqual(
      [...numbers].sort((x, y) => x - y),
      [0, 1, 2, 3, 4, 5],
    );
    const again = await Promise.all(devices.map((d) => claim(a, a.shopId, d)));
    assert.deepEqual(
      again.map((r) => r.data),
      numbers,
    );
    // Another shop counts on its own.
    assert.equal((await claim(b, b.shopId, randomUUID())).data, 0);
  });

  it('refuses a shop the caller is not a member of, and a device id that is no id', async () => {
    const other = await claim(b, a.shopId, randomUUID());
    assert.equal(other.error?.code, '42501');
    assert.equal((await claim(a, a.shopId, 'x')).error?.code, '22023');
  });

  it('gives back the number of the till not seen for longest once all are held and it is 90 days gone', async () => {
    const shop = await h.shopOwner();
    await h.sql(
      `insert into pos.shop_tills (shop_id, device_id, till_number, seen_at)
       select $1::text::uuid, 'device-' || n, n, now() - (n || ' days')::interval - interval '80 days' from generate_series(0, 191) n returning 1`,
      [shop.shopId],
    );
    // Tills 11 to 191 were last seen more than 90 days ago; 191 the longest ago.
    assert.equal((await claim(shop, shop.shopId, randomUUID())).data, 191);
    await h.sql(`update pos.shop_tills set seen_at = now() where shop_id = $1::text::uuid returning 1`, [shop.shopId]);
    assert.equal((await claim(shop, shop.shopId, randomUUID())).error?.code, '53400');
  });
});

describe('receipt numbers of a shop', () => {
  const sale = (shopId: string, receipt: string, createdAt = new Date().toISOString()) => ({
    id: randomUUID(),
    shop_id: shopId,
    type: 'sale',
    receipt_number: receipt,
    total_amount: 5,
    items: [],
    created_at: createdAt,
  });

  it('are unique within the shop, and two shops may each hold one', async () => {
    const number = `RCP-261216-${randomUUID().slice(0, 6)}`;
    assert.equal((await a.client.from('transactions').insert(sale(a.shopId, number))).error, null);
    const again = await a.client.from('transactions').insert(sale(a.shopId, number));
    assert.equal(again.error?.code, '23505');
    assert.equal((await b.client.from('transactions').insert(sale(b.shopId, number))).error, null);
  });

  it('that were already shared keep every sale: the first keeps the number, the later ones a form beginning with it', async () => {
    const shop = await h.shopOwner();
    await h.backend.db.exec('drop index pos.transactions_shop_receipt_number_key');
    const rows = [
      sale(shop.shopId, 'RCP-261216-ce23', '2026-12-16T10:00:00Z'),
      sale(shop.shopId, 'RCP-261216-ce23', '2026-12-16T11:00:00Z'),
      sale(shop.shopId, 'RCP-261216-ce23', '2026-12-16T09:00:00Z'),
      // A sale already holds the form the second would take.
      sale(shop.shopId, 'RCP-261216-ce23-2', '2026-12-16T08:00:00Z'),
    ];
    for (const row of rows)
      await h.sql(`insert into pos.transactions select * from json_populate_record(null::pos.transactions, $1::json) returning 1`, [
        JSON.stringify(row),
      ]);
    await h.backend.db.exec(readFileSync(join(schemaDir, '0040_till_receipt_numbers.sql'), 'utf8'));
    const stored = await h.sql(`select id, receipt_number from pos.transactions where shop_id = $1::text::uuid`, [shop.shopId]);
    const numberOf = (row: { id: string }) => stored.find((s) => s.id === row.id)?.receipt_number;
    assert.deepEqual(rows.map(numberOf), ['RCP-261216-ce23-3', 'RCP-261216-ce23-4', 'RCP-261216-ce23', 'RCP-261216-ce23-2']);
    const changes = await h.sql(
      `select printed, stored_as from pos.receipt_number_changes where shop_id = $1::text::uuid order by stored_as`,
      [shop.shopId],
    );
    assert.deepEqual(changes, [
      { printed: 'RCP-261216-ce23', stored_as: 'RCP-261216-ce23-3' },
      { printed: 'RCP-261216-ce23', stored_as: 'RCP-261216-ce23-4' },
    ]);
    assert.equal((await shop.client.from('transactions').insert(sale(shop.shopId, 'RCP-261216-ce23'))).error?.code, '23505');
  });
});
