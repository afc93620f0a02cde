// A sale made with the till offline, refunded in part while still offline, and both on the
// back-end once the till is online again, with the refunded unit back in stock.
import assert from "node:assert/strict";
import { test } from "node:test";
import { env, eventually, ownerRest, searchAndAdd, openTill, tillBrowser } from "./harness.mjs";

const origin = `http://127.0.0.1:${env.webPort}`;
const CABLE = "5e3d0000-0000-4000-8000-0000000000b1";
const held = tillBrowser();

test("refunds one line of a sale made offline, and the back-end gets both with the stock back", async () => {
  const context = await held.browser.newContext({ viewport: { width: 1280, height: 860 } });
  const page = await context.newPage();
  page.on("pageerror", (e) => console.error("page error:", e.message));
  const [{ stock_level: before }] = await ownerRest(`inventory?select=stock_level&id=eq.${CABLE}`);
  await openTill(page, origin);

  await context.setOffline(true);
  await searchAndAdd(page, "usb c cable", "USB-C Charging Cable 1m");
  await searchAndAdd(page, "screen protector", "Tempered Glass Screen Protector");
  await page.getByTestId("till-checkout").click();
  await page.getByTestId("till-method-card").click();
  await page.getByTestId("till-confirm").click();
  const receipt = /Receipt (RCP-\d{6}-[0-9a-f]+)/.exec(await page.getByTestId("till-receipt-number").innerText())[1];
  await page.getByTestId("till-no-receipt").click();

  await page.getByTestId("till-refund-mode").click();
  const panel = page.getByTestId("till-refund-panel");
  await panel.getByLabel("Receipt number").fill(receipt);
  await panel.getByTestId("till-refund-lookup").click();
  await panel.getByText("Process refund").waitFor();
  await panel.getByRole("checkbox", { name: "Tempered Glass Screen Protector" }).uncheck();
  await panel.getByLabel("Refund Reason *").selectOption("Customer changed mind");
  await panel.getByRole("button", { name: "Confirm Refund (£9.99)" }).click();
  await page.getByTestId("till-receipt-choice").getByText("Refund complete").waitFor();
  await page.getByTestId("till-toast").getByText(/Refund processed: RCP-.* \(saved offline\)/).waitFor();
  await page.getByTestId("till-no-receipt").click();

  await context.setOffline(false);
  const [sale] = await eventually(() => ownerRest(`transactions?receipt_number=eq.${receipt}`), (rows) => rows.length === 1);
  assert.ok(sale, "the offline sale reached the back-end");
  const refunds = await eventually(() => ownerRest(`transactions?original_transaction_id=eq.${sale.id}&type=eq.refund`), (rows) => rows.length === 1);
  assert.equal(refunds.length, 1, "the refund reached the back-end");
  assert.equal(Number(refunds[0].total_amount), -9.99);
  assert.deepEqual(refunds[0].items.map((l) => [l.id, l.qty, l.line_total, l.line_kind]), [[CABLE, 1, 9.99, "refund"]]);
  const stock = await eventually(() => ownerRest(`inventory?select=stock_level&id=eq.${CABLE}`), ([row]) => row.stock_level === before);
  assert.equal(stock[0].stock_level, before, "the refunded cable is back in stock (sold one, refunded one)");
  await context.close();
});
