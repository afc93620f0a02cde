// Benchmark (not a test): seed a shop of 10,000 sales, 5,000 customers and
// 5,000 stock items from the local back-end into a real IndexedDB in headless
// Chromium, then push 1,000 queued entries. Prints the figures.
//   node tests/e2e/data/bench.mjs
import { randomUUID } from "node:crypto";
import { buildHarness, DEMO_EMAIL, DEMO_PASSWORD, demoOwnerClient, device, launch, serveOverHttp, startBackend } from "./e2e-support.mjs";


const SALES = 10_000;
const CUSTOMERS = 5_000;
const STOCK = 5_000;
const QUEUED = 1_000;

async function fill(client, table, count, make) {
  for (let i = 0; i < count; i += 1000) {
    const rows = Array.from({ length: Math.min(1000, count - i) }, (_, j) => make(i + j));
    const { error } = await client.from(table).insert(rows);
    if (error) throw new Error(`${table}: ${error.message}`);
  }
}

const backend = await startBackend("e2e-bench");
const browser = await launch();
let stopServer = async () => {};
try {
  const outDir = await buildHarness("e2e-bench", backend);
  const { client, shop } = await demoOwnerClient(backend);
  const t0 = Date.now();
  const stockIds = [];
  await fill(client, "inventory", STOCK, (i) => {
    const id = randomUUID();
    stockIds.push(id);
    return { id, shop_id: shop, item_name: `Item ${i}`, barcode: `B${i}`, category: "Parts", stock_level: 100, retail_price: 9.99 };
  });
  await fill(client, "customers", CUSTOMERS, (i) => ({ shop_id: shop, name: `Customer ${i}`, mobile: `07700${i}`, email: `c${i}@example.com` }));
  const day = Date.now() - 30 * 86_400_000;
  await fill(client, "transactions", SALES, (i) => ({
    shop_id: shop,
    type: "sale",
    created_at: new Date(day + i * 60_000).toISOString(),
    receipt_number: `RCP-B-${i}`,
    total_amount: 19.98,
    subtotal: 19.98,
    payment_method: "card",
    items: [{ id: stockIds[i % STOCK], source: "inventory", qty: 2, price: 9.99, name: `Item ${i % STOCK}` }],
  }));
  console.log(`back-end filled in ${((Date.now() - t0) / 1000).toFixed(1)} s`);

  stopServer = await serveOverHttp(backend.appOrigin, outDir);
  const { page } = await device(browser, backend.appOrigin, outDir, { overHttp: true });
  await page.evaluate(([e, p]) => window.dataLayer.signIn(e, p), [DEMO_EMAIL, DEMO_PASSWORD]);
  const seed = await page.evaluate(async (s) => {
    const d = window.dataLayer;
    const quiet = console.log;
    console.log = () => {};
    const a = performance.now();
    await d.seedShopData(s, { force: true });
    const seeded = performance.now() - a;
    const counts = { transactions: await d.db.transactions.count(), customers: await d.db.customers.count(), inventory: await d.db.inventory.count() };
    const b = performance.now();
    await d.pullTablesFromServer(s, "inventory");
    const pulled = performance.now() - b;
    console.log = quiet;
    return { seeded, pulled, counts, inventoryAfterPull: await d.db.inventory.count() };
  }, shop);
  const seedRows = seed.counts.transactions + seed.counts.customers + seed.counts.inventory;
  console.log(`seed: ${(seed.seeded / 1000).toFixed(2)} s for ${seedRows} rows of the three stores (${Math.round(seedRows / (seed.seeded / 1000))} rows/s); ${JSON.stringify(seed.counts)}`);
  console.log(`first pull of the stock beyond the seed's 2,000-row read: ${(seed.pulled / 1000).toFixed(2)} s, ${seed.inventoryAfterPull} stock items on the device`);

  const push = await page.evaluate(
    async ({ s, ids, n }) => {
      const d = window.dataLayer;
      const quiet = [console.log, console.warn];
      console.log = console.warn = () => {};
      for (let i = 0; i < n; i++) {
        if (i % 2 === 0) {
          const id = crypto.randomUUID();
          await d.queueSyncOperation("transactions", "insert", id, { id, shop_id: s, type: "sale", receipt_number: `RCP-P-${i}`, total_amount: 5, items: [] });
        } else {
          await d.queueSyncOperation("inventory", "update", ids[i], { stock_delta: -1, shop_id: s });
        }
      }
      const queued = await d.db.syncQueue.count();
      const a = performance.now();
      await d.pushSyncQueue(s);
      const ms = performance.now() - a;
      const left = await d.db.syncQueue.count();
      [console.log, console.warn] = quiet;
      return { ms, queued, left };
    },
    { s: shop, ids: stockIds, n: QUEUED },
  );
  console.log(`push: ${(push.ms / 1000).toFixed(2)} s for ${push.queued} entries (${Math.round(push.queued / (push.ms / 1000))} entries/s), ${push.left} left`);
} finally {
  await stopServer();
  await browser.close();
  backend.stop();
}
