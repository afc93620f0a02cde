// Money for repairs and ordered goods at the till, as staff take it: a repair's deposit handed
// over from the repairs page and later its balance, each landing on the repair's amount paid on
// the back-end; and an ordered product sold with a deposit whose balance is paid from "Orders".
import assert from "node:assert/strict";
import { test } from "node:test";
import { env, eventually, ownerRest, signIn, tillBrowser, wedgeScan } from "./harness.mjs";

const origin = `http://127.0.0.1:${env.webPort}`;
const REPAIR = "e2a70000-0000-4000-8000-00000000000e";
const shots = process.env.E2E_SCREENSHOTS;
const held = tillBrowser();

async function shot(page, name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
}

async function payByCard(page) {
  await page.getByTestId("till-checkout").click();
  await page.getByTestId("till-method-card").click();
  await page.getByTestId("till-confirm").click();
  const receipt = /Receipt (RCP-\d{6}-[0-9a-f]+)/.exec(
    await page.getByTestId("till-receipt-number").innerText(),
  )[1];
  return receipt;
}

async function openTill(page, query = "") {
  await page.goto(`${origin}/pos${query}`);
  await page.getByTestId("till").waitFor();
  // On a slow run the idle lock may have come on meanwhile: the salesperson unlocks it, as at the counter.
  const salesperson = page.getByText("Salesperson: Alex Morgan");
  const staffPinPad = page.getByText("Enter staff PIN");
  await salesperson.or(staffPinPad).first().waitFor();
  if (await staffPinPad.isVisible()) {
    for (const d of "1234") await page.getByRole("button", { name: d, exact: true }).click();
  }
  await salesperson.waitFor();
}

test("a repair's deposit, then its balance, each land on the repair", async () => {
  const context = await held.browser.newContext({
    viewport: { width: 1280, height: 860 },
  });
  const page = await context.newPage();
  page.on("pageerror", (e) => console.error("page error:", e.message));
  const [repair] = await ownerRest(
    `repairs?id=eq.${REPAIR}&select=ticket_number,final_price,amount_paid`,
  );
  const ticket = repair.ticket_number;
  // The till shows a ticket as every screen does: without its "TKT-".
  const shown = ticket.replace(/^TKT-/, "");
  await signIn(page, origin);
  await openTill(page);

  await openTill(
    page,
    `?repair_ids=${REPAIR}&repair_ticket=${ticket}&deposit_amount=20.00`,
  );
  await page
    .getByTestId("till-lines")
    .getByText(`Deposit for Repair #${shown}`)
    .waitFor();
  assert.equal(
    new URL(page.url()).search,
    "",
    "the hand-off keys leave the address",
  );
  await shot(page, "repair-deposit-basket");
  await payByCard(page);
  await shot(page, "repair-deposit-receipt");
  await page.getByTestId("till-no-receipt").click();
  await page
    .getByTestId("till-repair-status")
    .getByText(/Payment recorded for/)
    .waitFor();
  await shot(page, "repair-status-prompt");
  await page.getByTestId("till-ask-keep").click();
  const afterDeposit = await eventually(
    () =>
      ownerRest(`repairs?id=eq.${REPAIR}&select=amount_paid,deposit_amount`),
    ([r]) => Number(r.amount_paid) === 20,
  );
  assert.deepEqual(
    [
      Number(afterDeposit[0].amount_paid),
      Number(afterDeposit[0].deposit_amount),
    ],
    [20, 20],
  );

  // The balance is taken offline, as a till may be; it reaches the back-end once the till is online.
  await openTill(
    page,
    `?repair_ids=${REPAIR}&repair_ticket=${ticket}&repair_payment=balance`,
  );
  await context.setOffline(true);
  const job = page
    .getByTestId("till-lines")
    .getByText(`Repair: Samsung Galaxy S22 (${shown})`);
  await job.waitFor();
  await page.getByTestId("till-total").getByText("£29.00").waitFor();
  await payByCard(page);
  await page.getByTestId("till-no-receipt").click();
  await page.getByTestId("till-ask-keep").click();
  await context.setOffline(false);
  const afterBalance = await eventually(
    () =>
      ownerRest(`repairs?id=eq.${REPAIR}&select=amount_paid,deposit_amount`),
    ([r]) => Number(r.amount_paid) === 49,
  );
  assert.deepEqual(
    [
      Number(afterBalance[0].amount_paid),
      Number(afterBalance[0].deposit_amount),
    ],
    [49, 20],
  );

  // Paid in full: handing it over again adds nothing.
  await openTill(
    page,
    `?repair_ids=${REPAIR}&repair_ticket=${ticket}&repair_payment=balance`,
  );
  await page
    .getByTestId("till-toast")
    .getByText(`Repair ${shown} is already fully paid`)
    .waitFor();
  assert.equal(await page.getByTestId("till-line").count(), 0);
  await context.close();
});

test("an ordered product with a deposit, and its balance later from Orders", async () => {
  const context = await held.browser.newContext({
    viewport: { width: 1280, height: 860 },
  });
  const page = await context.newPage();
  page.on("pageerror", (e) => console.error("page error:", e.message));
  await signIn(page, origin);
  await openTill(page);
  await page.getByTestId("till-search").fill("usb c cable");
  await page.getByTestId("till-item-USB-C Charging Cable 1m").click();
  await page.getByTestId("price-keypad-confirm").click();
  await page.getByTestId("till-line-order").click();
  await page.getByTestId("till-checkout").click();
  await page.getByTestId("till-order-pay-now").fill("5");
  await page
    .getByTestId("till-order-checkout")
    .getByPlaceholder("First name")
    .fill("Sam");
  await page.getByTestId("till-order-balance").getByText("£4.99").waitFor();
  await shot(page, "order-checkout");
  await page.getByTestId("till-method-card").click();
  await page.getByTestId("till-confirm").click();
  const receipt = /Receipt (RCP-\d{6}-[0-9a-f]+)/.exec(
    await page.getByTestId("till-receipt-number").innerText(),
  )[1];
  await page
    .getByTestId("till-receipt-choice")
    .getByText("£5.00")
    .first()
    .waitFor();
  await shot(page, "order-receipt");
  await page.getByTestId("till-no-receipt").click();
  await page
    .getByTestId("till-order-email")
    .getByText(/Send this till order to/)
    .waitFor();
  await page.getByTestId("till-ask-no").click();

  await page.getByTestId("till-orders").getByText("Orders (1)").waitFor();
  await page.getByTestId("till-orders").click();
  await page
    .getByTestId("till-order-entry")
    .getByText("Balance £4.99")
    .waitFor();
  await shot(page, "orders-list");
  await page.getByTestId("till-order-entry").click();
  await page
    .getByTestId("till-lines")
    .getByText(`Balance ${receipt}`)
    .waitFor();
  await payByCard(page);
  await page.getByTestId("till-no-receipt").click();
  await page
    .getByTestId("till-order-collected")
    .getByText(`Balance paid for ${receipt}`)
    .waitFor();
  await shot(page, "order-collected");
  await page.getByTestId("till-ask-yes").click();
  await page
    .getByTestId("till-toast")
    .getByText(`Marked ${receipt} as collected.`)
    .waitFor();
  const [sale] = await eventually(
    () =>
      ownerRest(
        `transactions?receipt_number=eq.${receipt}&select=payment_details`,
      ),
    (rows) => rows[0]?.payment_details?.supplier_order?.collected_at,
  );
  assert.equal(sale.payment_details.supplier_order.status, "settled");
  assert.equal(Number(sale.payment_details.supplier_order.deposit_paid), 9.99);
  await context.close();
});

test("a ready repair from Collection or its scanned ticket: its dialog, then its balance in the basket", async () => {
  const context = await held.browser.newContext({ viewport: { width: 1280, height: 860 } });
  const page = await context.newPage();
  page.on("pageerror", (e) => console.error("page error:", e.message));
  await signIn(page, origin);
  await openTill(page);
  await page.getByTestId("till-collection").getByText("Collection (1)").waitFor();
  await page.getByTestId("till-collection").click();
  await page.getByTestId("till-repair-entry").getByText("Due £79.00").waitFor();
  await page.getByTestId("till-repair-entry").click();
  const prompt = page.getByTestId("till-repair-prompt");
  await prompt.getByText("Balance due on repair").waitFor();
  await shot(page, "repair-prompt");
  await prompt.getByTestId("till-repair-add-balance").click();
  await page.getByTestId("till-lines").getByText(/^Repair: Apple iPhone 13 \(\d{6}-/).waitFor();
  await page.getByTestId("till-total").getByText("£79.00").waitFor();

  // The ticket scanned at the till opens the same repair; its balance is in the basket already.
  const [{ ticket_number: ticket }] = await ownerRest("repairs?id=eq.e1a70000-0000-4000-8000-00000000000e&select=ticket_number");
  await page.getByTestId("till-tile-Repairs").waitFor();
  await wedgeScan(page, ticket);
  await prompt.getByText(ticket.replace(/^TKT-/, "")).first().waitFor();
  await prompt.getByTestId("till-repair-add-balance").click();
  await page.getByTestId("till-toast").getByText(`Repair ${ticket.replace(/^TKT-/, "")} already in basket`).waitFor();
  assert.equal(await page.getByTestId("till-line").count(), 1);
  await context.close();
});
