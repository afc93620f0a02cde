import assert from "node:assert/strict";
import { test } from "node:test";
import { env, eventually, ownerRest, searchAndAdd, openTill, tillBrowser } from "./harness.mjs";

const origin = `http://127.0.0.1:${env.webPort}`;
const CABLE = "5e3d0000-0000-4000-8000-0000000000b1";
const GLASS = "5e3d0000-0000-4000-8000-0000000000b2";
const held = tillBrowser();

test("signs in to the demo shop and sells two items and a service with a split payment, once for a double tap", async () => {
  const page = await held.browser.newContext({ viewport: { width: 1280, height: 860 } }).then((c) => c.newPage());
  page.on("pageerror", (e) => console.error("page error:", e.message));
  page.on("console", (m) => { if (/\[(Sync|POS)\]/.test(m.text())) console.error("page:", m.text()); });
  const stockBefore = await ownerRest(`inventory?select=id,stock_level&id=in.(${CABLE},${GLASS})`);
  await openTill(page, origin);

  await searchAndAdd(page, "usb c cable", "USB-C Charging Cable 1m");
  await searchAndAdd(page, "screen protector", "Tempered Glass Screen Protector");
  await page.getByTestId("till-tile-Repairs").click();
  await page.getByTestId("till-tile-Screen Replacement").click();
  await page.getByTestId("price-keypad-confirm").click();
  await page.getByTestId("till-total").getByText("£96.98").waitFor();

  await page.getByTestId("till-checkout").click();
  await page.getByTestId("till-method-mixed").click();
  await page.getByTestId("till-split-0").fill("50");
  assert.equal(await page.getByTestId("till-split-1").inputValue(), "46.98");
  // Two taps in one go, before the page has drawn the first one's result.
  await page.getByTestId("till-confirm").evaluate((button) => {
    button.click();
    button.click();
  });
  const receiptText = await page.getByTestId("till-receipt-number").innerText();
  const receipt = /Receipt (RCP-\d{6}-[0-9a-f]{4,32})/.exec(receiptText)?.[1];
  assert.ok(receipt, `receipt number shown (${receiptText})`);
  await page.getByTestId("till-no-receipt").click();
  // The choice first waits for the sale's local write, then empties the till.
  await page.getByTestId("till-receipt-number").waitFor({ state: "detached" });
  assert.equal(await page.getByTestId("till-line").count(), 0, "the basket is empty for the next customer");
  const pushed = await eventually(() => ownerRest(`transactions?receipt_number=eq.${receipt}`), (rows) => rows.length === 1);
  assert.equal(pushed.length, 1, "the sale reached the back-end shortly after it was completed");

  const sameTotal = await ownerRest("transactions?select=id&total_amount=eq.96.98");
  assert.equal(sameTotal.length, 1, "a double tap records one sale");

  await page.reload();
  await page.getByTestId("till").waitFor();
  const [sale] = await ownerRest(`transactions?receipt_number=eq.${receipt}`);
  assert.equal(Number(sale.total_amount), 96.98);
  assert.equal(sale.payment_method, "mixed");
  assert.deepEqual(sale.payment_details.splits, [{ method: "cash", amount: 50 }, { method: "card", amount: 46.98 }]);
  assert.deepEqual(sale.items.map((l) => [l.name.replace(/^.* — /, ""), l.qty, l.line_total]), [
    ["USB-C Charging Cable 1m", 1, 9.99],
    ["Tempered Glass Screen Protector", 1, 7.99],
    ["Screen Replacement", 1, 79],
  ]);
  const before = Object.fromEntries(stockBefore.map((r) => [r.id, r.stock_level]));
  const stock = await eventually(
    () => ownerRest(`inventory?select=id,stock_level&id=in.(${CABLE},${GLASS})`),
    (rows) => rows.every((r) => r.stock_level === before[r.id] - 1),
  );
  for (const row of stock) assert.equal(row.stock_level, before[row.id] - 1, `stock of ${row.id} fell by one`);
  const audits = await ownerRest(`stock_audit_log?inventory_id=eq.${CABLE}&source=eq.sale`);
  assert.ok(audits.some((a) => /^POS Sale - 1 sold \(batch @ £2\.10\)$/.test(a.reason)), `the batch used is in the stock audit (${JSON.stringify(audits)})`);
});
