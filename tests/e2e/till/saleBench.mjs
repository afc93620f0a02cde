// Benchmark (not a test): "Confirm Sale" until the receipt choice is painted, the sale's local write
// awaited, for 1, 3, 20 and 100 basket lines in headless Chromium; against the same IndexedDB
// transaction run bare in the same page (strict durability, the receipt-number lookup, the sale row,
// the queue lookup and its queue entry, nothing else). The till is offline while it sells, so no push
// runs meanwhile.
// Run: tests/e2e/till/with-backend.sh node tests/e2e/till/saleBench.mjs [rounds]
import { env, launchBrowser, serveWeb, signIn } from "./harness.mjs";

const rounds = Number(process.argv[2] ?? 15);
const origin = `http://127.0.0.1:${env.webPort}`;
const server = await serveWeb(env.webDir, env.webPort);
const browser = await launchBrowser();
const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
const page = await context.newPage();
await signIn(page, origin);
await page.goto(`${origin}/pos`);
await page.getByText("Salesperson: Alex Morgan").waitFor();

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(0.95 * xs.length))];

async function basketOf(n) {
  await page.evaluate((count) => {
    const basket = Array.from({ length: count }, (_, i) => ({
      id: `bench-${i}`, name: `Bench line ${i + 1}`, receipt_name: `Bench line ${i + 1}`, price: 1 + (i % 20), original_price: 1 + (i % 20), cost_price: 0,
      qty: 1, tax_included: true, source: "service", line_discount_type: null, line_discount_value: 0, is_variable_price: true,
    }));
    const all = JSON.parse(sessionStorage.getItem("halvorine-pos-page-state") || "{}");
    all.pos = { state: { basket, linkedRepairId: null, repairIdsInBasket: [], orderDiscountType: "percent", orderDiscountValue: 0, cashAmount: "", splitLines: [] }, savedAt: Date.now() };
    sessionStorage.setItem("halvorine-pos-page-state", JSON.stringify(all));
  }, n);
  // The page is loaded online (its files come from the server), then the till goes offline.
  await context.setOffline(false);
  await page.reload();
  await page.getByText("Salesperson: Alex Morgan").waitFor();
  await page.getByText(`Bench line ${n}`, { exact: true }).waitFor();
  await context.setOffline(true);
  await page.getByTestId("till-checkout").click();
  await page.getByTestId("till-method-card").click();
  // Let the page settle after its reload (its reads of the local store).
  await page.waitForTimeout(400);
}

/** One sale through the till: "Confirm Sale" until the receipt choice is painted; and the row's presence then. */
function confirmSale() {
  return page.evaluate(async () => {
    const painted = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const t0 = performance.now();
    document.querySelector('[data-testid="till-confirm"]').click();
    await new Promise((resolve) => {
      if (document.querySelector('[data-testid="till-receipt-choice"]')) return resolve();
      new MutationObserver((_m, o) => {
        if (document.querySelector('[data-testid="till-receipt-choice"]')) {
          o.disconnect();
          resolve();
        }
      }).observe(document.body, { subtree: true, childList: true });
    });
    const shown = performance.now() - t0;
    await painted();
    const ms = performance.now() - t0;
    const number = /RCP-\d{6}-[0-9a-f]+/.exec(document.querySelector('[data-testid="till-receipt-number"]').textContent)[0];
    // The row is on this device by now: the choice shows only after its write.
    return { ms, shown, number };
  });
}

/** The sale's own IndexedDB transaction, bare: the same reads and writes on a copy of its row, then the copy removed. */
function bareTransaction(number) {
  return page.evaluate(async (receipt) => {
    const db = await new Promise((ok, no) => {
      const r = indexedDB.open("HalvorinePOSDB");
      r.onsuccess = () => ok(r.result);
      r.onerror = () => no(r.error);
    });
    const done = (tx) => new Promise((ok, no) => ((tx.oncomplete = ok), (tx.onerror = () => no(tx.error)), (tx.onabort = () => no(tx.error))));
    const req = (r) => new Promise((ok, no) => ((r.onsuccess = () => ok(r.result)), (r.onerror = () => no(r.error))));
    const read = db.transaction(["transactions", "syncQueue"], "readonly");
    const sale = await req(read.objectStore("transactions").index("receipt_number").get(receipt));
    const entry = (await req(read.objectStore("syncQueue").index("recordId").getAll(sale.id)))[0];
    await done(read);
    const id = crypto.randomUUID();
    const hex = id.replace(/-/g, "");
    const candidates = Array.from({ length: 16 }, (_, i) => `${receipt.slice(0, 13)}${hex.slice((i % 8) * 4, (i % 8) * 4 + 4)}`);
    const row = { ...sale, id, receipt_number: candidates[0] };
    const queued = { ...entry, id: crypto.randomUUID(), recordId: id, payload: { ...entry.payload, id, receipt_number: candidates[0] } };
    const t0 = performance.now();
    const tx = db.transaction(["transactions", "syncQueue"], "readwrite", { durability: "strict" });
    const sales = tx.objectStore("transactions");
    const queue = tx.objectStore("syncQueue");
    await Promise.all(candidates.map((n) => req(sales.index("receipt_number").getAll(n))));
    sales.put(row);
    await req(queue.index("recordId").getAll(id));
    queue.put(queued);
    await done(tx);
    const ms = performance.now() - t0;
    const clean = db.transaction(["transactions", "syncQueue"], "readwrite");
    clean.objectStore("transactions").delete(id);
    clean.objectStore("syncQueue").delete(queued.id);
    await done(clean);
    db.close();
    return ms;
  }, number);
}

console.log(`load average ${(await import("node:os")).loadavg().map((l) => l.toFixed(1)).join(" ")}`);
for (const n of [1, 3, 20, 100]) {
  const till = [];
  const shown = [];
  const bare = [];
  for (let i = 0; i < rounds + 2; i++) {
    await basketOf(n);
    const sale = await confirmSale();
    const b = await bareTransaction(sale.number);
    // The first two of each size warm the page up; they are not counted.
    if (i >= 2) {
      till.push(sale.ms);
      shown.push(sale.shown);
      bare.push(b);
    }
    await page.getByTestId("till-no-receipt").click();
    await page.getByTestId("till-receipt-choice").waitFor({ state: "detached" });
  }
  const ratio = median(till) / median(bare);
  console.log(
    `${String(n).padStart(3)} lines: "Confirm Sale" to the receipt choice in the page median ${median(shown).toFixed(1)} ms, painted ${median(till).toFixed(1)} ms (p95 ${p95(till).toFixed(1)}); ` +
      `bare transaction median ${median(bare).toFixed(1)} ms (p95 ${p95(bare).toFixed(1)}); ${ratio.toFixed(2)}× over ${till.length}`,
  );
}
console.log(`load average ${(await import("node:os")).loadavg().map((l) => l.toFixed(1)).join(" ")}`);
await browser.close();
server.close();
