// Benchmark (not a test): the till with 10,000 stock items and 500 tiles on this device, one search
// keystroke and one added line at a time, in headless Chromium.
// TILL_BENCH_ITEMS sets the stock items (10,000 unless given; TILL_BENCH_ITEMS=5000,20000,50000,100000
// runs each size in turn, growing the catalogue, and prints the curves at the end). Beside each
// keystroke, the baseline: the same wait for a painted frame with no key pressed, just after.
// The till runs with the browser reporting itself offline and is opened anew on each size, as after
// a start (online, a page opened anew would pull and drop the items written straight into this
// device). TILL_BENCH_ONLINE=1 keeps it online instead, re-reading the catalogue it shows as after a
// pull. The keys come 60 ms after the last one was painted, as from a quick typist.
// Run: tests/e2e/till/with-backend.sh node tests/e2e/till/bench.mjs
import { growthCurves } from "../lib/curve.mjs";
import { env, launchBrowser, serveWeb, signIn } from "./harness.mjs";

const origin = `http://127.0.0.1:${env.webPort}`;
const SHOP = "5e3d0000-0000-4000-8000-000000000001";
const SIZES = (process.env.TILL_BENCH_ITEMS ?? "10000").split(",").map(Number);
const curve = growthCurves("items");
const server = await serveWeb(env.webDir, env.webPort);
const browser = await launchBrowser();
const OFFLINE = process.env.TILL_BENCH_ONLINE !== "1";
const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
// Offline once signed in, when asked for (through sessionStorage, so a reload keeps it).
await context.addInitScript(() => {
  if (sessionStorage.getItem("till-bench-offline")) Object.defineProperty(Navigator.prototype, "onLine", { configurable: true, get: () => false });
});
const page = await context.newPage();
await signIn(page, origin);
await page.goto(`${origin}/pos`);
await page.getByTestId("till").waitFor();

// Rows are written a chunk at a time, each chunk in its own transaction, so a 100,000-item
// catalogue never holds the browser's memory in one go.
const SEED_CHUNK = 10_000;
let tilesWritten = false;
for (const ITEMS of SIZES) {
  // Writes the catalogue straight into the local database, as a pull would leave it, beside the demo
  // shop's: the stock items (the same ids at every size, so a larger size adds to a smaller one), and
  // once 50 folders of 450 tiles linked to the first 450 items.
  for (let from = 0; from < ITEMS; from += SEED_CHUNK) await page.evaluate(async ({ shop, from, count, first }) => {
    const KINDS = ["Case", "Cable", "Charger", "Screen Protector", "Battery", "Earbuds", "Stand", "Adapter", "Mount", "Stylus"];
    const BRANDS = ["Apple", "Samsung", "Google", "Xiaomi", "OnePlus", "Motorola", "Nokia", "Sony", "Huawei", "Oppo"];
    const COLOURS = ["Black", "White", "Red", "Blue", "Green", "Clear", "Pink", "Grey"];
    const uuid = () => crypto.randomUUID();
    const now = new Date().toISOString();
    const bookkeeping = { _syncStatus: "synced", _localOnly: false, _modifiedAt: now };
    const folders = Array.from({ length: 50 }, (_, i) => ({ id: uuid(), shop_id: shop, parent_id: null, type: "folder", name: `${BRANDS[i % 10]} ${KINDS[Math.floor(i / 10) % 10]}s ${i}`, price: null, sort_order: 0, is_active: true, is_hidden: false, tax_included: true, ...bookkeeping }));
    const items = Array.from({ length: count }, (_, k) => from + k).map((i) => ({
      id: `b0000000-0000-4000-8000-${i.toString(16).padStart(12, "0")}`, shop_id: shop, item_name: `${BRANDS[i % 10]} ${KINDS[Math.floor(i / 10) % 10]} ${COLOURS[i % 8]} ${i}`, barcode: String(5_000_000_000_000 + i),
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
      const stores = ["inventory", "posServices", "inventoryPosServices"];
      const tx = db.transaction(stores, "readwrite");
      for (const row of items) tx.objectStore("inventory").put(row);
      if (first) {
        for (const row of [...folders, ...tiles]) tx.objectStore("posServices").put(row);
        for (const row of links) tx.objectStore("inventoryPosServices").put(row);
      }
      tx.oncomplete = ok;
      tx.onerror = () => bad(tx.error);
    });
    db.close();
  }, { shop: SHOP, from, count: Math.min(SEED_CHUNK, ITEMS - from), first: from === 0 && !tilesWritten }).then(() => (tilesWritten = true));
  if (OFFLINE) {
    // The till opened anew on the whole catalogue, as after a start, with an empty basket.
    await page.evaluate(() => {
      sessionStorage.removeItem("halvorine-pos-page-state");
      sessionStorage.setItem("till-bench-offline", "1");
    });
    await page.goto(`${origin}/pos`);
  } else {
    await page.evaluate((shop) => window.dispatchEvent(new CustomEvent("halvorine-db-updated", { detail: { table: "inventory", shopId: shop } })), SHOP);
  }
  await page.getByTestId("till-tile-Apple Cases 0").first().waitFor({ timeout: 120_000 });
  const folders = await page.getByTestId("till-tile-Apple Cases 0").count();
  if (folders !== 1) console.warn(`the till shows ${folders} folders "Apple Cases 0"`);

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
    const bare = [];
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
          await new Promise((r) => setTimeout(r, 60));
          const t2 = performance.now();
          await new Promise((r) => requestAnimationFrame(() => r()));
          await tick();
          bare.push(performance.now() - t2);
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
    return { search: stats(search), commit: stats(commit), add: stats(add), bare: stats(bare) };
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
  console.log(`till search keystroke (${ITEMS} items, 500 tiles, ${OFFLINE ? "offline" : "online"}; one frame is 16.7 ms): median ${result.search.median} ms, p95 ${result.search.p95} ms, max ${result.search.max} ms over ${result.search.n} keystrokes`);
  console.log(`till search keystroke to its results committed: median ${result.commit.median} ms, p95 ${result.commit.p95} ms, max ${result.commit.max} ms`);
  console.log(`till search baseline, the next painted frame with no key pressed: median ${result.bare.median} ms, p95 ${result.bare.p95} ms, max ${result.bare.max} ms`);
  console.log(`till add a line, the keypad's confirm key until painted: median ${result.add.median} ms, p95 ${result.add.p95} ms, max ${result.add.max} ms over ${result.add.n} adds`);
  curve.add("till search keystroke until painted, median ms", ITEMS, Number(result.search.median));
  curve.add("till search keystroke until painted, p95 ms", ITEMS, Number(result.search.p95));
  curve.add("till search baseline, a painted frame with no key pressed, median ms", ITEMS, Number(result.bare.median));
  curve.add("till add a line until painted, median ms", ITEMS, Number(result.add.median));
}
curve.print();
await browser.close();
server.close();
