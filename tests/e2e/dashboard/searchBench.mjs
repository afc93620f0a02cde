// Benchmark (not a test): the global search over a shop of 20,000 repairs, 20,000 stock items and 20,000
// customers on the local back-end, in headless Chromium. Per query: from the search's request leaving the
// page until its results are painted (and until its answer came, and until the rows below the window,
// drawn just after, are painted too), against the same request sent bare from the page right after; also
// how many of the page's other requests to the back-end were under way meanwhile (the first load of the
// shop runs while the first rounds search), and the slowest rounds taken apart.
// SEARCH_BENCH_ROWS sets the rows per table (20,000 unless given).
// Run: tests/e2e/till/with-backend.sh node tests/e2e/dashboard/searchBench.mjs
import { env, insertAsOwner, launchBrowser, ownerToken, serveWeb, signIn } from "../till/harness.mjs";

const origin = `http://127.0.0.1:${env.webPort}`;
const SHOP = "5e3d0000-0000-4000-8000-000000000001";
const ROWS = Number(process.env.SEARCH_BENCH_ROWS ?? 20_000);
const ROUNDS = Number(process.env.SEARCH_BENCH_ROUNDS ?? 5);

const token = await ownerToken();
const insert = (table, rows) => insertAsOwner(token, table, rows);

const FIRST = ["John", "Sam", "Priya", "Alex", "Maria", "Chen", "Olu", "Fatima", "Tom", "Eve"];
const LAST = ["Smith", "Jones", "Shah", "Brown", "Garcia", "Wong", "Adeyemi", "Khan", "Taylor", "Novak"];
const MAKES = [["Apple", "iPhone"], ["Samsung", "Galaxy S"], ["Google", "Pixel"], ["Xiaomi", "Redmi Note"], ["OnePlus", "Nord"]];
const KINDS = ["Case", "Cable", "Charger", "Screen Protector", "Battery", "Earbuds"];
const uuid = () => crypto.randomUUID();
const day = (i) => new Date(Date.now() - (i % 700) * 86_400_000 - i * 1000).toISOString();

const seedStart = performance.now();
await insert(
  "customers",
  Array.from({ length: ROWS }, (_, i) => ({
    id: uuid(), shop_id: SHOP, first_name: FIRST[i % 10], last_name: `${LAST[Math.floor(i / 10) % 10]}${i}`,
    name: `${FIRST[i % 10]} ${LAST[Math.floor(i / 10) % 10]}${i}`, mobile: `07700 ${String(100000 + i)}`,
    email: `customer${i}@example.com`, source: "pos", last_visit: day(i),
  })),
);
await insert(
  "inventory",
  Array.from({ length: ROWS }, (_, i) => ({
    id: uuid(), shop_id: SHOP, item_name: `${MAKES[i % 5][0]} ${KINDS[Math.floor(i / 5) % 6]} ${i}`,
    barcode: String(6_000_000_000_000 + i), category: "Accessories", cost_price: 2, retail_price: 9.99,
    stock_level: 10, supplier_name: `Supplier ${i % 40}`, custom_metadata: { stock_tracking: "counted" },
  })),
);
await insert(
  "repairs",
  Array.from({ length: ROWS }, (_, i) => {
    const [make, model] = MAKES[i % 5];
    return {
      id: uuid(), shop_id: SHOP, created_at: day(i), updated_at: day(i), ticket_number: `TKT-B${String(i).padStart(5, "0")}`,
      status: "intake", customer_first_name: FIRST[i % 10], customer_last_name: `${LAST[Math.floor(i / 10) % 10]}${i}`,
      mobile: `07800 ${String(100000 + i)}`, email: `repair${i}@example.com`, device_make: make,
      device_model: `${model} ${10 + (i % 6)}`, imei: String(350_000_000_000_000 + i), customer_reported_issue: "Cracked screen",
    };
  }),
);
console.log(`seeded ${ROWS} repairs, stock items and customers in ${((performance.now() - seedStart) / 1000).toFixed(1)} s`);

const server = await serveWeb(env.webDir, env.webPort);
const browser = await launchBrowser();
const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
// Notes when each request to the back-end's tables leaves the page.
await context.addInitScript(() => {
  const original = window.fetch;
  window.__sent = [];
  window.fetch = (input, init) => {
    const url = typeof input === "string" ? input : input.url;
    if (!url.includes("/rest/v1/")) return original(input, init);
    const sent = { at: performance.now(), url, method: init?.method, headers: init?.headers, body: init?.body };
    window.__sent.push(sent);
    const answer = original(input, init);
    void answer.then((r) => r.clone().text()).finally(() => (sent.done = performance.now())).catch(() => undefined);
    return answer;
  };
});
const page = await context.newPage();
await signIn(page, origin);
await page.goto(`${origin}/search`);
await page.getByTestId("search-page").waitFor();

const queries = ["iphone", "smith", "07700 1001", "TKT-B0123", "charger 12", "jo smith", "customer1999", "6000000001234"];
const result = await page.evaluate(
  async ({ queries, rounds }) => {
    const input = document.querySelector('input[aria-label="Search everything"]');
    const panel = () => document.querySelector('[data-testid="global-search"]');
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    const frame = () => new Promise((r) => requestAnimationFrame(() => { const c = new MessageChannel(); c.port1.onmessage = () => r(performance.now()); c.port2.postMessage(0); }));
    performance.setResourceTimingBufferSize(100_000);
    // The browser's own timing of the last search request so far: its time on the wire, which the page's
    // thread being busy cannot delay, and when the answer's last byte arrived.
    const wire = () => {
      const e = performance.getEntriesByType("resource").filter((r) => r.name.includes("/rpc/search_shop")).pop();
      return { sent: e.requestStart || e.startTime, end: e.responseEnd };
    };
    const onWire = [];
    const bareOnWire = [];
    const framed = [];
    const lastByte = [];
    const drawn = [];
    const wholly = [];
    const painted = [];
    const bare = [];
    const others = [];
    const otherSearches = [];
    const otherTables = [];
    const startedAfter = [];
    for (let round = 0; round < rounds; round++) {
      for (const q of queries) {
        // Clear, then type the whole query at once and wait for its answer to be drawn.
        setValue.call(input, "");
        input.dispatchEvent(new Event("input", { bubbles: true }));
        await new Promise((r) => setTimeout(r, 350));
        const from = window.__sent.length;
        const text = round % 2 ? q.toUpperCase() : q;
        const shown = new Promise((r) => {
          const mo = new MutationObserver(() => {
            if (panel().dataset.searched === text.trim()) {
              mo.disconnect();
              r(performance.now());
            }
          });
          mo.observe(panel(), { attributes: true, attributeFilter: ["data-searched"] });
        });
        setValue.call(input, text);
        input.dispatchEvent(new Event("input", { bubbles: true }));
        const committed = await shown;
        const end = await frame();
        // The rows below the window follow the first painted frame: until they too are painted.
        if (panel().dataset.drawn === "first") {
          await new Promise((r) => {
            const mo = new MutationObserver(() => panel().dataset.drawn === "all" && (mo.disconnect(), r()));
            mo.observe(panel(), { attributes: true, attributeFilter: ["data-drawn"] });
          });
        }
        const whole = await frame();
        const sent = window.__sent.slice(from);
        const search = sent.filter((s) => s.url.includes("/rpc/search_shop")).pop();
        const w = wire();
        onWire.push(w.end - w.sent);
        drawn.push(committed - w.end);
        lastByte.push(w.end - search.at);
        framed.push(end - committed);
        painted.push(end - search.at);
        wholly.push(whole - search.at);
        // The page's other requests that were under way while the search's ran.
        // Until the answer's last byte came, by the browser's clock: a read held back for the search leaves once its answer is read.
        const overlapping = window.__sent.filter((s) => s !== search && !s.url.includes("/rpc/search_shop") && s.at < w.end && (s.done ?? Infinity) > search.at);
        others.push(overlapping.length);
        otherSearches.push(sent.filter((s) => s !== search && s.url.includes("/rpc/search_shop")).length);
        otherTables.push([...new Set(overlapping.map((s) => new URL(s.url).pathname.split("/").pop()))].join(","));
        startedAfter.push(overlapping.filter((s) => s.at > search.at).length);
        // The same request, sent bare from the page.
        const t0 = performance.now();
        await fetch(search.url, { method: search.method, headers: search.headers, body: search.body }).then((r) => r.text());
        bare.push(performance.now() - t0);
        const b = wire();
        bareOnWire.push(b.end - b.sent);
      }
    }
    return { painted, bare, others, otherSearches, otherTables, startedAfter, onWire, bareOnWire, framed, drawn, wholly, lastByte };
  },
  { queries, rounds: ROUNDS },
);

const stats = (a) => {
  const s = [...a].sort((x, y) => x - y);
  const at = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return `median ${at(0.5).toFixed(1)} ms, p95 ${at(0.95).toFixed(1)} ms, max ${s[s.length - 1].toFixed(1)} ms`;
};
const { loadavg } = await import("node:os");
console.log(`${result.painted.length} searches; load average ${loadavg().map((l) => l.toFixed(1)).join(" ")}`);
console.log(`request sent → painted: ${stats(result.painted)}`);
console.log(`request sent → every row painted, those below the window too: ${stats(result.wholly)}`);
console.log(`request sent → its answer's last byte: ${stats(result.lastByte)}`);
console.log(`bare request:           ${stats(result.bare)}`);
console.log(`on the wire (browser's timing): search ${stats(result.onWire)}; bare ${stats(result.bareOnWire)}`);
const sorted = (a) => [...a].sort((x, y) => x - y);
console.log(`painted against bare: median ${(sorted(result.painted)[result.painted.length >> 1] / sorted(result.bare)[result.bare.length >> 1]).toFixed(2)}×, p95 ${(sorted(result.painted)[Math.floor(0.95 * result.painted.length)] / sorted(result.bare)[Math.floor(0.95 * result.bare.length)]).toFixed(2)}×`);
console.log(`the page's other requests under way meanwhile: ${result.others.map(String).join(" ")}`);
// Per search, slowest first: where its time went (its request, the page's other requests beside it, and
// the answer's way to the painted frame), so the tail can be told apart.
console.log("slowest searches: painted ms = sent → answer's last byte + → results in the page + → painted frame | on the wire | bare (on the wire) | other requests (tables; how many left after it) | earlier searches");
const order = result.painted.map((_, i) => i).sort((a, b) => result.painted[b] - result.painted[a]);
const ms = (v) => v.toFixed(1);
for (const i of order.slice(0, Math.max(5, Math.ceil(order.length * 0.1)))) {
  const round = Math.floor(i / queries.length);
  console.log(
    `  round ${round} "${queries[i % queries.length]}": ${ms(result.painted[i])} = ${ms(result.lastByte[i])} + ${ms(result.drawn[i])} + ${ms(result.framed[i])} | ${ms(result.onWire[i])} | ${ms(result.bare[i])} (${ms(result.bareOnWire[i])}) | ${result.others[i]} (${result.otherTables[i] || "none"}; ${result.startedAfter[i]}) | ${result.otherSearches[i]}`,
  );
}
console.log(`answer's last byte → results in the page: ${stats(result.drawn)}; then to the painted frame: ${stats(result.framed)}`);
await browser.close();
server.close();
