// Benchmark (not a test): a new device signing in to a big shop on the local back-end, in headless
// Chromium. The shop holds SEED_BENCH_ROWS rows (20,000 unless given) in each of customers, repairs
// and sales, and each size of SEED_BENCH_STOCK in stock items (20,000 unless given; e.g.
// SEED_BENCH_STOCK=20000,100000 grows the stock between two runs of the rest). Per size, on a fresh
// browser context (an empty device):
// - the whole shop on the device: from the first load's start until it has ended, on the till left
//   alone (and once more with the staff typing in its search meanwhile); against the baseline, the
//   same rows read bare through REST pages of 1,000 (each after the last id read) and written with
//   one bulkPut a page into a fresh database of the same origin with the same stores and indexes as
//   the device's, the next page asked for while one is written, run before and after the device;
// - how often the sync mark showed the progress while the load ran (sampled every 250 ms);
// - the longest gap between painted frames while it ran;
// - a till search keystroke (real keys through the browser's input pipeline) until its results are
//   painted, while it ran, beside the next painted frame with no key pressed.
// Run: tests/e2e/till/with-backend.sh node tests/e2e/data/seedBench.mjs
// SEED_BENCH_QUIET=1 runs the load left alone on the settings page instead of the till: the load's own
// cost, without the till taking in the rows as they come.
// SEED_BENCH_REQUESTS=1 lists the back-end requests of the load left alone by kind, with their time.
// SEED_BENCH_PROFILE=1 profiles the load left alone: the functions by their own time, and the
// stretches over 50 ms without an idle moment with the functions on their stacks.
import { growthCurves } from "../lib/curve.mjs";
import { keystrokeFigures, median, p95, typeTimed, watchFrames, watchKeystrokes } from "../lib/keystrokes.mjs";
import { env, insertAsOwner, launchBrowser, ownerToken, serveWeb, signIn } from "../till/harness.mjs";

const origin = `http://127.0.0.1:${env.webPort}`;
const SHOP = "5e3d0000-0000-4000-8000-000000000001";
const ROWS = Number(process.env.SEED_BENCH_ROWS ?? 20_000);
const STOCK = (process.env.SEED_BENCH_STOCK ?? "20000").split(",").map(Number);
const curve = growthCurves("stock items");
// The back-end tables of a shop's stores, as the first load reads them.
const TABLES = [
  "customers", "repairs", "inventory", "transactions", "staff", "pos_services", "shop_settings", "stock_batches",
  "stock_audit_log", "promo_codes", "payment_gateways", "payment_terminals", "inventory_pos_services",
];

const token = await ownerToken();
const insert = (table, rows) => insertAsOwner(token, table, rows);

const FIRST = ["John", "Sam", "Priya", "Alex", "Maria", "Chen", "Olu", "Fatima", "Tom", "Eve"];
const LAST = ["Smith", "Jones", "Shah", "Brown", "Garcia", "Wong", "Adeyemi", "Khan", "Taylor", "Novak"];
const MAKES = [["Apple", "iPhone"], ["Samsung", "Galaxy S"], ["Google", "Pixel"], ["Xiaomi", "Redmi Note"], ["OnePlus", "Nord"]];
const KINDS = ["Case", "Cable", "Charger", "Screen Protector", "Battery", "Earbuds", "Stand", "Adapter"];
const COLOURS = ["Black", "White", "Red", "Blue", "Green", "Clear", "Pink", "Grey"];
const uuid = () => crypto.randomUUID();
const day = (i) => new Date(Date.now() - (i % 700) * 86_400_000 - i * 1000).toISOString();
const stockItem = (i) => ({
  id: uuid(), shop_id: SHOP, item_name: `${MAKES[i % 5][0]} ${KINDS[Math.floor(i / 5) % 8]} ${COLOURS[i % 8]} ${i}`,
  barcode: String(6_000_000_000_000 + i), category: "Accessories", cost_price: 2, retail_price: 9.99, stock_level: 10,
  supplier_name: `Supplier ${i % 40}`, custom_metadata: { stock_tracking: "counted" },
});

const seedStart = performance.now();
await insert("customers", Array.from({ length: ROWS }, (_, i) => ({
  id: uuid(), shop_id: SHOP, first_name: FIRST[i % 10], last_name: `${LAST[Math.floor(i / 10) % 10]}${i}`,
  name: `${FIRST[i % 10]} ${LAST[Math.floor(i / 10) % 10]}${i}`, mobile: `07700 ${String(100000 + i)}`,
  email: `customer${i}@example.com`, source: "pos", last_visit: day(i),
})));
await insert("repairs", Array.from({ length: ROWS }, (_, i) => {
  const [make, model] = MAKES[i % 5];
  return {
    id: uuid(), shop_id: SHOP, created_at: day(i), updated_at: day(i), ticket_number: `TKT-B${String(i).padStart(5, "0")}`,
    status: i % 9 === 0 ? "ready" : "intake", customer_first_name: FIRST[i % 10], customer_last_name: `${LAST[Math.floor(i / 10) % 10]}${i}`,
    mobile: `07800 ${String(100000 + i)}`, device_make: make, device_model: `${model} ${10 + (i % 6)}`, customer_reported_issue: "Cracked screen",
  };
}));
await insert("transactions", Array.from({ length: ROWS }, (_, i) => ({
  id: uuid(), shop_id: SHOP, created_at: day(i), type: "sale", total_amount: 19.98, subtotal: 16.65, tax_amount: 3.33, tax_rate: 20,
  receipt_number: `RCP-B${String(i).padStart(6, "0")}`, payment_method: "cash", staff_name: "Alex Morgan",
  items: [{ id: uuid(), name: "Apple Case Black", qty: 2, unit_price: 9.99, line_total: 19.98, source: "inventory" }],
})));
console.log(`seeded ${ROWS} customers, repairs and sales in ${((performance.now() - seedStart) / 1000).toFixed(1)} s`);

const server = await serveWeb(env.webDir, env.webPort);
const browser = await launchBrowser();
const f = (v) => (v === undefined ? "–" : v.toFixed(1));

/** The baseline: every table of the shop read bare in REST pages of 1,000 by id and written with one bulkPut a page. */
async function bareRead(schema) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${origin}/offline.html`);
  const result = await page.evaluate(async ({ url, key, access, shop, tables, schema }) => {
    const db = await new Promise((ok, bad) => {
      const r = indexedDB.open("seed-bench-bare", 1);
      r.onupgradeneeded = () => {
        for (const t of tables) {
          const store = r.result.createObjectStore(t, { keyPath: "id" });
          for (const i of schema[t] ?? []) store.createIndex(i.name, i.keyPath, { unique: i.unique, multiEntry: i.multiEntry });
        }
      };
      r.onsuccess = () => ok(r.result);
      r.onerror = () => bad(r.error);
    });
    const headers = { apikey: key, Authorization: `Bearer ${access}`, "Accept-Profile": "pos" };
    const read = (table, after) =>
      fetch(`${url}/rest/v1/${table}?select=*&shop_id=eq.${shop}${after ? `&id=gt.${after}` : ""}&order=id.asc&limit=1000`, { headers }).then((r) => r.json());
    const bulkPut = (table, rows) => new Promise((ok, bad) => {
      const tx = db.transaction(table, "readwrite");
      const store = tx.objectStore(table);
      for (const row of rows) store.put({ ...row, _syncStatus: "synced", _localOnly: false, _modifiedAt: new Date().toISOString() });
      tx.oncomplete = ok;
      tx.onerror = () => bad(tx.error);
    });
    const t0 = performance.now();
    let rows = 0;
    for (const table of tables) {
      let next = read(table, null);
      for (;;) {
        const page = await next;
        if (page.length === 1000) next = read(table, page[page.length - 1].id);
        await bulkPut(table, page);
        rows += page.length;
        if (page.length < 1000) break;
      }
    }
    return { ms: performance.now() - t0, rows };
  }, { url: env.backendUrl, key: env.anonKey, access: token.access_token, shop: SHOP, tables: TABLES, schema });
  await context.close();
  return result;
}

/** A new device signing in and opening the till: the first load timed, watched and typed into. */
async function newDevice({ typing }) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  await watchKeystrokes(context, { box: "till-search", results: "till-grid" });
  const page = await context.newPage();
  page.on("pageerror", (e) => console.error("page error:", e.message));
  let seedStarted = null;
  page.on("console", (m) => {
    // The till page, loaded anew after sign-in, starts the first load again: timed from the last start.
    if (m.text().includes("[Seed] Running full seed")) seedStarted = performance.now();
  });
  // SEED_BENCH_REQUESTS=1: the back-end requests the page made while the load ran, by kind, with their time.
  const requests = new Map();
  if (process.env.SEED_BENCH_REQUESTS && !typing) {
    page.on("requestfinished", (r) => {
      const url = new URL(r.url());
      if (!url.pathname.includes("/v1/")) return;
      const params = [...url.searchParams.keys()].filter((k) => k !== "select").join(",");
      const key = `${r.method()} ${url.pathname.replace(/^.*\/v1\//, "")}?${params}`;
      const at = requests.get(key) ?? { n: 0, ms: 0 };
      const t = r.timing();
      at.n++;
      at.ms += Math.max(0, t.responseEnd - t.requestStart);
      requests.set(key, at);
    });
  }
  await signIn(page, origin);
  const quiet = process.env.SEED_BENCH_QUIET && !typing;
  await page.goto(`${origin}${quiet ? "/settings" : "/pos"}`);
  if (!quiet) await page.getByTestId("till").waitFor();
  const marker = `halvorine-full-seed-${SHOP}`;
  await watchFrames(page);
  const cdp = process.env.SEED_BENCH_PROFILE && !typing ? await context.newCDPSession(page) : null;
  if (cdp) {
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.setSamplingInterval", { interval: 1000 });
    await cdp.send("Profiler.start");
  }
  // The load started at sign-in; the till page was loaded anew meanwhile and goes on with it.
  const seeded = () => page.evaluate((k) => !!localStorage.getItem(k), marker);
  let shown = 0;
  let samples = 0;
  let lastText = "";
  const sampling = (async () => {
    while (!(await seeded())) {
      const text = await page.evaluate(() => [...document.querySelectorAll('[data-testid="sync-mark"]')].map((m) => m.textContent).join(" | ")).catch(() => "");
      samples++;
      if (/Getting the shop onto this till/.test(text)) shown++;
      if (text) lastText = text;
      await new Promise((r) => setTimeout(r, 250));
    }
  })();
  const bare = [];
  const queries = ["samsung case black", "cable red", "apple charger", "google stand", "earbuds pink 12"];
  if (!quiet) await page.getByTestId("till-search").click();
  while (!typing && !(await seeded())) await new Promise((r) => setTimeout(r, 50));
  for (let round = 0; typing && round < 1000; round++) {
    const q = queries[round % queries.length];
    if (!(await typeTimed(page, q, bare, { pauseMs: 80, stop: seeded }))) break;
  }
  const ended = performance.now();
  await sampling;
  if (cdp) {
    // Where the page's time went while the shop arrived: the functions by their own time.
    const { profile } = await cdp.send("Profiler.stop");
    const self = new Map();
    const byId = new Map(profile.nodes.map((n) => [n.id, n]));
    profile.samples.forEach((id, i) => {
      const n = byId.get(id);
      const key = `${n.callFrame.functionName || "(anon)"} ${n.callFrame.url.split("/").pop()}:${n.callFrame.lineNumber}`;
      self.set(key, (self.get(key) ?? 0) + (profile.timeDeltas[i] ?? 0) / 1000);
    });
    for (const [k, v] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 30)) console.log(v.toFixed(0).padStart(8), "ms", k);
    // The busy stretches: runs of samples over 50 ms with no idle one between (one task or several
    // back to back), each with the functions on its stacks the longest, by file:line:column.
    const parent = new Map();
    for (const n of profile.nodes) for (const c of n.children ?? []) parent.set(c, n.id);
    const frameOf = (n) => `${n.callFrame.functionName || "(anon)"} ${n.callFrame.url.split("/").pop()}:${n.callFrame.lineNumber}:${n.callFrame.columnNumber}`;
    let t = profile.startTime;
    let run = null;
    const runs = [];
    profile.samples.forEach((id, i) => {
      t += profile.timeDeltas[i] ?? 0;
      const idle = byId.get(id).callFrame.functionName === "(idle)";
      if (idle) {
        if (run && t - run.from > 50_000) runs.push(run);
        run = null;
        return;
      }
      run ??= { from: t, on: new Map() };
      const seen = new Set();
      for (let n = id; n !== undefined; n = parent.get(n)) {
        const k = frameOf(byId.get(n));
        if (!seen.has(k)) run.on.set(k, (run.on.get(k) ?? 0) + 1);
        seen.add(k);
      }
      run.to = t;
    });
    for (const r of runs.sort((a, b) => b.to - b.from - (a.to - a.from)).slice(0, 8)) {
      const top = [...r.on].filter(([k]) => !/^\((root|program)\)/.test(k)).sort((a, b) => b[1] - a[1]).slice(0, 12);
      console.log(`busy ${((r.to - r.from) / 1000).toFixed(0)} ms:`, top.map(([k, v]) => `${k} ×${v}`).join(" | "));
    }
  }
  for (const [k, v] of [...requests].sort((a, b) => b[1].ms - a[1].ms).slice(0, 25)) console.log(`  requests: ${String(v.n).padStart(5)} × ${k}, ${(v.ms / 1000).toFixed(1)} s`);
  const { gaps, keys } = await keystrokeFigures(page);
  const counts = await page.evaluate(async () => {
    const db = await new Promise((ok) => { const r = indexedDB.open("HalvorinePOSDB"); r.onsuccess = () => ok(r.result); });
    const count = (s) => new Promise((ok) => { const r = db.transaction(s).objectStore(s).count(); r.onsuccess = () => ok(r.result); });
    const counts = { inventory: await count("inventory"), customers: await count("customers"), repairs: await count("repairs"), transactions: await count("transactions") };
    // The stores' indexes, for the baseline's database.
    const schema = {};
    const tx = db.transaction([...db.objectStoreNames]);
    for (const name of db.objectStoreNames) {
      const store = tx.objectStore(name);
      schema[name] = [...store.indexNames].map((n) => { const i = store.index(n); return { name: n, keyPath: i.keyPath, unique: i.unique, multiEntry: i.multiEntry }; });
    }
    db.close();
    return { counts, schema };
  });
  await context.close();
  return { ms: seedStarted === null ? NaN : ended - seedStarted, gaps, keys, bare, shown, samples, lastText, ...counts };
}

let stockNow = 0;
for (const size of STOCK) {
  const t = performance.now();
  for (let from = stockNow; from < size; from += 10_000) await insert("inventory", Array.from({ length: Math.min(10_000, size - from) }, (_, k) => stockItem(from + k)));
  stockNow = size;
  console.log(`stock ${size}: seeded in ${((performance.now() - t) / 1000).toFixed(1)} s`);
  const device = await newDevice({ typing: false });
  const STORE_OF = { inventory: "inventory", customers: "customers", repairs: "repairs", transactions: "transactions", pos_services: "posServices", shop_settings: "shopSettings", stock_batches: "stockBatches", stock_audit_log: "stockAuditLog", promo_codes: "promoCodes", payment_gateways: "paymentGateways", payment_terminals: "paymentTerminals", inventory_pos_services: "inventoryPosServices", staff: "staff" };
  const schema = Object.fromEntries(TABLES.map((t) => [t, device.schema[STORE_OF[t]] ?? []]));
  const before = await bareRead(schema);
  const typed = await newDevice({ typing: true });
  const after = await bareRead(schema);
  const base = (before.ms + after.ms) / 2;
  console.log(`stock ${size} (${ROWS} customers, repairs, sales): whole shop on the device ${(device.ms / 1000).toFixed(2)} s (with typing meanwhile ${(typed.ms / 1000).toFixed(2)} s); bare ${(base / 1000).toFixed(2)} s (${(before.ms / 1000).toFixed(2)} s, ${(after.ms / 1000).toFixed(2)} s, ${before.rows} rows); ${(device.ms / base).toFixed(2)}× (typing ${(typed.ms / base).toFixed(2)}×)`);
  console.log(`  on the device: ${JSON.stringify(device.counts)}`);
  for (const [label, d] of [["left alone", device], ["typing", typed]]) {
    console.log(`  ${label}: progress on the sync mark in ${d.shown} of ${d.samples} samples while it ran (last: "${d.lastText}"); longest gap between painted frames ${f(d.gaps.max)} ms, ${d.gaps.over50} gaps over 50 ms`);
  }
  console.log(`  till keystroke (real keys) until painted while it ran: median ${f(median(typed.keys))} ms, p95 ${f(p95(typed.keys))} ms over ${typed.keys.length}; bare frame median ${f(median(typed.bare))} ms, p95 ${f(p95(typed.bare))} ms`);
  curve.add("whole shop on the device, s", size, device.ms / 1000);
  curve.add("bare REST pages and bulkPut, s", size, base / 1000);
  curve.add("longest frame gap, ms", size, device.gaps.max);
  curve.add("till keystroke while it ran, p95 ms", size, p95(typed.keys));
}
curve.print();
await browser.close();
server.close();
