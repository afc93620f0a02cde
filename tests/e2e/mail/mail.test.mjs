// The shop mailbox in headless Chromium against the demo shop: received mail, some of it hostile,
// read in the frame that runs nothing, answered to all, sent to the captured outbox and kept in Sent.
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { env, eventually, ownerRest, repoRoot, signIn, tillBrowser } from "../till/harness.mjs";

const origin = `http://127.0.0.1:${env.webPort}`;
const held = tillBrowser();
const artifacts = join(repoRoot, "tests/e2e/artifacts");
const outbox = process.env.HALVORINE_BACKEND_OUTBOX;
// The demo shop's Galaxy S22, booked for Priya Shah a day ago.
const GALAXY = "e2a70000-0000-4000-8000-00000000000e";

test("mailbox: read hostile mail safely, reply to all, find the copy in Sent", async () => {
  // As the installed program: the web service is called at its own address.
  const context = await held.browser.newContext({ viewport: { width: 1280, height: 860 }, userAgent: "Mozilla/5.0 Halvorine POS" });
  const page = await context.newPage();
  const dialogs = [];
  page.on("dialog", (d) => {
    dialogs.push(d.message());
    void d.dismiss();
  });
  page.on("pageerror", (e) => console.error("page error:", e.message));
  await signIn(page, origin);
  await page.getByTestId("dashboard").waitFor();
  const link = page.getByRole("navigation").getByRole("link", { name: "Emails", exact: false }).first();
  assert.doesNotMatch(await link.innerText(), /not built/);
  await link.click();
  const mail = page.getByTestId("emails-page");
  await mail.getByText("Your invoice is ready").waitFor();
  // Unread mail comes first, newest first.
  assert.match(await mail.getByTestId("mail-row").first().innerText(), /Unread · Screen repair quote/);

  await mail.getByTestId("mail-row").filter({ hasText: "Your invoice is ready" }).click();
  const frame = page.frameLocator('[data-testid="mail-frame"]');
  await frame.getByText("Your invoice is ready.").waitFor();
  const body = await frame.locator("body").innerHTML();
  for (const bad of ["<script", "onmouseover", "onerror", "javascript:", "<form", "<input"]) assert.ok(!body.includes(bad), `no ${bad} in the shown mail`);
  // Its picture names the sender's server: nothing is fetched until the reader asks.
  assert.ok(!body.includes("<img src"), "no remote picture before Show images");
  await mail.getByRole("button", { name: "Show images" }).waitFor();
  await frame.getByText("View invoice").click();
  await frame.getByText("Your invoice is ready.").hover();
  assert.equal(await page.title() === "owned", false);
  assert.deepEqual(dialogs, []);
  mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: join(artifacts, "mailbox.png") });

  await mail.getByTestId("mail-row").filter({ hasText: "Screen repair quote" }).click();
  await page.getByRole("button", { name: "Reply all", exact: true }).click();
  const composer = page.getByTestId("mail-composer");
  await composer.waitFor();
  assert.equal(await composer.getByLabel("To").inputValue(), "ann.carter@example.com");
  assert.equal(await composer.getByLabel("Cc", { exact: true }).inputValue(), "tom.carter@example.com");
  assert.equal(await composer.getByLabel("Subject").inputValue(), "Re: Screen repair quote for my phone");
  await composer.getByRole("textbox", { name: "Message" }).press("Control+Home");
  await composer.getByRole("textbox", { name: "Message" }).pressSequentially("A new screen is £89, ready the same day.");
  await page.screenshot({ path: join(artifacts, "mailbox-reply.png") });
  await composer.getByRole("button", { name: "Send" }).click();
  await composer.waitFor({ state: "detached" });

  await mail.getByRole("button", { name: "Sent", exact: true }).click();
  await mail.getByText("Re: Screen repair quote for my phone").waitFor();
  await context.close();
});

test("from a repair: a quick template, a copy and a file, captured in the outbox with the file and noted on the repair", async () => {
  const context = await held.browser.newContext({ viewport: { width: 1280, height: 860 }, userAgent: "Mozilla/5.0 Halvorine POS" });
  const page = await context.newPage();
  page.on("pageerror", (e) => console.error("page error:", e.message));
  await signIn(page, origin);
  await page.getByTestId("dashboard").waitFor();

  // The shop's quick-send template, written on the e-mails page.
  await page.goto(`${origin}/emails`);
  await page.getByRole("button", { name: "Templates", exact: true }).click();
  const templates = page.getByTestId("mail-templates");
  await templates.getByRole("button", { name: "New template" }).click();
  await templates.getByLabel("Template name").fill("Battery update");
  await templates.getByLabel("Subject").fill("Your {{device}}");
  await templates.getByRole("textbox", { name: "Template body" }).fill("The new battery for your {{device}} has arrived.");
  await templates.getByRole("button", { name: "Save template" }).click();
  await templates.getByText("Battery update").waitFor();
  await templates.getByRole("button", { name: "Close" }).click();

  const [{ ticket_number: GALAXY_TICKET }] = await ownerRest(`repairs?select=ticket_number&id=eq.${GALAXY}`);
  await page.goto(`${origin}/repairs?view_repair=${GALAXY}`);
  await page.getByRole("button", { name: "Write email", exact: true }).click();
  const composer = page.getByTestId("mail-composer");
  assert.equal(await composer.getByLabel("To").inputValue(), "priya.shah@example.com");
  await composer.getByLabel("Quick template").selectOption({ label: "Battery update" });
  assert.equal(await composer.getByLabel("Subject").inputValue(), "Your Samsung Galaxy S22");
  const body = composer.getByRole("textbox", { name: "Message" });
  assert.match(await body.innerText(), /Hi Priya Shah,\s+The new battery for your Samsung Galaxy S22 has arrived\./);
  await composer.getByLabel("Cc", { exact: true }).fill("workshop@example.com");
  await body.click();
  await page.keyboard.press("Control+End");
  await composer.getByRole("button", { name: "Bold" }).click();
  await page.keyboard.type(" Ready Friday.");
  await composer.getByTestId("compose-files").setInputFiles({ name: "quote.txt", mimeType: "text/plain", buffer: Buffer.from("Battery £49") });
  await composer.getByText("quote.txt").waitFor();
  await composer.getByLabel("Attach repair ticket PDF").check();
  mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: join(artifacts, "repair-compose.png") });
  await composer.getByRole("button", { name: "Send" }).click();
  await composer.waitFor({ state: "detached" });

  const mail = await eventually(
    () => readdirSync(outbox).map((f) => JSON.parse(readFileSync(join(outbox, f), "utf8"))).find((m) => m.subject === "Your Samsung Galaxy S22"),
    (m) => Boolean(m),
  );
  assert.equal(mail.to, "priya.shah@example.com, cc:workshop@example.com");
  assert.equal(mail.purpose, "repair_notification");
  assert.match(mail.html, /<b>(\s|&nbsp;)*Ready Friday\.<\/b>/);
  assert.deepEqual(
    mail.attachments.map((a) => [a.filename, a.contentType]),
    [
      ["quote.txt", "text/plain"],
      [`${GALAXY_TICKET}.pdf`, "application/pdf"],
    ],
  );
  assert.equal(Buffer.from(mail.attachments[0].content, "base64").toString("utf8"), "Battery £49");
  const pdf = Buffer.from(mail.attachments[1].content, "base64").toString("latin1");
  assert.equal(pdf.match(/\/Type \/Page\b/g)?.length, 1);
  assert.ok(pdf.includes(`(Ticket: ${GALAXY_TICKET})`), "the ticket number is in the PDF");

  const [repair] = await eventually(
    () => ownerRest(`repairs?select=technician_notes&id=eq.${GALAXY}`),
    (rows) => /Emailed priya\.shah@example\.com — Your Samsung Galaxy S22\. \[\[mail:[0-9a-f-]+\|View email\]\]/.test(rows[0]?.technician_notes ?? ""),
  );
  assert.ok(repair, "the e-mail is noted on the repair at the back-end");
  await context.close();
});
