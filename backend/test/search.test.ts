// The shop search procedure: literal matching, one shop's rows only, and reads through the text indexes.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, type Harness } from './harness.ts';

let h: Harness;
let a: Awaited<ReturnType<Harness['shopOwner']>>;
let b: Awaited<ReturnType<Harness['shopOwner']>>;
const ROWS = 20_000;

type Sections = Record<'repairs' | 'stock' | 'customers' | 'transactions', Record<string, unknown>[]>;

before(async () => {
  h = await startHarness();
  a = await h.shopOwner();
  b = await h.shopOwner();
  // One big shop: at this size the planner reads a rare text through its index.
  const q = (sql: string, shop: string) => h.backend.db.query(sql, [shop]);
  for (const shop of [a.shopId]) {
    await q(
      `insert into pos.repairs (id, shop_id, ticket_number, customer_first_name, customer_last_name, mobile, device_make, device_model, imei, created_at)
       select gen_random_uuid(), $1::text::uuid, 'TKT-' || lpad(i::text, 5, '0'), (array['John','Sam','Priya'])[1 + i % 3], 'Smith' || i,
              '07800 ' || (100000 + i), 'Apple', 'iPhone ' || (10 + i % 6), (350000000000000 + i)::text, now() - i * interval '1 minute'
         from generate_series(1, ${ROWS}) i`,
      shop,
    );
    await q(
      `insert into pos.inventory (id, shop_id, item_name, barcode, category, cost_price, retail_price, stock_level)
       select gen_random_uuid(), $1::text::uuid, 'Charger ' || i, (6000000000000 + i)::text, 'Accessories', 2, 9.99, 10
         from generate_series(1, ${ROWS}) i`,
      shop,
    );
    await q(
      `insert into pos.customers (id, shop_id, name, first_name, last_name, mobile, email, source)
       select gen_random_uuid(), $1::text::uuid, 'Maria Garcia' || i, 'Maria', 'Garcia' || i, '07700 ' || (100000 + i), 'c' || i || '@example.com', 'pos'
         from generate_series(1, ${ROWS}) i`,
      shop,
    );
  }
  await q(
    `insert into pos.inventory (id, shop_id, item_name, category, cost_price, retail_price, stock_level) values
       (gen_random_uuid(), $1::text::uuid, '50%_off \\ sale', 'Accessories', 1, 2, 1),
       (gen_random_uuid(), $1::text::uuid, '50 percent off', 'Accessories', 1, 2, 1)`,
    a.shopId,
  );
  for (const t of ['repairs', 'inventory', 'customers', 'transactions']) await h.backend.db.query(`analyze pos.${t}`);
});

after(() => h?.close());

async function search(who: typeof a, shopId: string, text: string, words: string[] = [text]): Promise<Sections> {
  const { data, error } = await who.client.rpc('search_shop', { p_shop_id: shopId, p_text: text, p_words: words, p_limit: 50 });
  assert.equal(error, null);
  return data as Sections;
}

describe('shop search', () => {
  it('finds every section by any of its columns, newest first, at most the limit', async () => {
    const r = await search(a, a.shopId, 'smith2999');
    assert.deepEqual(
      r.repairs.map((x) => x.ticket_number),
      ['TKT-02999'],
    );
    assert.deepEqual(
      (await search(a, a.shopId, '6000000001234')).stock.map((x) => x.item_name),
      ['Charger 1234'],
    );
    const many = await search(a, a.shopId, 'maria');
    assert.equal(many.customers.length, 50);
    const phones = await search(a, a.shopId, 'IPHONE 12');
    assert.equal(phones.repairs.length, 50);
    const times = phones.repairs.map((x) => String(x.created_at));
    assert.deepEqual(times, [...times].sort().reverse());
    const both = await search(a, a.shopId, 'sam smith1', ['sam', 'smith1']);
    assert.ok(both.repairs.length > 0);
    for (const x of both.repairs) assert.ok(x.customer_first_name === 'Sam' && String(x.customer_last_name).startsWith('Smith1'));
  });

  it('matches pattern characters as typed', async () => {
    const cases: [string, string[]][] = [
      ['50%_off', ['50%_off \\ sale']],
      ['%', ['50%_off \\ sale']],
      ['_', ['50%_off \\ sale']],
      ['\\', ['50%_off \\ sale']],
      ['50_', []],
      ['%,(_)*', []],
    ];
    for (const [text, names] of cases) {
      const r = await search(a, a.shopId, text);
      assert.deepEqual(
        r.stock.map((x) => x.item_name),
        names,
        text,
      );
      assert.equal(r.repairs.length + r.customers.length + r.transactions.length, 0, text);
    }
  });

  it("gives someone outside the shop nothing, and its own shop's rows only to a member", async () => {
    const outside = await search(b, a.shopId, 'smith1');
    assert.deepEqual(outside, { repairs: [], stock: [], customers: [], transactions: [] });
    const own = await search(b, b.shopId, '50%');
    assert.deepEqual(own.stock, []);
    const anonymous = await h.client().rpc('search_shop', { p_shop_id: a.shopId, p_text: 'smith1', p_words: ['smith1'] });
    assert.ok(anonymous.error || (anonymous.data as Sections).repairs.length === 0);
  });

  it('reads each section through its text index', async () => {
    // A rare text, so that the index is the cheapest way; a common one may rightly walk the newest rows.
    const plans: Record<string, [string, string]> = {
      repairs: [
        `pos_private.repair_search_text(customer_first_name, customer_last_name, mobile, imei, device_make, device_model, ticket_number, email, serial_number)`,
        'smith19999',
      ],
      inventory: [`pos_private.five_search_text(item_name, barcode, description, supplier_name, supplier_sku)`, '6000000019999'],
      customers: [`pos_private.five_search_text(name, first_name, last_name, mobile, email)`, 'garcia19999'],
    };
    for (const [table, [text, term]] of Object.entries(plans)) {
      const rows = await h.backend.db.query(
        `explain select * from pos.${table} where shop_id = $1::text::uuid and ${text} ilike $2 limit 50`,
        [a.shopId, `%${term}%`],
      );
      const plan = rows.rows.map((r) => String(Object.values(r)[0])).join('\n');
      assert.match(plan, new RegExp(`Bitmap Index Scan on ${table}_search_trgm`), plan);
    }
  });
});
