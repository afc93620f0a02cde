// A receipt e-mailed from the till's receipt choice: the web service takes the message, and the sale
// joins the customer whose address it went to, typed in another case; and the receipt of a sale that
// redeemed a next-visit code does not hand that code back.
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { env, eventually, ownerRest, ownerWrite, repoRoot, signIn, tillBrowser } from "./harness.mjs";

const origin = `http://127.0.0.1:${env.webPort}`;
const JAMIE = "5e3d0000-0000-4000-8000-0000000000d1";
const outbox = process.env.HALVORINE_BACKEND_OUTBOX;
const held = tillBrowser({ api: process.env.HALVORINE_WEB_SERVICE_URL });

test("e-mails the receipt of a sale and links the sale to the customer with that address", async () => {
  const page = await held.browser.newContext({ viewport: { width: 1280, height: 860 } }).then((c) => c.newPage());
  page.on("pageerror", (e) => console.error("page error:", e.message));
  await signIn(page, origin);
  await page.goto(`${origin}/pos`);
  await page.getByText("Salesperson: Alex Morgan").waitFor();
  await page.getByTestId("till-search").fill("usb c cable");
  await page.getByTestId("till-item-USB-C Charging Cable 1m").click();
  await page.getByTestId("price-keypad-confirm").click();
  await page.getByTestId("till-checkout").click();
  await page.getByTestId("till-method-card").click();
  await page.getByTestId("till-confirm").click();
  const receipt = /Receipt (RCP-\S+)/.exec(await page.getByTestId("till-receipt-number").innerText())?.[1];
  assert.ok(receipt, "the sale is complete");

  await page.getByTestId("till-email-receipt").click();
  await page.getByLabel("Customer email").fill(" ");
  await page.getByRole("button", { name: "Send email" }).click();
  await page.getByTestId("till-toast").getByText("Enter an email address.").waitFor();
  await page.getByLabel("Customer email").fill("Jamie.Lee@EXAMPLE.com");
  await page.getByRole("button", { name: "Send email" }).click();
  await page.getByTestId("till-toast").getByText("Receipt emailed successfully. Linked to Jamie Lee's profile.").waitFor();
  assert.equal(await page.getByTestId("till-receipt-choice").count(), 0, "the choice closes once the receipt is sent");

  const mails = readdirSync(outbox).map((f) => JSON.parse(readFileSync(join(outbox, f), "utf8")));
  const mail = mails.find((m) => m.subject === `Receipt of purchase — ${receipt}`);
  assert.ok(mail, `the web service took the receipt (${mails.map((m) => m.subject).join(" | ")})`);
  assert.equal(mail.to, "Jamie.Lee@EXAMPLE.com");
  assert.equal(mail.purpose, "receipt");
  assert.match(mail.html, /USB-C Charging Cable 1m/);

  const [sale] = await eventually(
    () => ownerRest(`transactions?select=customer_id&receipt_number=eq.${receipt}`),
    (rows) => rows[0]?.customer_id === JAMIE,
  );
  assert.equal(sale?.customer_id, JAMIE, "the sale is the customer's on the back-end");
  // The demo customer already has a spend and an earlier visit: wait for this sale's visit to arrive.
  const [customer] = await eventually(
    () => ownerRest(`customers?select=total_spend,last_visit&id=eq.${JAMIE}`),
    (rows) => Number(rows[0]?.total_spend) > 0 && Date.now() - Date.parse(rows[0]?.last_visit) < 120_000,
  );
  assert.ok(Number(customer.total_spend) >= 9.99, `the customer's spend counts the sale (${JSON.stringify(customer)})`);
  assert.ok(Date.now() - Date.parse(customer.last_visit) < 120_000, "the visit is today's");
});

test("the receipt of a sale that redeemed a next-visit code does not offer that code again", async () => {
  // The code an earlier receipt printed: one use, shown on receipts, with its invitation.
  const code = "E2EBACK10";
  const message = "Scan for 10% off your next visit.";
  await ownerWrite("POST", "promo_codes", {
    shop_id: "5e3d0000-0000-4000-8000-000000000001",
    code,
    type: "percent",
    value: 10,
    max_uses: 1,
    uses_count: 0,
    enabled: true,
    show_on_receipt: true,
    receipt_message: message,
    barcode_format: "QR",
  });
  const artifacts = join(repoRoot, "tests/e2e/artifacts");
  mkdirSync(artifacts, { recursive: true });
  const context = await held.browser.newContext({ viewport: { width: 1366, height: 768 } });
  const page = await context.newPage();
  page.on("pageerror", (e) => console.error("page error:", e.message));
  await signIn(page, origin);
  await page.goto(`${origin}/pos`);
  await page.getByText("Salesperson: Alex Morgan").waitFor();
  await page.getByTestId("till-search").fill("usb c cable");
  await page.getByTestId("till-item-USB-C Charging Cable 1m").click();
  await page.getByTestId("price-keypad-confirm").click();
  await page.getByTestId("till-checkout").click();
  await page.getByRole("button", { name: "Promo code?" }).click();
  await page.getByTestId("till-promo-code").fill(code);
  await page.getByTestId("till-promo").getByRole("button", { name: "Apply" }).click();
  await page.getByTestId("till-promo").getByText(`Promo ${code}:`).waitFor();
  await page.getByTestId("till-method-cash").click();
  await page.getByTestId("till-confirm").click();
  const receipt = /Receipt (RCP-\S+)/.exec(await page.getByTestId("till-receipt-number").innerText())?.[1];
  assert.ok(receipt, "the sale is complete");
  await page.getByTestId("till-email-receipt").click();
  await page.getByLabel("Customer email").fill("walk.in@example.com");
  await page.getByRole("button", { name: "Send email" }).click();
  await page.getByTestId("till-toast").getByText(/^Receipt emailed successfully/).waitFor();

  const mail = readdirSync(outbox)
    .map((f) => JSON.parse(readFileSync(join(outbox, f), "utf8")))
    .find((m) => m.subject === `Receipt of purchase — ${receipt}`);
  assert.ok(mail, "the web service took the receipt");
  assert.match(mail.html, /USB-C Charging Cable 1m/);
  assert.doesNotMatch(mail.html, new RegExp(`Code: ${code}`), "no invitation to use the redeemed code again");
  assert.ok(!mail.html.includes(message), "the redeemed code's invitation is not on the receipt");
  const [sale] = await eventually(
    () => ownerRest(`transactions?select=receipt_promo_code_id,promo_code_id&receipt_number=eq.${receipt}`),
    (rows) => rows.length === 1,
  );
  assert.equal(sale.receipt_promo_code_id, null, "the sale records no receipt promo");
  // The receipt as the customer reads it, at both counter screen sizes.
  for (const width of [1024, 1366]) {
    await page.setViewportSize({ width, height: 768 });
    await page.setContent(mail.html);
    await page.screenshot({ path: join(artifacts, `till-promo-redeemed-receipt-${width}x768.png`), fullPage: true });
  }
  await context.close();
});
