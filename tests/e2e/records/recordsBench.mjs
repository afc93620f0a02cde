// Benchmark (not a test): the analytics engine over 100,000 sales of three lines in headless
// Chromium, beside one bare pass over the same rows adding line totals and costs; the statistics
// page opened on a year of a busy shop (50,000 sales): first figures painted (from the kept day totals
// kept in the background once the sales are on the device, the time that takes on the till and its
// longest frame gap) and the longest gap between painted frames meanwhile, beside a
// bare read of a year of kept day totals and of the same rows from this device's database;
// and the sales records list of the same 50,000 sales, each search keystroke sent as a real key until
// its results are painted, beside the next painted frame with no key.
// The sales are written straight into this device's database and the pages run with the browser
// reporting itself offline, so only this device's data is read.
// Run: tests/e2e/till/with-backend.sh nice node tests/e2e/records/recordsBench.mjs
// RECORDS_BENCH_ONLY=keys: only the sales records' keystrokes (the engine and the statistics page's
// openings are skipped; the sales are still written and their days kept first).
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { env, launchBrowser, repoRoot, serveWeb, signIn } from "../till/harness.mjs";
import { addDemoDirector, DIRECTOR_PIN } from "./director.mjs";

const origin = `http://127.0.0.1:${env.webPort}`;
const SHOP = "5e3d0000-0000-4000-8000-000000000001";
const load = () =>
  loadavg()
    .map((l) => l.toFixed(2))
    .join(" ");
const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const at = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return `median ${at(0.5).toFixed(1)} ms, p95 ${at(0.95).toFixed(1)} ms, max ${s[s.length - 1].toFixed(1)} ms over ${s.length}`;
};

const out = join(mkdtempSync(join(tmpdir(), "records-bench-")), "engine.js");
execFileSync(
  join(repoRoot, "web/node_modules/.bin/rolldown"),
  [join(repoRoot, "tests/e2e/records/engineBundle.ts"), "--file", out, "--format", "iife"],
  {
    cwd: join(repoRoot, "web"),
    stdio: "ignore",
  },
);
const engine = readFileSync(out, "utf8");

const server = await serveWeb(env.webDir, env.webPort);
const browser = await launchBrowser();
const context = await browser.newContext({
  viewport: { width: 1280, height: 900 },
});
// RECORDS_BENCH_PROFILE=stats: every message to and from the statistics worker, with its time.
if (process.env.RECORDS_BENCH_PROFILE === "stats")
  await context.addInitScript(() => {
    const log = (globalThis.statsMessages = []);
    const Real = globalThis.Worker;
    globalThis.Worker = class extends Real {
      constructor(...args) {
        super(...args);
        log.push(["worker made", performance.now()]);
        this.addEventListener("message", (e) => log.push([`answer ${e.data?.id}`, performance.now()]));
      }
      postMessage(message, ...rest) {
        log.push([`${message?.kind} ${message?.id}`, performance.now()]);
        return super.postMessage(message, ...rest);
      }
    };
  });
await context.addInitScript(() => {
  // The longest gap between painted frames from now until the answered function is called, and
  // when it ended (milliseconds from now).
  globalThis.watchFrames = () => {
    const from = performance.now();
    let last = from;
    let longest = 0;
    let at = 0;
    let running = true;
    const frame = (t) => {
      if (t - last > longest) {
        longest = t - last;
        at = t - from;
      }
      last = t;
      if (running) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    return () => {
      running = false;
      return { longest, at };
    };
  };
  if (sessionStorage.getItem("records-bench-offline"))
    Object.defineProperty(Navigator.prototype, "onLine", {
      configurable: true,
      get: () => false,
    });
});
const page = await context.newPage();
page.on("pageerror", (e) => console.error("page error:", e.message));
await addDemoDirector();
await signIn(page, origin, DIRECTOR_PIN);
// A director lands on the dashboard; the engine's figures are measured from the till.
await page.goto(`${origin}/pos`);
await page.getByText("Salesperson:").waitFor({ timeout: 120_000 });
await page.addScriptTag({ content: engine });

const only = process.env.RECORDS_BENCH_ONLY ?? "";
const runs = (part) => !only || only === part;

// 1. The engine alone, on the page's thread: as the statistics page asks for it (without the single
// sales and the sold lines), with everything, and the page's insights; beside a bare pass.
if (runs("engine")) {
  const engineTimes = await page.evaluate(() => {
    const { busyShop, computeSalesAnalytics, computeStatsInsights } = globalThis.recordsBench;
    const shop = busyShop(100_000);
    const shown = { ...shop, withSales: false, withSoldLines: false };
    const bare = () => {
      let gross = 0;
      let cost = 0;
      for (const tx of shop.transactions)
        for (const l of tx.items) {
          gross += typeof l.line_total === "number" ? l.line_total : l.unit_price * l.qty;
          cost += (l.cost_price ?? 0) * l.qty;
        }
      return gross - cost;
    };
    const runs = {
      bare,
      analytics: () => computeSalesAnalytics(shown),
      insights: () => computeStatsInsights(shown),
      everything: () => computeSalesAnalytics(shop),
    };
    // Each kind in its own rounds, the one with everything last: the garbage of its objects for every
    // sale and line would otherwise weigh on the rounds after it.
    const times = {};
    for (const [k, run] of Object.entries(runs)) {
      times[k] = [];
      for (let i = 0; i < 8; i++) {
        const t = performance.now();
        run();
        times[k].push(performance.now() - t);
      }
      times[k] = times[k].slice(2);
    }
    return times;
  });
  console.log(`engine, 100,000 sales × 3 lines, load average ${load()}:`);
  console.log(`  bare pass over the rows: ${stats(engineTimes.bare)}`);
  console.log(`  computeSalesAnalytics as the statistics page asks: ${stats(engineTimes.analytics)}`);
  console.log(`  computeSalesAnalytics with the single sales and sold lines: ${stats(engineTimes.everything)}`);
  console.log(`  computeStatsInsights as the statistics page asks: ${stats(engineTimes.insights)}`);
}

// 2. A year of a busy shop in this device's database.
await page.evaluate(
  async ({ shop }) => {
    const { transactions } = globalThis.recordsBench.busyShop(50_000, new Date());
    const db = await new Promise((ok, bad) => {
      const r = indexedDB.open("HalvorinePOSDB");
      r.onsuccess = () => ok(r.result);
      r.onerror = () => bad(r.error);
    });
    await new Promise((ok, bad) => {
      const tx = db.transaction(["transactions"], "readwrite");
      for (const row of transactions)
        tx.objectStore("transactions").put({
          ...row,
          shop_id: shop,
          _syncStatus: "synced",
          _localOnly: false,
        });
      tx.oncomplete = ok;
      tx.onerror = () => bad(tx.error);
    });
    db.close();
    sessionStorage.setItem("records-bench-offline", "1");
  },
  { shop: SHOP },
);

/**
 * From the page's frame in the document until `ready` holds (and, when given, `then`, and after it
 * `last`): the time of each, and the longest gap between painted frames until `ready`, from then
 * until `then`, and from then until `last`.
 */
const measureOpen = (selector, ready, then = null, last = null) =>
  page.evaluate(
    async ({ selector, ready, then, last }) => {
      const wait = async (test) => {
        while (!test()) await new Promise((r) => setTimeout(r, 1));
      };
      await wait(() => document.querySelector(selector));
      const shown = performance.now();
      const frames = globalThis.watchFrames();
      await wait(() => document.querySelector(ready));
      await new Promise((r) => requestAnimationFrame(() => r()));
      const painted = performance.now() - shown;
      const { longest } = frames();
      if (!then) return { painted, longest };
      // The gaps from then on, while the detail fills.
      const later = globalThis.watchFrames();
      await wait(() => document.querySelector(then));
      await new Promise((r) => requestAnimationFrame(() => r()));
      const detail = performance.now() - shown;
      const detailGap = later().longest;
      if (!last) return { painted, longest, detail, detailGap };
      const after = globalThis.watchFrames();
      await wait(() => document.querySelector(last));
      await new Promise((r) => requestAnimationFrame(() => r()));
      return { painted, longest, detail, detailGap, whole: performance.now() - shown, wholeGap: after().longest };
    },
    { selector, ready, then, last },
  );

/** The same rows read bare from this device's database in one request, with the page at rest. */
const bareRead = () =>
  page.evaluate(async () => {
    const t = performance.now();
    const db = await new Promise((ok, bad) => {
      const r = indexedDB.open("HalvorinePOSDB");
      r.onsuccess = () => ok(r.result);
      r.onerror = () => bad(r.error);
    });
    const rows = await new Promise((ok, bad) => {
      const r = db.transaction(["transactions"]).objectStore("transactions").getAll();
      r.onsuccess = () => ok(r.result);
      r.onerror = () => bad(r.error);
    });
    db.close();
    return { time: performance.now() - t, rows: rows.length };
  });

/** One year of this shop's kept day totals read bare from this device's database in one request. */
const bareKeptRead = () =>
  page.evaluate(async (shop) => {
    const t = performance.now();
    const db = await new Promise((ok, bad) => {
      const r = indexedDB.open("HalvorinePOSDB");
      r.onsuccess = () => ok(r.result);
      r.onerror = () => bad(r.error);
    });
    const year = new Date().getFullYear();
    const rows = await new Promise((ok, bad) => {
      const range = IDBKeyRange.bound([shop, `${year}-01-01`], [shop, `${year}-12-31`]);
      const r = db.transaction(["dayTotals"]).objectStore("dayTotals").index("[shop_id+day]").getAll(range);
      r.onsuccess = () => ok(r.result);
      r.onerror = () => bad(r.error);
    });
    db.close();
    return { time: performance.now() - t, rows: rows.length };
  }, SHOP);

/** The page's processor profile started now when RECORDS_BENCH_PROFILE names this part, else null. */
async function startProfile(part, interval = 500) {
  if (process.env.RECORDS_BENCH_PROFILE !== part) return null;
  const cdp = await context.newCDPSession(page);
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval });
  await cdp.send("Profiler.start");
  return cdp;
}

/** A trace of the page started now when RECORDS_BENCH_PROFILE names this part, else null. */
async function startTrace(part) {
  if (process.env.RECORDS_BENCH_PROFILE !== part) return null;
  const cdp = await context.newCDPSession(page);
  const events = [];
  cdp.on("Tracing.dataCollected", ({ value }) => events.push(...value));
  await cdp.send("Tracing.start", { categories: "devtools.timeline,disabled-by-default-devtools.timeline", transferMode: "ReportEvents" });
  return { cdp, events };
}

/** The page's tasks of more than 50 ms in a trace, each with the kinds of work inside it that took longest. */
/** Ends a trace: its timed spans on the page's own thread (a worker's hold no frame), in order. */
async function endTrace(trace) {
  const done = new Promise((ok) => trace.cdp.once("Tracing.tracingComplete", ok));
  await trace.cdp.send("Tracing.end");
  await done;
  const main = trace.events.find((e) => e.ph === "M" && e.name === "thread_name" && e.args?.name === "CrRendererMain");
  return trace.events
    .filter((e) => e.ph === "X" && typeof e.dur === "number" && (!main || (e.pid === main.pid && e.tid === main.tid)))
    .sort((a, b) => a.ts - b.ts);
}

async function printLongTasks(trace) {
  const spans = await endTrace(trace);
  const tasks = spans.filter((e) => e.name === "RunTask" && e.dur > 50_000);
  for (const task of tasks.slice(0, 12)) {
    const inside = new Map();
    for (const e of spans)
      if (e.tid === task.tid && e !== task && e.ts >= task.ts && e.ts + e.dur <= task.ts + task.dur) {
        const d = e.args?.data;
        const what = d?.url ? `${e.name} ${d.functionName ?? ""} ${String(d.url).split("/").pop()}:${d.lineNumber ?? ""}` : e.name;
        inside.set(what, Math.max(inside.get(what) ?? 0, e.dur));
      }
    const top = [...inside]
      .sort((a, b) => b[1] - a[1])
      .slice(0, 6)
      .map(([w, d]) => `${w} ${(d / 1000).toFixed(0)}`)
      .join(", ");
    console.log(`  trace: a task of ${(task.dur / 1000).toFixed(0)} ms: ${top}`);
  }
  console.log(`  trace: ${tasks.length} tasks over 50 ms`);
}

/** The time of the page's own thread in a trace by kind of work (outermost of each kind), divided by `keys`. */
async function printWorkPerKey(trace, keys) {
  const spans = await endTrace(trace);
  // RECORDS_BENCH_TRACE_FILE: the page thread's spans written out, to look through by hand.
  if (process.env.RECORDS_BENCH_TRACE_FILE) writeFileSync(process.env.RECORDS_BENCH_TRACE_FILE, JSON.stringify(spans));
  const total = new Map();
  // A kind's time counts once where its spans nest inside one another.
  const openUntil = new Map();
  for (const e of spans) {
    if ((openUntil.get(e.name) ?? 0) > e.ts) continue;
    openUntil.set(e.name, e.ts + e.dur);
    total.set(e.name, (total.get(e.name) ?? 0) + e.dur);
  }
  for (const [name, us] of [...total].sort((a, b) => b[1] - a[1]).slice(0, 20))
    console.log(`  trace: ${(us / 1000 / keys).toFixed(2)} ms a key ${name}`);
}

/** A processor profile's busiest functions, or those of its longest run without a rest when `longestRun`. */
function printBusiest(profile, longestRun = false) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const frames = profile.samples.map((id) => byId.get(id).callFrame);
  let from = 0;
  let to = frames.length;
  if (longestRun) {
    const resting = (f) => f.functionName === "(idle)";
    let best = 0;
    for (let i = 0, start = 0, run = 0; i < frames.length; i++) {
      if (resting(frames[i])) {
        start = i + 1;
        run = 0;
        continue;
      }
      run += profile.timeDeltas[i] ?? 0;
      if (run > best) [best, from, to] = [run, start, i + 1];
    }
    console.log(`  profile: the longest run without a rest, ${(best / 1000).toFixed(0)} ms:`);
  }
  const self = new Map();
  for (let i = from; i < to; i++) {
    const f = frames[i];
    const key = `${f.functionName || "(anonymous)"} ${f.url.split("/").pop()}:${f.lineNumber}`;
    self.set(key, (self.get(key) ?? 0) + (profile.timeDeltas[i] ?? 0) / 1000);
  }
  for (const [key, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 25)) console.log(`  profile: ${ms.toFixed(0)} ms ${key}`);
}

// The till opened on the shop's sales as they came onto the device: the closed days' figures are
// kept in the background; timed from the till's frame until the last is kept, with the longest gap
// between painted frames on the till meanwhile.
await page.goto(`${origin}/pos`);
await page.getByTestId("till").waitFor({ timeout: 120_000 });
// RECORDS_BENCH_PROFILE=keeping: the page's processor profile meanwhile, the busiest functions of its longest run.
const keepingCdp = await startProfile("keeping");
const keeping = await page.evaluate(async (shop) => {
  const started = performance.now();
  const frames = globalThis.watchFrames();
  const db = await new Promise((ok, bad) => {
    const r = indexedDB.open("HalvorinePOSDB");
    r.onsuccess = () => ok(r.result);
    r.onerror = () => bad(r.error);
  });
  const ask = (store, make) =>
    new Promise((ok, bad) => {
      const r = make(db.transaction([store]).objectStore(store));
      r.onsuccess = () => ok(r.result);
      r.onerror = () => bad(r.error);
    });
  const oldest = await ask("transactions", (s) =>
    s.index("[shop_id+created_at]").openCursor(IDBKeyRange.bound([shop, ""], [shop, "\uffff"])),
  );
  // Every local day from the oldest sale's until yesterday.
  let closed = 0;
  const today = new Date();
  for (let d = new Date(oldest.value.created_at); ; d = new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1)) {
    const start = new Date(d.getFullYear(), d.getMonth(), d.getDate());
    if (start.getTime() >= new Date(today.getFullYear(), today.getMonth(), today.getDate()).getTime()) break;
    closed++;
  }
  let kept = 0;
  while (performance.now() - started < 120_000) {
    kept = await ask("dayTotals", (s) => s.index("[shop_id+day]").count(IDBKeyRange.bound([shop, ""], [shop, "\uffff"])));
    if (kept >= closed) break;
    await new Promise((r) => setTimeout(r, 50));
  }
  const { longest, at } = frames();
  db.close();
  return { time: performance.now() - started, longest, at, kept, closed };
}, SHOP);
if (keepingCdp) printBusiest((await keepingCdp.send("Profiler.stop")).profile, true);
console.log(`closed days kept in the background on the till, load average ${load()}:`);
console.log(
  `  ${keeping.kept} of ${keeping.closed} days kept ${keeping.time.toFixed(0)} ms after the till's frame (a start-up pause of 3 s first); longest gap between frames ${keeping.longest.toFixed(0)} ms (ending ${keeping.at.toFixed(0)} ms after the frame)`,
);

// Every opening finds the days kept: the first on the device as much as the later ones.
const opens = [];
const bareReads = [];
const keptReads = [];
for (let round = 0; round < (runs("stats") ? 4 : 0); round++) {
  await page.goto(`${origin}/pos`);
  await page.getByTestId("till").waitFor({ timeout: 120_000 });
  await page.evaluate(() =>
    sessionStorage.setItem(
      "halvorine-pos-page-state",
      JSON.stringify({
        stats: {
          state: { dateRange: "year", statsTab: "overview" },
          savedAt: Date.now(),
        },
      }),
    ),
  );
  // RECORDS_BENCH_PROFILE=stats: the page's processor profile of the last opening, its busiest functions.
  const cdp = round === 3 ? await startProfile("stats") : null;
  // RECORDS_BENCH_PROFILE=trace: the long tasks of the last opening.
  const trace = round === 3 ? await startTrace("trace") : null;
  const open = measureOpen(
    '[data-testid="stats-page"]',
    '[data-testid="stats-figures"]',
    '[data-testid="stats-category"]',
    // The whole period's run shown: the single sales under a category can be opened.
    '[data-testid="stats-categories"][data-sales-ready]',
  );
  await page.getByRole("navigation").getByRole("link", { name: "Stats" }).click();
  opens.push(await open);
  if (trace) await printLongTasks(trace);
  if (cdp) {
    const { profile } = await cdp.send("Profiler.stop");
    printBusiest(profile);
    printBusiest(profile, true);
    const messages = await page.evaluate(() => globalThis.statsMessages.filter(([, t]) => t > performance.now() - 30_000));
    const from = messages[0]?.[1] ?? 0;
    for (const [what, t] of messages)
      if (!/^(rows|answer) /.test(what) || what.endsWith(" 1") || what.endsWith(" 2"))
        console.log(`  message: +${(t - from).toFixed(0)} ms ${what}`);
    const last = (prefix) => messages.filter(([w]) => w.startsWith(prefix)).pop();
    console.log(
      `  message: last rows piece +${((last("rows")?.[1] ?? 0) - from).toFixed(0)} ms; last answer +${((last("answer")?.[1] ?? 0) - from).toFixed(0)} ms; opened until painted ${opens[opens.length - 1].painted.toFixed(0)} ms`,
    );
  }
  await page.waitForTimeout(1500);
  bareReads.push(await bareRead());
  keptReads.push(await bareKeptRead());
}
if (opens.length) {
  const [cold, ...warm] = opens;
  console.log(`stats page, a year of 50,000 sales, load average ${load()}:`);
  console.log(
    `  first opening on this device: first figures ${cold.painted.toFixed(0)} ms, gap ${cold.longest.toFixed(0)} ms, categories ${cold.detail.toFixed(0)} ms, gap meanwhile ${cold.detailGap.toFixed(0)} ms, whole period's run ${cold.whole.toFixed(0)} ms, gap meanwhile ${cold.wholeGap.toFixed(0)} ms`,
  );
  console.log(`  first figures painted from kept days: ${stats(warm.map((o) => o.painted))}`);
  console.log(`  longest gap between frames meanwhile: ${stats(warm.map((o) => o.longest))}`);
  console.log(`  categories painted: ${stats(warm.map((o) => o.detail))}`);
  console.log(`  longest gap between frames after the first figures until then: ${stats(warm.map((o) => o.detailGap))}`);
  console.log(`  whole period's run shown (single sales ready): ${stats(warm.map((o) => o.whole))}`);
  console.log(`  longest gap between frames after the categories until then: ${stats(warm.map((o) => o.wholeGap))}`);
  console.log(`  bare read of one year's ${keptReads[1].rows} kept day totals: ${stats(keptReads.slice(1).map((b) => b.time))}`);
  console.log(`  bare read of the same ${bareReads[0].rows} rows: ${stats(bareReads.map((b) => b.time))}`);
}

// 3. The sales records list of all 50,000, one search keystroke at a time.
await page.getByRole("navigation").getByRole("link", { name: "Sales Records" }).click();
await page.getByTestId("sales-records-page").getByRole("button", { name: "All", exact: true }).click();
await page.locator('[data-testid="sales-row"]').first().waitFor({ timeout: 120_000 });
// The whole period read and shown (its count still for a second and a half), so no load overlaps the keys.
const listed = await page.evaluate(async () => {
  const count = () => document.querySelector(".records-table tbody")?.dataset.windowedRows;
  let last = count();
  let stillSince = performance.now();
  while (performance.now() - stillSince < 1500) {
    await new Promise((r) => setTimeout(r, 100));
    const now = count();
    if (now !== last) [last, stillSince] = [now, performance.now()];
  }
  return last;
});
// Each key goes through the browser's input pipeline; it is timed from its keydown event until the
// list shows its query and the next frame is painted.
await page.evaluate(() => {
  const input = document.querySelector('input[aria-label="Search sales"]');
  const bench = (globalThis.recordsKeys = { times: [], scripts: [], painted: [], measuring: false });
  // When the list's new rows are in the document (the page's scripts for the key done), seen as the
  // table's query changes; and the frame that paints them, timed as the frame with no key is.
  let keyAt = null;
  new MutationObserver(() => {
    if (keyAt !== null && document.querySelector(".records-table")?.dataset.query === input.value) {
      const t0 = keyAt;
      bench.scripts.push(performance.now() - t0);
      requestAnimationFrame(() => setTimeout(() => bench.painted.push(performance.now() - t0), 0));
      keyAt = null;
    }
  }).observe(document.querySelector(".windowed-table"), { attributes: true, subtree: true, attributeFilter: ["data-query"] });
  document.addEventListener(
    "keydown",
    (e) => {
      if (!bench.measuring) return;
      const t0 = e.timeStamp;
      keyAt = t0;
      const check = () => {
        if (document.querySelector(".records-table")?.dataset.query !== input.value) return setTimeout(check, 0);
        requestAnimationFrame(() => setTimeout(() => bench.times.push(performance.now() - t0), 0));
      };
      setTimeout(check, 0);
    },
    true,
  );
});
const search = page.locator('input[aria-label="Search sales"]');
await search.click();
// RECORDS_BENCH_PROFILE=keys: the page's processor profile over the keystrokes, its busiest functions.
const keysCdp = await startProfile("keys", 200);
// RECORDS_BENCH_PROFILE=keystrace: a trace over the keystrokes, the page's thread's time a key by kind of work.
const keysTrace = await startTrace("keystrace");
for (const q of ["alex", "sam patel", "jo reed", "cases item"]) {
  for (const ch of q) {
    const before = await page.evaluate(() => {
      globalThis.recordsKeys.measuring = true;
      return globalThis.recordsKeys.times.length;
    });
    await page.keyboard.type(ch);
    await page.waitForFunction((n) => globalThis.recordsKeys.times.length > n, before, { timeout: 60_000 });
    await page.evaluate(() => (globalThis.recordsKeys.measuring = false));
    await page.waitForTimeout(80);
  }
  await search.fill("");
  await page.waitForTimeout(400);
}
const { times: keys, scripts: keyScripts, painted: keysPainted } = await page.evaluate(() => globalThis.recordsKeys);
if (keysCdp) printBusiest((await keysCdp.send("Profiler.stop")).profile);
if (keysTrace) await printWorkPerKey(keysTrace, keys.length);
// The baseline: from a moment at rest until the next painted frame, measured the same way.
const idle = await page.evaluate(async () => {
  const times = [];
  for (let i = 0; i < 40; i++) {
    const t0 = performance.now();
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    times.push(performance.now() - t0);
    await new Promise((r) => setTimeout(r, 80));
  }
  return times;
});
// A second baseline: the same keys typed into a bare box laid over the page, with no handler of the
// page's own, timed the same way (from the keydown until the box shows the key and the next frame is painted).
await page.evaluate(() => {
  const box = document.createElement("input");
  box.id = "bench-bare";
  box.style.cssText = "position: fixed; top: 0; left: 0; z-index: 9999";
  document.body.append(box);
  const bench = (globalThis.bareKeys = { times: [], painted: [] });
  let keyAt = null;
  box.addEventListener("input", () => {
    const t0 = keyAt;
    if (t0 !== null) requestAnimationFrame(() => setTimeout(() => bench.painted.push(performance.now() - t0), 0));
    keyAt = null;
  });
  box.addEventListener("keydown", (e) => {
    const t0 = e.timeStamp;
    keyAt = t0;
    const was = box.value;
    const check = () => {
      if (box.value === was) return setTimeout(check, 0);
      requestAnimationFrame(() => setTimeout(() => bench.times.push(performance.now() - t0), 0));
    };
    setTimeout(check, 0);
  });
});
await page.locator("#bench-bare").click();
for (const ch of "alexsampateljoreed") {
  const before = await page.evaluate(() => globalThis.bareKeys.times.length);
  await page.keyboard.type(ch);
  await page.waitForFunction((n) => globalThis.bareKeys.times.length > n, before, { timeout: 60_000 });
  await page.waitForTimeout(80);
}
const { times: bare, painted: barePainted } = await page.evaluate(() => globalThis.bareKeys);
console.log(`sales records, 50,000 sales (${listed} rows listed), load average ${load()}:`);
console.log(`  real keystroke until its results are painted: ${stats(keys)}`);
console.log(`  next painted frame with no key: ${stats(idle)}`);
console.log(`  the same keys typed into a bare box over the page: ${stats(bare)}`);
console.log(`  of a keystroke, from its keydown until the list's new rows are in the document: ${stats(keyScripts)}`);
// The two above look for the list's query from a timer and then wait for one more frame, which can be
// the frame after the one that painted it; these wait from the change itself.
console.log(`  real keystroke until the frame that paints its rows: ${stats(keysPainted)}`);
console.log(`  the same into the bare box, until the frame that paints the key: ${stats(barePainted)}`);

await browser.close();
server.close();
