// Load benchmark: 10,000 sale rows inserted through REST in batches, then read back the way the
// sync pull does (pages of 1,000 ordered by created_at). Loopback only; prints rows per second, and
// the REST inserts against the same batches written directly in SQL (no HTTP, no row security).
import { randomUUID } from 'node:crypto';
import { startHarness } from '../test/harness.ts';

const TOTAL = Number(process.env.BENCH_ROWS || 10_000);
const BATCH = Number(process.env.BENCH_BATCH || 500);
const PAGE = 1_000;

const h = await startHarness();
try {
  const { client, shopId } = await h.shopOwner();
  const start = Date.parse('2026-01-01T00:00:00Z');
  const rows = Array.from({ length: TOTAL }, (_, i) => ({
    id: randomUUID(),
    shop_id: shopId,
    created_at: new Date(start + i * 1000).toISOString(),
    type: 'sale',
    receipt_number: `RCP-260101-${i.toString(16).padStart(4, '0')}`,
    subtotal: 10,
    tax_amount: 1.67,
    tax_rate: 20,
    total_amount: 10,
    discount_amount: 0,
    promo_discount_amount: 0,
    items: [{ id: randomUUID(), name: 'Cable', qty: 1, unit_price: 10, line_total: 10, source: 'inventory', tax_included: true }],
    payment_method: i % 2 ? 'card' : 'cash',
    payment_details: i % 2 ? null : { cash_received: 10, change_due: 0 },
    staff_id: null,
    staff_name: 'Bench',
  }));

  let t = performance.now();
  for (let i = 0; i < rows.length; i += BATCH) {
    const { error } = await client.from('transactions').insert(rows.slice(i, i + BATCH));
    if (error) throw new Error(error.message);
  }
  const insertSeconds = (performance.now() - t) / 1000;

  const direct = rows.map((r) => ({ ...r, id: randomUUID(), receipt_number: `${r.receipt_number}-D` }));
  t = performance.now();
  for (let i = 0; i < direct.length; i += BATCH) {
    await h.backend.db.query(
      'insert into pos.transactions select * from jsonb_populate_recordset(null::pos.transactions, $1::text::jsonb)',
      [JSON.stringify(direct.slice(i, i + BATCH))],
    );
  }
  const directSeconds = (performance.now() - t) / 1000;
  await h.backend.db.query('delete from pos.transactions where receipt_number like $1', ['%-D']);

  t = performance.now();
  let read = 0;
  let cursor: string | null = null;
  for (;;) {
    let q = client.from('transactions').select('*').eq('shop_id', shopId).order('created_at', { ascending: true }).limit(PAGE);
    if (cursor) q = q.gt('created_at', cursor);
    const { data, error } = await q;
    if (error) throw new Error(error.message);
    read += data.length;
    if (data.length < PAGE) break;
    cursor = data[data.length - 1].created_at as string;
  }
  const readSeconds = (performance.now() - t) / 1000;
  if (read !== TOTAL) throw new Error(`read ${read} rows, expected ${TOTAL}`);

  const mode = process.env.DATABASE_URL ? 'PostgreSQL server' : 'embedded (PGlite, in memory)';
  console.log(
    `${mode}: insert ${TOTAL} rows in batches of ${BATCH}: ${insertSeconds.toFixed(2)} s, ${Math.round(TOTAL / insertSeconds)} rows/s; ` +
      `direct SQL ${directSeconds.toFixed(2)} s, REST ${(insertSeconds / directSeconds).toFixed(2)}× direct`,
  );
  console.log(`${mode}: read ${read} rows in pages of ${PAGE}: ${readSeconds.toFixed(2)} s, ${Math.round(read / readSeconds)} rows/s`);
} finally {
  await h.close();
}
