// Benchmark (not a test): the till with 10,000 stock items and 500 tiles on this device, one search
// keystroke and one added line at a time, in headless Chromium.
// TILL_BENCH_ITEMS sets the stock items (10,000 unless given; 5000, 20000, 50000, 100000 for the curve).
// Run: tests/e2e/till/with-backend.sh node tests/e2e/till/bench.mjs
import { env, launchBrowser, serveWeb, signIn } from "./harness.mjs";

const origin = `http://127.0.0.1:${env.webPort}`;
const SHOP = "5e3d0000-0000-4000-8000-000000000001";
const ITEMS = Number(process.env.TILL_BENCH_ITEMS ?? 10_000);
const server = await serveWeb(env.webDir, env.webPort);
const browser = await launchBrowser();
const page = await browser.newContext({ viewport: { width: 1280, height: 860 } }).then((c) => c.newPage());
await signIn(page, origin);
await page.goto(`${origin}/pos`);
await page.getByTestId("till").waitFor();

// Writes the catalogue straight into the local database, as a pull would leave it.
await page.evaluate(async ({ shop, count }) => {
  const KINDS = ["Case", "Cable", "Charger", "Screen Protector", "Battery", "Earbuds", "Stand", "Adapter", "Mount", "Stylus"];
  const BRANDS = ["Apple", "Samsung", "Google", "Xiaomi", "OnePlus", "Motorola", "Nokia", "Sony", "Huawei", "Oppo"];
  const COLOURS = ["Black", "White", "Red", "Blue", "Green", "Clear", "Pink", "Grey"];
  const uuid = () => crypto.randomUUID();
  const now = new Date().toISOString();
  const bookkeeping = { _syncStatus: "synced", _localOnly: false, _modifiedAt: now };
  const folders = Array.from({ length: 50 }, (_, i) => ({ id: uuid(), shop_id: shop, parent_id: null, type: "folder", name: `${BRANDS[i % 10]} ${KINDS[Math.floor(i / 10) % 10]}s ${i}`, price: null, sort_order: 0, is_active: true, is_hidden: false, tax_included: true, ...bookkeeping }));
  const items = Array.from({ length: count }, (_, i) => ({
    id: uuid(), shop_id: shop, item_name: `${BRANDS[i % 10]} ${KINDS[Math.floor(i / 10) % 10]} ${COLOURS[i % 8]} ${i}`, barcode: String(5_000_000_000_000 + i),
    category: "Accessories", cost_price: 2, retail_price: 5 + (i % 40), stock_level: 20, low_stock_threshold: 5, custom_metadata: { stock_tracking: "counted" },
    description: null, supplier_name: "Bench Supplies", tax_included: true, ...bookkeeping,
  }));
  const tiles = Array.from({ length: 450 }, (_, i) => ({ id: uuid(), shop_id: shop, parent_id: folders[i % 50].id, type: "item", name: `Tile ${items[i].item_name}`, price: null, sort_order: 0, is_active: true, is_hidden: false, tax_included: true, ...bookkeeping }));
  const links = tiles.map((t, i) => ({ id: `${items[i].id}:${t.id}`, shop_id: shop, inventory_id: items[i].id, pos_service_id: t.id, created_at: now }));
  const db = await new Promise((ok, bad) => {
    const r = indexedDB.open("HalvorinePOSDB");
    r.onsuccess = () => ok(r.result);
    r.onerror = () => bad(r.error);
  });
  await new Promise((ok, bad) => {
    const tx = db.transaction(["inventory", "posServices", "inventoryPosServices"], "readwrite");
    for (const row of items) tx.objectStore("inventory").put(row);
    for (const row of [...folders, ...tiles]) tx.objectStore("posServices").put(row);
    for (const row of links) tx.objectStore("inventoryPosServices").put(row);
    tx.oncomplete = ok;
    tx.onerror = () => bad(tx.error);
  });
  db.close();
  window.dispatchEvent(new CustomEvent("halvorine-db-updated", { detail: { table: "inventory", shopId: shop } }));
}, { shop: SHOP, count: ITEMS });
await page.getByTestId("till-tile-Apple Cases 0").waitFor({ timeout: 120_000 });

const cdp = process.env.TILL_BENCH_PROFILE ? await page.context().newCDPSession(page) : null;
if (cdp) {
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.start");
}
const result = await page.evaluate(async () => {
  const input = document.querySelector('[data-testid="till-search"]');
  const grid = () => document.querySelector('[data-testid="till-grid"]');
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  const tick = () => new Promise((r) => { const c = new MessageChannel(); c.port1.onmessage = () => r(); c.port2.postMessage(0); });
  // The basket's lines and totals: a line added, or one more of a line already there.
  const basket = () => document.querySelector('[data-testid="till-basket"]')?.textContent ?? "";
  // Every wait gives up after a while: a step that never comes fails the run instead of spinning.
  const within = (ms, what, start) =>
    new Promise((ok, fail) => {
      let stop = () => undefined;
      const timer = setTimeout(() => {
        stop();
        fail(new Error(`no ${what} within ${ms} ms`));
      }, ms);
      stop = start((v) => {
        clearTimeout(timer);
        ok(v);
      }) ?? stop;
    });
  const until = (probe, what, ms = 10_000) =>
    within(ms, what, (ok) => {
      let live = true;
      const step = () => {
        if (!live) return;
        const v = probe();
        if (v) ok(v);
        else requestAnimationFrame(step);
      };
      step();
      return () => (live = false);
    });
  const search = [];
  const commit = [];
  const add = [];
  const queries = ["samsung case black", "cable red", "apple charger", "screen protector clear", "nokia stand", "earbuds pink 12"];
  for (let round = 0; round < 3; round++) {
    for (const q of queries) {
      for (let n = 1; n <= q.length; n++) {
        const text = q.slice(0, n);
        // Watched on the whole document: the grid may be drawn anew between two searches.
        const committed = within(10_000, `results of "${text}"`, (r) => {
          const mo = new MutationObserver(() => {
            if (grid()?.dataset.query === text) {
              mo.disconnect();
              r(performance.now());
            }
          });
          mo.observe(document.body, { attributes: true, subtree: true, attributeFilter: ["data-query"] });
          return () => mo.disconnect();
        });
        const t0 = performance.now();
        setValue.call(input, text);
        input.dispatchEvent(new Event("input", { bubbles: true }));
        const t1 = await committed;
        commit.push(t1 - t0);
        await new Promise((r) => requestAnimationFrame(() => r()));
        await tick();
        search.push(performance.now() - t0);
      }
      const first = grid()?.querySelector("button.till-tile");
      if (!first) continue;
      // A tapped item opens the price keypad at its catalogue price; its confirm key adds the line.
      first.click();
      const confirm = await until(() => document.querySelector('[data-testid="price-keypad-confirm"]'), "the price keypad");
      const before = basket();
      const t0 = performance.now();
      confirm.click();
      await until(() => basket() !== before, "the added line", 30_000).catch((e) => {
        const open = [...document.querySelectorAll('[role="dialog"], [role="alertdialog"]')].map((d) => d.textContent.slice(0, 300));
        throw new Error(`${e.message} after "${q}"; open: ${JSON.stringify(open)}; basket: ${before.slice(0, 300)}`);
      });
      await new Promise((r) => requestAnimationFrame(() => r()));
      await tick();
      add.push(performance.now() - t0);
    }
  }
  const stats = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    const at = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
    return { n: s.length, median: at(0.5).toFixed(2), p95: at(0.95).toFixed(2), max: s[s.length - 1].toFixed(2) };
  };
  return { search: stats(search), commit: stats(commit), add: stats(add) };
});
if (cdp) {
  const { profile } = await cdp.send("Profiler.stop");
  const self = new Map();
  const dt = profile.timeDeltas;
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  profile.samples.forEach((id, i) => {
    const n = byId.get(id);
    const key = `${n.callFrame.functionName || "(anon)"} ${n.callFrame.url.split("/").pop()}:${n.callFrame.lineNumber}`;
    self.set(key, (self.get(key) ?? 0) + (dt[i] ?? 0) / 1000);
  });
  for (const [k, v] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 25)) console.log(v.toFixed(1).padStart(8), "ms", k);
}
console.log(`till search keystroke (${ITEMS} items, 500 tiles; one frame is 16.7 ms): median ${result.search.median} ms, p95 ${result.search.p95} ms, max ${result.search.max} ms over ${result.search.n} keystrokes`);
console.log(`till search keystroke to its results committed: median ${result.commit.median} ms, p95 ${result.commit.p95} ms, max ${result.commit.max} ms`);
console.log(`till add a line, the keypad's confirm key until painted: median ${result.add.median} ms, p95 ${result.add.p95} ms, max ${result.add.max} ms over ${result.add.n} adds`);
await browser.close();
server.close();
