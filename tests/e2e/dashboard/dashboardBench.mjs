// Benchmark (not a test): the dashboard of a big shop, in headless Chromium. Per size of
// DASHBOARD_BENCH_ROWS (20,000 unless given; e.g. 20000,100000 grows the shop between sizes) that
// many repairs, stock items and sales are written straight into this device's database, and the
// dashboard is opened from the till five times (a move within the app, as from the sidebar), timed
// from the move until its cards are painted. Against, in the same page: the same counts and rows
// read bare by the indexes (the shop's repair statuses found by seeking the status index, the
// repairs of each open status counted, those waiting for parts, the ten newest, the stock below the
// usual threshold or with a higher one, the sales since yesterday), and the whole-store reads the
// dashboard made before.
// The rows are written past the app, so the repair counts it keeps as repairs are written are kept
// here the same way; the counts each card shows are checked against the same counts read bare.
// The device runs offline so that only its own data is read.
// Run: tests/e2e/till/with-backend.sh node tests/e2e/dashboard/dashboardBench.mjs
import { growthCurves } from "../lib/curve.mjs";
import { median } from "../lib/keystrokes.mjs";
import { env, launchBrowser, serveWeb, signIn } from "../till/harness.mjs";

const origin = `http://127.0.0.1:${env.webPort}`;
const SHOP = "5e3d0000-0000-4000-8000-000000000001";
const SIZES = (process.env.DASHBOARD_BENCH_ROWS ?? "20000").split(",").map(Number);
const ROUNDS = 5;
const curve = growthCurves();
const server = await serveWeb(env.webDir, env.webPort);
const browser = await launchBrowser();
const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
await context.addInitScript(() => {
  if (sessionStorage.getItem("dashboard-bench-offline")) Object.defineProperty(Navigator.prototype, "onLine", { configurable: true, get: () => false });
});
const page = await context.newPage();
page.on("pageerror", (e) => console.error("page error:", e.message));
await signIn(page, origin);
await page.goto(`${origin}/pos`);
await page.getByTestId("till").waitFor();

let written = 0;
for (const ROWS of SIZES) {
  for (let from = written; from < ROWS; from += 10_000) {
    await page.evaluate(
      async ({ shop, from, n }) => {
        const STATUSES = ["intake", "in_progress", "ready", "called", "collected", "collected", "collected", "parts_to_order", "awaiting_parts", "warranty_return"];
        const bookkeeping = { _syncStatus: "synced", _localOnly: false, _modifiedAt: new Date().toISOString() };
        const day = Date.now() - 400 * 86_400_000;
        const repairs = Array.from({ length: n }, (_, k) => {
          const i = from + k;
          const at = new Date(day + i * 300_000).toISOString();
          // Few repairs wait for parts in a real shop: one in fifty of the "parts" ones.
          const status = STATUSES[i % 10] === "parts_to_order" && i % 50 !== 7 ? "awaiting_parts" : STATUSES[i % 10];
          return {
            id: crypto.randomUUID(), shop_id: shop, ticket_number: `TKT-${i}`, customer_first_name: "Sam", customer_last_name: `Shah${i}`,
            device_make: "Apple", device_model: "iPhone 13", status, created_at: at, updated_at: at, customer_reported_issue: "Cracked screen",
            repair_items: [{ name: "Screen", qty: 1 }], ...bookkeeping,
          };
        });
        const items = Array.from({ length: n }, (_, k) => {
          const i = from + k;
          return {
            id: crypto.randomUUID(), shop_id: shop, item_name: `Item ${i}`, barcode: String(5_000_000_000_000 + i), category: "Parts",
            cost_price: 2, retail_price: 9, stock_level: i % 97 === 0 ? 2 : 10 + (i % 40), low_stock_threshold: i % 501 === 0 ? 60 : 5,
            custom_metadata: { stock_tracking: "counted" }, ...bookkeeping,
          };
        });
        const sales = Array.from({ length: n }, (_, k) => {
          const i = from + k;
          return {
            id: crypto.randomUUID(), shop_id: shop, type: "sale", total_amount: 9, receipt_number: `RCP-${i}`,
            created_at: new Date(Date.now() - (i % 365) * 86_400_000 - (i % 1000) * 1000).toISOString(), items: [], ...bookkeeping,
          };
        });
        const db = await new Promise((ok, bad) => {
          const r = indexedDB.open("HalvorinePOSDB");
          r.onsuccess = () => ok(r.result);
          r.onerror = () => bad(r.error);
        });
        await new Promise((ok, bad) => {
          const tx = db.transaction(["repairs", "inventory", "transactions", "repairCounts"], "readwrite");
          for (const row of repairs) tx.objectStore("repairs").put(row);
          // The repair counts the app keeps as it writes repairs, kept here the same way for the rows written
          // past it (all of them new).
          const added = new Map();
          for (const row of repairs) added.set(row.status, (added.get(row.status) ?? 0) + 1);
          const counts = tx.objectStore("repairCounts");
          for (const [status, n] of added) {
            const got = counts.get([shop, status]);
            got.onsuccess = () => counts.put({ shop_id: shop, status, count: (got.result?.count ?? 0) + n });
          }
          for (const row of items) tx.objectStore("inventory").put(row);
          for (const row of sales) tx.objectStore("transactions").put(row);
          tx.oncomplete = ok;
          tx.onerror = () => bad(tx.error);
        });
        db.close();
      },
      { shop: SHOP, from, n: Math.min(10_000, ROWS - from) },
    );
  }
  written = ROWS;
  await page.evaluate(() => {
    sessionStorage.setItem("dashboard-bench-offline", "1");
    sessionStorage.removeItem("halvorine-pos-page-state");
  });
  await page.goto(`${origin}/pos`);
  await page.getByTestId("till").waitFor();

  const painted = [];
  let counts = "";
  for (let round = 0; round < ROUNDS; round++) {
    await page.waitForTimeout(500);
    const r = await page.evaluate(async () => {
      const tick = () => new Promise((r) => { const c = new MessageChannel(); c.port1.onmessage = () => r(); c.port2.postMessage(0); });
      const card = () => document.querySelector('[data-testid="card-Ready to collect"]');
      const t0 = performance.now();
      history.pushState({}, "", "/dashboard");
      dispatchEvent(new PopStateEvent("popstate"));
      await new Promise((ok, bad) => {
        const limit = setTimeout(() => bad(new Error("no dashboard cards within 60 s")), 60_000);
        const step = () => (card() ? (clearTimeout(limit), ok()) : requestAnimationFrame(step));
        step();
      });
      await new Promise((r) => requestAnimationFrame(() => r()));
      await tick();
      const ms = performance.now() - t0;
      const counts = [...document.querySelectorAll(".dashboard-card")].map((c) => c.textContent).join(" | ");
      return { ms, counts };
    });
    painted.push(r.ms);
    counts = r.counts;
    await page.evaluate(() => {
      history.pushState({}, "", "/pos");
      dispatchEvent(new PopStateEvent("popstate"));
    });
    await page.getByTestId("till").waitFor();
  }

  const bare = await page.evaluate(async (shop) => {
    const db = await new Promise((ok) => { const r = indexedDB.open("HalvorinePOSDB"); r.onsuccess = () => ok(r.result); });
    const ask = (req) => new Promise((ok, bad) => { req.onsuccess = () => ok(req.result); req.onerror = () => bad(req.error); });
    const newest = (index, n) => new Promise((ok) => {
      const out = [];
      const req = index.openCursor(IDBKeyRange.bound([shop, ""], [shop, "\uffff"]), "prev");
      req.onsuccess = () => { const c = req.result; if (!c || out.length >= n) return ok(out); out.push(c.value); c.continue(); };
    });
    const byIndex = async () => {
      const tx = db.transaction(["repairs", "inventory", "transactions"]);
      const repairs = tx.objectStore("repairs");
      const stock = tx.objectStore("inventory");
      const yesterday = new Date(Date.now() - 86_400_000).toISOString();
      const t0 = performance.now();
      const statuses = await new Promise((ok) => {
        const out = [];
        const req = repairs.index("[shop_id+status]").openKeyCursor(IDBKeyRange.bound([shop, ""], [shop, "\uffff"]));
        req.onsuccess = () => { const c = req.result; if (!c) return ok(out); out.push(c.key[1]); c.continue([shop, `${c.key[1]}\u0000`]); };
      });
      const [counted] = await Promise.all([
        Promise.all(statuses.filter((s) => s !== "collected" && s !== "warranty_return").map((s) => ask(repairs.index("[shop_id+status]").count([shop, s])).then((n) => [s, n]))),
        ask(repairs.index("[shop_id+status]").getAll([shop, "parts_to_order"])),
        newest(repairs.index("[shop_id+created_at]"), 10),
        ask(stock.index("stock_level").getAll(IDBKeyRange.upperBound(5, true))),
        ask(stock.index("low_stock_threshold").getAll(IDBKeyRange.lowerBound(5, true))),
        ask(tx.objectStore("transactions").index("[shop_id+created_at]").getAll(IDBKeyRange.bound([shop, yesterday], [shop, "\uffff"]))),
      ]);
      lastCounts = Object.fromEntries(counted);
      return performance.now() - t0;
    };
    let lastCounts = {};
    const whole = async () => {
      const tx = db.transaction(["repairs", "inventory"]);
      const t0 = performance.now();
      await Promise.all([ask(tx.objectStore("repairs").index("shop_id").getAll(shop)), ask(tx.objectStore("inventory").index("shop_id").getAll(shop))]);
      return performance.now() - t0;
    };
    const runs = [];
    const wholes = [];
    for (let i = 0; i < 5; i++) runs.push(await byIndex());
    for (let i = 0; i < 3; i++) wholes.push(await whole());
    db.close();
    return { runs, wholes, counts: lastCounts };
  }, SHOP);
  const base = median(bare.runs);
  console.log(`dashboard, ${ROWS} repairs, stock items and sales: cards painted median ${median(painted).toFixed(1)} ms (${painted.map((m) => m.toFixed(0)).join(" ")}); the same counts read bare by index median ${base.toFixed(1)} ms (${bare.runs.map((m) => m.toFixed(1)).join(" ")}), ${(median(painted) / base).toFixed(2)}×; the whole repairs and stock read bare, as before, median ${median(bare.wholes).toFixed(0)} ms`);
  console.log(`  cards: ${counts}`);
  const n = (s) => bare.counts[s] ?? 0;
  const active = Object.values(bare.counts).reduce((a, b) => a + b, 0);
  const expected = `${active}Active Repairs`;
  const ready = `${n("ready") + n("called")}Ready to collect`;
  if (!counts.includes(expected) || !counts.includes(ready)) console.log(`  MISMATCH: read bare by index, ${expected}, ${ready}`);
  curve.add("dashboard cards painted, median ms", ROWS, median(painted));
  curve.add("same counts bare by index, median ms", ROWS, base);
}
curve.print();
await browser.close();
server.close();
