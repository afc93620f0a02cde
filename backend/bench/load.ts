// Load benchmark: 10,000 sale rows inserted through REST in batches, then read back the way the
// sync pull does (pages of 1,000 ordered by created_at). Loopback only; prints rows per second, and
// each against the same batches and pages done directly in SQL (no HTTP, no row security). Beside
// them, the same rows pushed as a till's queued inserts through push_changes, in calls of the push
// engine's size (each row applied and answered on its own).
// BENCH_ROWS sets the rows (bench/run takes BENCH_SIZES="5000 20000 100000" for the curve).
import { randomUUID } from 'node:crypto';
import { startHarness } from '../test/harness.ts';

const TOTAL = Number(process.env.BENCH_ROWS || 10_000);
const BATCH = Number(process.env.BENCH_BATCH || 500);
const PAGE = 1_000;
const PUSH_BATCH = 200;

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

  const directInsert = (batch: typeof rows) =>
    h.backend.db.query('insert into pos.transactions select * from jsonb_populate_recordset(null::pos.transactions, $1::text::jsonb)', [
      JSON.stringify(batch),
    ]);
  // One batch each way first, not counted: the first request also compiles the code on its way.
  const warm = (tag: string) => rows.slice(0, BATCH).map((r) => ({ ...r, id: randomUUID(), receipt_number: `${r.receipt_number}-${tag}` }));
  const { error: warmError } = await client.from('transactions').insert(warm('WR'));
  if (warmError) throw new Error(warmError.message);
  await directInsert(warm('WD'));
  await h.backend.db.query('delete from pos.transactions where receipt_number like $1', ['%-W_']);

  // Batch by batch, REST then the same batch by direct SQL, so that the machine's load weighs on both alike.
  const direct = rows.map((r) => ({ ...r, id: randomUUID(), receipt_number: `${r.receipt_number}-D` }));
  let insertSeconds = 0;
  let directSeconds = 0;
  let clientSeconds = 0;
  for (let i = 0; i < rows.length; i += BATCH) {
    const batch = rows.slice(i, i + BATCH);
    let t = performance.now();
    // The client's own work before the request leaves: building the request (timed here), then its
    // body, which it serialises on the way out and is timed apart below so as not to be done twice.
    const request = client.from('transactions').insert(batch);
    clientSeconds += (performance.now() - t) / 1000;
    const { error } = await request;
    if (error) throw new Error(error.message);
    insertSeconds += (performance.now() - t) / 1000;
    t = performance.now();
    JSON.stringify(batch);
    clientSeconds += (performance.now() - t) / 1000;
    t = performance.now();
    await directInsert(direct.slice(i, i + BATCH));
    directSeconds += (performance.now() - t) / 1000;
  }
  await h.backend.db.query('delete from pos.transactions where receipt_number like $1', ['%-D']);

  const pushed = rows.map((r) => ({ op: 'insert', row: { ...r, id: randomUUID(), receipt_number: `${r.receipt_number}-P` } }));
  let pushSeconds = 0;
  for (let i = 0; i < pushed.length; i += PUSH_BATCH) {
    const t = performance.now();
    const { data, error } = await client.rpc('push_changes', { p_table: 'transactions', p_changes: pushed.slice(i, i + PUSH_BATCH) });
    if (error) throw new Error(error.message);
    pushSeconds += (performance.now() - t) / 1000;
    const off = (data as { status: string }[]).find((answer) => answer.status !== 'applied');
    if (off) throw new Error(`push_changes answered ${JSON.stringify(off)}`);
  }
  await h.backend.db.query('delete from pos.transactions where receipt_number like $1', ['%-P']);

  // Page by page, through REST and then the same page by direct SQL.
  let read = 0;
  let readSeconds = 0;
  let directReadSeconds = 0;
  let cursor: string | null = null;
  for (;;) {
    let t = performance.now();
    let q = client.from('transactions').select('*').eq('shop_id', shopId).order('created_at', { ascending: true }).limit(PAGE);
    if (cursor) q = q.gt('created_at', cursor);
    const { data, error } = await q;
    if (error) throw new Error(error.message);
    readSeconds += (performance.now() - t) / 1000;
    t = performance.now();
    const page = await h.backend.db.query(
      `select * from pos.transactions where shop_id = $1::text::uuid and ($2::text is null or created_at > $2::text::timestamptz)
        order by created_at limit ${PAGE}`,
      [shopId, cursor],
    );
    directReadSeconds += (performance.now() - t) / 1000;
    if (page.rows.length !== data.length) throw new Error(`direct SQL read ${page.rows.length} rows, REST ${data.length}`);
    read += data.length;
    if (data.length < PAGE) break;
    cursor = data[data.length - 1].created_at as string;
  }
  if (read !== TOTAL) throw new Error(`read ${read} rows, expected ${TOTAL}`);

  const mode = process.env.DATABASE_URL ? 'PostgreSQL server' : 'embedded (PGlite, in memory)';
  console.log(
    `${mode}: insert ${TOTAL} rows in batches of ${BATCH}: ${insertSeconds.toFixed(2)} s, ${Math.round(TOTAL / insertSeconds)} rows/s; ` +
      `direct SQL ${directSeconds.toFixed(2)} s, REST ${(insertSeconds / directSeconds).toFixed(2)}× direct ` +
      `(the client's own work ${(clientSeconds * 1000).toFixed(0)} ms of it)`,
  );
  console.log(
    `${mode}: push ${TOTAL} inserts through push_changes in calls of ${PUSH_BATCH}: ${pushSeconds.toFixed(2)} s, ` +
      `${Math.round(TOTAL / pushSeconds)} rows/s, ${((pushSeconds * 1000) / TOTAL).toFixed(3)} ms a row; ${(pushSeconds / insertSeconds).toFixed(2)}× the REST batches`,
  );
  console.log(
    `${mode}: read ${read} rows in pages of ${PAGE}: ${readSeconds.toFixed(2)} s, ${Math.round(read / readSeconds)} rows/s; ` +
      `direct SQL ${directReadSeconds.toFixed(2)} s, REST ${(readSeconds / directReadSeconds).toFixed(2)}× direct`,
  );
} finally {
  await h.close();
}
