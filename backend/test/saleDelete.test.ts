// Who may delete a sale: the shop's members whose role allows it, through the procedure and through
// a plain delete alike; nobody else, and nothing but sales through the procedure.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { startHarness, type Client, type Harness } from './harness.ts';

let h: Harness;
let shopId: string;
const members: Record<string, Client> = {};

before(async () => {
  h = await startHarness();
  const owner = await h.shopOwner();
  shopId = owner.shopId;
  members.owner = owner.client;
  for (const role of ['manager', 'technician']) {
    const other = await h.shopOwner();
    await h.sql(`insert into pos.shop_members (shop_id, user_id, role) values ($1::text::uuid, $2::text::uuid, $3) returning id`, [
      shopId,
      other.userId,
      role,
    ]);
    members[role] = other.client;
  }
  // A member of another shop only.
  members.stranger = (await h.shopOwner()).client;
  members.anonymous = h.client();
});
after(() => h?.close());

async function addTransaction(type: string): Promise<string> {
  const id = randomUUID();
  await h.sql(
    `insert into pos.transactions (id, shop_id, type, receipt_number, total_amount, items) values ($1::text::uuid, $2::text::uuid, $3, $4, $5, '[]') returning id`,
    // A refund's total is minus its lines: none here.
    [id, shopId, type, `RCP${id.slice(0, 8)}`, type === 'refund' ? 0 : 10],
  );
  return id;
}

const stillThere = async (id: string) => (await h.sql(`select id from pos.transactions where id = $1::text::uuid`, [id])).length === 1;

describe('deleting a sale', () => {
  const cases: [caller: string, type: string, allowed: boolean, error?: RegExp][] = [
    ['owner', 'sale', true],
    ['manager', 'sale', true],
    ['technician', 'sale', false, /owner, a director or a manager/],
    ['stranger', 'sale', false, /not a member/],
    ['anonymous', 'sale', false],
    ['owner', 'repair_payment', false, /Only sale transactions can be deleted/],
    ['owner', 'refund', false, /Only sale transactions can be deleted/],
  ];
  for (const [caller, type, allowed, error] of cases) {
    it(`by the procedure: ${caller} deleting a ${type} is ${allowed ? 'done' : 'refused'}`, async () => {
      const id = await addTransaction(type);
      const { data, error: failure } = await members[caller].rpc('delete_sale_transaction', { p_shop_id: shopId, p_transaction_id: id });
      if (allowed) {
        assert.equal(failure, null);
        assert.equal((data as { deleted: boolean }).deleted, true);
      } else {
        assert.ok(failure, 'refused with an error');
        if (error) assert.match(failure.message, error);
      }
      assert.equal(await stillThere(id), !allowed);
    });
  }

  for (const [caller, allowed] of [
    ['owner', true],
    ['technician', false],
    ['stranger', false],
  ] as const) {
    it(`by a plain delete (a till's queued delete): ${caller} is ${allowed ? 'let through' : 'held back'}`, async () => {
      const id = await addTransaction('sale');
      await members[caller].from('transactions').delete().eq('id', id);
      assert.equal(await stillThere(id), !allowed);
    });
  }

  it('answers deleted: false for a sale that is not there', async () => {
    const { data, error } = await members.owner.rpc('delete_sale_transaction', { p_shop_id: shopId, p_transaction_id: randomUUID() });
    assert.equal(error, null);
    assert.deepEqual(data, { deleted: false });
  });
});
