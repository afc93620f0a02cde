// Benchmark (not a test): the till with 30, 100 and 500 basket lines in headless Chromium — a
// quantity tap until it is painted, and "Confirm Sale" until the receipt choice shows and until
// "Sale saved" shows (the row then exists).
// Run: tests/e2e/till/with-backend.sh node tests/e2e/till/basketBench.mjs
import { env, launchBrowser, serveWeb, signIn } from "./harness.mjs";

const origin = `http://127.0.0.1:${env.webPort}`;
const server = await serveWeb(env.webDir, env.webPort);
const browser = await launchBrowser();
const page = await browser.newContext({ viewport: { width: 1280, height: 860 } }).then((c) => c.newPage());
await signIn(page, origin);
await page.goto(`${origin}/pos`);
await page.getByText("Salesperson: Alex Morgan").waitFor();

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const at = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return `median ${at(0.5).toFixed(1)} ms, p95 ${at(0.95).toFixed(1)} ms, max ${s[s.length - 1].toFixed(1)} ms over ${s.length}`;
};

for (const n of [30, 100, 500]) {
  await page.evaluate((count) => {
    const basket = Array.from({ length: count }, (_, i) => ({
      id: `bench-${i}`, name: `Bench line ${i + 1}`, receipt_name: `Bench line ${i + 1}`, price: 1 + (i % 20), original_price: 1 + (i % 20), cost_price: 0,
      qty: 1, tax_included: true, source: "service", line_discount_type: null, line_discount_value: 0, is_variable_price: true,
    }));
    const all = JSON.parse(sessionStorage.getItem("halvorine-pos-page-state") || "{}");
    all.pos = { state: { basket, linkedRepairId: null, repairIdsInBasket: [], orderDiscountType: "percent", orderDiscountValue: 0, cashAmount: "", splitLines: [] }, savedAt: Date.now() };
    sessionStorage.setItem("halvorine-pos-page-state", JSON.stringify(all));
  }, n);
  await page.reload();
  await page.getByText("Salesperson: Alex Morgan").waitFor();
  await page.getByText(`Bench line ${n}`, { exact: true }).waitFor();
  const taps = await page.evaluate(async () => {
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const out = [];
    const rows = [...document.querySelectorAll('[data-testid="till-line"]')];
    for (let i = 0; i < 40; i++) {
      const row = rows[(i * 7) % rows.length];
      const qty = row.querySelector(".till-line-qty span");
      const before = qty.textContent;
      const t0 = performance.now();
      row.querySelector('button[aria-label="More"]').click();
      while (qty.textContent === before) await new Promise((r) => setTimeout(r, 0));
      await frame();
      out.push(performance.now() - t0);
    }
    return out;
  });
  console.log(`till quantity tap with ${n} lines, until painted: ${stats(taps)}`);

  await page.getByTestId("till-checkout").click();
  await page.getByTestId("till-method-card").click();
  const sale = await page.evaluate(async () => {
    const t0 = performance.now();
    document.querySelector('[data-testid="till-confirm"]').click();
    const until = async (check) => {
      while (!check()) await new Promise((r) => setTimeout(r, 1));
      return performance.now() - t0;
    };
    const choice = await until(() => document.querySelector('[data-testid="till-receipt-choice"]'));
    const number = /RCP-\d{6}-[0-9a-f]+/.exec(document.querySelector('[data-testid="till-receipt-number"]').textContent)[0];
    const saved = await until(() => /Sale saved/.test(document.querySelector('[data-testid="till-toast"]')?.textContent ?? ""));
    const db = await new Promise((ok) => (indexedDB.open("HalvorinePOSDB").onsuccess = (e) => ok(e.target.result)));
    const count = () => new Promise((ok) => (db.transaction("transactions").objectStore("transactions").index("receipt_number").count(number).onsuccess = (e) => ok(e.target.result)));
    while ((await count()) === 0) await new Promise((r) => setTimeout(r, 1));
    const row = performance.now() - t0;
    db.close();
    return { choice, saved, row };
  });
  console.log(`till Confirm Sale with ${n} lines: receipt choice after ${sale.choice.toFixed(0)} ms, "Sale saved" after ${sale.saved.toFixed(0)} ms, row on this device after ${sale.row.toFixed(0)} ms`);
  await page.getByTestId("till-no-receipt").click();
  await page.getByTestId("till-receipt-choice").waitFor({ state: "detached" });
}
await browser.close();
server.close();
