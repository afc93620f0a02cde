// The shop's money rules held by the back-end, whatever the tills did offline: no sold line paid
// back (or taken back in an exchange) for more than it was worth, and every use of a promo code
// counted, a use past its limit too.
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

after(() => h?.close());

const CABLE = { id: 'item-cable', name: 'Cable', qty: 2, unit_price: 5, line_total: 10, source: 'inventory' };
const CASE = { id: 'item-case', name: 'Case', qty: 1, unit_price: 9.99, line_total: 9.99, source: 'inventory' };

async function sale(): Promise<string> {
  const id = randomUUID();
  const { error } = await a.client
    .from('transactions')
    .insert({ id, shop_id: a.shopId, type: 'sale', receipt_number: `R-${id.slice(0, 6)}`, total_amount: 19.99, items: [CABLE, CASE] });
  assert.equal(error, null);
  return id;
}

type Line = Record<string, unknown>;
const refundOf = (line: Line, amount: number, qty = 1): Line => ({ ...line, qty, line_total: amount, line_kind: 'refund' });
const returnOf = (line: Line, amount: number): Line => ({
  id: line.id,
  name: line.name,
  qty: 1,
  unit_price: -amount,
  line_total: -amount,
  line_kind: 'exchange_return',
});

/** A return as a till writes it: a refund's total is minus its lines, an exchange's the sum of its signed lines. */
function returnRow(saleId: string, type: 'refund' | 'exchange', items: Line[]) {
  const sum = items.reduce((s, l) => s + Number(l.line_total), 0);
  const total = Math.round(100 * (type === 'refund' ? -sum : sum)) / 100;
  return { id: randomUUID(), shop_id: a.shopId, type, original_transaction_id: saleId, total_amount: total, items };
}

describe('refunds and exchanges never take back more than is left of a line', () => {
  const cases: { name: string; returns: [type: 'refund' | 'exchange', items: Line[]][]; stored: boolean[]; refusal?: RegExp }[] = [
    { name: 'a refund within the line', returns: [['refund', [refundOf(CASE, 9.99)]]], stored: [true] },
    {
      name: 'a second refund of a line paid back in full',
      returns: [
        ['refund', [refundOf(CASE, 9.99)]],
        ['refund', [refundOf(CASE, 9.99)]],
      ],
      stored: [true, false],
      refusal: /^Refund refused: "Case" of sale R-\w+ — 9\.99 asked, only 0\.00 left$/,
    },
    {
      name: 'partial refunds up to the line, then two pennies more than is left',
      returns: [
        ['refund', [refundOf(CABLE, 5)]],
        ['refund', [refundOf(CABLE, 4.99)]],
        ['refund', [refundOf(CABLE, 0.03)]],
      ],
      stored: [true, true, false],
      refusal: /"Cable" .* 0\.03 asked, only 0\.01 left/,
    },
    {
      name: 'two lines of one refund counted together',
      returns: [['refund', [refundOf(CABLE, 6), refundOf(CABLE, 6)]]],
      stored: [false],
    },
    {
      name: 'an exchange returning a line already refunded',
      returns: [
        ['refund', [refundOf(CASE, 9.99)]],
        ['exchange', [returnOf(CASE, 9.99), { id: 'new', name: 'Case', qty: 1, unit_price: 9.99, line_total: 9.99 }]],
      ],
      stored: [true, false],
    },
    {
      name: "an exchange's new goods are not a return",
      returns: [
        ['exchange', [returnOf(CASE, 9.99), { ...CASE, line_total: 9.99 }]],
        ['refund', [refundOf(CABLE, 10, 2)]],
      ],
      stored: [true, true],
    },
    {
      name: 'a line the sale does not hold, after a full refund',
      returns: [
        ['refund', [refundOf(CASE, 9.99)]],
        ['refund', [refundOf({ id: 'other', name: 'Other' }, 500)]],
      ],
      stored: [true, false],
      refusal: /^Refund refused: "Other" of sale R-\w+ — not a line of that sale$/,
    },
    {
      name: 'a line named as a sold one but with a trailing space',
      returns: [
        ['refund', [refundOf(CASE, 9.99)]],
        ['refund', [refundOf({ ...CASE, name: 'Case ' }, 9.99)]],
      ],
      stored: [true, false],
      refusal: /"Case " of sale R-\w+ — not a line of that sale/,
    },
    {
      name: 'an exchange returning a line the sale does not hold',
      returns: [['exchange', [returnOf({ id: 'other', name: 'Other' }, 50), { id: 'new', name: 'Case', qty: 1, line_total: 50 }]]],
      stored: [false],
      refusal: /"Other" .* not a line of that sale/,
    },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const saleId = await sale();
      for (const [i, [type, items]] of c.returns.entries()) {
        const row = returnRow(saleId, type, items);
        const { error } = await a.client.from('transactions').insert(row);
        assert.equal(error === null, c.stored[i], `return ${i + 1}: ${error?.message}`);
        if (error && c.refusal) assert.match(error.message, c.refusal);
        const [held] = await h.sql('select count(*)::int as n from pos.transactions where id = $1::text::uuid', [row.id]);
        assert.equal(held.n, c.stored[i] ? 1 : 0);
      }
    });
  }

  it('two tills refunding one line at once: one refund is stored', async () => {
    const saleId = await sale();
    const answers = await Promise.all(
      [1, 2].map(() => a.client.from('transactions').insert(returnRow(saleId, 'refund', [refundOf(CASE, 9.99)]))),
    );
    assert.deepEqual(answers.map((r) => r.error === null).sort(), [false, true]);
    const [held] = await h.sql(
      `select count(*)::int as n from pos.transactions where original_transaction_id = $1::text::uuid and type = 'refund'`,
      [saleId],
    );
    assert.equal(held.n, 1);
  });

  it('a refund written again (its answer lost) is not counted against itself, and a manual refund has no sale', async () => {
    const saleId = await sale();
    const row = returnRow(saleId, 'refund', [refundOf(CASE, 9.99)]);
    assert.equal((await a.client.from('transactions').insert(row)).error, null);
    const again = await a.client.from('transactions').update({ items: row.items, notes: 'sent again' }).eq('id', row.id);
    assert.equal(again.error, null);
    const manual = await a.client
      .from('transactions')
      .insert({ ...returnRow(saleId, 'refund', [refundOf(CASE, 9.99)]), original_transaction_id: null });
    assert.equal(manual.error, null);
  });
});

describe('a return cannot be written around the rule', () => {
  const refundCase = (saleId: string) => returnRow(saleId, 'refund', [refundOf(CASE, 9.99)]);
  const cases: { name: string; attempt: (saleId: string) => PromiseLike<{ error: { message: string } | null }>; refusal: RegExp }[] = [
    {
      name: 'a refund with no lines and a total of -500',
      attempt: (saleId) => a.client.from('transactions').insert({ ...returnRow(saleId, 'refund', []), total_amount: -500 }),
      refusal: /^Refund refused: its total -500\.00 does not agree with its lines \(0\.00\)$/,
    },
    {
      name: 'a refund whose total is more than its lines',
      attempt: (saleId) => a.client.from('transactions').insert({ ...refundCase(saleId), total_amount: -99.99 }),
      refusal: /does not agree with its lines/,
    },
    {
      name: "a refund's total raised afterwards",
      attempt: async (saleId) => {
        const row = refundCase(saleId);
        assert.equal((await a.client.from('transactions').insert(row)).error, null);
        return a.client.from('transactions').update({ total_amount: -500 }).eq('id', row.id);
      },
      refusal: /does not agree with its lines/,
    },
    {
      name: "the sale's lines raised once a refund refers to it",
      attempt: async (saleId) => {
        assert.equal((await a.client.from('transactions').insert(refundCase(saleId))).error, null);
        return a.client
          .from('transactions')
          .update({ items: [CABLE, { ...CASE, line_total: 509.99 }], total_amount: 519.99 })
          .eq('id', saleId);
      },
      refusal: /^Sale R-\w+ was refunded or exchanged: its totals cannot be raised or changed now$/,
    },
    {
      name: "the sale's lines raised, its total kept",
      attempt: async (saleId) => {
        assert.equal((await a.client.from('transactions').insert(refundCase(saleId))).error, null);
        return a.client
          .from('transactions')
          .update({ items: [CABLE, { ...CASE, line_total: 509.99 }] })
          .eq('id', saleId);
      },
      refusal: /was refunded or exchanged: "Case" cannot be raised/,
    },
  ];
  for (const c of cases) {
    it(`refuses ${c.name}`, async () => {
      const saleId = await sale();
      const { error } = await c.attempt(saleId);
      assert.match(error?.message ?? 'stored', c.refusal);
      const [held] = await h.sql(
        `select coalesce(sum(total_amount), 0)::float8 as paid_back from pos.transactions where original_transaction_id = $1::text::uuid`,
        [saleId],
      );
      assert.ok(Number(held.paid_back) >= -9.99, `paid back ${held.paid_back}`);
      const [kept] = await h.sql('select total_amount::float8 as total from pos.transactions where id = $1::text::uuid', [saleId]);
      assert.equal(Number(kept.total), 19.99);
    });
  }

  it('a refund stays after a plain delete, so its line cannot be refunded again; the sale may still be corrected', async () => {
    const saleId = await sale();
    const row = refundCase(saleId);
    assert.equal((await a.client.from('transactions').insert(row)).error, null);
    await a.client.from('transactions').delete().eq('id', row.id);
    assert.equal((await h.sql('select count(*)::int as n from pos.transactions where id = $1::text::uuid', [row.id]))[0].n, 1);
    const again = await a.client.from('transactions').insert(refundCase(saleId));
    assert.match(again.error?.message ?? 'stored', /"Case" .* 9\.99 asked, only 0\.00 left/);
    const corrected = await a.client
      .from('transactions')
      .update({ payment_method: 'card', items: [CABLE, CASE] })
      .eq('id', saleId);
    assert.equal(corrected.error, null);
  });
});

describe('stock changes that name their record', () => {
  it('are applied only once the back-end holds the record, and only once', async () => {
    const item = randomUUID();
    assert.equal(
      (await a.client.from('inventory').insert({ id: item, shop_id: a.shopId, item_name: 'Cable', stock_level: 39 })).error,
      null,
    );
    const record = randomUUID();
    const op = randomUUID();
    const change = () =>
      a.client.rpc('adjust_inventory_stock', { p_id: item, p_shop_id: a.shopId, p_delta: 1, p_op_id: op, p_transaction_id: record });
    const held = await change();
    assert.match(held.error?.message ?? 'applied', /^Held: this stock change belongs to transaction /);
    const level = async () =>
      Number((await h.sql('select stock_level from pos.inventory where id = $1::text::uuid', [item]))[0].stock_level);
    assert.equal(await level(), 39);
    const stored = await a.client.from('transactions').insert({
      id: record,
      shop_id: a.shopId,
      type: 'refund',
      total_amount: -5,
      items: [{ id: item, name: 'Cable', qty: 1, line_total: 5 }],
    });
    assert.equal(stored.error, null);
    assert.equal((await change()).data, 40);
    assert.equal((await change()).data, 40);
    assert.equal(await level(), 40);
  });
});

describe('promo code uses', () => {
  it('every use is counted, a use past the limit too, so the code shows as over its limit', async () => {
    const id = randomUUID();
    const insert = await a.client
      .from('promo_codes')
      .insert({ id, shop_id: a.shopId, code: `ONE${id.slice(0, 4)}`, type: 'fixed', value: 5, max_uses: 1, uses_count: 0 });
    assert.equal(insert.error, null);
    const uses = await Promise.all([1, 2].map(() => a.client.rpc('adjust_promo_uses', { p_id: id, p_delta: 1, p_op_id: randomUUID() })));
    assert.deepEqual(uses.map((u) => u.data).sort(), [1, 2]);
    const [row] = await h.sql('select uses_count, max_uses from pos.promo_codes where id = $1::text::uuid', [id]);
    assert.deepEqual(row, { uses_count: 2, max_uses: 1 });
  });
});
