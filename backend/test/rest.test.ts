// The REST service through the official client: query forms checked against the same query run
// directly in SQL, the error bodies the sync engine reacts to, and row security between shops.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { startHarness, type Client, type Harness } from './harness.ts';

let h: Harness;
let a: Awaited<ReturnType<Harness['shopOwner']>>;
let b: Awaited<ReturnType<Harness['shopOwner']>>;
const items: { id: string; item_name: string; category: string; barcode: string | null; retail_price: number; stock_level: number }[] = [];

before(async () => {
  h = await startHarness();
  a = await h.shopOwner();
  b = await h.shopOwner();
  const rows: [string, string, string | null, number, number][] = [
    ['Blue Case', 'Cases', '111', 12.5, 4],
    ['Red Case', 'Cases', null, 12.5, 0],
    ['Earbuds', 'Audio', '333', 29.99, 8],
    ['Cable, 1m', 'Accessories', '444', 9.99, 40],
    ['cable 2m', 'Accessories', null, 11, 2],
    ['Charger', 'Chargers', '666', 17.99, 15],
  ];
  for (const [item_name, category, barcode, retail_price, stock_level] of rows) {
    items.push({ id: randomUUID(), item_name, category, barcode, retail_price, stock_level });
  }
  const { error } = await a.client.from('inventory').insert(items.map((i) => ({ ...i, shop_id: a.shopId })));
  assert.equal(error, null);
  // A row of another shop that must never appear in shop A's answers.
  await b.client
    .from('inventory')
    .insert({ id: randomUUID(), shop_id: b.shopId, item_name: 'Blue Case', category: 'Cases', stock_level: 1 });
});

after(() => h?.close());

/** Ids of shop A's inventory rows matching a condition, in the given order, read directly in SQL. */
async function expected(where: string, order = 'id', window = ''): Promise<string[]> {
  const rows = await h.sql(`select id from pos.inventory where shop_id = $1::text::uuid and (${where}) order by ${order} ${window}`, [
    a.shopId,
  ]);
  return rows.map((r) => String(r.id));
}

type Case = {
  name: string;
  query: (c: Client) => PromiseLike<{ data: unknown; error: unknown }>;
  where: string;
  order?: string;
  window?: string;
  ordered?: boolean;
};

const base = (c: Client) => c.from('inventory').select('id');

const cases: Case[] = [
  { name: 'eq', query: (c) => base(c).eq('category', 'Cases'), where: `category = 'Cases'` },
  { name: 'neq', query: (c) => base(c).neq('category', 'Cases'), where: `category <> 'Cases'` },
  { name: 'gt', query: (c) => base(c).gt('retail_price', 12.5), where: 'retail_price > 12.5' },
  { name: 'gte', query: (c) => base(c).gte('retail_price', 12.5), where: 'retail_price >= 12.5' },
  { name: 'lt', query: (c) => base(c).lt('stock_level', 4), where: 'stock_level < 4' },
  { name: 'lte', query: (c) => base(c).lte('stock_level', 4), where: 'stock_level <= 4' },
  { name: 'like', query: (c) => base(c).like('item_name', '%Case%'), where: `item_name like '%Case%'` },
  { name: 'ilike', query: (c) => base(c).ilike('item_name', 'cable%'), where: `item_name ilike 'cable%'` },
  {
    name: 'in with a comma inside a value',
    query: (c) => base(c).in('item_name', ['Cable, 1m', 'Earbuds']),
    where: `item_name in ('Cable, 1m', 'Earbuds')`,
  },
  { name: 'is null', query: (c) => base(c).is('barcode', null), where: 'barcode is null' },
  { name: 'not is null', query: (c) => base(c).not('barcode', 'is', null), where: 'barcode is not null' },
  { name: 'not in', query: (c) => base(c).not('category', 'in', '(Cases,Audio)'), where: `category not in ('Cases', 'Audio')` },
  { name: 'or', query: (c) => base(c).or('stock_level.lt.3,category.eq.Audio'), where: `stock_level < 3 or category = 'Audio'` },
  {
    name: 'or with and inside',
    query: (c) => base(c).or('and(category.eq.Cases,stock_level.gt.0),barcode.is.null'),
    where: `(category = 'Cases' and stock_level > 0) or barcode is null`,
  },
  { name: 'filter on the shop id', query: (c) => base(c).eq('shop_id', a.shopId).gte('stock_level', 8), where: 'stock_level >= 8' },
  {
    name: 'order with nulls first',
    ordered: true,
    query: (c) => base(c).order('barcode', { ascending: true, nullsFirst: true }).order('item_name'),
    where: 'true',
    order: 'barcode asc nulls first, item_name',
  },
  {
    name: 'order descending with nulls last',
    ordered: true,
    query: (c) => base(c).order('barcode', { ascending: false, nullsFirst: false }).order('item_name'),
    where: 'true',
    order: 'barcode desc nulls last, item_name',
  },
  {
    name: 'range',
    ordered: true,
    query: (c) => base(c).order('item_name').range(1, 3),
    where: 'true',
    order: 'item_name',
    window: 'offset 1 limit 3',
  },
  {
    name: 'limit',
    ordered: true,
    query: (c) => base(c).order('retail_price', { ascending: false }).order('item_name').limit(2),
    where: 'true',
    order: 'retail_price desc, item_name',
    window: 'limit 2',
  },
];

describe('query forms give the rows the same query gives in SQL', () => {
  for (const c of cases) {
    it(c.name, async () => {
      const { data, error } = await c.query(a.client);
      assert.equal(error, null);
      const got = (data as { id: string }[]).map((r) => r.id);
      const want = await expected(c.where, c.order, c.window);
      assert.ok(want.length > 0 || c.where === 'false', 'the case selects at least one row');
      assert.deepEqual(c.ordered ? got : [...got].sort(), c.ordered ? want : [...want].sort());
    });
  }

  it('counts exactly with a head request', async () => {
    const { count, data, error } = await a.client.from('inventory').select('*', { count: 'exact', head: true }).gt('stock_level', 0);
    assert.equal(error, null);
    assert.equal(data, null);
    assert.equal(count, (await expected('stock_level > 0')).length);
  });

  it('counts the whole match while returning one page', async () => {
    const { count, data } = await a.client.from('inventory').select('id', { count: 'exact' }).order('item_name').range(0, 1);
    assert.equal(count, items.length);
    assert.equal((data as unknown[]).length, 2);
  });

  it('selects listed columns, renamed ones and JSON paths', async () => {
    const id = items[0].id;
    await a.client
      .from('inventory')
      .update({ custom_metadata: { stock_tracking: 'counted', nested: { n: 2 } } })
      .eq('id', id);
    const { data, error } = await a.client
      .from('inventory')
      .select('id, name:item_name, tracking:custom_metadata->>stock_tracking, custom_metadata->nested')
      .eq('id', id)
      .single();
    assert.equal(error, null);
    assert.deepEqual(data, { id, name: 'Blue Case', tracking: 'counted', nested: { n: 2 } });
  });

  it('reads single and maybe-single rows', async () => {
    const one = await a.client.from('inventory').select('item_name, retail_price').eq('id', items[2].id).single();
    assert.deepEqual(one.data, { item_name: 'Earbuds', retail_price: 29.99 });
    const none = await a.client.from('inventory').select('id').eq('id', randomUUID()).maybeSingle();
    assert.equal(none.error, null);
    assert.equal(none.data, null);
    const many = await a.client.from('inventory').select('id').eq('category', 'Cases').maybeSingle();
    assert.equal((many.error as { code: string }).code, 'PGRST116');
  });

  it('upserts on a conflict target and merges into the existing row', async () => {
    const tile = randomUUID();
    assert.equal((await a.client.from('pos_services').insert({ id: tile, shop_id: a.shopId, type: 'folder', name: 'Cases' })).error, null);
    const link = { shop_id: a.shopId, inventory_id: items[0].id, pos_service_id: tile };
    for (let i = 0; i < 2; i++) {
      const { error } = await a.client.from('inventory_pos_services').upsert([link], { onConflict: 'inventory_id,pos_service_id' });
      assert.equal(error, null);
    }
    const rows = await h.sql(`select id from pos.inventory_pos_services where pos_service_id = $1::text::uuid`, [tile]);
    assert.equal(rows.length, 1);
    const settings = { shop_id: a.shopId, shop_name: 'First', vat_rate: 20 };
    await a.client.from('shop_settings').upsert(settings, { onConflict: 'shop_id' });
    const { data } = await a.client
      .from('shop_settings')
      .upsert({ shop_id: a.shopId, shop_name: 'Second' }, { onConflict: 'shop_id' })
      .select('shop_name, vat_rate')
      .single();
    assert.deepEqual(data, { shop_name: 'Second', vat_rate: 20 });
  });

  it('inserts with a representation of chosen columns and updates and deletes by filter', async () => {
    const id = randomUUID();
    const ins = await a.client
      .from('customers')
      .insert({ id, shop_id: a.shopId, name: 'Ann', contacts: [{ label: 'Mobile', value: '07', type: 'phone' }] })
      .select('id, name, contacts');
    assert.equal(ins.status, 201);
    assert.deepEqual(ins.data, [{ id, name: 'Ann', contacts: [{ label: 'Mobile', value: '07', type: 'phone' }] }]);
    const upd = await a.client.from('customers').update({ notes: 'VIP' }).eq('id', id).select('notes');
    assert.deepEqual(upd.data, [{ notes: 'VIP' }]);
    const none = await a.client.from('customers').update({ notes: 'x' }).eq('id', randomUUID()).select();
    assert.deepEqual([none.status, none.data, none.error], [200, [], null]);
    const del = await a.client.from('customers').delete().eq('id', id).select('id');
    assert.deepEqual(del.data, [{ id }]);
    assert.equal((await h.sql('select id from pos.customers where id = $1::text::uuid', [id])).length, 0);
  });

  it('counts the rows a write without representation touched, and none of another shop', async () => {
    const ids = [randomUUID(), randomUUID(), randomUUID()];
    const rows = ids.map((id) => ({ id, shop_id: a.shopId, name: 'Counted' }));
    const exact = { count: 'exact' as const };
    const steps: [string, () => PromiseLike<{ count: number | null; error: unknown }>, number][] = [
      ['insert', () => a.client.from('customers').insert(rows, exact), 3],
      [
        'upsert ignoring duplicates',
        () => a.client.from('customers').upsert([...rows, { ...rows[0], id: randomUUID() }], { ...exact, ignoreDuplicates: true }),
        1,
      ],
      ['update', () => a.client.from('customers').update({ notes: 'n' }, exact).in('id', ids.slice(0, 2)), 2],
      ['update of another shop', () => b.client.from('customers').update({ notes: 'x' }, exact).in('id', ids), 0],
      ['delete of another shop', () => b.client.from('customers').delete(exact).in('id', ids), 0],
      ['delete', () => a.client.from('customers').delete(exact).eq('name', 'Counted'), 4],
    ];
    for (const [name, step, count] of steps) {
      const r = await step();
      assert.deepEqual([r.error, r.count], [null, count], name);
    }
  });

  it('fills keys missing from some rows of an array with defaults or nulls, as asked', async () => {
    const [x, y] = [randomUUID(), randomUUID()];
    const rows = [
      { id: x, shop_id: a.shopId, item_name: 'With level', stock_level: 3, low_stock_threshold: 9 },
      { id: y, shop_id: a.shopId, item_name: 'Without level', stock_level: 1 },
    ];
    const { error } = await a.client.from('inventory').insert(rows, { defaultToNull: false });
    assert.equal(error, null);
    const got = await h.sql(
      'select low_stock_threshold from pos.inventory where id in ($1::text::uuid, $2::text::uuid) order by item_name',
      [x, y],
    );
    assert.deepEqual(
      got.map((r) => r.low_stock_threshold),
      [9, 5],
    );
    const nulls = await a.client
      .from('inventory')
      .insert([
        { id: randomUUID(), shop_id: a.shopId, item_name: 'n', stock_level: 1, low_stock_threshold: 2 },
        { id: randomUUID(), shop_id: a.shopId, item_name: 'n', stock_level: 1 },
      ])
      .select('low_stock_threshold');
    assert.deepEqual(nulls.data, [{ low_stock_threshold: 2 }, { low_stock_threshold: null }]);
    await h.sql(`delete from pos.inventory where item_name in ('With level', 'Without level', 'n') returning 1`);
  });

  it('pages by a Range header as well as by limit and offset', async () => {
    const res = await fetch(`${h.backend.backendUrl}/rest/v1/inventory?select=id&order=item_name`, {
      headers: {
        apikey: h.backend.anonKey,
        Authorization: `Bearer ${(await a.client.auth.getSession()).data.session!.access_token}`,
        'Accept-Profile': 'pos',
        Range: '2-3',
        Prefer: 'count=exact',
      },
    });
    const body = (await res.json()) as { id: string }[];
    assert.deepEqual(
      body.map((r) => r.id),
      await expected('true', 'item_name', 'offset 2 limit 2'),
    );
    assert.equal(res.headers.get('content-range'), `2-3/${items.length}`);
  });

  it('changes stock by a signed delta through the procedures and answers the new level', async () => {
    const item = items[3];
    const r = await a.client.rpc('adjust_inventory_stock', { p_id: item.id, p_shop_id: a.shopId, p_delta: -3 });
    assert.deepEqual([r.error, r.data], [null, 37]);
    const [row] = await h.sql('select stock_level from pos.inventory where id = $1::text::uuid', [item.id]);
    assert.equal(row.stock_level, 37);
    const missing = await a.client.rpc('adjust_inventory_stock', { p_id: randomUUID(), p_shop_id: a.shopId, p_delta: 1 });
    assert.deepEqual([missing.error, missing.data], [null, null]);
    const batch = randomUUID();
    await a.client.from('stock_batches').insert({ id: batch, shop_id: a.shopId, inventory_id: item.id, qty_received: 5, qty_remaining: 5 });
    const br = await a.client.rpc('adjust_batch_remaining', { p_id: batch, p_delta: -7 });
    assert.deepEqual([br.error, br.data], [null, 0]);
  });

  it('reads the daily sales view of the shop', async () => {
    await a.client.from('transactions').insert([
      { id: randomUUID(), shop_id: a.shopId, type: 'sale', total_amount: 10 },
      { id: randomUUID(), shop_id: a.shopId, type: 'repair_payment', total_amount: 5 },
    ]);
    const { data, error } = await a.client.from('v_daily_sales').select('*').eq('shop_id', a.shopId);
    assert.equal(error, null);
    const [day] = data as Record<string, unknown>[];
    assert.deepEqual([day.transaction_count, day.total_revenue, day.repair_revenue, day.retail_revenue], [2, 15, 5, 10]);
    const other = await b.client.from('v_daily_sales').select('*').eq('shop_id', a.shopId);
    assert.deepEqual(other.data, []);
  });
});

describe('errors come back with the hosted service codes, statuses and messages', () => {
  const cases: {
    name: string;
    run: () => PromiseLike<{ error: unknown; status: number }>;
    status: number;
    code?: string;
    message?: string | RegExp;
    details?: string | RegExp | (() => string);
  }[] = [
    {
      name: 'unknown column in a write body',
      run: () => a.client.from('inventory').insert({ id: randomUUID(), shop_id: a.shopId, item_name: 'x', not_a_column: 1 }),
      status: 400,
      code: 'PGRST204',
      message: "Could not find the 'not_a_column' column of 'inventory' in the schema cache",
    },
    {
      name: 'unknown column in an update body',
      run: () => a.client.from('repairs').update({ warp_drive: true }).eq('id', randomUUID()),
      status: 400,
      code: 'PGRST204',
      message: "Could not find the 'warp_drive' column of 'repairs' in the schema cache",
    },
    {
      name: 'unknown column in a select',
      run: () => a.client.from('inventory').select('id, colour_of_sky'),
      status: 400,
      code: '42703',
      message: 'column inventory.colour_of_sky does not exist',
    },
    {
      name: 'unknown column in a filter',
      run: () => a.client.from('inventory').select('id').eq('colour_of_sky', 'blue'),
      status: 400,
      code: '42703',
      message: 'column inventory.colour_of_sky does not exist',
    },
    {
      name: 'duplicate key',
      run: () => a.client.from('inventory').insert({ id: items[0].id, shop_id: a.shopId, item_name: 'again' }),
      status: 409,
      code: '23505',
      details: () => `Key (id)=(${items[0].id}) already exists.`,
    },
    {
      name: 'missing referenced row',
      run: () => a.client.from('transactions').insert({ id: randomUUID(), shop_id: a.shopId, repair_id: randomUUID() }),
      status: 409,
      code: '23503',
      message: /foreign key/,
    },
    {
      name: 'row of another shop refused',
      run: () => b.client.from('inventory').insert({ id: randomUUID(), shop_id: a.shopId, item_name: 'intruder' }),
      status: 403,
      code: '42501',
      message: /row-level security/,
    },
    {
      name: 'single row requested, none found',
      run: () => a.client.from('inventory').select('id').eq('id', randomUUID()).single(),
      status: 406,
      code: 'PGRST116',
      details: /0 rows/,
    },
    {
      name: 'unknown table',
      run: () => a.client.from('no_such_table').select('*'),
      status: 404,
      code: 'PGRST205',
    },
    {
      name: 'unknown procedure',
      run: () => a.client.rpc('no_such_function', { p: 1 }),
      status: 404,
      code: 'PGRST202',
    },
    {
      name: 'schema not exposed',
      run: () =>
        a.client
          .schema('auth' as 'pos')
          .from('users')
          .select('*'),
      status: 406,
      code: 'PGRST106',
    },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const { error, status } = await c.run();
      const e = error as { code: string; message: string; details: string | null; hint: string | null };
      assert.equal(status, c.status);
      assert.ok(e && 'message' in e && 'details' in e && 'hint' in e, 'the body has code, message, details and hint');
      if (c.code) assert.equal(e.code, c.code);
      if (typeof c.message === 'string') assert.equal(e.message, c.message);
      if (c.message instanceof RegExp) assert.match(e.message, c.message);
      if (typeof c.details === 'string') assert.equal(e.details, c.details);
      if (typeof c.details === 'function') assert.equal(e.details, c.details());
      if (c.details instanceof RegExp) assert.match(e.details ?? '', c.details);
    });
  }

  it('refuses an expired access token with "JWT expired"', async () => {
    const expired = await h.backend.tokens.sign({ sub: a.userId, role: 'authenticated' }, -60);
    const c = h.client({ headers: { Authorization: `Bearer ${expired}` } });
    const { error, status } = await c.from('inventory').select('id');
    assert.equal(status, 401);
    assert.equal((error as { message: string }).message, 'JWT expired');
  });

  it('refuses a token signed with another secret', async () => {
    const c = h.client({ key: 'eyJhbGciOiJIUzI1NiJ9.eyJyb2xlIjoiYW5vbiJ9.c2lnbmF0dXJl' });
    const { status } = await c.from('inventory').select('id');
    assert.equal(status, 401);
  });

  it('refuses a malformed batch that names its columns as a whole, with the answer of a malformed body', async () => {
    const token = (await a.client.auth.getSession()).data.session!.access_token;
    const row = JSON.stringify({ id: randomUUID(), shop_id: a.shopId, item_name: 'malformed batch' });
    const cases: [string, string, string][] = [
      [`[${row},5]`, '', 'All object keys must match'],
      [`[${row},null]`, 'missing=default', 'All object keys must match'],
      [`[${row},`, '', 'Empty or invalid json'],
    ];
    for (const [body, prefer, message] of cases) {
      const res = await fetch(`${h.backend.backendUrl}/rest/v1/inventory?columns=%22id%22,%22shop_id%22,%22item_name%22`, {
        method: 'POST',
        headers: { apikey: h.backend.anonKey, Authorization: `Bearer ${token}`, 'Content-Type': 'application/json', Prefer: prefer },
        body,
      });
      assert.deepEqual([body, res.status, await res.json()], [body, 400, { code: 'PGRST102', details: null, hint: null, message }]);
    }
    assert.deepEqual(await h.sql(`select id from pos.inventory where item_name = 'malformed batch'`), []);
  });

  it('keeps values out of the statement text', async () => {
    const hostile = `x'); delete from pos.inventory; --`;
    const { data, error } = await a.client.from('inventory').select('id').eq('item_name', hostile).or(`item_name.eq."${hostile}"`);
    assert.deepEqual([error, data], [null, []]);
    assert.equal((await h.sql('select id from pos.inventory where shop_id = $1::text::uuid', [a.shopId])).length, items.length);
  });
});

describe('the platform console is refused to a shop owner', () => {
  it('keeps every platform write and the administrator flag for platform administrators', async () => {
    const owner = await h.shopOwner();
    const other = await h.shopOwner();
    const [tpl] = await h.sql(
      `insert into pos.platform_email_templates (purpose, label, subject) values ('welcome_t', 'Welcome', 'Hi') returning id::text as id`,
    );
    await h.sql(
      `insert into pos.platform_email_routing (purpose, email_address) values ('RECEIPT', 'receipts@example.com') on conflict do nothing returning id`,
    );
    const db = owner.client;
    // Each write either fails with a row-security error or reaches no row; both leave the data as it was.
    const cases: [string, () => PromiseLike<{ error: unknown; data: unknown }>][] = [
      ['branding insert', () => db.from('platform_email_branding').insert({ brand_name: 'Mine' }).select()],
      [
        'routing upsert',
        () =>
          db
            .from('platform_email_routing')
            .upsert({ purpose: 'RECEIPT', email_address: 'me@example.com', label: 'x' }, { onConflict: 'purpose' })
            .select(),
      ],
      [
        'routing update',
        () => db.from('platform_email_routing').update({ email_address: 'me@example.com' }).eq('purpose', 'RECEIPT').select(),
      ],
      ['template insert', () => db.from('platform_email_templates').insert({ purpose: 'mine', label: 'Mine', subject: 'x' }).select()],
      [
        'template update',
        () =>
          db
            .from('platform_email_templates')
            .update({ subject: 'Owned', body: '<p>owned</p>', description: 'x' })
            .eq('id', tpl.id)
            .select(),
      ],
      ['audit insert', () => db.from('admin_audit_log').insert({ action: 'forged' }).select()],
      ['another shop renamed', () => db.from('shops').update({ name: 'Taken', shop_type: 'retail' }).eq('id', other.shopId).select()],
      ['another user promoted', () => db.from('user_profiles').update({ is_super_admin: true }).eq('id', other.userId).select()],
      ['self promoted', () => db.from('user_profiles').update({ is_super_admin: true }).eq('id', owner.userId).select()],
    ];
    for (const [name, write] of cases) {
      const { error, data } = await write();
      assert.ok(error !== null || (Array.isArray(data) && data.length === 0), `${name}: ${JSON.stringify([error, data])}`);
    }
    const state = await h.sql(
      `select (select count(*)::int from pos.platform_email_branding where brand_name = 'Mine') as branding,
              (select email_address from pos.platform_email_routing where purpose = 'RECEIPT') as inbox,
              (select string_agg(subject, ',' order by purpose) from pos.platform_email_templates where purpose in ('welcome_t', 'mine')) as subjects,
              (select count(*)::int from pos.admin_audit_log where action = 'forged') as audit,
              (select name from pos.shops where id = $1::text::uuid) <> 'Taken' as shop_kept,
              (select bool_or(is_super_admin) from pos.user_profiles where id in ($2::text::uuid, $3::text::uuid)) as admin`,
      [other.shopId, other.userId, owner.userId],
    );
    assert.deepEqual(state, [{ branding: 0, inbox: 'receipts@example.com', subjects: 'Hi', audit: 0, shop_kept: true, admin: false }]);
    const signIns = await db.rpc('admin_last_sign_ins');
    assert.deepEqual([signIns.error, signIns.data], [null, {}]);
    await h.sql(
      `insert into pos.staff (shop_id, name, role, is_active) values ($1::text::uuid, 'A', 'manager', true), ($1::text::uuid, 'B', 'sales', true),
              ($1::text::uuid, 'Gone', 'sales', false) returning id`,
      [owner.shopId],
    );
    const staffSeen = await db.rpc('admin_staff_counts');
    assert.deepEqual([staffSeen.error, staffSeen.data], [null, {}]);
    const reads = await Promise.all(
      ['admin_audit_log', 'platform_email_branding', 'platform_email_routing', 'platform_email_templates'].map((t) =>
        db.from(t).select('*'),
      ),
    );
    assert.deepEqual(
      reads.map((r) => r.data),
      [[], [], [], []],
    );

    // The same writes from a platform administrator reach the rows.
    await h.sql(`update pos.user_profiles set is_super_admin = true where id = $1::text::uuid returning id`, [other.userId]);
    const admin = other.client;
    const route = await admin
      .from('platform_email_routing')
      .upsert({ purpose: 'RECEIPT', email_address: 'till@example.com', label: 'Receipts', is_active: false }, { onConflict: 'purpose' })
      .select('email_address, label, is_active');
    const edit = await admin
      .from('platform_email_templates')
      .update({ body: '<p>Hello</p>', description: 'First mail' })
      .eq('id', tpl.id)
      .select('body, description');
    assert.deepEqual(
      [route.error, route.data, edit.error, edit.data],
      [
        null,
        [{ email_address: 'till@example.com', label: 'Receipts', is_active: false }],
        null,
        [{ body: '<p>Hello</p>', description: 'First mail' }],
      ],
    );
    const seen = await admin.rpc('admin_last_sign_ins');
    assert.equal(seen.error, null);
    const staffCounts = await admin.rpc('admin_staff_counts');
    assert.deepEqual([staffCounts.error, (staffCounts.data as Record<string, number>)[owner.shopId]], [null, 2], 'active staff only');
    assert.equal(typeof (seen.data as Record<string, unknown>)[owner.userId], 'string', JSON.stringify(seen.data));
  });
});

describe('row security between shops', () => {
  it('hides another shop\u2019s rows and leaves them unchanged by updates, deletes and procedures', async () => {
    const target = items[5];
    const seen = await b.client.from('inventory').select('id').eq('shop_id', a.shopId);
    assert.deepEqual(seen.data, []);
    const upd = await b.client.from('inventory').update({ item_name: 'hijacked' }).eq('id', target.id).select();
    assert.deepEqual([upd.error, upd.data], [null, []]);
    const del = await b.client.from('inventory').delete().eq('id', target.id).select();
    assert.deepEqual([del.error, del.data], [null, []]);
    const rpc = await b.client.rpc('adjust_inventory_stock', { p_id: target.id, p_shop_id: a.shopId, p_delta: -100 });
    assert.equal(rpc.data, null);
    const [row] = await h.sql('select item_name, stock_level from pos.inventory where id = $1::text::uuid', [target.id]);
    assert.deepEqual(row, { item_name: 'Charger', stock_level: 15 });
    const shops = await b.client.from('shops').select('id');
    assert.deepEqual(
      (shops.data as { id: string }[]).map((s) => s.id),
      [b.shopId],
    );
  });

  it('lets only a platform administrator grant is_super_admin', async () => {
    const own = await a.client.from('user_profiles').update({ is_super_admin: true }).eq('id', a.userId).select();
    assert.equal((own.error as { code: string }).code, '42501');
    assert.equal(
      (await h.sql('select is_super_admin from pos.user_profiles where id = $1::text::uuid', [a.userId]))[0].is_super_admin,
      false,
    );
    const name = await a.client.from('user_profiles').update({ full_name: 'Ann Owner' }).eq('id', a.userId).select('full_name');
    assert.deepEqual(name.data, [{ full_name: 'Ann Owner' }]);
    const platform = await a.client.from('admin_audit_log').select('*');
    assert.deepEqual(platform.data, []);
    await h.sql('update pos.user_profiles set is_super_admin = true where id = $1::text::uuid returning id', [b.userId]);
    const granted = await b.client.from('user_profiles').update({ is_super_admin: true }).eq('id', a.userId).select('is_super_admin');
    assert.deepEqual([granted.error, granted.data], [null, [{ is_super_admin: true }]]);
  });
});
