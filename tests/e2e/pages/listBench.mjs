// Benchmark (not a test): the repair, stock and customer lists with 20,000 rows each (opened on a
// full page load right after start-up until the first rows are painted, and each search
// keystroke), and a 2,000-row inventory CSV import, in headless Chromium.
// The rows are written straight into this device's database, as a pull would leave them, and the
// lists run with the browser reporting itself offline, so only this device's data is filtered.
// A keystroke is measured from the key until the list shows the rows of the new text (its
// `data-query`) and the next frame is painted; where a page waits after the last key (a build
// whose list still waits, or a back-end search), also from the moment that wait ends (the page's
// own timer firing). Beside it, the same wait for a painted frame with no key pressed: one frame
// at that moment. The lists draw only the rows in view, so "rows shown" counts those (and two
// spacer rows). Seeding and every wait have limits, so a run at 100,000 rows ends either way.
// Beside each list's first rows, a bare read of the same 100 rows by the same index, asked at the
// same moment, is the baseline: what the page could do at best with the other reads under way.
// Run: tests/e2e/till/with-backend.sh nice node tests/e2e/pages/listBench.mjs
import { writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { growthCurves } from "../lib/curve.mjs";
import { env, launchBrowser, serveWeb, signIn } from "../till/harness.mjs";

const origin = `http://127.0.0.1:${env.webPort}`;
const SHOP = "5e3d0000-0000-4000-8000-000000000001";
// PAGE_BENCH_ROWS=5000,20000,100000 runs each size in turn: the curve.
const SIZES = (process.env.PAGE_BENCH_ROWS ?? "20000").split(",").map(Number);
const IMPORT_ROWS = 2_000;
const only = new Set((process.env.PAGE_BENCH_ONLY ?? "repairs,inventory,customers,import").split(","));
const load = () => loadavg().map((l) => l.toFixed(2)).join(" ");
const at = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(p * s.length))];
};
// Each figure's median (and p95 where a goal names it) at every size, printed as curves at the end.
const curve = growthCurves();

const server = await serveWeb(env.webDir, env.webPort);
const browser = await launchBrowser();
const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
// Offline when asked for (through sessionStorage, so a reload keeps it); the page's search timers
// (80 ms and 300 ms) note when they fire.
await context.addInitScript(() => {
  if (sessionStorage.getItem("page-bench-offline")) Object.defineProperty(Navigator.prototype, "onLine", { configurable: true, get: () => false });
  const plain = window.setTimeout;
  window.setTimeout = function (fn, ms, ...rest) {
    if (typeof fn === "function" && (ms === 80 || ms === 300)) {
      return plain.call(this, (...args) => {
        window.__searchTimerFired = performance.now();
        return fn(...args);
      }, ms, ...rest);
    }
    return plain.call(this, fn, ms, ...rest);
  };
});
const page = await context.newPage();
page.on("pageerror", (e) => console.error("page error:", e.message));
await signIn(page, origin);
await page.goto(`${origin}/pos`);
await page.getByTestId("till").waitFor();

// Rows are written a chunk at a time, each chunk in its own transaction, so a 100,000-row shop
// never holds the browser's memory in one go.
const SEED_CHUNK = 10_000;
for (const ROWS of SIZES) {
  // Offline before the rows are written: an online page (the online import's) would drop stock
  // items that say they are synced but that the back-end does not have.
  await page.evaluate(() => sessionStorage.setItem("page-bench-offline", "1"));
  await page.reload();
  // The three stores filled: repairs, stock items and customers of the demo shop.
  for (let from = 0; from < ROWS; from += SEED_CHUNK) await page.evaluate(
    async ({ shop, from, n, clear }) => {
      const FIRST = ["Amelia", "Oliver", "Isla", "George", "Ava", "Harry", "Mia", "Noah", "Sophie", "Jack", "Grace", "Leo", "Freya", "Oscar", "Lily", "Arthur"];
      const LAST = ["Smith", "Jones", "Taylor", "Brown", "Williams", "Wilson", "Evans", "Thomas", "Roberts", "Walker", "Wright", "Hughes", "Green", "Hall"];
      const DEVICES = [["Apple", "iPhone 13"], ["Apple", "iPhone 12 Pro"], ["Samsung", "Galaxy S21"], ["Google", "Pixel 7"], ["Apple", "iPad Air"], ["Samsung", "Galaxy A52"], ["Motorola", "Moto G54"], ["Sony", "Xperia 10"]];
      const STATUSES = ["booked_in", "in_progress", "awaiting_parts", "ready", "collected"];
      const COLOURS = ["Black", "White", "Blue", "Red", "Green", "Silver"];
      const KINDS = ["Screen", "Battery", "Case", "Cable", "Charger", "Glass", "Camera", "Speaker", "Charging Port", "Back Cover"];
      const hex = (i) => (i % 65536).toString(16).padStart(4, "0");
      const bookkeeping = { _syncStatus: "synced", _localOnly: false };
      const day = Date.now() - 400 * 86_400_000;
      const repairs = Array.from({ length: n }, (_, k) => {
        const i = from + k;
        const at = new Date(day + i * 1_700_000).toISOString();
        const [make, model] = DEVICES[i % DEVICES.length];
        return {
          id: crypto.randomUUID(), shop_id: shop, ticket_number: `TKT-${String(100000 + i).slice(-6)}-${hex(i * 7919)}`,
          customer_first_name: FIRST[i % 16], customer_last_name: LAST[(i * 7) % 14], mobile: `07700${String(900000 + i).slice(-6)}`,
          imei: String(350000000000000 + i * 37), device_make: make, device_model: model, colour: COLOURS[i % 6],
          status: STATUSES[i % 5], created_at: at, updated_at: at, items: [{ name: "Screen repair", price: 89, qty: 1 }], amount_paid: i % 3 ? 0 : 89,
          _modifiedAt: at, ...bookkeeping,
        };
      });
      const items = Array.from({ length: n }, (_, k) => from + k).map((i) => ({
        id: crypto.randomUUID(), shop_id: shop, item_name: `${DEVICES[i % 8][0]} ${DEVICES[i % 8][1]} ${KINDS[Math.floor(i / 8) % 10]} ${COLOURS[i % 6]} ${i}`,
        barcode: String(5_000_000_000_000 + i), category: i % 3 ? "Parts" : "Accessories", cost_price: 2 + (i % 30), retail_price: 5 + (i % 90),
        stock_level: i % 12, low_stock_threshold: 5, custom_metadata: { stock_tracking: "counted" }, description: `Model ${i % 300}`,
        supplier_name: `Supplier ${i % 40}`, tax_included: true, _modifiedAt: new Date().toISOString(), ...bookkeeping,
      }));
      const customers = Array.from({ length: n }, (_, k) => {
        const i = from + k;
        const first = FIRST[i % 16];
        const last = LAST[(i * 5) % 14];
        return {
          id: crypto.randomUUID(), shop_id: shop, name: `${first} ${last}`, first_name: first, last_name: last, mobile: `07800${String(100000 + i).slice(-6)}`,
          email: `${first.toLowerCase()}.${last.toLowerCase()}${i}@example.com`, contacts: [], repair_count: i % 7, total_spend: (i % 50) * 10,
          last_visit: new Date(day + i * 1_500_000).toISOString(), created_at: new Date(day + i * 1_000_000).toISOString(), _modifiedAt: new Date().toISOString(), ...bookkeeping,
        };
      });
      const db = await new Promise((ok, bad) => {
        const r = indexedDB.open("HalvorinePOSDB");
        r.onsuccess = () => ok(r.result);
        r.onerror = () => bad(r.error);
      });
      await new Promise((ok, bad) => {
        const tx = db.transaction(["repairs", "inventory", "customers"], "readwrite");
        if (clear) for (const name of ["repairs", "inventory", "customers"]) tx.objectStore(name).clear();
        for (const row of repairs) tx.objectStore("repairs").put(row);
        for (const row of items) tx.objectStore("inventory").put(row);
        for (const row of customers) tx.objectStore("customers").put(row);
        tx.oncomplete = ok;
        tx.onerror = () => bad(tx.error);
      });
      db.close();
    },
    { shop: SHOP, from, n: Math.min(SEED_CHUNK, ROWS - from), clear: from === 0 },
  );
  await page.evaluate(() => sessionStorage.setItem("page-bench-offline", "1"));

  const stats = (xs) => `median ${at(xs, 0.5).toFixed(1)} ms, p95 ${at(xs, 0.95).toFixed(1)} ms, max ${at(xs, 1).toFixed(1)} ms over ${xs.length}`;

  /** Types each query a character at a time into the page's search box, as described at the top. */
  async function keystrokes(searchSelector, listSelector, queries, rounds) {
    return page.evaluate(
      async ({ searchSelector, listSelector, queries, rounds }) => {
        const input = document.querySelector(searchSelector);
        const list = () => document.querySelector(listSelector);
        const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
        const tick = () => new Promise((r) => { const c = new MessageChannel(); c.port1.onmessage = () => r(); c.port2.postMessage(0); });
        const pause = (ms) => new Promise((r) => setTimeout(r, ms + 1));
        const type = async (text) => {
          const committed = new Promise((r, bad) => {
            const limit = setTimeout(() => (mo.disconnect(), bad(new Error(`no results for "${text}" within 60 s`))), 60_000);
            const check = () => list()?.dataset.query === text && (mo.disconnect(), clearTimeout(limit), r(performance.now()));
            const mo = new MutationObserver(check);
            mo.observe(document.body, { attributes: true, attributeFilter: ["data-query"], subtree: true });
          });
          window.__searchTimerFired = null;
          const t0 = performance.now();
          setValue.call(input, text);
          input.dispatchEvent(new Event("input", { bubbles: true }));
          await new Promise((r) => requestAnimationFrame(() => r()));
          await tick();
          const typed = performance.now() - t0;
          const t1 = await committed;
          const fired = window.__searchTimerFired ?? t0;
          await new Promise((r) => requestAnimationFrame(() => r()));
          await tick();
          const now = performance.now();
          return { typed, commit: t1 - fired, painted: now - fired, fromKey: now - t0, rows: list().querySelectorAll("tbody tr").length };
        };
        // The baseline: the same wait for the next painted frame with no key pressed, at that moment.
        const bareFrame = async () => {
          const t0 = performance.now();
          await new Promise((r) => requestAnimationFrame(() => r()));
          await tick();
          return performance.now() - t0;
        };
        const out = { typed: [], commit: [], painted: [], fromKey: [], rows: [], bare: [] };
        for (let round = 0; round < rounds; round++) {
          for (const q of queries) {
            for (let n = 1; n <= q.length; n++) {
              const m = { ...(await type(q.slice(0, n))) };
              await pause(60);
              m.bare = await bareFrame();
              for (const k of Object.keys(out)) out[k].push(m[k]);
              await pause(60);
            }
            await type("");
            await pause(120);
          }
        }
        return out;
      },
      { searchSelector, listSelector, queries, rounds },
    );
  }

  /**
   * With PAGE_BENCH_PROFILE set, the functions that took the most time while `run` ran: the
   * keystrokes, or with PAGE_BENCH_PROFILE=open the opening of the pages.
   */
  async function profiled(run, what = "keys") {
    if (process.env.PAGE_BENCH_TRACE === what) return traced(run);
    if ((process.env.PAGE_BENCH_PROFILE === "open") !== (what === "open") || !process.env.PAGE_BENCH_PROFILE) return run();
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.start");
    const result = await run();
    const { profile } = await cdp.send("Profiler.stop");
    // PAGE_BENCH_PROFILE_FILE keeps the whole profile (a .cpuprofile), for the browser's performance panel.
    if (process.env.PAGE_BENCH_PROFILE_FILE) writeFileSync(process.env.PAGE_BENCH_PROFILE_FILE, JSON.stringify(profile));
    const self = new Map();
    const byId = new Map(profile.nodes.map((n) => [n.id, n]));
    profile.samples.forEach((id, i) => {
      const n = byId.get(id);
      const key = `${n.callFrame.functionName || "(anon)"} ${n.callFrame.url.split("/").pop()}:${n.callFrame.lineNumber}:${n.callFrame.columnNumber}`;
      self.set(key, (self.get(key) ?? 0) + (profile.timeDeltas[i] ?? 0) / 1000);
    });
    for (const [k, v] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 20)) console.log(v.toFixed(1).padStart(8), "ms", k);
    await cdp.detach();
    return result;
  }

  /**
   * With PAGE_BENCH_TRACE=keys (or =open), a Chromium trace of `run` instead: the page thread's own
   * time by kind of work (script, style, layout, paint and the rest), each event less the events
   * inside it, so the browser's work beside the page's scripts shows too.
   */
  async function traced(run) {
    await browser.startTracing(page, { categories: ["devtools.timeline", "disabled-by-default-devtools.timeline", "v8", "blink.user_timing"] });
    const result = await run();
    const trace = await browser.stopTracing();
    // PAGE_BENCH_TRACE_FILE keeps the whole trace, for the browser's performance panel.
    if (process.env.PAGE_BENCH_TRACE_FILE) writeFileSync(process.env.PAGE_BENCH_TRACE_FILE, trace);
    const { traceEvents } = JSON.parse(trace.toString());
    const main = traceEvents.find((e) => e.name === "thread_name" && e.args?.name === "CrRendererMain");
    const spans = traceEvents
      .filter((e) => e.ph === "X" && e.pid === main?.pid && e.tid === main?.tid && e.dur > 0)
      .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
    const self = new Map();
    const open = [];
    for (const e of spans) {
      while (open.length && open[open.length - 1].ts + open[open.length - 1].dur <= e.ts) open.pop();
      const parent = open[open.length - 1];
      if (parent) self.set(parent.name, (self.get(parent.name) ?? 0) - Math.min(e.dur, parent.ts + parent.dur - e.ts) / 1000);
      self.set(e.name, (self.get(e.name) ?? 0) + e.dur / 1000);
      open.push(e);
    }
    for (const [k, v] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 25)) console.log(v.toFixed(1).padStart(8), "ms", k);
    return result;
  }

  function report(name, m) {
    console.log(`${name}: keystroke until the box is painted: ${stats(m.typed)}`);
    console.log(`${name}: search applied until its results are committed: ${stats(m.commit)}`);
    console.log(`${name}: search applied until the next frame is painted: ${stats(m.painted)}`);
    console.log(`${name}: keystroke until its results are painted (the page's wait after the last key included): ${stats(m.fromKey)}`);
    console.log(`${name}: baseline, the next painted frame with no key pressed: ${stats(m.bare)}`);
    console.log(`${name}: rows shown per keystroke from ${Math.min(...m.rows)} to ${Math.max(...m.rows)}; load average ${load()}`);
    const list = name.split(" ")[0];
    curve.add(`${list}: keystroke until its results are painted, median ms`, ROWS, at(m.fromKey, 0.5));
    curve.add(`${list}: keystroke until its results are painted, p95 ms`, ROWS, at(m.fromKey, 0.95));
    curve.add(`${list}: baseline, a painted frame with no key pressed, median ms`, ROWS, at(m.bare, 0.5));
  }

  // From the moment the page's own frame is in the document: the first rows, their paint, the whole
  // list read, and the longest gap between two painted frames meanwhile (one frame is 16.7 ms; a
  // longer gap is work that held the page up). `list` names the page, its rows, the index its first
  // screen is read by (the baseline reads the same 100 rows bare by it) and how to tell the whole
  // list is in: the repairs heading counts every repair, the other lists name the rows they hold.
  const LISTS = {
    repairs: { page: ".repairs-page", row: '[data-testid="repair-row"]', store: "repairs", index: "[shop_id+created_at]", direction: "prev", count: "heading" },
    inventory: { page: ".inventory", row: ".inventory-table tbody tr:not([aria-hidden])", store: "inventory", index: "[shop_id+item_name]", direction: "next", count: ".inventory-table tbody" },
    customers: { page: '[data-testid="customers-page"]', row: ".customers-table tbody tr:not([aria-hidden])", store: "customers", index: "[shop_id+last_visit]", direction: "prev", count: ".customers-table tbody" },
  };
  const measureOpen = (rows, name = "repairs") =>
    page.evaluate(async ({ rows, shop, list }) => {
      // Every wait gives up after a limit, so a page that never gets there ends the run with a cause.
      const wait = async (test, what, limitMs = 180_000) => {
        const until = performance.now() + limitMs;
        while (!test()) {
          if (performance.now() > until) throw new Error(`${list.store} (${rows}): no ${what} within ${limitMs / 1000} s`);
          await new Promise((r) => setTimeout(r, 1));
        }
      };
      // The baseline's own connection, opened beforehand: the same first 100 rows read bare by the
      // same index, asked the moment the page is shown.
      const idb = await new Promise((ok) => {
        const open = indexedDB.open("HalvorinePOSDB");
        open.onsuccess = () => ok(open.result);
      });
      await wait(() => document.querySelector(list.page), "page", 120_000);
      const shown = performance.now();
      const bare = new Promise((ok) => {
        const range = IDBKeyRange.bound([shop, ""], [shop, "\uffff"]);
        const store = idb.transaction(list.store).objectStore(list.store);
        // A build without that index (an older one, as a baseline) is read by shop.
        const req = store.indexNames.contains(list.index)
          ? store.index(list.index).openCursor(range, list.direction)
          : store.index("shop_id").openCursor(IDBKeyRange.only(shop));
        let n = 0;
        req.onsuccess = () => {
          const c = req.result;
          if (c && ++n < 100) return c.continue();
          idb.close();
          ok(performance.now() - shown);
        };
      });
      let last = shown;
      let longest = 0;
      let running = true;
      const frame = (t) => {
        longest = Math.max(longest, t - last);
        last = t;
        if (running) requestAnimationFrame(frame);
      };
      requestAnimationFrame((t) => {
        last = t;
        requestAnimationFrame(frame);
      });
      const held = () =>
        list.count === "heading"
          ? Number(/\((\d+)\)/.exec(document.querySelector(".repairs-count")?.textContent ?? "")?.[1])
          : Number(document.querySelector(list.count)?.dataset.windowedRows ?? 0);
      // A drawn row of the list, not the one cell that says it is loading.
      await wait(() => [...document.querySelectorAll(list.row)].some((r) => list.count === "heading" || r.querySelectorAll("td").length > 1), "first rows");
      const firstRows = performance.now();
      await new Promise((r) => requestAnimationFrame(() => r()));
      const painted = performance.now();
      await wait(() => held() >= rows, "whole list");
      const complete = performance.now();
      await new Promise((r) => setTimeout(r, 300));
      running = false;
      return { firstRows, painted, toPaint: painted - shown, toComplete: complete - shown, longest, bare: await bare };
    }, { rows, shop: SHOP, list: LISTS[name] });
  const reportOpen = (name, how, ms) => {
    console.log(`${name} (${ROWS}), ${how}: page shown until the first rows are painted: ${stats(ms.map((p) => p.toPaint))}`);
    console.log(`${name} (${ROWS}), ${how}: baseline, the same 100 rows read bare at that moment: ${stats(ms.map((p) => p.bare))}`);
    console.log(`${name} (${ROWS}), ${how}: page shown until the whole list is read: ${stats(ms.map((p) => p.toComplete))}`);
    console.log(`${name} (${ROWS}), ${how}: longest gap between painted frames meanwhile: ${stats(ms.map((p) => p.longest))}; load average ${load()}`);
    const median = (f) => at(ms.map(f), 0.5);
    curve.add(`${name}, ${how}: first rows painted, median ms`, ROWS, median((p) => p.toPaint));
    curve.add(`${name}, ${how}: baseline, the same 100 rows read bare, median ms`, ROWS, median((p) => p.bare));
    curve.add(`${name}, ${how}: whole list read, median ms`, ROWS, median((p) => p.toComplete));
    curve.add(`${name}, ${how}: longest gap between frames, median ms`, ROWS, median((p) => p.longest));
  };
  /**
   * The whole list's baseline: the shop's rows of the list's store read bare in one request (what
   * the page avoids, as it decodes them all in one go on the page's thread), three times with the
   * page at rest, after the page's own figures.
   */
  async function bareWholeRead(name) {
    const ms = await page.evaluate(async ({ shop, store }) => {
      const idb = await new Promise((ok, bad) => {
        const r = indexedDB.open("HalvorinePOSDB");
        r.onsuccess = () => ok(r.result);
        r.onerror = () => bad(r.error);
      });
      const out = [];
      for (let i = 0; i < 3; i++) {
        await new Promise((r) => setTimeout(r, 300));
        const t0 = performance.now();
        await new Promise((ok, bad) => {
          const req = idb.transaction(store).objectStore(store).index("shop_id").getAll(shop);
          req.onsuccess = () => ok(req.result.length);
          req.onerror = () => bad(req.error);
        });
        out.push(performance.now() - t0);
      }
      idb.close();
      return out;
    }, { shop: SHOP, store: LISTS[name].store });
    console.log(`${name} (${ROWS}): baseline, the whole list read bare in one request: ${stats(ms)}`);
    curve.add(`${name}: baseline, the whole list read bare in one request, median ms`, ROWS, at(ms, 0.5));
  }

  /** The page opened by a full load right after start-up, five times. */
  async function openedOnLoad(name, path) {
    const paints = [];
    await profiled(async () => {
      for (let i = 0; i < 5; i++) {
        await page.goto(`${origin}${path}`);
        paints.push(await measureOpen(ROWS, name));
      }
    }, "open");
    reportOpen(name, "page load", paints);
    await bareWholeRead(name);
  }

  if (only.has("repairs")) {
    await page.goto(`${origin}/repairs`);
    await page.getByTestId("repair-row").first().waitFor({ timeout: 120_000 });
    const paints = [];
    await profiled(async () => {
      for (let i = 0; i < 5; i++) {
        await page.reload();
        paints.push(await measureOpen(ROWS));
      }
    }, "open");
    console.log(`repairs (${ROWS}): page load until the first rows are in the page: ${stats(paints.map((p) => p.firstRows))}`);
    console.log(`repairs (${ROWS}): page load until the first rows are painted: ${stats(paints.map((p) => p.painted))}; load average ${load()}`);
    reportOpen("repairs", "page load", paints);
    await bareWholeRead("repairs");
    const inApp = [];
    for (let i = 0; i < 5; i++) {
      await page.evaluate(() => {
        history.pushState({}, "", "/pos");
        dispatchEvent(new PopStateEvent("popstate"));
      });
      await page.getByTestId("till").waitFor();
      const t0 = await page.evaluate(() => {
        window.__openedAt = performance.now();
        history.pushState({}, "", "/repairs");
        dispatchEvent(new PopStateEvent("popstate"));
        return window.__openedAt;
      });
      const m = await measureOpen(ROWS);
      inApp.push({ ...m, fromTill: m.painted - t0 });
    }
    console.log(`repairs (${ROWS}): opened from the till until the first rows are painted: ${stats(inApp.map((p) => p.fromTill))}; load average ${load()}`);
    reportOpen("repairs", "opened from the till", inApp);
    const m = await profiled(() => keystrokes(".repairs-search", '.repairs-table', ["amelia smith", "07700912", "galaxy s21", "tkt-1234"], 2));
    report(`repairs (${ROWS})`, m);
  }

  if (only.has("inventory")) {
    await openedOnLoad("inventory", "/inventory");
    await page.locator(".inventory-table tbody tr").nth(10).waitFor({ timeout: 120_000 });
    const m = await profiled(() => keystrokes('.inventory-filters input[type="search"]', ".inventory-table", ["samsung battery", "iphone 13 glass black", "5000000001234", "supplier 12"], 1));
    report(`inventory (${ROWS})`, m);
  }

  if (only.has("customers")) {
    await openedOnLoad("customers", "/customers");
    await page.locator(".customers-table tbody tr").nth(10).waitFor({ timeout: 120_000 });
    const m = await profiled(() => keystrokes('[data-testid="customers-page"] input[type="search"]', ".customers-table", ["oliver jones", "07800123", "grace.hall", "sophie"], 1));
    report(`customers (${ROWS})`, m);
  }

  if (only.has("import")) {
    for (const mode of (process.env.PAGE_BENCH_IMPORT ?? "offline,online").split(",")) {
      await page.evaluate((m) => (m === "offline" ? sessionStorage.setItem("page-bench-offline", "1") : sessionStorage.removeItem("page-bench-offline")), mode);
      await page.goto(`${origin}/inventory`);
      await page.locator(".inventory-table tbody tr").nth(10).waitFor({ timeout: 120_000 });
      const ms = await profiled(() => page.evaluate(
        async ({ rows, mode, shop }) => {
          const lines = ["item_name,barcode,category,cost_price,retail_price,stock_level,supplier_name"];
          for (let i = 0; i < rows; i++) lines.push(`"Imported ${mode} part, ${i}",IMP-${mode}-${i},Parts,${2 + (i % 9)},${9 + (i % 40)},${i % 15},"Bench ""Wholesale"" Ltd"`);
          const input = document.querySelector('[data-testid="inventory-import"]');
          const dt = new DataTransfer();
          dt.items.add(new File([lines.join("\r\n")], "stock.csv", { type: "text/csv" }));
          // The list draws only the rows in view: its body names how many rows it holds. Online, the
          // pull drops the rows written straight into this device (the back-end has none of them).
          const held = () => Number(document.querySelector(".inventory-table tbody")?.dataset.windowedRows ?? 0);
          const before = held();
          const t0 = performance.now();
          input.files = dt.files;
          input.dispatchEvent(new Event("change", { bubbles: true }));
          const until = async (test, what) => {
            const limit = performance.now() + 600_000;
            while (!test()) {
              if (performance.now() > limit) throw new Error(`import: ${what} not within 600 s`);
              await new Promise((r) => setTimeout(r, 5));
            }
          };
          await until(() => document.querySelector(".inventory-progress"), "progress shown");
          await until(() => !document.querySelector(".inventory-progress"), "import ended");
          const done = performance.now() - t0;
          // The page reloads its list once the import has ended.
          const heldAtEnd = held();
          await until(() => held() !== heldAtEnd || held() >= before + rows, "imported rows listed");
          const listed = performance.now() - t0;
          // The baseline: the same rows and a queue entry each written bare in one IndexedDB
          // transaction at this moment (what an import must at least do), then taken away again.
          const idb = await new Promise((ok, bad) => {
            const r = indexedDB.open("HalvorinePOSDB");
            r.onsuccess = () => ok(r.result);
            r.onerror = () => bad(r.error);
          });
          const now = new Date().toISOString();
          const bareRows = lines.slice(1).map((line, i) => ({
            id: crypto.randomUUID(), shop_id: shop, item_name: `Bare ${mode} part, ${i}`, barcode: `BARE-${mode}-${i}`, category: "Parts",
            cost_price: 2 + (i % 9), retail_price: 9 + (i % 40), stock_level: i % 15, supplier_name: 'Bench "Wholesale" Ltd', _syncStatus: "pending", _localOnly: true, _modifiedAt: now,
          }));
          const bareEntries = bareRows.map(({ _syncStatus, _localOnly, _modifiedAt, ...row }) => ({
            id: crypto.randomUUID(), table: "inventory", operation: "insert", recordId: row.id, payload: row, createdAt: now, attempts: 0, shop_id: shop, waiting: true,
          }));
          const write = (work) => new Promise((ok, bad) => {
            const tx = idb.transaction(["inventory", "syncQueue"], "readwrite");
            work(tx.objectStore("inventory"), tx.objectStore("syncQueue"));
            tx.oncomplete = ok;
            tx.onerror = () => bad(tx.error);
          });
          const t1 = performance.now();
          await write((items, queue) => {
            for (const r of bareRows) items.put(r);
            for (const e of bareEntries) queue.put(e);
          });
          const bare = performance.now() - t1;
          await write((items, queue) => {
            for (const r of bareRows) items.delete(r.id);
            for (const e of bareEntries) queue.delete(e.id);
          });
          idb.close();
          return { done, listed, bare };
        },
        { rows: IMPORT_ROWS, mode, shop: SHOP },
      ));
      console.log(`inventory import of ${IMPORT_ROWS} rows (${mode}, ${ROWS} items already here): ${(ms.done / 1000).toFixed(2)} s until done, ${(ms.listed / 1000).toFixed(2)} s until the last row is listed; baseline, the same rows and their queue entries written bare in one transaction: ${(ms.bare / 1000).toFixed(2)} s; load average ${load()}`);
      curve.add(`import of ${IMPORT_ROWS} rows (${mode}): until done, s`, ROWS, ms.done / 1000);
      curve.add(`import of ${IMPORT_ROWS} rows (${mode}): until the last row is listed, s`, ROWS, ms.listed / 1000);
      curve.add(`import of ${IMPORT_ROWS} rows (${mode}): baseline, written bare, s`, ROWS, ms.bare / 1000);
    }
  }
}

curve.print();
await browser.close();
server.close();
