import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { DESKTOP_BRIDGE, enrolTotp, env, fillPasswordSignIn, launchBrowser, screenshot, serveWeb, totpCode, typeOnKeypad } from "./harness.mjs";

const origin = `http://127.0.0.1:${env.webPort}`;
const APP_PIN = "7510";
let server;
let browser;
let context;

before(async () => {
  server = await serveWeb(env.webDir, env.webPort);
  browser = await launchBrowser();
  context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  context.setDefaultTimeout(60_000);
  await context.addInitScript(DESKTOP_BRIDGE);
});

after(async () => {
  await browser?.close();
  server?.close();
});

async function staffSignIn(page, pin, name) {
  await page.getByText("Enter staff PIN").waitFor();
  await typeOnKeypad(page, pin);
  await page.locator(".session-bar").getByTestId("staff-badge").getByText(name).waitFor();
}

async function passwordSignIn(page) {
  await page.goto(`${origin}/login`);
  await fillPasswordSignIn(page);
}

test("signs in, sets the app PIN, picks a staff member and opens every page area", async () => {
  const page = await context.newPage();
  await passwordSignIn(page);

  await page.getByText("Secure Your App").waitFor();
  await typeOnKeypad(page, APP_PIN);
  await page.getByRole("button", { name: "Next" }).click();
  await typeOnKeypad(page, APP_PIN);
  await page.getByRole("button", { name: "Confirm" }).click();

  await staffSignIn(page, "1234", "Alex Morgan");
  await page.getByText("Staff: Alex Morgan (manager)").waitFor();

  const nav = page.getByRole("navigation", { name: "Main" });
  const labels = await nav.getByRole("link").allInnerTexts();
  const names = labels.map((l) => l.replace(/^\S\s*/, "").trim());
  for (const expected of ["Dashboard", "POS", "Repairs", "Customers", "Emails", "Inventory", "Sales Records", "Reports", "Search", "Staff", "Settings"]) {
    assert.ok(names.some((n) => n.startsWith(expected)), `navigation shows ${expected} (has ${names.join(", ")})`);
  }
  assert.ok(!names.includes("Stats"), "a manager does not see Stats");

  for (const [label, path] of [
    ["Dashboard", "/dashboard"],
    ["POS", "/pos"],
    ["Repairs", "/repairs"],
    ["Customers", "/customers"],
    ["Emails", "/emails"],
    ["Inventory", "/inventory"],
    ["Sales Records", "/sales-records"],
    ["Reports", "/reports"],
    ["Search", "/search"],
    ["Staff", "/staff"],
    ["Settings", "/settings"],
  ]) {
    await nav.getByRole("link", { name: new RegExp(`^\\S?\\s*${label}`) }).first().click();
    await page.waitForURL(`${origin}${path}`);
    assert.equal(await page.getByTestId("access-denied").count(), 0, `${path} is open to a manager`);
    await page.locator("#page-content > *").first().waitFor();
  }
  await page.goto(`${origin}/stats`);
  await page.getByTestId("access-denied").getByText("Logged in as Alex Morgan (manager)").waitFor();
  await page.getByTestId("access-denied").getByRole("link", { name: "Dashboard" }).click();
  await page.waitForURL(`${origin}/dashboard`);
  await screenshot(page, "auth-frame.png");
  await page.close();
});

test("the offline notice appears after three seconds offline, can be dismissed, and returns after going online", async () => {
  const page = await context.newPage();
  await page.goto(`${origin}/dashboard`);
  await page.getByText("App Locked").waitFor(); // a new window asks for the app PIN
  await typeOnKeypad(page, APP_PIN);
  await staffSignIn(page, "5678", "Sam Patel");

  const offlineAt = Date.now();
  await context.setOffline(true);
  await page.waitForTimeout(1_500);
  const shownEarly = await page.getByTestId("offline-notice").count();
  // A look that a loaded machine delayed past the three seconds tells nothing.
  if (Date.now() - offlineAt < 3_000) assert.equal(shownEarly, 0, "not before three seconds");
  await page.getByText("You are offline").waitFor();
  await page.getByText("Changes saved locally").waitFor();
  await screenshot(page, "auth-offline.png");
  await page.getByTitle("Dismiss").click();
  await context.setOffline(false);
  await context.setOffline(true);
  await page.getByText("You are offline").waitFor();
  await page.getByTitle("Dismiss").click();
  await context.setOffline(false);
  assert.equal(await page.getByTestId("offline-notice").count(), 0);
  await page.close();
});

test("a stored session opens the shop with the back-end unreachable, and sign-out ends it", async () => {
  await context.route(`${env.backendUrl}/**`, (route) => route.abort());
  try {
    const page = await context.newPage();
    await page.goto(`${origin}/dashboard`);
    await page.getByText("App Locked").waitFor();
    await typeOnKeypad(page, APP_PIN);
    await staffSignIn(page, "1234", "Alex Morgan");
    await page.getByTestId("sidebar").getByText("Staff: Alex Morgan (manager)").waitFor();
    await page.getByTestId("sidebar").getByRole("button", { name: "Sign Out", exact: true }).click();
    await page.waitForURL(`${origin}/login`);
    await page.goto(`${origin}/pos`);
    await page.waitForURL(`${origin}/login`);
    await page.close();
  } finally {
    await context.unroute(`${env.backendUrl}/**`);
  }
});

test("an account with a second factor reaches no shop page before its code", async () => {
  const secret = await enrolTotp();
  const fresh = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  await fresh.addInitScript(DESKTOP_BRIDGE);
  try {
    const page = await fresh.newPage();
    await passwordSignIn(page);
    const code = page.getByLabel("Authentication code");
    await code.waitFor();
    await code.fill("12345");
    assert.equal(await page.getByRole("button", { name: "Verify" }).isDisabled(), true);

    await page.goto(`${origin}/dashboard`);
    await page.waitForURL(`${origin}/login`);
    await page.getByLabel("Authentication code").waitFor(); // the half-finished sign-in resumes at the code

    await page.getByLabel("Authentication code").fill(totpCode(secret));
    await page.getByRole("button", { name: "Verify" }).click();
    await page.getByText("Secure Your App").waitFor();
    await page.getByRole("button", { name: "Skip for Now" }).click();
    await staffSignIn(page, "1234", "Alex Morgan");
    await page.close();
  } finally {
    await fresh.close();
  }
});

test("a till that signed in before still signs in when a stranger behind its address has used up the address's guesses", async () => {
  const admin = {
    email: process.env.HALVORINE_DEMO_ADMIN_EMAIL || "admin@demo.halvorine.local",
    password: process.env.HALVORINE_DEMO_ADMIN_PASSWORD || "demo-admin-pass",
  };
  const signInFromHere = (password) =>
    fetch(`${env.backendUrl}/auth/v1/token?grant_type=password`, {
      method: "POST",
      headers: { apikey: env.anonKey, "Content-Type": "application/json" },
      body: JSON.stringify({ email: admin.email, password }),
    }).then((r) => r.status);
  const till = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  await till.addInitScript(DESKTOP_BRIDGE);
  const signInOnTill = async (page) => {
    await page.goto(`${origin}/login`);
    await page.getByLabel("Email").fill(admin.email);
    await page.getByLabel("Password").fill(admin.password);
    await page.getByRole("button", { name: "Sign In" }).click();
    await page.waitForURL(`${origin}/admin`);
  };
  try {
    const page = await till.newPage();
    await signInOnTill(page);
    // Signed out, keeping what the till keeps of its own.
    await page.evaluate(() => {
      for (const key of Object.keys(localStorage)) if (key !== "halvorine-pos-sign-in-devices") localStorage.removeItem(key);
    });
    // The stranger shares the till's client address (both are this machine).
    let wrong = 0;
    while ((await signInFromHere("a wrong guess")) === 400) wrong += 1;
    assert.ok(wrong > 0, "some wrong guesses were checked before the limit");
    assert.equal(await signInFromHere(admin.password), 429, "the right password without the till's token is refused");
    await signInOnTill(page);
    await page.close();
  } finally {
    await till.close();
  }
});
