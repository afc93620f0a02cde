// Every page of the shop, the platform console and the public site fits the two small screens a shop
// counter has (1024 × 768 and 1366 × 768): no sideways scroll, and every control in view reached by a
// tap on its middle rather than by whatever lies over it. Each page's tabs and main dialogs are
// walked too. Screenshots of each go to tests/e2e/artifacts/pages-fit/.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { env, repoRoot, signIn, tillBrowser } from "./harness.mjs";

const origin = `http://127.0.0.1:${env.webPort}`;
const shots = join(repoRoot, "tests/e2e/artifacts/pages-fit");
const held = tillBrowser();
const admin = {
  email: process.env.HALVORINE_DEMO_ADMIN_EMAIL || "admin@demo.halvorine.local",
  password: process.env.HALVORINE_DEMO_ADMIN_PASSWORD || "demo-admin-pass",
};
const DIRECTOR_PIN = "2468";
const DIRECTOR_PASSWORD = process.env.HALVORINE_DEMO_DIRECTOR_PASSWORD || "demo-director-pass";
const SIZES = [
  [1024, 768],
  [1366, 768],
];

/**
 * The faults of what the window shows now: a page wider than the window, and each visible control that
 * a tap on its middle (once scrolled into view) would not reach, with what lies there instead.
 */
function faultsOf(page, scope) {
  return page.evaluate((scope) => {
    const faults = [];
    const name = (el) => {
      const text = (el.getAttribute("aria-label") || el.textContent || el.getAttribute("placeholder") || el.getAttribute("name") || "").trim();
      const id = el.getAttribute("data-testid");
      return `<${el.tagName.toLowerCase()}${id ? ` ${id}` : ""}${el.className && typeof el.className === "string" ? ` .${el.className.split(" ")[0]}` : ""}> "${text.slice(0, 40)}"`;
    };
    const root = document.documentElement;
    if (root.scrollWidth > root.clientWidth) faults.push(`the page scrolls sideways: ${root.scrollWidth} > ${root.clientWidth}`);
    for (const el of document.querySelectorAll("body *")) {
      if (el.scrollWidth > el.clientWidth + 1 && /auto|scroll/.test(getComputedStyle(el).overflowX) && el.clientWidth > 0) {
        faults.push(`${name(el)} scrolls sideways: ${el.scrollWidth} > ${el.clientWidth}`);
      }
    }
    const controls = document.querySelectorAll(
      (scope ?? "body")
        .split(",")
        .flatMap((within) => ["button", "a[href]", "input:not([type=hidden])", "select", "textarea", "[role=button]", "[role=tab]"].map((c) => `${within} ${c}`))
        .join(","),
    );
    for (const el of controls) {
      if (!el.checkVisibility({ opacityProperty: true, visibilityProperty: true }) || el.closest("[inert], [aria-hidden=true]")) continue;
      const style = getComputedStyle(el);
      let b = el.getBoundingClientRect();
      // Controls hidden on purpose (a file input behind its label, a visually hidden checkbox) take no room.
      if (b.width < 6 || b.height < 6) continue;
      el.scrollIntoView({ block: "center", inline: "center" });
      // A coloured button drawn by an inline link breaks into pieces when it wraps, its words spilling out of it.
      if (style.display === "inline" && el.getClientRects().length > 1 && !/rgba\(0, 0, 0, 0\)|transparent/.test(style.backgroundColor)) {
        faults.push(`${name(el)} breaks over ${el.getClientRects().length} lines`);
      }
      // A link that wraps is tapped on its first line's words, not the middle of the box round both lines.
      b = el.getClientRects()[0] ?? el.getBoundingClientRect();
      const x = b.left + b.width / 2;
      const y = b.top + b.height / 2;
      if (x < 0 || y < 0 || x > window.innerWidth || y > window.innerHeight) {
        faults.push(`${name(el)} lies outside the window at ${Math.round(x)},${Math.round(y)}`);
        continue;
      }
      const hit = document.elementFromPoint(x, y);
      if (hit && hit !== el && !el.contains(hit) && !(el.tagName === "INPUT" && el.labels && [...el.labels].some((l) => l.contains(hit)))) {
        faults.push(`${name(el)} is covered by ${name(hit)}`);
      }
    }
    window.scrollTo(0, 0);
    return faults;
  }, scope);
}

/**
 * Walks one screen: its faults are recorded under its name, and its picture is kept. With a dialog or a
 * panel open, `scope` names it (and what stays in reach beside it): the page under a dialog is covered.
 */
async function check(page, size, name, faults, scope) {
  await page.waitForTimeout(50);
  await page.screenshot({ path: join(shots, `${size}-${name}.png`) });
  for (const fault of await faultsOf(page, scope)) faults.push(`${size} ${name}: ${fault}`);
}

/** Opens each tab within the page part in turn and walks it. */
async function walkTabs(page, within, size, prefix, faults) {
  for (const tab of await within.getByRole("tab").allInnerTexts()) {
    await within.getByRole("tab", { name: tab, exact: true }).click();
    await page.waitForTimeout(600);
    await check(page, size, `${prefix}-${tab.replace(/\W+/g, "-")}`, faults);
  }
}

async function newPage(width, height) {
  const context = await held.browser.newContext({ viewport: { width, height } });
  const page = await context.newPage();
  page.on("pageerror", (e) => console.error("page error:", e.message));
  return page;
}

for (const [width, height] of SIZES) {
  const size = `${width}x${height}`;

  test(`the shop's pages, tabs and dialogs fit at ${size}`, async () => {
    mkdirSync(shots, { recursive: true });
    const page = await newPage(width, height);
    const faults = [];
    await signIn(page, origin, DIRECTOR_PIN);
    await page.getByTestId("dashboard").waitFor();
    await check(page, size, "dashboard", faults);

    for (const route of ["/sales-records", "/customers", "/emails", "/staff", "/repairs", "/inventory", "/search", "/qr-generator"]) {
      await page.goto(`${origin}${route}`);
      await page.locator(".frame-main").first().waitFor();
      await page.waitForTimeout(800);
      await check(page, size, route.slice(1), faults);
    }

    await page.goto(`${origin}/staff`);
    await page.getByRole("tab", { name: "Diary", exact: true }).click();
    await page.waitForTimeout(600);
    await check(page, size, "diary", faults);

    await page.goto(`${origin}/stats`);
    const stats = page.getByTestId("stats-page");
    await stats.waitFor();
    await walkTabs(page, stats, size, "stats", faults);

    await page.goto(`${origin}/reports`);
    const gate = page.getByTestId("reports-gate");
    await gate.waitFor();
    await check(page, size, "reports-gate", faults);
    await gate.getByLabel(/password/i).fill(DIRECTOR_PASSWORD);
    await gate.getByRole("button", { name: "Unlock Reports" }).click();
    const reports = page.getByTestId("reports-page");
    await reports.waitFor();
    await walkTabs(page, reports, size, "reports", faults);

    await page.goto(`${origin}/settings`);
    await page.getByRole("tab").first().waitFor();
    await walkTabs(page, page, size, "settings", faults);

    // A customer opened from the list, with its edit form.
    await page.goto(`${origin}/customers`);
    await page.locator("tbody tr").filter({ hasText: "Priya Shah" }).first().click();
    await page.getByRole("button", { name: "Back to list" }).waitFor();
    await check(page, size, "customer", faults);
    await page.getByRole("button", { name: "Edit", exact: true }).click();
    await check(page, size, "customer-edit", faults);

    // The stock item's form and its barcode label dialog.
    await page.goto(`${origin}/inventory`);
    await page.getByRole("button", { name: "Add Item" }).click();
    await page.waitForTimeout(400);
    await check(page, size, "product-form", faults, "[role=dialog]");
    await page.goto(`${origin}/inventory`);
    await page.getByRole("button", { name: "Print Barcode" }).first().click();
    await page.waitForTimeout(600);
    await check(page, size, "label-dialog", faults, ".inventory-dialog");

    // A repair in detail, its label printer's error shown over it, its ticket's e-mail and print preview.
    await page.goto(`${origin}/repairs`);
    await page.getByTestId("repair-row").first().click();
    const detail = page.locator(".repair-detail");
    await detail.waitFor();
    await check(page, size, "repair-detail", faults, ".repair-detail, .session-bar");
    await detail.getByRole("button", { name: "Label", exact: true }).click();
    await page.locator(".repairs-message.error").waitFor();
    await check(page, size, "repair-detail-label-error", faults, ".repair-detail, .session-bar");
    await detail.getByRole("button", { name: "Email ticket", exact: true }).click();
    await page.waitForTimeout(600);
    await check(page, size, "ticket-email", faults, "[role=dialog]");
    await page.keyboard.press("Escape");
    await page.goto(`${origin}/repairs`);
    await page.getByTestId("repair-row").first().click();
    await detail.getByRole("button", { name: "Ticket", exact: true }).click();
    await page.waitForTimeout(800);
    await check(page, size, "ticket-preview", faults, "[role=dialog]");
    await page.goto(`${origin}/repairs`);
    await page.getByRole("button", { name: "New Intake" }).click();
    const intake = page.getByRole("dialog", { name: "New Repair Intake" });
    await intake.waitFor();
    await check(page, size, "intake", faults, "[role=dialog]");
    await intake.getByRole("button", { name: "No — New Customer" }).click().catch(() => {});
    await page.waitForTimeout(300);
    await check(page, size, "intake-form", faults, "[role=dialog]");

    assert.deepEqual(faults, []);
    await page.context().close();
  });
}

for (const [width, height] of SIZES) {
  const size = `${width}x${height}`;

  test(`the platform console's pages fit at ${size}, with no staff sign-in in its session bar`, async () => {
    mkdirSync(shots, { recursive: true });
    const page = await newPage(width, height);
    const faults = [];
    await page.goto(`${origin}/login`);
    await page.getByLabel("Email").fill(admin.email);
    await page.getByLabel("Password").fill(admin.password);
    await page.getByRole("button", { name: "Sign In" }).click();
    await page.getByTestId("admin-page").getByRole("heading", { name: "Super Admin" }).waitFor();
    const menu = page.getByRole("navigation", { name: "Main" });
    const links = menu.getByRole("link");
    for (const [n, item] of (await links.evaluateAll((all) => all.map((a) => a.getAttribute("href")))).entries()) {
      await links.nth(n).click();
      await page.waitForTimeout(600);
      // The console works without a staff member: no lock of a shop's staff is there to open.
      assert.equal(await page.locator(".session-bar").getByRole("button", { name: "Staff sign in" }).count(), 0, `${item}: no staff sign-in`);
      await check(page, size, `admin-${item.replace(/^\/(admin\?tab=)?/, "").replace(/\W+/g, "-")}`, faults);
    }
    assert.deepEqual(faults, []);
    await page.context().close();
  });

  test(`the public pages fit at ${size}`, async () => {
    mkdirSync(shots, { recursive: true });
    const page = await newPage(width, height);
    const faults = [];
    for (const route of ["/", "/security", "/privacy-policy", "/terms-of-service", "/dpa", "/pricing", "/downloads", "/guide", "/contact", "/login", "/get-started", "/forgot-password"]) {
      await page.goto(`${origin}${route}`);
      await page.waitForLoadState("networkidle");
      await check(page, size, `public-${route.slice(1) || "home"}`, faults);
    }
    assert.deepEqual(faults, []);
    await page.context().close();
  });
}
