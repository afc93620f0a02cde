// The frame as a shop owner meets it in the desktop edition: the landing page signed out, where a
// sign-in and a restart land, what stands behind the PIN offer, the theme toggle, and sign-out ending
// the staff session.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { DESKTOP_BRIDGE, env, fillPasswordSignIn, launchBrowser, screenshot, serveWeb, typeOnKeypad } from "./harness.mjs";

const origin = `http://127.0.0.1:${env.webPort}`;
let server;
let browser;
let context;

// Records whether an access-denied panel was ever on the page, however briefly.
const WATCH_DENIED = `
  new MutationObserver(() => {
    if (document.querySelector('[data-testid="access-denied"]') || document.body?.innerText.includes("Access Denied")) {
      sessionStorage.setItem("e2e-saw-denied", "1");
    }
  }).observe(document, { subtree: true, childList: true, characterData: true });`;

before(async () => {
  server = await serveWeb(env.webDir, env.webPort);
  browser = await launchBrowser();
  context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  context.setDefaultTimeout(15_000);
  await context.addInitScript(DESKTOP_BRIDGE);
  await context.addInitScript(WATCH_DENIED);
});

after(async () => {
  await browser?.close();
  server?.close();
});

const sawDenied = (page) => page.evaluate(() => sessionStorage.getItem("e2e-saw-denied") === "1");
const path = (page) => new URL(page.url()).pathname;

/** The luminance of a CSS rgb() colour, 0 (black) to 1 (white). */
function luminance(css) {
  const [r, g, b] = css.match(/\d+/g).slice(0, 3).map((n) => Number(n) / 255);
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

async function pageColours(page) {
  return page.evaluate(() => {
    const till = document.querySelector('[data-testid="till"]') ?? document.body;
    return { background: getComputedStyle(document.body).backgroundColor, text: getComputedStyle(till).color };
  });
}

test("the desktop opens on the landing page, and sign-in, the staff PIN and a restart all land on the dashboard", async () => {
  const page = await context.newPage();
  // Signed out, "/" is the landing page in the desktop window too, at both counter screen sizes.
  for (const width of [1024, 1366]) {
    await page.setViewportSize({ width, height: 768 });
    await page.goto(`${origin}/`);
    await page.getByRole("heading", { level: 1, name: "Point of Sale & Repair Management" }).waitFor();
    assert.equal(path(page), "/");
    assert.equal(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), true, `no sideways scroll at ${width}`);
    await screenshot(page, `frame-landing-${width}x768.png`);
  }
  await page.setViewportSize({ width: 1280, height: 860 });
  await page.getByRole("banner").getByRole("link", { name: "Sign In" }).click();
  await page.waitForURL(`${origin}/login`);

  await fillPasswordSignIn(page);
  await page.getByText("Secure Your App").waitFor();
  await page.getByTestId("staff-needed").or(page.getByText("Enter staff PIN")).first().waitFor({ state: "attached" });
  assert.equal(await sawDenied(page), false, "no access-denied panel behind the PIN offer");
  await screenshot(page, "frame-pin-offer.png");
  await page.getByRole("button", { name: "Skip for Now" }).click();

  await page.getByText("Enter staff PIN").waitFor();
  await typeOnKeypad(page, "1234");
  await page.locator(".session-bar").getByTestId("staff-badge").getByText("Alex Morgan").waitFor();
  // The staff PIN that opens the session leaves the user where the sign-in sent them: the dashboard.
  await page.getByTestId("dashboard").waitFor();
  assert.equal(path(page), "/dashboard");
  assert.equal(await sawDenied(page), false, "no access-denied panel on the way to the dashboard");
  await page.locator(".session-bar").getByTestId("sync-mark").getByText("Online").waitFor();
  for (const width of [1024, 1366]) {
    await page.setViewportSize({ width, height: 768 });
    await screenshot(page, `frame-signed-in-dashboard-${width}x768.png`);
  }
  await page.setViewportSize({ width: 1280, height: 860 });

  const nav = page.getByRole("navigation", { name: "Main" });
  const till = nav.getByRole("link", { name: /POS/ });
  for (const link of [nav.getByRole("link", { name: /Dashboard/ }), till]) assert.doesNotMatch(await link.innerText(), /not built/i);
  await till.click();
  await page.waitForURL(`${origin}/pos`);
  await page.getByTestId("till").waitFor();
  await page.close();

  // A restart opens the desktop at "/" again, which leads to the dashboard.
  const restarted = await context.newPage();
  await restarted.goto(`${origin}/`);
  await restarted.waitForURL(`${origin}/dashboard`);
  await restarted.getByTestId("dashboard").waitFor();
  assert.equal(await restarted.getByTestId("not-built-yet").count(), 0);
  assert.equal(await sawDenied(restarted), false);
  await restarted.close();
});

test("the theme button keeps the till readable both ways", async () => {
  const page = await context.newPage();
  await page.goto(`${origin}/pos`);
  await page.getByTestId("till").waitFor();
  const toggle = page.getByTestId("sidebar").getByTitle("Toggle theme");
  for (let round = 0; round < 2; round++) {
    await toggle.click();
    await page.waitForFunction((dark) => document.documentElement.classList.contains("dark") === dark, round === 0);
    const { background, text } = await pageColours(page);
    const gap = Math.abs(luminance(background) - luminance(text));
    assert.ok(gap > 0.6, `round ${round}: text ${text} on background ${background} is readable`);
    if (round === 0) {
      assert.ok(luminance(background) < 0.2, `the dark theme darkens the page (${background})`);
      await screenshot(page, "frame-dark-till.png");
    }
  }
  await page.close();
});

test("sign-out ends the staff session: the next sign-in asks for a staff PIN", async () => {
  const page = await context.newPage();
  await page.goto(`${origin}/pos`);
  await page.locator(".session-bar").getByTestId("staff-badge").getByText("Alex Morgan").waitFor();
  await page.getByTestId("sidebar").getByRole("button", { name: "Sign Out", exact: true }).click();
  await page.waitForURL(`${origin}/login`);

  await fillPasswordSignIn(page);
  await page.getByText("Enter staff PIN").waitFor();
  assert.equal(await page.locator(".session-bar").getByText("Alex Morgan").count(), 0, "the previous staff member is not back");
  assert.equal(await page.evaluate(() => localStorage.getItem("halvorine-pos-current-staff")), null);
  await typeOnKeypad(page, "5678");
  await page.locator(".session-bar").getByTestId("staff-badge").getByText("Sam Patel").waitFor();
  await page.close();
});
