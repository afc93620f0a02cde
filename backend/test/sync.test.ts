// What the sync engine relies on the back-end for: stock changes applied once per queue entry, change
// times that only the back-end sets, a record of deleted sales, and batch inserts in one statement.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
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

async function item(level: number): Promise<string> {
  const id = randomUUID();
  const { error } = await a.client.from('inventory').insert({ id, shop_id: a.shopId, item_name: 'Cable', stock_level: level });
  assert.equal(error, null);
  return id;
}

async function level(id: string): Promise<number> {
  const [row] = await h.sql('select stock_level from pos.inventory where id = $1::text::uuid', [id]);
  return Number(row.stock_level);
}

describe('stock changes carrying a queue entry id', () => {
  it('apply once and answer the level as it is now when the id comes again, even at once', async () => {
    const id = await item(10);
    const op = randomUUID();
    const call = () => a.client.rpc('adjust_inventory_stock', { p_id: id, p_shop_id: a.shopId, p_delta: -2, p_op_id: op });
    const answers = await Promise.all([call(), call(), call()]);
    assert.deepEqual(
      answers.map((r) => [r.error, r.data]),
      [
        [null, 8],
        [null, 8],
        [null, 8],
      ],
    );
    // Another sale moved the level since: the repeated id changes nothing and answers the level now.
    await a.client.rpc('adjust_inventory_stock', { p_id: id, p_shop_id: a.shopId, p_delta: -1, p_op_id: randomUUID() });
    assert.deepEqual((await call()).data, 7);
    assert.equal(await level(id), 7);
    // Without an id the call behaves as it always did.
    const plain = await a.client.rpc('adjust_inventory_stock', { p_id: id, p_shop_id: a.shopId, p_delta: -1 });
    assert.deepEqual([plain.error, plain.data], [null, 6]);
  });

  it('leave an id that matched no row free, and show nothing of another shop', async () => {
    const id = await item(5);
    const op = randomUUID();
    const wrongShop = await a.client.rpc('adjust_inventory_stock', { p_id: id, p_shop_id: b.shopId, p_delta: -1, p_op_id: op });
    assert.deepEqual([wrongShop.error, wrongShop.data], [null, null]);
    const right = await a.client.rpc('adjust_inventory_stock', { p_id: id, p_shop_id: a.shopId, p_delta: -1, p_op_id: op });
    assert.equal(right.data, 4);
    const stranger = await b.client.rpc('adjust_inventory_stock', { p_id: id, p_shop_id: '', p_delta: -1, p_op_id: op });
    assert.deepEqual([stranger.error, stranger.data], [null, null]);
    assert.equal(await level(id), 4);
  });

  it("are one shop's: another shop's same id is its own change, and a different change under a used id is refused", async () => {
    const mine = await item(10);
    const spare = await item(10);
    const { data: theirs } = await b.client
      .from('inventory')
      .insert({ shop_id: b.shopId, item_name: 'Case', stock_level: 10 })
      .select('id')
      .single();
    const batch = randomUUID();
    await a.client.from('stock_batches').insert({ id: batch, shop_id: a.shopId, inventory_id: mine, qty_received: 5, qty_remaining: 5 });
    const op = randomUUID();
    const stock = (who: typeof a, id: string, delta: number) =>
      who.client.rpc('adjust_inventory_stock', { p_id: id, p_shop_id: who.shopId, p_delta: delta, p_op_id: op });
    const steps: [string, () => PromiseLike<{ status: number; data: unknown; error: { code?: string } | null }>, number, unknown][] = [
      ['the first use', () => stock(a, mine, -1), 200, 9],
      ["another shop's change under the same id", () => stock(b, theirs!.id, -1), 200, 9],
      ['the same change again', () => stock(a, mine, -1), 200, 9],
      ['the id with another amount', () => stock(a, mine, -3), 409, '23505'],
      ['the id for another item', () => stock(a, spare, -1), 409, '23505'],
      ['the id for a batch', () => a.client.rpc('adjust_batch_remaining', { p_id: batch, p_delta: -1, p_op_id: op }), 409, '23505'],
      ["the other shop's same change again", () => stock(b, theirs!.id, -1), 200, 9],
    ];
    for (const [name, run, status, answer] of steps) {
      const r = await run();
      assert.deepEqual([r.status, r.status === 200 ? r.data : r.error?.code], [status, answer], name);
    }
    assert.deepEqual([await level(mine), await level(spare), await level(theirs!.id)], [9, 10, 9]);
    const [left] = await h.sql('select qty_remaining from pos.stock_batches where id = $1::text::uuid', [batch]);
    assert.equal(left.qty_remaining, 5);
  });

  it('apply a batch change once per id', async () => {
    const inv = await item(5);
    const batch = randomUUID();
    await a.client.from('stock_batches').insert({ id: batch, shop_id: a.shopId, inventory_id: inv, qty_received: 5, qty_remaining: 5 });
    const op = randomUUID();
    for (let i = 0; i < 3; i++) {
      const r = await a.client.rpc('adjust_batch_remaining', { p_id: batch, p_delta: -2, p_op_id: op });
      assert.deepEqual([r.error, r.data], [null, 3]);
    }
    const [row] = await h.sql('select qty_remaining from pos.stock_batches where id = $1::text::uuid', [batch]);
    assert.equal(row.qty_remaining, 3);
  });
});

describe('change times', () => {
  it('are the back-end clock on every write, whatever the till sends', async () => {
    const old = new Date(Date.now() - 86_400_000).toISOString();
    const before = Date.now() - 5_000;
    const id = randomUUID();
    const sale = { id, shop_id: a.shopId, type: 'sale', created_at: old, updated_at: old };
    assert.equal((await a.client.from('transactions').insert(sale)).error, null);
    const changed = async (table: string) =>
      Date.parse(String((await h.sql(`select updated_at from pos.${table} where id = $1::text::uuid`, [id]))[0].updated_at));
    assert.ok((await changed('transactions')) >= before);
    const inv = await item(3);
    const first = Date.parse(String((await h.sql('select updated_at from pos.inventory where id = $1::text::uuid', [inv]))[0].updated_at));
    // A follow-up write carrying the till's older time moves the change time forwards, never back.
    assert.equal((await a.client.from('inventory').update({ item_name: 'Cable 2m', updated_at: old }).eq('id', inv)).error, null);
    const second = Date.parse(String((await h.sql('select updated_at from pos.inventory where id = $1::text::uuid', [inv]))[0].updated_at));
    assert.ok(second >= first, `${second} >= ${first}`);
    const audit = { id, shop_id: a.shopId, created_at: old, inventory_id: inv, reason: 'late' };
    assert.equal((await a.client.from('stock_audit_log').insert(audit)).error, null);
    assert.ok((await changed('stock_audit_log')) >= before);
  });
});

describe('deleted sales', () => {
  it('leave a record that members of the shop read and nobody writes', async () => {
    const id = randomUUID();
    await a.client.from('transactions').insert({ id, shop_id: a.shopId, type: 'sale', receipt_number: 'RCP-DEL' });
    assert.equal((await a.client.from('transactions').delete().eq('id', id)).error, null);
    const mine = await a.client.from('deleted_transactions').select('id, shop_id, receipt_number').eq('id', id);
    assert.deepEqual(mine.data, [{ id, shop_id: a.shopId, receipt_number: 'RCP-DEL' }]);
    const theirs = await b.client.from('deleted_transactions').select('id').eq('id', id);
    assert.deepEqual(theirs.data, []);
    const forged = await a.client.from('deleted_transactions').insert({ id: randomUUID(), shop_id: a.shopId });
    assert.notEqual(forged.error, null);
    const undone = await a.client.from('deleted_transactions').delete().eq('id', id).select('id');
    assert.ok(undone.error !== null || (undone.data ?? []).length === 0);
    assert.equal((await h.sql('select id from pos.deleted_transactions where id = $1::text::uuid', [id])).length, 1);
  });
});

describe('batch inserts', () => {
  it('keep each column type, defaults and the conflict target in one statement', async () => {
    const rows = Array.from({ length: 300 }, (_, i) => ({
      id: randomUUID(),
      shop_id: a.shopId,
      type: 'sale',
      receipt_number: `RCP-B${i}`,
      total_amount: i + 0.25,
      items: [{ id: `line-${i}`, qty: i, name: 'O\'Brien "quoted"' }],
      payment_details: i % 2 ? { supplier_order: { n: i } } : null,
    }));
    const ins = await a.client.from('transactions').insert(rows).select('id, total_amount, items, payment_details, created_at');
    assert.equal(ins.error, null);
    assert.equal(ins.data!.length, 300);
    assert.deepEqual(ins.data![7], {
      id: rows[7].id,
      total_amount: 7.25,
      items: rows[7].items,
      payment_details: rows[7].payment_details,
      created_at: ins.data![7].created_at,
    });
    assert.ok(Date.parse(String(ins.data![7].created_at)) > 0);
    const again = await a.client
      .from('transactions')
      .upsert(
        rows.slice(0, 2).map((r) => ({ ...r, total_amount: 99 })),
        { onConflict: 'id' },
      )
      .select('total_amount');
    assert.deepEqual([again.error, again.data], [null, [{ total_amount: 99 }, { total_amount: 99 }]]);
    const tags = await a.client
      .from('inventory')
      .insert([{ id: randomUUID(), shop_id: a.shopId, item_name: 'T', stock_level: 1 }])
      .select('stock_level, low_stock_threshold');
    assert.deepEqual(tags.data, [{ stock_level: 1, low_stock_threshold: 5 }]);
  });
});
