// Length bounds on the text of stock items and customers: a value over its bound is refused whoever
// writes it, and a row stored before the bounds keeps working with what it holds.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { startHarness, type Harness } from './harness.ts';

let h: Harness;
let a: Awaited<ReturnType<Harness['shopOwner']>>;
before(async () => {
  h = await startHarness();
  a = await h.shopOwner();
});
after(async () => h?.close());

const BOUNDS: [string, string, number, Record<string, unknown>][] = [
  ['inventory', 'item_name', 200, {}],
  ['inventory', 'barcode', 128, { item_name: 'Cable' }],
  ['inventory', 'category', 100, { item_name: 'Cable' }],
  ['inventory', 'condition', 50, { item_name: 'Cable' }],
  ['inventory', 'supplier_name', 200, { item_name: 'Cable' }],
  ['inventory', 'supplier_sku', 100, { item_name: 'Cable' }],
  ['inventory', 'description', 5000, { item_name: 'Cable' }],
  ['customers', 'first_name', 100, {}],
  ['customers', 'last_name', 100, {}],
  ['customers', 'name', 201, {}],
  ['customers', 'mobile', 50, {}],
  ['customers', 'email', 254, {}],
  ['customers', 'address', 500, {}],
  ['customers', 'city', 100, {}],
  ['customers', 'postcode', 20, {}],
];

describe('text length bounds', () => {
  it('stores a value at its bound and refuses one character more, on insert and on change', async () => {
    for (const [table, column, most, base] of BOUNDS) {
      const id = randomUUID();
      const at = await a.client.from(table).insert({ id, shop_id: a.shopId, ...base, [column]: 'é'.repeat(most) });
      assert.equal(at.error, null, `${table}.${column} at ${most}`);
      const over = await a.client.from(table).insert({ shop_id: a.shopId, ...base, [column]: 'x'.repeat(most + 1) });
      assert.equal(over.status, 400, `${table}.${column} over ${most}`);
      assert.equal(over.error?.message, `${column} is longer than ${most} characters`);
      const changed = await a.client
        .from(table)
        .update({ [column]: 'x'.repeat(most + 1) })
        .eq('id', id);
      assert.equal(changed.status, 400, `${table}.${column} changed over ${most}`);
    }
  });

  it('leaves a row stored before the bounds as it is, and lets its other columns change', async () => {
    const id = randomUUID();
    const long = 'B'.repeat(300);
    const q = h.backend.db.query;
    await q('alter table pos.inventory disable trigger inventory_text_lengths');
    await q(`insert into pos.inventory (id, shop_id, item_name, barcode, stock_level) values ($1::uuid, $2::uuid, 'Old', $3, 1)`, [
      id,
      a.shopId,
      long,
    ]);
    await q('alter table pos.inventory enable trigger inventory_text_lengths');
    const moved = await a.client.from('inventory').update({ stock_level: 5, item_name: 'Old cable' }).eq('id', id).select('barcode');
    assert.equal(moved.error, null);
    assert.equal(moved.data?.[0].barcode, long);
    const longer = await a.client
      .from('inventory')
      .update({ barcode: long + 'X' })
      .eq('id', id);
    assert.equal(longer.status, 400);
  });
});
