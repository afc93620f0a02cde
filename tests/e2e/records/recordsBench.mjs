// Benchmark (not a test): the analytics engine over 100,000 sales of three lines in headless
// Chromium; the statistics page opened on a year of a busy shop (50,000 sales): first figures
// painted and the longest gap between painted frames meanwhile; and the sales records list of the
// same 50,000 sales, each search keystroke until the next painted frame.
// The sales are written straight into this device's database and the pages run with the browser
// reporting itself offline, so only this device's data is read.
// Run: tests/e2e/till/with-backend.sh nice node tests/e2e/records/recordsBench.mjs
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { env, launchBrowser, repoRoot, serveWeb, signIn } from "../till/harness.mjs";
import { addDemoDirector, DIRECTOR_PIN } from "./director.mjs";

const origin = `http://127.0.0.1:${env.webPort}`;
const SHOP = "5e3d0000-0000-4000-8000-000000000001";
const load = () => loadavg().map((l) => l.toFixed(2)).join(" ");
const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const at = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return `median ${at(0.5).toFixed(1)} ms, p95 ${at(0.95).toFixed(1)} ms, max ${s[s.length - 1].toFixed(1)} ms over ${s.length}`;
};

const out = join(mkdtempSync(join(tmpdir(), "records-bench-")), "engine.js");
execFileSync(join(repoRoot, "web/node_modules/.bin/rolldown"), [join(repoRoot, "tests/e2e/records/engineBundle.ts"), "--file", out, "--format", "iife"], {
  cwd: join(repoRoot, "web"),
  stdio: "ignore",
});
const engine = readFileSync(out, "utf8");

const server = await serveWeb(env.webDir, env.webPort);
const browser = await launchBrowser();
const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
await context.addInitScript(() => {
  if (sessionStorage.getItem("records-bench-offline")) Object.defineProperty(Navigator.prototype, "onLine", { configurable: true, get: () => false });
});
const page = await context.newPage();
page.on("pageerror", (e) => console.error("page error:", e.message));
await addDemoDirector();
await signIn(page, origin, DIRECTOR_PIN);
await page.getByText("Salesperson:").waitFor();
await page.addScriptTag({ content: engine });

// 1. The engine alone, on the page's thread.
const engineTimes = await page.evaluate(() => {
  const { busyShop, computeSalesAnalytics, computeStatsInsights } = globalThis.recordsBench;
  const shop = busyShop(100_000);
  const times = { analytics: [], insights: [] };
  for (let i = 0; i < 6; i++) {
    let t = performance.now();
    computeSalesAnalytics(shop);
    times.analytics.push(performance.now() - t);
    t = performance.now();
    computeStatsInsights(shop);
    times.insights.push(performance.now() - t);
  }
  return { analytics: times.analytics.slice(1), insights: times.insights.slice(1) };
});
console.log(`engine, 100,000 sales × 3 lines: computeSalesAnalytics ${stats(engineTimes.analytics)}; computeStatsInsights ${stats(engineTimes.insights)}; load average ${load()}`);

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
      for (const row of transactions) tx.objectStore("transactions").put({ ...row, shop_id: shop, _syncStatus: "synced", _localOnly: false });
      tx.oncomplete = ok;
      tx.onerror = () => bad(tx.error);
    });
    db.close();
    sessionStorage.setItem("records-bench-offline", "1");
  },
  { shop: SHOP },
);

/** From the page's frame in the document until `ready` holds: the time, and the longest gap between painted frames. */
const measureOpen = (selector, ready) =>
  page.evaluate(
    async ({ selector, ready }) => {
      const wait = async (test) => {
        while (!test()) await new Promise((r) => setTimeout(r, 1));
      };
      await wait(() => document.querySelector(selector));
      const shown = performance.now();
      let last = shown;
      let longest = 0;
      let running = true;
      const frame = (t) => {
        longest = Math.max(longest, t - last);
        last = t;
        if (running) requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
      await wait(() => document.querySelector(ready));
      await new Promise((r) => requestAnimationFrame(() => r()));
      const painted = performance.now() - shown;
      running = false;
      return { painted, longest };
    },
    { selector, ready },
  );

const opens = [];
for (let round = 0; round < 3; round++) {
  await page.goto(`${origin}/pos`);
  await page.getByTestId("till").waitFor({ timeout: 120_000 });
  await page.evaluate(() =>
    sessionStorage.setItem("halvorine-pos-page-state", JSON.stringify({ stats: { state: { dateRange: "year", statsTab: "overview" }, savedAt: Date.now() } })),
  );
  const open = measureOpen('[data-testid="stats-page"]', '[data-testid="stats-category"]');
  await page.getByRole("navigation").getByRole("link", { name: "Stats" }).click();
  opens.push(await open);
}
console.log(
  `stats page, a year of 50,000 sales: first figures painted ${stats(opens.map((o) => o.painted))}; longest gap between frames ${stats(opens.map((o) => o.longest))}; load average ${load()}`,
);

// 3. The sales records list of all 50,000, one search keystroke at a time.
await page.getByRole("navigation").getByRole("link", { name: "Sales Records" }).click();
await page.getByTestId("sales-records-page").getByRole("button", { name: "All", exact: true }).click();
await page.locator('[data-testid="sales-row"]').first().waitFor({ timeout: 120_000 });
await page.waitForTimeout(1500);
const keys = await page.evaluate(async () => {
  const input = document.querySelector('input[aria-label="Search sales"]');
  const table = () => document.querySelector(".records-table");
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  const times = [];
  for (const q of ["alex", "sam patel", "jo reed", "cases item"]) {
    for (let n = 1; n <= q.length; n++) {
      const text = q.slice(0, n);
      const t0 = performance.now();
      setValue.call(input, text);
      input.dispatchEvent(new Event("input", { bubbles: true }));
      while (table()?.dataset.query !== text) await new Promise((r) => setTimeout(r, 0));
      await new Promise((r) => requestAnimationFrame(() => r()));
      times.push(performance.now() - t0);
      await pause(80);
    }
    setValue.call(input, "");
    input.dispatchEvent(new Event("input", { bubbles: true }));
    await pause(400);
  }
  return times;
});
console.log(`sales records, 50,000 sales: keystroke until the next painted frame ${stats(keys)}; load average ${load()}`);

await browser.close();
server.close();
