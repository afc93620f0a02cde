// Benchmark (not a test): the push engine's cost against the same requests sent
// bare, one at a time, from the same page (headless Chromium, real IndexedDB,
// the local back-end). Half the entries are sale inserts, half stock changes.
//   node tests/e2e/data/push-bench.mjs [counts…]      (default 100 1000 5000)
import { randomUUID } from "node:crypto";
import { buildHarness, DEMO_EMAIL, DEMO_PASSWORD, demoOwnerClient, device, launch, serveOverHttp, startBackend } from "./e2e-support.mjs";


const COUNTS = process.argv.slice(2).map(Number).filter((n) => n > 0);
const RUNS = COUNTS.length ? COUNTS : [100, 1000, 5000];
const ITEMS = Math.max(...RUNS) / 2;

const backend = await startBackend("e2e-push-bench");
const browser = await launch();
let stopServer = async () => {};
try {
  const outDir = await buildHarness("e2e-push-bench", backend);
  const { client, shop } = await demoOwnerClient(backend);
  const items = Array.from({ length: ITEMS }, () => randomUUID());
  for (let i = 0; i < items.length; i += 1000) {
    const rows = items.slice(i, i + 1000).map((id, j) => ({ id, shop_id: shop, item_name: `Item ${i + j}`, stock_level: 1_000_000 }));
    const { error: fill } = await client.from("inventory").insert(rows);
    if (fill) throw new Error(fill.message);
  }

  stopServer = await serveOverHttp(backend.appOrigin, outDir);
  const { page } = await device(browser, backend.appOrigin, outDir, { overHttp: true });
  await page.evaluate(([e, p]) => window.dataLayer.signIn(e, p), [DEMO_EMAIL, DEMO_PASSWORD]);

  for (const n of RUNS) {
    const result = await page.evaluate(
      async ({ s, ids, n }) => {
        const d = window.dataLayer;
        const quiet = [console.log, console.warn];
        console.log = console.warn = () => {};
        const sale = (i, tag) => {
          const id = crypto.randomUUID();
          return { id, shop_id: s, type: "sale", receipt_number: `RCP-${tag}-${n}-${i}`, total_amount: 5, items: [] };
        };
        // Bare: the requests the engine makes for these entries, one at a time, nothing else.
        // Run before and after the engine, so that a back-end growing meanwhile weighs on both.
        const bareRun = async (tag) => {
          const a = performance.now();
          for (let i = 0; i < n; i++) {
            if (i % 2 === 0) {
              const { error } = await d.supabase.from("transactions").insert(sale(i, tag)).select();
              if (error) throw new Error(error.message);
            } else {
              const { error } = await d.supabase.rpc("adjust_inventory_stock", { p_id: ids[(i - 1) / 2], p_shop_id: s, p_delta: -1, p_op_id: crypto.randomUUID() });
              if (error) throw new Error(error.message);
            }
          }
          return performance.now() - a;
        };
        const bareBefore = await bareRun("B1");
        for (let i = 0; i < n; i++) {
          if (i % 2 === 0) {
            const row = sale(i, "E");
            const now = new Date().toISOString();
            await d.db.transactions.put({ ...row, created_at: now, _syncStatus: "pending", _localOnly: true, _modifiedAt: now });
            await d.queueSyncOperation("transactions", "insert", row.id, row);
          } else {
            await d.queueSyncOperation("inventory", "update", ids[(i - 1) / 2], { stock_delta: -1, shop_id: s });
          }
        }
        const queued = await d.db.syncQueue.count();
        const a = performance.now();
        await d.pushSyncQueue(s);
        const engine = performance.now() - a;
        const left = await d.db.syncQueue.count();
        const bare = (bareBefore + (await bareRun("B2"))) / 2;
        [console.log, console.warn] = quiet;
        return { bare, engine, queued, left };
      },
      { s: shop, ids: items, n },
    );
    const perEntry = (ms) => (ms / result.queued).toFixed(2);
    console.log(
      `${n} entries: engine ${(result.engine / 1000).toFixed(2)} s (${perEntry(result.engine)} ms each), ` +
        `bare requests ${(result.bare / 1000).toFixed(2)} s (${perEntry(result.bare)} ms each, mean of a run before and one after), ` +
        `${(result.engine / result.bare).toFixed(2)}×, ${result.left} left`,
    );
  }
} finally {
  await stopServer();
  await browser.close();
  backend.stop();
}
