// The public pages as a visitor who is not signed in meets them in a browser, and the contact
// form sending at once, and queuing while offline until the connection is back.
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { DESKTOP_BRIDGE, env, launchBrowser, screenshot, serveWeb } from "./harness.mjs";

const origin = `http://127.0.0.1:${env.webPort}`;
const outbox = process.env.HALVORINE_BACKEND_OUTBOX;
let server;
let browser;
let context;

before(async () => {
  server = await serveWeb(env.webDir, env.webPort);
  browser = await launchBrowser();
  context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  context.setDefaultTimeout(15_000);
});

after(async () => {
  await browser?.close();
  server?.close();
});

const PAGES = [
  ["/", "Point of Sale & Repair Management"],
  ["/downloads", "Downloads"],
  ["/pricing", "Pricing"],
  ["/guide", "User Guide"],
  ["/security", "Security"],
  ["/privacy-policy", "Privacy Policy"],
  ["/terms-of-service", "Terms of Service"],
  ["/dpa", "Data Processing Agreement"],
  ["/contact", "Contact us"],
];

test("every public page renders signed out, without the shop frame", async () => {
  const page = await context.newPage();
  for (const [path, heading] of PAGES) {
    await page.goto(`${origin}${path}`);
    await page.getByRole("heading", { level: 1, name: heading }).waitFor();
    assert.equal(new URL(page.url()).pathname, path, `${path} keeps its address`);
    assert.equal(await page.getByRole("navigation", { name: "Main" }).count(), 0, `${path} has no shop navigation`);
    assert.equal(await page.getByTestId("not-built-yet").count(), 0, `${path} is built`);
    await page.getByRole("banner").getByRole("link", { name: "Sign In" }).waitFor();
  }
  await screenshot(page, "public-contact.png");
  // Every download is an installer or store address, or the browser sign-in: never an update feed.
  await page.goto(`${origin}/downloads`);
  await page.getByTestId("download-ios").waitFor();
  for (const platform of ["macos", "windows", "linux", "android", "ios"]) {
    const links = await page.getByTestId(`download-${platform}`).locator("a").evaluateAll((as) => as.map((a) => a.getAttribute("href")));
    assert.equal(links.length, 1, `${platform} has one link`);
    assert.match(links[0], /^(https:\/\/\S+\.(exe|dmg|apk|AppImage)|\/login)$/, `${platform} links ${links[0]}`);
  }
  assert.equal(await page.locator('a[href$=".json"]').count(), 0, "no link to an update feed");
  for (const [path, sections] of [
    ["/privacy-policy", 13],
    ["/terms-of-service", 23],
    ["/dpa", 16],
  ]) {
    await page.goto(`${origin}${path}`);
    await page.locator("article h2").first().waitFor();
    assert.equal(await page.locator("article h2").count(), sections, `${path} sections`);
  }
  await page.close();
});

const contactMails = () =>
  existsSync(outbox)
    ? readdirSync(outbox)
        .map((f) => JSON.parse(readFileSync(join(outbox, f), "utf8")))
        .filter((m) => m.purpose === "contact_form")
    : [];

async function fillContact(page, subject) {
  await page.getByLabel("Your Name").fill("Sam <b>Visitor</b>");
  await page.getByLabel("Email Address").fill("sam@example.com");
  await page.getByLabel("Category").selectOption("Sales");
  await page.getByLabel("Subject").fill(subject);
  await page.getByLabel("Message").fill("How much is it?\n<script>alert(1)</script>");
  await page.getByRole("button", { name: "Send Message" }).click();
}

test("the contact form sends, or queues offline and sends when back online", async () => {
  // The desktop edition reaches the web service at its own address; this build's static server has none.
  const desktop = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  desktop.setDefaultTimeout(15_000);
  await desktop.addInitScript(DESKTOP_BRIDGE);
  const page = await desktop.newPage();
  await page.goto(`${origin}/contact`);
  await fillContact(page, "Pricing now");
  await page.getByTestId("message-toast").getByText("Message sent successfully.").waitFor();
  assert.equal(await page.getByLabel("Subject").inputValue(), "", "a sent message clears the form");
  assert.equal(await page.getByLabel("Category").inputValue(), "General");
  const sent = contactMails().find((m) => m.subject.includes("Pricing now"));
  assert.ok(sent, `the web service took the message (${readdirSync(outbox).join(", ")} in ${outbox})`);
  assert.doesNotMatch(sent.html, /<script>|<b>Visitor/, "the fields arrive escaped");

  await desktop.setOffline(true);
  await fillContact(page, "Pricing later");
  await page.getByTestId("message-toast").getByText("Message queued. Will send when online.").waitFor();
  assert.equal(await page.getByLabel("Subject").inputValue(), "Pricing later", "a queued message keeps the form");
  assert.equal(contactMails().filter((m) => m.subject.includes("Pricing later")).length, 0);

  await desktop.setOffline(false);
  for (let i = 0; i < 150 && !contactMails().some((m) => m.subject.includes("Pricing later")); i++) await page.waitForTimeout(100);
  assert.equal(contactMails().filter((m) => m.subject.includes("Pricing later")).length, 1, "sent once when back online");
  assert.equal(await page.evaluate(() => localStorage.getItem("halvorine-pos-contact-queue")), null);
  await desktop.close();
});
