// A receipt e-mailed from the till's receipt choice: the web service takes the message, and the sale
// joins the customer whose address it went to, typed in another case.
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { env, eventually, ownerRest, signIn, tillBrowser } from "./harness.mjs";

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
