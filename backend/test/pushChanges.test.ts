// The batch push: a till's queued changes of one table in one call, each answered in order, each
// applied (or refused) on its own, with the row policies and money rules of the REST writes.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { startHarness, type Client, type Harness } from './harness.ts';

type Row = Record<string, unknown>;
type Answer = {
  status: string;
  row?: Row;
  rows?: Row[];
  value?: number;
  code?: string;
  constraint?: string;
  hint?: string;
  dropped?: string[];
};

let h: Harness;
let a: Awaited<ReturnType<Harness['shopOwner']>>;
let b: Awaited<ReturnType<Harness['shopOwner']>>;

before(async () => {
  h = await startHarness();
  [a, b] = [await h.shopOwner(), await h.shopOwner()];
});

after(() => h?.close());

async function push(c: Client, table: string, changes: unknown[]): Promise<Answer[]> {
  const { data, error } = await c.rpc('push_changes', { p_table: table, p_changes: changes });
  assert.equal(error, null, error?.message);
  return data as Answer[];
}

/** A row written by the platform itself (no row policy in the way), with its id. */
async function seed(table: string, row: Row): Promise<string> {
  const id = randomUUID();
  const cols = Object.keys(row);
  const [r] = await h.sql(
    `insert into pos.${table} (id, ${cols.join(', ')}) select $1::text::uuid, ${cols.map((c) => `r.${c}`).join(', ')}
       from jsonb_populate_record(null::pos.${table}, $2::text::jsonb) r returning id`,
    [id, JSON.stringify(row)],
  );
  return String(r.id);
}

async function one(table: string, id: string): Promise<Row | undefined> {
  return (await h.sql(`select * from pos.${table} where id = $1::text::uuid`, [id]))[0];
}

/** Makes the row look changed on the back-end the given seconds ago. */
async function changedAgo(table: string, id: string, seconds: number) {
  await h.sql(`update pos.${table} set updated_at = now() - make_interval(secs => $2) where id = $1::text::uuid returning id`, [
    id,
    seconds,
  ]);
}

describe('each change is answered by what the back-end did with it', () => {
  const cases: {
    name: string;
    /** Prepares the shop and gives the change to push. */
    change: () => Promise<{ table: string; change: Row; id?: string }>;
    status: string;
    /** What the stored row must hold afterwards (undefined: no row). */
    stored?: Row | null;
  }[] = [
    {
      name: 'an insert of a new row',
      change: async () => {
        const id = randomUUID();
        return { table: 'customers', id, change: { op: 'insert', row: { id, shop_id: a.shopId, name: 'Ada' } } };
      },
      status: 'applied',
      stored: { name: 'Ada' },
    },
    {
      name: 'an insert whose id is taken by the same row sent before: the row takes the given columns',
      change: async () => {
        const id = await seed('customers', { shop_id: a.shopId, name: 'Ada' });
        return { table: 'customers', id, change: { op: 'insert', row: { id, shop_id: a.shopId, name: 'Ada L.' } } };
      },
      status: 'duplicate',
      stored: { name: 'Ada L.' },
    },
    {
      name: 'an update with no base nor change time',
      change: async () => {
        const id = await seed('customers', { shop_id: a.shopId, name: 'Bo', city: 'Oslo' });
        return { table: 'customers', id, change: { op: 'update', id, set: { city: 'Bergen' } } };
      },
      status: 'applied',
      stored: { name: 'Bo', city: 'Bergen' },
    },
    {
      name: 'an update whose base still holds',
      change: async () => {
        const id = await seed('customers', { shop_id: a.shopId, name: 'Bo', city: 'Oslo' });
        return { table: 'customers', id, change: { op: 'update', id, shop_id: a.shopId, set: { city: 'Bergen' }, base: { city: 'Oslo' } } };
      },
      status: 'applied',
      stored: { city: 'Bergen' },
    },
    {
      name: 'an update whose base is compared by the column type (a time in another notation, a number with zeros)',
      change: async () => {
        const id = await seed('customers', { shop_id: a.shopId, last_visit: '2026-03-01T10:00:00.000Z', total_spend: 12.5 });
        return {
          table: 'customers',
          id,
          change: { op: 'update', id, set: { total_spend: 20 }, base: { last_visit: '2026-03-01 11:00:00+01', total_spend: '12.50' } },
        };
      },
      status: 'applied',
      stored: { total_spend: 20 },
    },
    {
      name: 'an update whose base another till changed: nothing written',
      change: async () => {
        const id = await seed('customers', { shop_id: a.shopId, city: 'Trondheim' });
        return { table: 'customers', id, change: { op: 'update', id, set: { city: 'Bergen' }, base: { city: 'Oslo' } } };
      },
      status: 'conflict',
      stored: { city: 'Trondheim' },
    },
    {
      name: 'an update whose base was null and now holds a value',
      change: async () => {
        const id = await seed('customers', { shop_id: a.shopId, email: 'x@example.com' });
        return { table: 'customers', id, change: { op: 'update', id, set: { email: 'y@example.com' }, base: { email: null } } };
      },
      status: 'conflict',
      stored: { email: 'x@example.com' },
    },
    {
      name: 'an update whose values are already there, though its base is old (its first answer was lost)',
      change: async () => {
        const id = await seed('customers', { shop_id: a.shopId, city: 'Bergen' });
        return { table: 'customers', id, change: { op: 'update', id, set: { city: 'Bergen' }, base: { city: 'Oslo' } } };
      },
      status: 'duplicate',
      stored: { city: 'Bergen' },
    },
    {
      name: 'an update made long after the back-end row changed',
      change: async () => {
        const id = await seed('customers', { shop_id: a.shopId, city: 'Oslo' });
        return {
          table: 'customers',
          id,
          change: { op: 'update', id, set: { city: 'Bergen' }, changed_at: new Date(Date.now() - 60_000).toISOString() },
        };
      },
      status: 'conflict',
      stored: { city: 'Oslo' },
    },
    {
      name: 'an update made after the back-end row changed',
      change: async () => {
        const id = await seed('customers', { shop_id: a.shopId, city: 'Oslo' });
        await changedAgo('customers', id, 60);
        return { table: 'customers', id, change: { op: 'update', id, set: { city: 'Bergen' }, changed_at: new Date().toISOString() } };
      },
      status: 'applied',
      stored: { city: 'Bergen' },
    },
    {
      name: 'an update of a row that is not there',
      change: async () => ({ table: 'customers', change: { op: 'update', id: randomUUID(), set: { city: 'Bergen' } } }),
      status: 'missing',
    },
    {
      name: 'an update naming the row under another shop',
      change: async () => {
        const id = await seed('customers', { shop_id: a.shopId, city: 'Oslo' });
        return { table: 'customers', id, change: { op: 'update', id, shop_id: b.shopId, set: { city: 'Bergen' } } };
      },
      status: 'missing',
      stored: { city: 'Oslo' },
    },
    {
      name: 'a delete by id',
      change: async () => {
        const id = await seed('customers', { shop_id: a.shopId, name: 'Gone' });
        return { table: 'customers', id, change: { op: 'delete', id, shop_id: a.shopId } };
      },
      status: 'applied',
      stored: null,
    },
    {
      name: 'a delete of a row already gone',
      change: async () => ({ table: 'customers', change: { op: 'delete', id: randomUUID() } }),
      status: 'applied',
    },
    {
      name: 'an unknown change',
      change: async () => ({ table: 'customers', change: { op: 'truncate' } }),
      status: 'refused',
    },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const { table, change, id } = await c.change();
      const [answer] = await push(a.client, table, [change]);
      assert.equal(answer.status, c.status, JSON.stringify(answer));
      const stored = id ? await one(table, id) : undefined;
      if (c.stored === null) assert.equal(stored, undefined);
      else if (c.stored) {
        for (const [k, v] of Object.entries(c.stored)) assert.equal(Number.isFinite(v) ? Number(stored?.[k]) : stored?.[k], v, k);
        // Applied, duplicate and conflicting answers carry the row as it is now.
        if (answer.row) assert.deepEqual(answer.row, JSON.parse(JSON.stringify(stored)));
      }
    });
  }
});

describe('links are written on their own key', () => {
  it('an upsert on the link key inserts once and updates after; a delete by match removes it', async () => {
    const item = await seed('inventory', { shop_id: a.shopId, item_name: 'Screen' });
    const service = await seed('pos_services', { shop_id: a.shopId, name: 'Fit screen' });
    const link = { shop_id: a.shopId, inventory_id: item, pos_service_id: service };
    const [first] = await push(a.client, 'inventory_pos_services', [
      { op: 'upsert', on: ['inventory_id', 'pos_service_id'], rows: [{ id: randomUUID(), ...link }] },
    ]);
    const [again] = await push(a.client, 'inventory_pos_services', [
      { op: 'upsert', on: ['inventory_id', 'pos_service_id'], rows: [{ id: randomUUID(), ...link }] },
    ]);
    assert.deepEqual([first.status, again.status], ['applied', 'applied']);
    assert.equal(again.rows?.[0].id, first.rows?.[0].id, 'the stored link keeps its id');
    const count = async () =>
      (await h.sql('select count(*)::int as n from pos.inventory_pos_services where inventory_id = $1::text::uuid', [item]))[0].n;
    assert.equal(await count(), 1);
    const [gone] = await push(a.client, 'inventory_pos_services', [
      { op: 'delete', match: { inventory_id: item, pos_service_id: service } },
    ]);
    assert.equal(gone.status, 'applied');
    assert.equal(await count(), 0);
  });

  it('a delete by match that names no column of the table is refused, and deletes nothing', async () => {
    const item = await seed('inventory', { shop_id: a.shopId, item_name: 'Kept' });
    const [answer] = await push(a.client, 'inventory', [{ op: 'delete', match: { no_such_column: 1 } }]);
    assert.equal(answer.status, 'refused');
    assert.ok(await one('inventory', item));
  });
});

describe('relative changes', () => {
  // value: the level the row holds afterwards.
  const cases: {
    name: string;
    table: string;
    column: string;
    row: Row;
    amount: number;
    record?: 'stored' | 'unknown';
    status: string;
    value: number;
  }[] = [
    {
      name: 'stock level',
      table: 'inventory',
      column: 'stock_level',
      row: { item_name: 'Cable', stock_level: 5 },
      amount: -2,
      status: 'applied',
      value: 3,
    },
    {
      name: 'stock level, never below zero',
      table: 'inventory',
      column: 'stock_level',
      row: { item_name: 'Cable', stock_level: 1 },
      amount: -3,
      status: 'applied',
      value: 0,
    },
    {
      name: 'a batch’s remaining units',
      table: 'stock_batches',
      column: 'qty_remaining',
      row: { qty_remaining: 4 },
      amount: -1,
      status: 'applied',
      value: 3,
    },
    {
      name: 'a promo code’s uses',
      table: 'promo_codes',
      column: 'uses_count',
      row: { code: 'TEN', uses_count: 0 },
      amount: 1,
      status: 'applied',
      value: 1,
    },
    {
      name: 'of a stored sale',
      table: 'inventory',
      column: 'stock_level',
      row: { stock_level: 5 },
      amount: -1,
      record: 'stored',
      status: 'applied',
      value: 4,
    },
    {
      name: 'of a sale the back-end does not hold',
      table: 'inventory',
      column: 'stock_level',
      row: { stock_level: 5 },
      amount: -1,
      record: 'unknown',
      status: 'held',
      value: 5,
    },
    {
      name: 'on a column that takes none',
      table: 'inventory',
      column: 'retail_price',
      row: { stock_level: 5 },
      amount: 1,
      status: 'refused',
      value: 5,
    },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const extra = c.table === 'stock_batches' ? { inventory_id: await seed('inventory', { shop_id: a.shopId }) } : {};
      const id = await seed(c.table, { shop_id: a.shopId, ...extra, ...c.row });
      let record: string | undefined;
      if (c.record === 'stored') record = await seed('transactions', { shop_id: a.shopId, type: 'sale', total_amount: 1, items: [] });
      if (c.record === 'unknown') record = randomUUID();
      const [answer] = await push(a.client, c.table, [
        { op: 'delta', id, column: c.column, amount: c.amount, op_id: randomUUID(), record },
      ]);
      assert.equal(answer.status, c.status, JSON.stringify(answer));
      if (c.status === 'applied') assert.equal(answer.value, c.value);
      if (c.status === 'held') assert.equal(answer.hint, 'record_not_stored');
      const level = { inventory: 'stock_level', stock_batches: 'qty_remaining', promo_codes: 'uses_count' }[c.table]!;
      assert.equal((await one(c.table, id))?.[level], c.value);
    });
  }

  it('a row that is not there, or of another shop, is missing', async () => {
    const theirs = await seed('inventory', { shop_id: b.shopId, stock_level: 5 });
    const answers = await push(a.client, 'inventory', [
      { op: 'delta', id: randomUUID(), column: 'stock_level', amount: 1, op_id: randomUUID() },
      { op: 'delta', id: 'not-an-id', column: 'stock_level', amount: 1, op_id: randomUUID() },
      { op: 'delta', id: theirs, column: 'stock_level', amount: 1, op_id: randomUUID() },
    ]);
    assert.deepEqual(
      answers.map((x) => x.status),
      ['missing', 'missing', 'missing'],
    );
    assert.equal((await one('inventory', theirs))?.stock_level, 5);
  });

  it('an op id used for another change is refused, the level unchanged', async () => {
    const id = await seed('inventory', { shop_id: a.shopId, stock_level: 5 });
    const op = randomUUID();
    const answers = await push(a.client, 'inventory', [
      { op: 'delta', id, column: 'stock_level', amount: -1, op_id: op },
      { op: 'delta', id, column: 'stock_level', amount: -2, op_id: op },
    ]);
    assert.deepEqual(
      answers.map((x) => [x.status, x.code]),
      [
        ['applied', undefined],
        ['refused', '23505'],
      ],
    );
    assert.equal((await one('inventory', id))?.stock_level, 4);
  });
});

describe('a batch', () => {
  it('sent twice changes nothing the second time: inserts by id, deltas by op id, updates by value', async () => {
    const item = await seed('inventory', { shop_id: a.shopId, item_name: 'Case', stock_level: 10 });
    const fresh = randomUUID();
    const ops = [randomUUID(), randomUUID()];
    const inventory = [
      { op: 'insert', row: { id: fresh, shop_id: a.shopId, item_name: 'New', stock_level: 2 } },
      { op: 'update', id: item, set: { item_name: 'Case XL' }, base: { item_name: 'Case' } },
      { op: 'delta', id: item, column: 'stock_level', amount: -1, op_id: ops[0] },
      { op: 'delta', id: item, column: 'stock_level', amount: -1, op_id: ops[1] },
      { op: 'delta', id: fresh, column: 'stock_level', amount: 3, op_id: randomUUID() },
    ];
    const first = await push(a.client, 'inventory', inventory);
    const second = await push(a.client, 'inventory', inventory);
    assert.deepEqual(
      first.map((x) => x.status),
      ['applied', 'applied', 'applied', 'applied', 'applied'],
    );
    assert.deepEqual(
      second.map((x) => x.status),
      ['duplicate', 'duplicate', 'duplicate', 'duplicate', 'duplicate'],
    );
    assert.deepEqual([first[3].value, second[2].value, second[4].value], [8, 8, 5]);
    const rows = await h.sql(
      `select id, item_name, stock_level from pos.inventory where id in ($1::text::uuid, $2::text::uuid) order by stock_level`,
      [item, fresh],
    );
    assert.deepEqual(
      rows.map((r) => [r.item_name, r.stock_level]),
      [
        ['New', 5],
        ['Case XL', 8],
      ],
    );
  });

  it('a run of inserts with one id already stored answers each row as alone', async () => {
    const taken = await seed('customers', { shop_id: a.shopId, name: 'Old', city: 'Oslo' });
    const ids = [randomUUID(), taken, randomUUID(), randomUUID().toUpperCase()];
    const answers = await push(
      a.client,
      'customers',
      ids.map((id, i) => ({ op: 'insert', row: { id, shop_id: a.shopId, name: `Run ${i}` } })),
    );
    assert.deepEqual(
      answers.map((x) => [x.status, x.row?.name]),
      [
        ['applied', 'Run 0'],
        ['duplicate', 'Run 1'],
        ['applied', 'Run 2'],
        ['applied', 'Run 3'],
      ],
    );
    assert.equal((await one('customers', taken))?.city, 'Oslo', 'a column the row did not send is kept');
    const stored = await h.sql('select count(*)::int as n from pos.customers where id = any($1::text::uuid[])', [`{${ids.join(',')}}`]);
    assert.equal(stored[0].n, 4);
  });

  it('the same op id twice in one batch is applied once', async () => {
    const item = await seed('inventory', { shop_id: a.shopId, stock_level: 10 });
    const change = { op: 'delta', id: item, column: 'stock_level', amount: -4, op_id: randomUUID() };
    const answers = await push(a.client, 'inventory', [change, change]);
    assert.deepEqual(
      answers.map((x) => [x.status, x.value]),
      [
        ['applied', 6],
        ['duplicate', 6],
      ],
    );
  });

  it('goes on past a refused change, which answers why', async () => {
    const ids = [randomUUID(), randomUUID(), randomUUID(), randomUUID()];
    const answers = await push(a.client, 'inventory', [
      { op: 'insert', row: { id: ids[0], shop_id: a.shopId, item_name: 'First' } },
      { op: 'insert', row: { id: ids[1], shop_id: a.shopId, item_name: 'x'.repeat(201) } },
      { op: 'insert', row: { id: ids[2], shop_id: a.shopId, item_name: null } },
      { op: 'insert', row: { id: randomUUID(), shop_id: a.shopId, item_name: 'Many', stock_level: 'lots' } },
      { op: 'insert', row: { id: ids[3], shop_id: a.shopId, item_name: 'Last' } },
    ]);
    assert.deepEqual(
      answers.map((x) => [x.status, x.code]),
      [
        ['applied', undefined],
        ['refused', '22001'],
        ['refused', '23502'],
        ['refused', '22P02'],
        ['applied', undefined],
      ],
    );
    const stored = await h.sql(`select item_name from pos.inventory where id = any($1::text::uuid[]) order by item_name`, [
      `{${ids.join(',')}}`,
    ]);
    assert.deepEqual(
      stored.map((r) => r.item_name),
      ['First', 'Last'],
    );
  });

  it('keeps the money rules: a refund of more than was sold is refused with the rule’s words', async () => {
    const sale = randomUUID();
    const line = { id: 'item-case', name: 'Case', qty: 1, unit_price: 9.99, line_total: 9.99, source: 'inventory' };
    const refund = (id: string) => ({
      op: 'insert',
      row: {
        id,
        shop_id: a.shopId,
        type: 'refund',
        original_transaction_id: sale,
        total_amount: -9.99,
        items: [{ ...line, line_kind: 'refund' }],
      },
    });
    const [r1, r2] = [randomUUID(), randomUUID()];
    const answers = await push(a.client, 'transactions', [
      {
        op: 'insert',
        row: { id: sale, shop_id: a.shopId, type: 'sale', receipt_number: `R-${sale.slice(0, 6)}`, total_amount: 9.99, items: [line] },
      },
      refund(r1),
      refund(r2),
    ]);
    assert.deepEqual(
      answers.map((x) => x.status),
      ['applied', 'applied', 'refused'],
    );
    assert.match(String((answers[2] as Row).message), /^Refund refused: "Case"/);
    assert.equal(await one('transactions', r2), undefined);
  });

  it('drops keys that are not columns of the table and says which', async () => {
    const id = randomUUID();
    const [answer] = await push(a.client, 'customers', [
      { op: 'insert', row: { id, shop_id: a.shopId, name: 'Cy', loyalty_tier: 'gold', 'x"; drop table pos.shops; --': 1 } },
    ]);
    assert.equal(answer.status, 'applied');
    assert.deepEqual(answer.dropped?.sort(), ['loyalty_tier', 'x"; drop table pos.shops; --'].sort());
    assert.equal((await one('customers', id))?.name, 'Cy');
  });

  it('of a table that is not one of the shop data is refused whole', async () => {
    for (const table of ['no_such_table', 'pg_authid', 'auth.users', 'inventory; drop table pos.shops', 'applied_stock_ops']) {
      const { data, error } = await a.client.rpc('push_changes', {
        p_table: table,
        p_changes: [{ op: 'delete', match: { id: randomUUID() } }],
      });
      assert.equal(data, null, table);
      assert.equal(error?.code, '42P01', table);
    }
    assert.ok(Number((await h.sql('select count(*)::int as n from pos.shops'))[0].n) >= 2, 'the shops are all there');
  });
});

describe('compare-and-set between two tills', () => {
  it('two updates from the same base: one is applied, the other answers the row the first wrote', async () => {
    const id = await seed('customers', { shop_id: a.shopId, city: 'Oslo' });
    const till = (city: string) => push(a.client, 'customers', [{ op: 'update', id, set: { city }, base: { city: 'Oslo' } }]);
    const answers = (await Promise.all([till('Bergen'), till('Tromsø')])).map(([x]) => x);
    assert.deepEqual(answers.map((x) => x.status).sort(), ['applied', 'conflict']);
    const won = answers.find((x) => x.status === 'applied')!;
    const lost = answers.find((x) => x.status === 'conflict')!;
    assert.equal(lost.row?.city, won.row?.city);
    assert.equal((await one('customers', id))?.city, won.row?.city);
  });
});

describe('access is what the row policies give', () => {
  it('a member of another shop reaches none of this shop’s rows', async () => {
    const customer = await seed('customers', { shop_id: a.shopId, name: 'Kept' });
    const item = await seed('inventory', { shop_id: a.shopId, item_name: 'Kept', stock_level: 5 });
    const customers = await push(b.client, 'customers', [
      { op: 'insert', row: { id: randomUUID(), shop_id: a.shopId, name: 'Planted' } },
      { op: 'insert', row: { id: customer, shop_id: b.shopId, name: 'Taken' } },
      { op: 'update', id: customer, set: { name: 'Changed' } },
      { op: 'delete', id: customer },
      { op: 'delete', match: { shop_id: a.shopId } },
    ]);
    const stock = await push(b.client, 'inventory', [
      { op: 'delta', id: item, column: 'stock_level', amount: -5, op_id: randomUUID() },
      { op: 'update', id: item, set: { item_name: 'Changed' }, base: { item_name: 'Kept' } },
    ]);
    const service = await seed('pos_services', { shop_id: a.shopId, name: 'Fit' });
    const link = { shop_id: a.shopId, inventory_id: item, pos_service_id: service };
    await h.sql(
      `insert into pos.inventory_pos_services (shop_id, inventory_id, pos_service_id) values ($1::text::uuid, $2::text::uuid, $3::text::uuid) returning id`,
      [a.shopId, item, service],
    );
    const links = await push(b.client, 'inventory_pos_services', [
      { op: 'upsert', on: ['inventory_id', 'pos_service_id'], rows: [{ ...link, shop_id: b.shopId }] },
      { op: 'delete', match: { inventory_id: item } },
    ]);
    assert.deepEqual(
      [...customers, ...stock, ...links].map((x) => x.status),
      ['refused', 'refused', 'missing', 'applied', 'applied', 'missing', 'missing', 'refused', 'applied'],
    );
    assert.equal(
      (await h.sql('select count(*)::int as n from pos.inventory_pos_services where inventory_id = $1::text::uuid', [item]))[0].n,
      1,
    );
    assert.equal(customers[0].code, '42501');
    assert.equal(customers[1].code, '23505');
    assert.equal((await one('customers', customer))?.name, 'Kept');
    assert.equal((await one('inventory', item))?.stock_level, 5);
    assert.deepEqual(
      (await h.sql(`select name from pos.customers where shop_id = $1::text::uuid and name = 'Planted'`, [a.shopId])).length,
      0,
    );
  });

  it('a member whose role may not delete sales leaves a sale in place, as a plain delete does', async () => {
    const technician = await h.shopOwner();
    await h.sql(
      `insert into pos.shop_members (shop_id, user_id, role) values ($1::text::uuid, $2::text::uuid, 'technician') returning id`,
      [a.shopId, technician.userId],
    );
    const sale = await seed('transactions', { shop_id: a.shopId, type: 'sale', receipt_number: 'R-KEPT', total_amount: 10, items: [] });
    const [answer] = await push(technician.client, 'transactions', [{ op: 'delete', id: sale, shop_id: a.shopId }]);
    assert.equal(answer.status, 'applied');
    assert.ok(await one('transactions', sale));
    await push(a.client, 'transactions', [{ op: 'delete', id: sale, shop_id: a.shopId }]);
    assert.equal(await one('transactions', sale), undefined, "the owner's delete goes through");
  });

  it('an anonymous caller gets nothing done', async () => {
    const item = await seed('inventory', { shop_id: a.shopId, item_name: 'Kept', stock_level: 5 });
    const { data, error } = await h.client().rpc('push_changes', {
      p_table: 'inventory',
      p_changes: [
        { op: 'update', id: item, set: { item_name: 'Changed' } },
        { op: 'delta', id: item, column: 'stock_level', amount: -5 },
      ],
    });
    assert.equal(data, null);
    assert.equal(error?.code, '42501');
    assert.deepEqual(await h.sql('select item_name, stock_level from pos.inventory where id = $1::text::uuid', [item]), [
      { item_name: 'Kept', stock_level: 5 },
    ]);
  });
});

describe('realtime', () => {
  it('other tills hear the changes a batch made', async () => {
    const item = await seed('inventory', { shop_id: a.shopId, item_name: 'Heard', stock_level: 5 });
    const listener = h.client();
    await listener.auth.signInWithPassword({ email: a.email, password: a.password });
    const seen: Row[] = [];
    await new Promise<void>((resolve, reject) => {
      listener
        .channel('push')
        .on('postgres_changes', { event: '*', schema: 'pos', table: 'inventory', filter: `shop_id=eq.${a.shopId}` }, (p) =>
          seen.push(p as unknown as Row),
        )
        .subscribe((status, err) => (status === 'SUBSCRIBED' ? resolve() : status === 'CHANNEL_ERROR' ? reject(err) : undefined));
    });
    await push(a.client, 'inventory', [
      { op: 'update', id: item, set: { item_name: 'Heard twice' } },
      { op: 'insert', row: { id: randomUUID(), shop_id: a.shopId, item_name: 'x'.repeat(201) } },
      { op: 'delta', id: item, column: 'stock_level', amount: -1, op_id: randomUUID() },
      { op: 'insert', row: { id: randomUUID(), shop_id: a.shopId, item_name: 'Run 1', stock_level: 1 } },
      { op: 'insert', row: { id: randomUUID(), shop_id: a.shopId, item_name: 'Run 2', stock_level: 2 } },
    ]);
    for (let i = 0; i < 200 && seen.length < 4; i++) await new Promise((r) => setTimeout(r, 25));
    await new Promise((r) => setTimeout(r, 100));
    const records = seen.map((p) => p.new as Row);
    assert.deepEqual(
      records.map((r) => [r.item_name, r.stock_level]),
      [
        ['Heard twice', 5],
        ['Heard twice', 4],
        ['Run 1', 1],
        ['Run 2', 2],
      ],
    );
  });
});
