// The dashboard in headless Chromium against the demo shop: a signed-in user lands on it, its counters
// and its search find the shop's records, a repair waiting for parts is e-mailed (escaped) to the
// shop's parts address and moved on, and a batch of QR codes with hostile text prints escaped.
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { env, eventually, ownerRest, repoRoot, signIn, tillBrowser } from "../till/harness.mjs";

const origin = `http://127.0.0.1:${env.webPort}`;
const outbox = process.env.HALVORINE_BACKEND_OUTBOX;
const held = tillBrowser({ api: process.env.HALVORINE_WEB_SERVICE_URL });
const artifacts = join(repoRoot, "tests/e2e/artifacts");
const WAITING = "e2a70000-0000-4000-8000-00000000000e";

/** The demo owner changes a repair on the back-end, as another till would. */
async function patchRepair(id, fields) {
  const token = await fetch(`${env.backendUrl}/auth/v1/token?grant_type=password`, {
    method: "POST",
    headers: { apikey: env.anonKey, "Content-Type": "application/json" },
    body: JSON.stringify({ email: env.email, password: env.password }),
  }).then((r) => r.json());
  const r = await fetch(`${env.backendUrl}/rest/v1/repairs?id=eq.${id}`, {
    method: "PATCH",
    headers: {
      apikey: env.anonKey,
      Authorization: `Bearer ${token.access_token}`,
      "Content-Profile": "pos",
      "Content-Type": "application/json",
    },
    body: JSON.stringify(fields),
  });
  assert.ok(r.ok, `PATCH repair: ${r.status} ${await r.text()}`);
}

const mails = () => (readdirSync(outbox) ?? []).map((f) => JSON.parse(readFileSync(join(outbox, f), "utf8")));

test("dashboard: lands after sign-in, counts and searches the shop, e-mails the parts to order", async (t) => {
  // The mailbox tests use the same demo repair: put its name and parts back afterwards.
  const [before] = await ownerRest(`repairs?select=status,customer_first_name,repair_items&id=eq.${WAITING}`);
  t.after(() => patchRepair(WAITING, { ...before, updated_at: new Date().toISOString() }));
  await patchRepair(WAITING, {
    status: "parts_to_order",
    customer_first_name: "<img src=x onerror=alert(1)>",
    repair_items: [{ name: "Battery <b>OEM</b>", qty: 1 }, { name: "Case", qty: 1, item_kind: "accessory" }],
    updated_at: new Date().toISOString(),
  });
  const context = await held.browser.newContext({ viewport: { width: 1280, height: 860 } });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  page.on("console", (m) => process.env.E2E_CONSOLE && console.log("console:", m.text()));
  page.on("dialog", (d) => {
    errors.push(`dialog: ${d.message()}`);
    void d.dismiss();
  });
  await signIn(page, origin);
  // Signed in, the sign-in page sends the user to the dashboard.
  await page.goto(`${origin}/login`);
  await page.waitForURL(`${origin}/dashboard`);
  const dash = page.getByTestId("dashboard");
  const nav = page.getByRole("navigation").getByRole("link", { name: "Dashboard", exact: false }).first();
  assert.doesNotMatch(await nav.innerText(), /not built/);
  // Demo shop: in repair, ready, collected; the in-repair one now waits for parts.
  await dash.getByTestId("card-Ready to collect").getByText("1", { exact: true }).waitFor();
  assert.equal(await dash.getByTestId("card-Ready to collect").locator(".count").innerText(), "1");
  assert.equal(await dash.getByTestId("card-Parts to order").locator(".count").innerText(), "1");

  await dash.getByLabel("Search everything").fill("iphone");
  await dash.getByText(/\d+ results found/).waitFor();
  assert.equal(await dash.getByRole("region", { name: "Repairs" }).getByRole("row").count(), 2, "the iPhone repair");
  await dash.getByLabel("Search everything").fill("");

  await dash.getByTestId("card-Parts to order").click();
  const panel = dash.getByTestId("parts-panel");
  await panel.getByText("Emails go to shop@demo.halvorine.local.").waitFor();
  const row = panel.getByTestId("parts-repair");
  assert.match(await row.innerText(), /<img src=x onerror=alert\(1\)> Shah/);
  assert.match(await row.innerText(), /1× Battery <b>OEM<\/b>/);
  assert.doesNotMatch(await row.innerText(), /Case/);
  mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: join(artifacts, "dashboard.png"), fullPage: true });

  await row.getByRole("button", { name: "Email this ticket" }).click();
  await panel.getByRole("status").waitFor();
  assert.equal(await panel.getByRole("status").innerText(), "Email sent to shop@demo.halvorine.local. See Inventory → To order.");
  const sent = await eventually(
    () => mails().filter((m) => m.purpose === "parts_to_order"),
    (l) => l.length > 0,
  );
  assert.equal(sent.length, 1, `one parts e-mail in the outbox (${mails().map((m) => `${m.purpose}: ${m.subject}`).join(" | ")})`);
  assert.match(sent[0].subject, /^Parts to order — \d{6}-e2a7$/);
  assert.doesNotMatch(sent[0].html, /<img|<b>OEM/);
  assert.match(sent[0].html, /&lt;img src=x onerror=alert\(1\)&gt;/);

  await row.getByLabel("Update status").selectOption({ label: "Awaiting parts" });
  await panel.getByText("Nothing waiting for parts").waitFor();
  const [repair] = await eventually(
    () => ownerRest(`repairs?id=eq.${WAITING}&select=status,technician_notes`),
    (r) => r[0]?.status === "awaiting_parts",
  );
  assert.equal(repair.status, "awaiting_parts");
  assert.match(repair.technician_notes, /Status changed from Parts to order to Awaiting parts$/);
  assert.deepEqual(errors, []);
  await context.close();
});

test("QR generator: a batch with hostile text prints escaped", async () => {
  const context = await held.browser.newContext({ viewport: { width: 1280, height: 860 } });
  const page = await context.newPage();
  await signIn(page, origin);
  await page.goto(`${origin}/qr-generator`);
  const qr = page.getByTestId("qr-generator");
  await qr.getByLabel("Website URL Content").fill("https://demo.halvorine.local/book");
  await qr.getByTestId("qr-canvas").waitFor();
  await page.screenshot({ path: join(artifacts, "qr-single.png"), fullPage: true });
  await qr.getByLabel("Batch Mode (one per line)").check();
  await qr.getByPlaceholder("Enter one URL per line...").fill("https://demo.halvorine.local/a?x=1&y=2\n\n<script>window.pwned=1</script>\nWIFI:T:WPA;S:Shop;P:p\"w;;");
  await qr.getByRole("button", { name: "Generate 3 QR Codes" }).click();
  await qr.getByTestId("qr-batch-codes").locator("figure").nth(2).waitFor();
  await page.screenshot({ path: join(artifacts, "qr-batch.png"), fullPage: true });
  const [popup] = await Promise.all([page.waitForEvent("popup"), qr.getByRole("button", { name: "Print All", exact: true }).click()]);
  await popup.waitForLoadState();
  assert.equal(await popup.locator("figure img").count(), 3);
  assert.deepEqual(await popup.locator("figcaption").allInnerTexts(), [
    "https://demo.halvorine.local/a?x=1&y=2",
    "<script>window.pwned=1</script>",
    'WIFI:T:WPA;S:Shop;P:p"w;;',
  ]);
  assert.equal(await popup.evaluate(() => window.pwned), undefined);
  assert.equal(await popup.locator("script").count(), 0);
  await context.close();
});
