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

function returnRow(saleId: string, type: 'refund' | 'exchange', items: Line[]) {
  const total = items.reduce((s, l) => s + (l.line_kind === 'exchange_return' ? 0 : Number(l.line_total)), 0);
  return { id: randomUUID(), shop_id: a.shopId, type, original_transaction_id: saleId, total_amount: -total, items };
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
      name: 'a line the sale does not hold is not checked',
      returns: [['refund', [refundOf({ id: 'other', name: 'Other' }, 50)]]],
      stored: [true],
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
