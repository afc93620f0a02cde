// A sale made with the till offline, one line of it exchanged for a dearer item while still
// offline (the difference collected in cash), and the back-end gets the exchange with the
// returned unit back on the shelf and the replacement taken off once the till is online.
import assert from "node:assert/strict";
import { test } from "node:test";
import { env, eventually, ownerRest, searchAndAdd, signIn, tillBrowser } from "./harness.mjs";

const origin = `http://127.0.0.1:${env.webPort}`;
const PROTECTOR = "5e3d0000-0000-4000-8000-0000000000b2";
const CHARGER = "5e3d0000-0000-4000-8000-0000000000b4";
const held = tillBrowser();
const shots = process.env.E2E_SCREENSHOTS;

const levels = async () =>
  Object.fromEntries(
    (
      await ownerRest(
        `inventory?select=id,stock_level&id=in.(${PROTECTOR},${CHARGER})`,
      )
    ).map((r) => [r.id, r.stock_level]),
  );

test("exchanges one line of an offline sale for a dearer item, collecting the difference", async () => {
  const context = await held.browser.newContext({
    viewport: { width: 1280, height: 860 },
  });
  const page = await context.newPage();
  page.on("pageerror", (e) => console.error("page error:", e.message));
  const before = await levels();
  await signIn(page, origin);
  await page.goto(`${origin}/pos`);
  await page.getByTestId("till").waitFor();
  await page.getByText("Salesperson: Alex Morgan").waitFor();

  await context.setOffline(true);
  await searchAndAdd(
    page,
    "screen protector",
    "Tempered Glass Screen Protector",
  );
  await searchAndAdd(page, "usb c cable", "USB-C Charging Cable 1m");
  await page.getByTestId("till-checkout").click();
  await page.getByTestId("till-method-cash").click();
  await page.getByTestId("till-confirm").click();
  const receipt = /Receipt (RCP-\d{6}-[0-9a-f]+)/.exec(
    await page.getByTestId("till-receipt-number").innerText(),
  )[1];
  await page.getByTestId("till-no-receipt").click();

  await page.getByTestId("till-exchange-mode").click();
  const panel = page.getByTestId("till-exchange");
  await panel.getByLabel("Exchange receipt number").fill(receipt);
  await panel.getByTestId("till-exchange-lookup").click();
  await panel
    .getByRole("checkbox", { name: "USB-C Charging Cable 1m" })
    .uncheck();
  await searchAndAdd(page, "wall charger", "20W USB-C Wall Charger");
  await panel
    .getByLabel("Exchange reason")
    .selectOption("Customer changed mind");
  await panel
    .getByTestId("till-exchange-difference")
    .getByText("£10.00")
    .waitFor();
  if (shots) await page.screenshot({ path: `${shots}/exchange-panel.png` });
  await panel.getByTestId("till-exchange-method-cash").click();
  await panel
    .getByRole("button", { name: "Complete — collect £10.00" })
    .click();
  // Done: the toast says so and the exchange's receipt is offered, as a sale's is.
  await page
    .getByTestId("till-toast")
    .getByText(/^Exchange complete/)
    .waitFor();
  await page
    .getByTestId("till-receipt-choice")
    .getByText("Exchange complete")
    .waitFor();
  if (shots) await page.screenshot({ path: `${shots}/exchange-done.png` });
  await page.getByTestId("till-no-receipt").click();
  // Back to selling, with an empty basket.
  await page.getByTestId("till-checkout").waitFor();

  await context.setOffline(false);
  const [sale] = await eventually(
    () => ownerRest(`transactions?receipt_number=eq.${receipt}`),
    (rows) => rows.length === 1,
  );
  assert.ok(sale, "the offline sale reached the back-end");
  const [exchange] = await eventually(
    () =>
      ownerRest(
        `transactions?original_transaction_id=eq.${sale.id}&type=eq.exchange`,
      ),
    (rows) => rows.length === 1,
  );
  assert.ok(exchange, "the exchange reached the back-end");
  assert.equal(Number(exchange.total_amount), 10);
  assert.equal(exchange.payment_details.exchange_original_receipt, receipt);
  assert.deepEqual(
    exchange.items.map((l) => [l.id, l.qty, l.line_total, l.line_kind ?? null]),
    [
      [PROTECTOR, 1, -7.99, "exchange_return"],
      [CHARGER, 1, 17.99, null],
    ],
  );
  // The protector was sold and came back; the charger went out.
  const after = await eventually(
    levels,
    (l) =>
      l[PROTECTOR] === before[PROTECTOR] && l[CHARGER] === before[CHARGER] - 1,
  );
  assert.deepEqual(after, {
    [PROTECTOR]: before[PROTECTOR],
    [CHARGER]: before[CHARGER] - 1,
  });

  // The receipt scanned on another page opens the sale at the till; its exchange offers only what is left.
  await page.goto(`${origin}/customers`);
  await page.getByRole("heading", { name: "Customers" }).waitFor();
  // A keyboard-wedge burst in one go, to whatever has focus, so the machine's speed does not matter.
  await page.evaluate(
    (text) => {
      const target = document.activeElement ?? document.body;
      for (const key of [...text, "Enter"])
        target.dispatchEvent(
          new KeyboardEvent("keydown", {
            key,
            bubbles: true,
            cancelable: true,
          }),
        );
    },
    receipt.replace(/-/g, ""),
  );
  const dialog = page.getByTestId("till-found-sale");
  await dialog.waitFor();
  if (shots) await page.screenshot({ path: `${shots}/scanned-sale.png` });
  await dialog.getByTestId("tx-exchange").click();
  const again = page.getByTestId("till-exchange-returns");
  await again
    .getByRole("checkbox", { name: "USB-C Charging Cable 1m" })
    .waitFor();
  assert.equal(
    await again.getByRole("checkbox").count(),
    1,
    "the exchanged protector is not offered again",
  );
  await context.close();
});
