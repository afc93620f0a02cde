// Benchmark (not a test): the push engine's cost against the same changes sent
// bare from the same page (headless Chromium, real IndexedDB, the local
// back-end; each size on a fresh page, one back-end throughout): in batches of
// the engine's size through the back-end's push_changes procedure, and one
// request each (the writes a per-record push makes). A third of the entries are
// sale inserts, a third stock changes, a third renames of stock items made on
// the name the back-end holds (bare: the write alone, without reading the row
// first).
// Beside the totals, the page's own time: while no request is on its way (the
// engine's reading of the queue before its first request, and its work between
// an answer and the next request), which the back-end's speed does not move.
//   node tests/e2e/data/push-bench.mjs [counts…]      (default 5000 20000 100000)
import { growthCurves } from "../lib/curve.mjs";
import {
  backendCpuMs,
  buildHarness,
  DEMO_EMAIL,
  DEMO_PASSWORD,
  demoOwnerClient,
  device,
  fillStock,
  launch,
  serveOverHttp,
  startBackend,
} from "./e2e-support.mjs";

const COUNTS = process.argv.slice(2).map(Number).filter((n) => n > 0);
const RUNS = COUNTS.length ? COUNTS : [5000, 20000, 100000];
// The most changes the engine sends in one call.
const BATCH = 200;
const ITEMS = 2 * Math.ceil(Math.max(...RUNS) / 3);
const curve = growthCurves("entries");

const backend = await startBackend("e2e-push-bench");
const browser = await launch();
let stopServer = async () => {};
try {
  const outDir = await buildHarness("e2e-push-bench", backend);
  const { client, shop } = await demoOwnerClient(backend);
  const items = await fillStock(client, shop, ITEMS);

  stopServer = await serveOverHttp(backend.appOrigin, outDir);
  const stocked = items.filter((_, i) => i % 2 === 0);
  const renamed = items.filter((_, i) => i % 2 === 1);

  for (const n of RUNS) {
    // Each size on a page of its own, signed in afresh, as a till that comes back online after its
    // offline day: the requests of the sizes before it weigh on the back-end only, not on the page.
    const { context, page } = await device(browser, backend.appOrigin, outDir, {
      overHttp: true,
    });
    await page.exposeFunction("backendCpuMs", () => backendCpuMs(backend));
    await page.evaluate(([e, p]) => window.dataLayer.signIn(e, p), [DEMO_EMAIL, DEMO_PASSWORD]);
    const result = await page.evaluate(
      async ({ s, ids, names, n, batch }) => {
        const d = window.dataLayer;
        const quiet = [console.log, console.warn];
        console.log = console.warn = () => {};
        // Requests to the back-end's tables and procedures, counted as they leave, and the time the
        // page spends with none of them on its way (its own work between an answer and the next request).
        let requests = 0;
        let inFlight = 0;
        let idleSince = performance.now();
        let idleMs = 0;
        let firstAt = null;
        const realFetch = window.fetch;
        window.fetch = async (input, init) => {
          if (!String(input instanceof Request ? input.url : input).includes("/rest/v1/")) return realFetch(input, init);
          requests++;
          if (inFlight++ === 0) idleMs += performance.now() - idleSince;
          firstAt ??= performance.now();
          try {
            return await realFetch(input, init);
          } finally {
            if (--inFlight === 0) idleSince = performance.now();
          }
        };
        const counted = async (work) => {
          const from = requests;
          const cpu = await window.backendCpuMs();
          const a = performance.now();
          idleSince = a;
          idleMs = 0;
          firstAt = null;
          await work();
          const end = performance.now();
          if (inFlight === 0) idleMs += end - idleSince;
          const ms = end - a;
          return { ms, requests: requests - from, backendMs: (await window.backendCpuMs()) - cpu, ownMs: idleMs, beforeFirstMs: (firstAt ?? end) - a };
        };
        const name = (tag, i) => `Item ${tag}-${n}-${i}`;
        const sale = (i, tag) => {
          const id = crypto.randomUUID();
          return {
            id,
            shop_id: s,
            type: "sale",
            receipt_number: `RCP-${tag}-${n}-${i}`,
            total_amount: 5,
            items: [],
          };
        };
        // The name the back-end holds for each renamed item: a rename's base.
        const held = names.map(() => null);
        // Bare, in batches: the changes the engine sends for these entries, each table's in calls of
        // the engine's size, built before the clock starts. Run before and after the engine, so that
        // a back-end growing meanwhile weighs on both.
        const batchedRun = async (tag) => {
          const calls = [];
          const sales = [];
          const stock = [];
          for (let i = 0; i < n; i++) {
            const k = Math.floor(i / 3);
            if (i % 3 === 0) sales.push({ op: "insert", row: sale(i, tag) });
            else if (i % 3 === 1)
              stock.push({
                op: "delta",
                id: ids[k],
                shop_id: s,
                column: "stock_level",
                amount: -1,
                op_id: crypto.randomUUID(),
              });
            else {
              stock.push({
                op: "update",
                id: names[k],
                shop_id: s,
                set: { item_name: name(tag, k) },
                base: { item_name: held[k] },
              });
              held[k] = name(tag, k);
            }
          }
          for (const [table, changes] of [
            ["transactions", sales],
            ["inventory", stock],
          ]) {
            for (let i = 0; i < changes.length; i += batch) calls.push([table, changes.slice(i, i + batch)]);
          }
          return counted(async () => {
            for (const [table, changes] of calls) {
              const { data, error } = await d.supabase.rpc("push_changes", {
                p_table: table,
                p_changes: changes,
              });
              if (error) throw new Error(error.message);
              const off = data.find((answer) => answer.status !== "applied");
              if (off) throw new Error(`push_changes on ${table}: ${JSON.stringify(off)}`);
            }
          });
        };
        // Bare, one request each: the writes a per-record push makes for these entries, nothing else.
        const bareRun = (tag) =>
          counted(async () => {
            for (let i = 0; i < n; i++) {
              const k = Math.floor(i / 3);
              if (i % 3 === 0) {
                const { error } = await d.supabase.from("transactions").insert(sale(i, tag)).select();
                if (error) throw new Error(error.message);
              } else if (i % 3 === 1) {
                const { error } = await d.supabase.rpc("adjust_inventory_stock", {
                  p_id: ids[k],
                  p_shop_id: s,
                  p_delta: -1,
                  p_op_id: crypto.randomUUID(),
                });
                if (error) throw new Error(error.message);
              } else {
                const { error } = await d.supabase
                  .from("inventory")
                  .update({ item_name: name(tag, k) })
                  .eq("id", names[k])
                  .eq("shop_id", s)
                  .select("*");
                if (error) throw new Error(error.message);
                held[k] = name(tag, k);
              }
            }
          });
        const bareBefore = await bareRun("B1");
        const batchedBefore = await batchedRun("P1");
        for (let i = 0; i < n; i++) {
          const k = Math.floor(i / 3);
          if (i % 3 === 0) {
            const row = sale(i, "E");
            const now = new Date().toISOString();
            await d.db.transactions.put({
              ...row,
              created_at: now,
              _syncStatus: "pending",
              _localOnly: true,
              _modifiedAt: now,
            });
            await d.queueSyncOperation("transactions", "insert", row.id, row);
          } else if (i % 3 === 1) {
            await d.queueSyncOperation("inventory", "update", ids[k], {
              stock_delta: -1,
              shop_id: s,
            });
          } else {
            // A rename made on this device after the bare runs': its base is the name the back-end holds.
            await d.queueSyncOperation("inventory", "update", names[k], { item_name: name("E", k), shop_id: s }, { item_name: held[k] });
            held[k] = name("E", k);
          }
        }
        const queued = await d.db.syncQueue.count();
        const engine = await counted(() => d.pushSyncQueue(s));
        const left = await d.db.syncQueue.count();
        const batchedAfter = await batchedRun("P2");
        const bareAfter = await bareRun("B2");
        window.fetch = realFetch;
        [console.log, console.warn] = quiet;
        const mean = (x, y) => ({
          ms: (x.ms + y.ms) / 2,
          requests: x.requests,
          backendMs: (x.backendMs + y.backendMs) / 2,
          ownMs: (x.ownMs + y.ownMs) / 2,
          beforeMs: x.ms,
          afterMs: y.ms,
        });
        return {
          bare: mean(bareBefore, bareAfter),
          batched: mean(batchedBefore, batchedAfter),
          engine,
          queued,
          left,
        };
      },
      { s: shop, ids: stocked, names: renamed, n, batch: BATCH },
    );
    await context.close();
    const { engine, batched, bare } = result;
    const perEntry = (ms) => (ms / result.queued).toFixed(2);
    const run = (r) => `${(r.ms / 1000).toFixed(2)} s (${perEntry(r.ms)} ms each, ${r.requests} requests)`;
    const meanOf = (r) => `mean of ${(r.beforeMs / 1000).toFixed(2)} s before and ${(r.afterMs / 1000).toFixed(2)} s after`;
    console.log(
      `${n} entries: engine ${run(engine)}, ${result.left} left; ` +
        `bare in batches of ${BATCH} through push_changes ${run(batched)}, ${meanOf(batched)}; engine ${(engine.ms / batched.ms).toFixed(2)}× the batches`,
    );
    console.log(
      `${n} entries: bare one request each ${run(bare)}, ${meanOf(bare)}; engine ${(engine.ms / bare.ms).toFixed(2)}× one request each`,
    );
    const backendEach = (r) => (r.backendMs / result.queued).toFixed(2);
    console.log(
      `${n} entries: the back-end's processor time an entry: engine ${backendEach(engine)} ms, batches ${backendEach(batched)} ms, one request each ${backendEach(bare)} ms`,
    );
    const ownEach = (r) => (r.ownMs / result.queued).toFixed(2);
    console.log(
      `${n} entries: the page's own time, no request on its way: engine ${(engine.ownMs / 1000).toFixed(2)} s (${ownEach(engine)} ms an entry; ` +
        `${(engine.beforeFirstMs / 1000).toFixed(2)} s of it before the first request), batches ${(batched.ownMs / 1000).toFixed(2)} s (${ownEach(batched)} ms an entry), ` +
        `one request each ${(bare.ownMs / 1000).toFixed(2)} s (${ownEach(bare)} ms an entry)`,
    );
    curve.add("push, engine, s", n, engine.ms / 1000);
    curve.add("push, the page's own time of the engine, s", n, engine.ownMs / 1000);
    curve.add(`push, the same changes sent bare in batches of ${BATCH}, s`, n, batched.ms / 1000);
    curve.add("push, the same changes sent bare one request each, s", n, bare.ms / 1000);
  }
  curve.print();
} finally {
  await stopServer();
  await browser.close();
  backend.stop();
}
