// Benchmark (not a test): the till with 10,000 stock items and 500 tiles on this device, one search
// keystroke and one added line at a time, in headless Chromium.
// TILL_BENCH_ITEMS sets the stock items (10,000 unless given; TILL_BENCH_ITEMS=5000,20000,50000,100000
// runs each size in turn, growing the catalogue, and prints the curves at the end). Beside each
// keystroke, the baseline: the same wait for a painted frame with no key pressed, just after.
// The till runs with the browser reporting itself offline and is opened anew on each size, as after
// a start (online, a page opened anew would pull and drop the items written straight into this
// device). TILL_BENCH_ONLINE=1 keeps it online instead, re-reading the catalogue it shows as after a
// pull. The keys are real keys through the browser's input pipeline (`page.keyboard`), each timed in
// the page from its input event until its results are painted; they come 60 ms after the last one was
// painted, as from a quick typist. TILL_BENCH_BASKET=40 puts that many different lines in the basket
// before the keys (none unless given), as on a long sale.
// Run: tests/e2e/till/with-backend.sh node tests/e2e/till/bench.mjs
import { growthCurves } from "../lib/curve.mjs";
import { keystrokeFigures, median, p95, typeTimed, watchFrames, watchKeystrokes } from "../lib/keystrokes.mjs";
import { env, launchBrowser, serveWeb, signIn } from "./harness.mjs";

const origin = `http://127.0.0.1:${env.webPort}`;
const SHOP = "5e3d0000-0000-4000-8000-000000000001";
const SIZES = (process.env.TILL_BENCH_ITEMS ?? "10000").split(",").map(Number);
const curve = growthCurves("items");
const server = await serveWeb(env.webDir, env.webPort);
const browser = await launchBrowser();
const OFFLINE = process.env.TILL_BENCH_ONLINE !== "1";
const BASKET = Number(process.env.TILL_BENCH_BASKET ?? 0);
const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
await watchKeystrokes(context, { box: "till-search", results: "till-grid" });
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
  // One tap on the first result opens the price keypad at its catalogue price; its confirm key adds
  // the line. Timed from the confirm key until the basket is painted with it.
  const addFirst = () =>
    page.evaluate(async () => {
      const tick = () => new Promise((r) => { const c = new MessageChannel(); c.port1.onmessage = () => r(); c.port2.postMessage(0); });
      const basket = () => document.querySelector('[data-testid="till-basket"]')?.textContent ?? "";
      const until = (probe, what, ms = 30_000) =>
        new Promise((ok, fail) => {
          const end = performance.now() + ms;
          const step = () => {
            const v = probe();
            if (v) return ok(v);
            if (performance.now() > end) return fail(new Error(`no ${what} within ${ms} ms`));
            requestAnimationFrame(step);
          };
          step();
        });
      const first = document.querySelector('[data-testid="till-grid"] button.till-tile');
      if (!first) return null;
      first.click();
      const confirm = await until(() => document.querySelector('[data-testid="price-keypad-confirm"]'), "price keypad");
      const before = basket();
      const t0 = performance.now();
      confirm.click();
      await until(() => basket() !== before, "added line");
      await new Promise((r) => requestAnimationFrame(() => r()));
      await tick();
      return performance.now() - t0;
    });
  const search = page.getByTestId("till-search");
  if (BASKET) {
    // A long sale: that many different items in the basket, each found by its own number.
    for (let i = 0; i < BASKET; i++) {
      await search.fill(` ${1000 + i}`);
      await page.getByTestId("till-grid").and(page.locator(`[data-query=" ${1000 + i}"]`)).waitFor();
      await addFirst();
    }
    const lines = await page.getByTestId("till-line").count();
    if (lines < BASKET) console.warn(`the basket holds ${lines} lines, not ${BASKET}`);
  }
  if (process.env.TILL_BENCH_LAYERS) {
    // The compositing layers of the page, by the element each paints: what a frame must layerize.
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("DOM.enable");
    const layers = new Promise((ok) => cdp.on("LayerTree.layerTreeDidChange", (e) => e.layers && ok(e.layers)));
    await cdp.send("LayerTree.enable");
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const list = await layers;
    const owners = new Map();
    for (const l of list) {
      let name = "(no element)";
      if (l.backendNodeId) {
        const { node } = await cdp.send("DOM.describeNode", { backendNodeId: l.backendNodeId }).catch(() => ({ node: null }));
        if (node) name = `${node.localName}${node.attributes?.includes("class") ? "." + node.attributes[node.attributes.indexOf("class") + 1].split(" ")[0] : ""}`;
      }
      owners.set(name, (owners.get(name) ?? 0) + 1);
    }
    console.log(`compositing layers with ${BASKET} basket lines: ${list.length}; by element: ${[...owners].sort((a, b) => b[1] - a[1]).map(([k, v]) => `${k} ${v}`).join(", ")}`);
    await cdp.detach();
  }
  await search.click();
  await watchFrames(page);
  const typedBefore = (await keystrokeFigures(page)).keys.length;
  const bare = [];
  const add = [];
  const queries = ["samsung case black", "cable red", "apple charger", "screen protector clear", "nokia stand", "earbuds pink 12"];
  for (let round = 0; round < 3; round++) {
    for (const q of queries) {
      await typeTimed(page, q, bare);
      if (!BASKET) {
        const ms = await addFirst();
        if (ms !== null) add.push(ms);
        await search.click();
      }
    }
  }
  const { keys, gaps } = await keystrokeFigures(page);
  const timed = keys.slice(typedBefore);
  const stats = (xs) => ({ n: xs.length, median: median(xs)?.toFixed(2), p95: p95(xs)?.toFixed(2), max: Math.max(...xs).toFixed(2) });
  const result = { search: stats(timed), add: add.length ? stats(add) : null, bare: stats(bare), gap: gaps.max };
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
  console.log(`till search keystroke, real keys (${ITEMS} items, 500 tiles, ${BASKET} lines in the basket, ${OFFLINE ? "offline" : "online"}; one frame is 16.7 ms): median ${result.search.median} ms, p95 ${result.search.p95} ms, max ${result.search.max} ms over ${result.search.n} keystrokes; longest gap between frames ${result.gap.toFixed(1)} ms`);
  console.log(`till search baseline, the next painted frame with no key pressed: median ${result.bare.median} ms, p95 ${result.bare.p95} ms, max ${result.bare.max} ms`);
  if (result.add) console.log(`till add a line, the keypad's confirm key until painted: median ${result.add.median} ms, p95 ${result.add.p95} ms, max ${result.add.max} ms over ${result.add.n} adds`);
  curve.add("till search keystroke until painted, median ms", ITEMS, Number(result.search.median));
  curve.add("till search keystroke until painted, p95 ms", ITEMS, Number(result.search.p95));
  curve.add("till search baseline, a painted frame with no key pressed, median ms", ITEMS, Number(result.bare.median));
  if (result.add) curve.add("till add a line until painted, median ms", ITEMS, Number(result.add.median));
}
curve.print();
await browser.close();
server.close();
