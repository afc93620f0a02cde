// The shop mailbox in headless Chromium against the demo shop: received mail, some of it hostile,
// read in the frame that runs nothing, answered to all, sent to the captured outbox and kept in Sent.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { env, repoRoot, signIn, tillBrowser } from "../till/harness.mjs";

const origin = `http://127.0.0.1:${env.webPort}`;
const held = tillBrowser();
const artifacts = join(repoRoot, "tests/e2e/artifacts");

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
  await page.getByText("Salesperson: Alex Morgan").waitFor();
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
  assert.equal(await composer.getByLabel("Cc").inputValue(), "tom.carter@example.com");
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
