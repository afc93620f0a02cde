import assert from "node:assert/strict";
import { test } from "node:test";
import { env, eventually, ownerRest, signIn, tillBrowser } from "./harness.mjs";

const origin = `http://127.0.0.1:${env.webPort}`;
const held = tillBrowser();

test("takes a phone in for more than the repair it pays towards and records the payout by card", async () => {
  const page = await held.browser.newContext({ viewport: { width: 1280, height: 860 } }).then((c) => c.newPage());
  page.on("pageerror", (e) => console.error("page error:", e.message));
  await signIn(page, origin);
  await page.goto(`${origin}/pos`);
  await page.getByText("Salesperson: Alex Morgan").waitFor();

  // From an empty basket the trade-in goes straight on to paying the customer.
  await page.getByRole("button", { name: "+ Trade-in" }).click();
  const dialog = page.getByTestId("till-trade-in");
  await dialog.getByLabel("What was taken in").fill("iPhone 11 64GB");
  await dialog.getByLabel("Extra details / note").fill("cracked back");
  await dialog.getByLabel("Amount paid / credit").fill("100");
  await dialog.getByRole("button", { name: "Add & checkout" }).click();
  await page.getByText("How was the customer paid? (trade-in / payout)").waitFor();
  assert.equal(await page.getByTestId("till-confirm").innerText(), "Complete, Pay Customer");

  await page.getByRole("button", { name: "Back to POS" }).click();
  await page.getByTestId("till-tile-Repairs").click();
  await page.getByTestId("till-tile-Screen Replacement").click();
  await page.getByTestId("price-keypad-confirm").click();
  await page.getByTestId("till-total").getByText("-£21.00").waitFor();
  await page.getByTestId("till-checkout").click();
  await page.getByTestId("till-method-card").click();
  await page.getByTestId("till-confirm").click();
  const receipt = /Receipt (RCP-\d{6}-[0-9a-f]{4,32})/.exec(await page.getByTestId("till-receipt-number").innerText())?.[1];
  assert.ok(receipt, "a receipt number is shown");
  await page.getByTestId("till-no-receipt").click();
  assert.equal(await page.getByTestId("till-line").count(), 0);

  const [sale] = await eventually(() => ownerRest(`transactions?receipt_number=eq.${receipt}`), (rows) => rows.length === 1);
  assert.ok(sale, "the sale reached the back-end");
  assert.equal(sale.type, "sale");
  assert.equal(Number(sale.total_amount), -21);
  assert.deepEqual(
    { trade_in: sale.payment_details.trade_in, payout_method: sale.payment_details.payout_method, customer_payout: sale.payment_details.customer_payout },
    { trade_in: true, payout_method: "card", customer_payout: 21 },
  );
  assert.equal(sale.notes, "Trade-in | Paid to customer £21.00 via Card | iPhone 11 64GB — cracked back — £100.00");
  const tradeLine = sale.items.find((l) => l.line_kind === "trade_in");
  assert.equal(tradeLine.line_total, -100);
});
