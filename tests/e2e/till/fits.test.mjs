// Every dialog and panel of the till fits the window and scrolls what does not fit, on the two
// small screens a shop counter has (1024 × 768 and 1366 × 768): the refund dialog with 40 recent
// sales and a sale's details over it, a refund being keyed, the manual refund, the price keypad,
// the trade-in, the checkout with its basket lines and totals still in view, the exchange with
// its complete button, and the receipt choice. Screenshots of each go to
// tests/e2e/artifacts/till-fits/.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { env, repoRoot, searchAndAdd, openTill, tillBrowser } from "./harness.mjs";

const origin = `http://127.0.0.1:${env.webPort}`;
const SHOP = "5e3d0000-0000-4000-8000-000000000001";
const shots = join(repoRoot, "tests/e2e/artifacts/till-fits");
const held = tillBrowser();
let sales = null;

/** Forty sales of this morning on the back-end, as a busy till has them. */
async function storeRecentSales(count) {
  const token = await fetch(`${env.backendUrl}/auth/v1/token?grant_type=password`, {
    method: "POST",
    headers: { apikey: env.anonKey, "Content-Type": "application/json" },
    body: JSON.stringify({ email: env.email, password: env.password }),
  }).then((r) => r.json());
  const now = Date.now();
  const rows = Array.from({ length: count }, (_, i) => ({
    id: `5e3d0000-0000-4000-8000-${String(700000000000 + i)}`,
    shop_id: SHOP,
    type: "sale",
    receipt_number: `RCP-261216-${(0xa000 + i).toString(16)}`,
    created_at: new Date(now - (i + 1) * 60_000).toISOString(),
    total_amount: 12,
    subtotal: 12,
    tax_amount: 2,
    tax_rate: 20,
    payment_method: "cash",
    staff_name: "Alex Morgan",
    items: [{ id: `sample-${i}`, name: "Sample accessory", qty: 2, unit_price: 6, line_total: 12, source: "service" }],
  }));
  // The two newest are long receipts, as a shop's big sales are: their exchange lists ten lines.
  for (const row of rows.slice(0, 2)) {
    for (let k = 1; k < 10; k++) {
      row.items.push({ id: `${row.id}-part-${k}`, name: `Sample part ${k}`, qty: 1, unit_price: 12, line_total: 12, source: "service" });
    }
    row.total_amount = row.subtotal = 120;
    row.tax_amount = 20;
  }
  const r = await fetch(`${env.backendUrl}/rest/v1/transactions`, {
    method: "POST",
    headers: {
      apikey: env.anonKey,
      Authorization: `Bearer ${token.access_token}`,
      "Content-Type": "application/json",
      "Content-Profile": "pos",
      Prefer: "return=minimal",
    },
    body: JSON.stringify(rows),
  });
  assert.ok(r.ok, `the sales are stored: ${r.status} ${await r.text()}`);
  return rows;
}

/** The box of an element and whether it scrolls, as the window shows it. */
function boxOf(locator) {
  return locator.evaluate((el) => {
    const b = el.getBoundingClientRect();
    return {
      top: b.top,
      bottom: b.bottom,
      left: b.left,
      right: b.right,
      height: b.height,
      overflows: el.scrollHeight > el.clientHeight + 1,
      overflowY: getComputedStyle(el).overflowY,
      vw: window.innerWidth,
      vh: window.innerHeight,
    };
  });
}

/** The element lies inside the window, and scrolls what it cannot show. */
async function fitsAndScrolls(locator, what) {
  const b = await boxOf(locator);
  assert.ok(b.top >= -0.5 && b.left >= -0.5 && b.bottom <= b.vh + 0.5 && b.right <= b.vw + 0.5, `${what} fits the window: ${JSON.stringify(b)}`);
  if (b.overflows) assert.match(b.overflowY, /auto|scroll/, `${what} scrolls what does not fit`);
}

/** Nothing lies over the control once it is in view: a tap on its middle reaches it. */
async function uncovered(locator, what) {
  await locator.scrollIntoViewIfNeeded();
  const free = await locator.evaluate((el) => {
    const b = el.getBoundingClientRect();
    const hit = document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2);
    return hit === el || el.contains(hit);
  });
  assert.ok(free, `${what} is not covered by another control`);
}

/** The control can be brought into view and then lies inside the window. */
async function reachable(locator, what) {
  await locator.scrollIntoViewIfNeeded();
  const b = await boxOf(locator);
  assert.ok(b.top >= -0.5 && b.bottom <= b.vh + 0.5, `${what} is in view: ${JSON.stringify(b)}`);
}

const shot = (page, size, name) => page.screenshot({ path: join(shots, `${size}-${name}.png`) });

for (const [width, height] of [
  [1024, 768],
  [1366, 768],
]) {
  const size = `${width}x${height}`;
  test(`every dialog and panel of the till fits and scrolls at ${size}`, async () => {
    mkdirSync(shots, { recursive: true });
    const context = await held.browser.newContext({ viewport: { width, height } });
    const page = await context.newPage();
    page.on("pageerror", (e) => console.error("page error:", e.message));
    sales ??= await storeRecentSales(40);
    await openTill(page, origin);

    // The price keypad of a tapped product.
    const card = (testId) => page.getByTestId(testId).locator(".till-dialog").first();
    await page.getByTestId("till-search").fill("usb c cable");
    await page.getByTestId("till-item-USB-C Charging Cable 1m").click();
    await fitsAndScrolls(card("price-keypad"), "the price keypad");
    await reachable(page.getByTestId("price-keypad-confirm"), "the keypad's confirm key");
    await shot(page, size, "keypad");
    await page.keyboard.press("Escape");

    // The checkout of a basket of three: the lines stay in view beside the payment, and the confirm button too.
    await searchAndAdd(page, "usb c cable", "USB-C Charging Cable 1m");
    await searchAndAdd(page, "screen protector", "Tempered Glass Screen Protector");
    await searchAndAdd(page, "wall charger", "20W USB-C Wall Charger");
    await page.getByTestId("till-checkout").click();
    await page.getByTestId("till-method-cash").click();
    await shot(page, size, "checkout");
    // Every quick cash amount pays the sale, and no cost price shows to the customer's side.
    const total = Number((await page.getByTestId("till-totals").innerText()).match(/Total\s*£([\d.,]+)/)[1].replace(/,/g, ""));
    const quick = (await page.locator(".till-quick-cash button").allInnerTexts()).filter((t) => t !== "Exact");
    assert.ok(quick.length >= 2, `quick cash amounts are offered: ${quick}`);
    for (const amount of quick) assert.ok(Number(amount.replace(/[£,]/g, "")) >= total, `${amount} pays the total £${total}`);
    assert.doesNotMatch(await page.getByTestId("till-basket").innerText(), /Costs/, "no cost price on the basket face");
    const lines = await boxOf(page.getByTestId("till-lines"));
    const line = await boxOf(page.getByTestId("till-lines").locator("li").first());
    assert.ok(lines.height >= 2 * line.height, `at least two basket lines show during checkout: ${lines.height} for lines of ${line.height}`);
    await fitsAndScrolls(page.getByTestId("till-basket"), "the basket");
    const totals = await boxOf(page.getByTestId("till-totals"));
    assert.ok(totals.top >= 0 && totals.bottom <= totals.vh, `the totals show during checkout: ${JSON.stringify(totals)}`);
    await reachable(page.getByTestId("till-confirm"), "Confirm Sale");
    await page.getByRole("button", { name: "Back to POS" }).click();

    // The trade-in dialog.
    await page.getByRole("button", { name: "+ Trade-in" }).click();
    await page.getByText("Trade-in / buy from customer").waitFor();
    await fitsAndScrolls(page.locator(".till-dialog").last(), "the trade-in dialog");
    await shot(page, size, "trade-in");
    await page.keyboard.press("Escape");

    // The refund dialog with the recent sales: the lookup at the top and the last sale both reachable.
    await page.getByTestId("till-refund-mode").click();
    const refund = card("till-refund-panel");
    await page.getByTestId("till-refund-recent").waitFor();
    await page.waitForFunction(() => document.querySelectorAll("[data-testid=till-refund-recent] tbody tr").length >= 40);
    await fitsAndScrolls(refund, "the refund dialog");
    await reachable(page.getByTestId("till-refund-lookup"), "Lookup");
    await shot(page, size, "refund-recent");
    await reachable(page.getByTestId("till-refund-recent").locator("tbody tr").last(), "the oldest recent sale");

    // A recent sale opened in full over the refund dialog.
    await page.getByTestId("till-refund-recent").locator("tbody tr").first().locator("td").first().click();
    await fitsAndScrolls(card("transaction-dialog"), "the sale's details");
    await shot(page, size, "refund-sale-details");
    await page.keyboard.press("Escape");

    // A refund being keyed, then the manual refund.
    await page.getByTestId("till-refund-recent").locator("tbody tr").first().getByRole("button", { name: "Refund" }).click();
    await page.getByText("Process refund").waitFor();
    await fitsAndScrolls(refund, "the refund being keyed");
    await reachable(refund.getByRole("button", { name: /^Confirm Refund/ }), "Confirm Refund");
    await shot(page, size, "refund-keyed");
    // Closed with its ✕, the refund is forgotten: the next one starts from the list with nothing chosen.
    await refund.getByRole("button", { name: "Close" }).click();
    await page.getByTestId("till-refund-mode").click();
    await page.getByTestId("till-refund-recent").waitFor();
    assert.equal(await page.getByText("Process refund").count(), 0, "the next refund opens on no receipt");
    assert.equal(await page.getByTestId("till-refund-panel").getByLabel("Receipt number").inputValue(), "");
    await shot(page, size, "refund-reopened");
    await page.getByTestId("till-manual-refund-open").click();
    await fitsAndScrolls(refund, "the manual refund");
    await reachable(refund.getByRole("button", { name: /^Confirm Manual Refund/ }), "Confirm Manual Refund");
    await shot(page, size, "refund-manual");
    await page.keyboard.press("Escape");

    // The exchange of a recent sale: its complete button and the replacement in the basket both in view.
    // A sale of its own for each screen size: the other one's exchange took its lines back.
    const receipt = sales[width === 1024 ? 0 : 1].receipt_number;
    await page.getByTestId("till-exchange-mode").click();
    const exchange = page.getByTestId("till-exchange");
    await exchange.getByLabel("Exchange receipt number").fill(receipt);
    await exchange.getByTestId("till-exchange-lookup").click();
    await exchange.getByRole("checkbox", { name: "Sample accessory" }).waitFor();
    // One line back for a dearer one: the customer owes the difference and picks how to pay it.
    for (let k = 1; k < 10; k++) await exchange.getByRole("checkbox", { name: `Sample part ${k}` }).uncheck();
    await searchAndAdd(page, "wall charger", "20W USB-C Wall Charger");
    await fitsAndScrolls(exchange, "the exchange panel");
    await reachable(page.getByTestId("till-exchange-complete"), "the exchange's complete button");
    // On a long receipt the complete button covers none of the payment methods above it.
    for (const method of ["card", "cash"]) await uncovered(exchange.getByTestId(`till-exchange-method-${method}`), `the ${method} method`);
    await uncovered(page.getByTestId("till-exchange-complete"), "the exchange's complete button");
    const basketLine = await boxOf(page.getByTestId("till-lines").locator("li").first());
    assert.ok(basketLine.top >= 0 && basketLine.bottom <= basketLine.vh, "the replacement shows in the basket");
    await shot(page, size, "exchange");

    // The exchange's receipt choice, done in cash.
    await exchange.getByLabel("Exchange reason").selectOption("Customer changed mind");
    await exchange.getByTestId("till-exchange-method-cash").click();
    await page.getByTestId("till-exchange-complete").click();
    await fitsAndScrolls(card("till-receipt-choice"), "the receipt choice");
    await reachable(page.getByTestId("till-no-receipt"), "No receipt");
    await shot(page, size, "receipt-choice");
    await page.getByTestId("till-no-receipt").click();
    await context.close();
  });
}
