// The demo shop a fresh installation starts with, and where the back-end keeps its data.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { join } from 'node:path';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import bcrypt from 'bcryptjs';
import { loadSettings } from '../src/config.ts';
import { startHarness, type Harness } from './harness.ts';

describe('the demo shop', () => {
  let h: Harness;
  before(async () => {
    h = await startHarness({ HALVORINE_SEED: '1' });
  });
  after(() => h.close());

  it('has a director beside the manager and the technician, each with their PIN', async () => {
    const staff = await h.sql(
      `select name, role, email, pin_code_hash, (now() - created_at) >= interval '364 days' as joined_a_year_ago from pos.staff order by name`,
    );
    assert.deepEqual(
      staff.map((s) => [s.name, s.role, s.email, s.joined_a_year_ago]),
      [
        ['Alex Morgan', 'manager', 'alex.morgan@demo.halvorine.local', true],
        ['Jordan Reid', 'director', 'jordan.reid@demo.halvorine.local', true],
        ['Sam Patel', 'technician', 'sam.patel@demo.halvorine.local', true],
      ],
    );
    const director = staff.find((s) => s.role === 'director')!;
    assert.ok(await bcrypt.compare('2468', String(director.pin_code_hash)));
  });

  it('files every demo stock item under one of the shop\u2019s categories', async () => {
    const [row] = await h.sql(
      `select bool_and(s.inventory_categories ? i.category) as filed from pos.inventory i join pos.shop_settings s on s.shop_id = i.shop_id`,
    );
    assert.equal(row.filed, true);
  });

  it('has a director password that opens Reports, kept only as a hash', async () => {
    const [row] = await h.sql(`select director_password from pos.shop_settings`);
    assert.notEqual(row.director_password, 'demo-director-pass');
    assert.ok(await bcrypt.compare('demo-director-pass', String(row.director_password)));
  });

  it('has a platform owner who belongs to no shop, and the first platform e-mail templates', async () => {
    const [admin] = await h.sql(
      `select u.encrypted_password, p.is_super_admin, p.is_platform_owner,
              (select count(*)::int from pos.shop_members m where m.user_id = u.id) as shops
       from auth.users u join pos.user_profiles p on p.id = u.id where u.email = 'admin@demo.halvorine.local'`,
    );
    assert.deepEqual([admin.is_super_admin, admin.is_platform_owner, admin.shops], [true, true, 0]);
    assert.ok(await bcrypt.compare('demo-admin-pass', String(admin.encrypted_password)));
    const templates = await h.sql(`select purpose, variables from pos.platform_email_templates order by purpose`);
    assert.deepEqual(
      templates.map((t) => t.purpose),
      ['repair_ready', 'welcome_shop'],
    );
  });

  it('counts each customer’s repairs, spend and last visit as an intake would', async () => {
    const rows = await h.sql(`select c.name, c.repair_count, c.total_spend::float as spend,
                                     c.last_visit = (select max(created_at) from pos.repairs r where r.customer_id = c.id) as last
                              from pos.customers c order by c.name`);
    assert.deepEqual(rows, [
      { name: 'Jamie Lee', repair_count: 2, spend: 138, last: true },
      { name: 'Priya Shah', repair_count: 1, spend: 49, last: true },
    ]);
  });
});

describe('the data folder', () => {
  const base = mkdtempSync(join(tmpdir(), 'halvorine-data-'));
  for (const [given, expected] of [
    [{ HALVORINE_DATA_DIR: join(base, 'hv-a') }, join(base, 'hv-a', 'backend')],
    [{ HALVORINE_DATA_DIR: join(base, 'hv-b'), HALVORINE_BACKEND_DATA: join(base, 'hv-c') }, join(base, 'hv-c')],
    [{ XDG_DATA_HOME: join(base, 'hv-d') }, join(base, 'hv-d', 'halvorine-pos', 'backend')],
  ] as const) {
    it(`follows ${Object.keys(given).join(' and ')}`, () => {
      const env = { HALVORINE_JWT_SECRET: 'x'.repeat(32), ...given } as NodeJS.ProcessEnv;
      assert.equal(loadSettings(env).dataDir, expected);
    });
  }
});
