// Benchmark (not a test): the push engine's cost against the same requests sent
// bare, one at a time, from the same page (headless Chromium, real IndexedDB,
// the local back-end; each size on a fresh page, one back-end throughout). A
// third of the entries are sale inserts, a third stock changes, a third renames
// of stock items that the push joins with the back-end's row (bare: the write
// alone, without reading the row first).
// Beside the totals, the page's own time: while no request is on its way (the
// engine's reading of the queue before its first request, and its work between
// an answer and the next request), which the back-end's speed does not move.
//   node tests/e2e/data/push-bench.mjs [counts…]      (default 100 1000 5000)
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
const RUNS = COUNTS.length ? COUNTS : [100, 1000, 5000];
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
      async ({ s, ids, names, n }) => {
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
        // Bare: the requests the engine makes for these entries, one at a time, nothing else.
        // Run before and after the engine, so that a back-end growing meanwhile weighs on both.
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
              }
            }
          });
        const bareBefore = await bareRun("B1");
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
            // A rename made on this device after the bare run's: its base is the name the back-end holds.
            await d.queueSyncOperation(
              "inventory",
              "update",
              names[k],
              { item_name: name("E", k), shop_id: s },
              { item_name: name("B1", k) },
            );
          }
        }
        const queued = await d.db.syncQueue.count();
        const engine = await counted(() => d.pushSyncQueue(s));
        const left = await d.db.syncQueue.count();
        const bareAfter = await bareRun("B2");
        window.fetch = realFetch;
        [console.log, console.warn] = quiet;
        const bare = {
          ms: (bareBefore.ms + bareAfter.ms) / 2,
          requests: bareBefore.requests,
          backendMs: (bareBefore.backendMs + bareAfter.backendMs) / 2,
          ownMs: (bareBefore.ownMs + bareAfter.ownMs) / 2,
        };
        return { bare, bareBefore, bareAfter, engine, queued, left };
      },
      { s: shop, ids: stocked, names: renamed, n },
    );
    await context.close();
    const perEntry = (ms) => (ms / result.queued).toFixed(2);
    console.log(
      `${n} entries: engine ${(result.engine.ms / 1000).toFixed(2)} s (${perEntry(result.engine.ms)} ms each, ${result.engine.requests} requests), ` +
        `bare requests ${(result.bare.ms / 1000).toFixed(2)} s (${perEntry(result.bare.ms)} ms each, ${result.bare.requests} requests; mean of a run before and one after), ` +
        `${(result.engine.ms / result.bare.ms).toFixed(2)}×, ${result.left} left`,
    );
    const backendEach = (run) => (run.backendMs / run.requests).toFixed(2);
    console.log(
      `${n} entries: bare requests before ${(result.bareBefore.ms / 1000).toFixed(2)} s, after ${(result.bareAfter.ms / 1000).toFixed(2)} s; ` +
        `the back-end's processor time a request: engine ${backendEach(result.engine)} ms, bare ${backendEach(result.bare)} ms`,
    );
    const ownEach = (run) => (run.ownMs / result.queued).toFixed(2);
    console.log(
      `${n} entries: the page's own time, no request on its way: engine ${(result.engine.ownMs / 1000).toFixed(2)} s (${ownEach(result.engine)} ms an entry; ` +
        `${(result.engine.beforeFirstMs / 1000).toFixed(2)} s of it before the first request), bare ${(result.bare.ownMs / 1000).toFixed(2)} s (${ownEach(result.bare)} ms an entry)`,
    );
    curve.add("push, engine, s", n, result.engine.ms / 1000);
    curve.add("push, the page's own time of the engine, s", n, result.engine.ownMs / 1000);
    curve.add("push, the same requests sent bare, s", n, result.bare.ms / 1000);
  }
  curve.print();
} finally {
  await stopServer();
  await browser.close();
  backend.stop();
}
