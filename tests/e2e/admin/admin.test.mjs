// The platform console in headless Chromium against the demo back-end: the demo platform
// owner, on the platform menu, edits an e-mail template and the back-end holds it; a shop owner is turned away and
// the back-end refuses the same write from them.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { env, eventually, repoRoot, signIn, tillBrowser } from "../till/harness.mjs";

const origin = `http://127.0.0.1:${env.webPort}`;
const held = tillBrowser();
const artifacts = join(repoRoot, "tests/e2e/artifacts");
const admin = {
  email: process.env.HALVORINE_DEMO_ADMIN_EMAIL || "admin@demo.halvorine.local",
  password: process.env.HALVORINE_DEMO_ADMIN_PASSWORD || "demo-admin-pass",
};

async function tokenOf(email, password) {
  const r = await fetch(`${env.backendUrl}/auth/v1/token?grant_type=password`, {
    method: "POST",
    headers: { apikey: env.anonKey, "Content-Type": "application/json" },
    body: JSON.stringify({ email, password }),
  });
  return (await r.json()).access_token;
}

async function rest(token, path, init = {}) {
  const r = await fetch(`${env.backendUrl}/rest/v1/${path}`, {
    ...init,
    headers: {
      apikey: env.anonKey,
      Authorization: `Bearer ${token}`,
      "Accept-Profile": "pos",
      "Content-Profile": "pos",
      "Content-Type": "application/json",
      Prefer: "return=representation",
      ...init.headers,
    },
  });
  return { status: r.status, body: await r.json().catch(() => null) };
}

async function newPage() {
  const context = await held.browser.newContext({ viewport: { width: 1360, height: 900 } });
  const page = await context.newPage();
  page.on("pageerror", (e) => console.error("page error:", e.message));
  return page;
}

test("the platform owner works from the platform menu and edits an e-mail template the back-end holds", async () => {
  const page = await newPage();
  await page.goto(`${origin}/login`);
  await page.getByLabel("Email").fill(admin.email);
  await page.getByLabel("Password").fill(admin.password);
  await page.getByRole("button", { name: "Sign In" }).click();
  const console_ = page.getByTestId("admin-page");
  await console_.getByRole("heading", { name: "Super Admin" }).waitFor();
  const nav = page.getByRole("navigation", { name: "Main" });
  assert.doesNotMatch(await nav.innerText(), /not built/);
  // The platform menu stands instead of the shop navigation, and the console has no tab bar of its own.
  await nav.getByRole("link", { name: "Email Templates" }).waitFor();
  for (const shopPage of ["Dashboard", "POS", "Admin"]) {
    assert.equal(await nav.getByRole("link", { name: shopPage, exact: true }).count(), 0, `no ${shopPage} in the platform menu`);
  }
  assert.equal(await console_.getByRole("tab").count(), 0);
  const shopRow = page.getByTestId("admin-shops").getByRole("row").filter({ hasText: "Demo Repair Shop" });
  await shopRow.waitFor();
  assert.equal((await shopRow.locator("td").nth(3).innerText()).trim(), "3", "the demo shop's three staff");
  assert.equal(await page.getByText("Secure Your App").count(), 0, "no device PIN offer over the console");
  mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: join(artifacts, "admin-shops.png") });

  await nav.getByRole("link", { name: "Email Templates" }).click();
  assert.match(page.url(), /\/admin\?tab=email-templates$/);
  const row = page.getByTestId("template-row").filter({ hasText: "Repair Ready" });
  await row.waitFor();
  await row.getByRole("button", { name: "Edit" }).click();
  const dialog = page.getByRole("dialog", { name: "Edit Template — Repair Ready" });
  await dialog.getByLabel("Subject").fill("Ready to collect: {{repair_reference}}");
  const body = dialog.getByLabel("Body (HTML)");
  await body.fill('<p>Hello {{customer_name}}, your device is ready.</p><script>document.title="owned"</script><p>');
  await body.press("End");
  await dialog.getByRole("button", { name: "{{shop_name}}" }).click();
  await dialog.getByRole("button", { name: "Save Template" }).click();
  await page.getByTestId("message-toast").getByText("Template saved.").waitFor();
  await dialog.waitFor({ state: "detached" });

  const token = await tokenOf(admin.email, admin.password);
  const stored = await rest(token, "platform_email_templates?purpose=eq.repair_ready&select=subject,body,is_active");
  assert.deepEqual(stored.body, [
    {
      subject: "Ready to collect: {{repair_reference}}",
      body: '<p>Hello {{customer_name}}, your device is ready.</p><script>document.title="owned"</script><p>{{shop_name}}',
      is_active: true,
    },
  ]);

  // The preview shows sample values in the branded layout and runs nothing of the body.
  await row.getByRole("button", { name: "Preview" }).click();
  const frame = page.frameLocator('[data-testid="template-preview"]');
  await frame.getByText("Hello Jamie Lee, your device is ready.").waitFor();
  assert.equal(await page.getByTestId("template-preview").getAttribute("sandbox"), "");
  assert.doesNotMatch(await frame.locator("body").innerHTML(), /<script/);
  assert.notEqual(await page.title(), "owned");
  await page.screenshot({ path: join(artifacts, "admin-template-preview.png") });
  await page.getByRole("dialog").getByRole("button", { name: "Close" }).click();

  await nav.getByRole("link", { name: "Email Routing" }).click();
  await console_.getByText("Email Routing Configuration").waitFor();
  await page.screenshot({ path: join(artifacts, "admin-routing.png") });
  await console_.getByRole("switch", { name: "DMCA Reports active" }).uncheck();
  await console_.getByRole("button", { name: "Save Changes" }).click();
  await page.getByTestId("message-toast").getByText("Email routing saved successfully.").waitFor();
  const routes = await rest(token, "platform_email_routing?select=purpose,email_address,label,is_active&order=purpose");
  assert.equal(routes.body.length, 14);
  assert.deepEqual(
    routes.body.find((r) => r.purpose === "DMCA_REPORT"),
    { purpose: "DMCA_REPORT", email_address: "legal@halvorinepos.co", label: "DMCA Reports", is_active: false },
  );
  await nav.getByRole("link", { name: "Email Branding" }).click();
  await page.frameLocator('[data-testid="branding-preview"]').getByText("Welcome to Halvorine POS").waitFor();
  await page.screenshot({ path: join(artifacts, "admin-branding.png") });
  await nav.getByRole("link", { name: "Users" }).click();
  // The owner's own account is not listed, so nobody demotes the person signed in.
  const shopOwner = page.getByTestId("admin-users").getByRole("row").filter({ hasText: env.email });
  await shopOwner.getByRole("button", { name: "Make Admin" }).waitFor();
  assert.equal(await page.getByTestId("admin-users").getByRole("row").filter({ hasText: admin.email }).count(), 0);
  await page.screenshot({ path: join(artifacts, "admin-users.png") });
  await page.context().close();
});

test("a shop owner is turned away from the console and the back-end refuses their writes", async () => {
  const page = await newPage();
  await signIn(page, origin);
  await page.getByTestId("dashboard").waitFor();
  assert.equal(await page.getByRole("navigation", { name: "Main" }).getByRole("link", { name: "Admin" }).count(), 0);
  await page.goto(`${origin}/admin?tab=email-templates`);
  await eventually(
    () => new URL(page.url()).pathname,
    (p) => p !== "/admin",
  );
  assert.notEqual(new URL(page.url()).pathname, "/admin");
  assert.equal(await page.getByRole("heading", { name: "Super Admin" }).count(), 0);

  const token = await tokenOf(env.email, env.password);
  const write = await rest(token, "platform_email_templates?purpose=eq.repair_ready", {
    method: "PATCH",
    body: JSON.stringify({ subject: "Owned by a shop" }),
  });
  assert.deepEqual([write.status, write.body], [200, []]);
  const promote = await rest(token, "user_profiles?email=eq.owner%40demo.halvorine.local", {
    method: "PATCH",
    body: JSON.stringify({ is_super_admin: true }),
  });
  assert.equal(promote.status >= 400, true, JSON.stringify(promote));
  const adminToken = await tokenOf(admin.email, admin.password);
  const kept = await rest(adminToken, "platform_email_templates?purpose=eq.repair_ready&select=subject");
  assert.deepEqual(kept.body, [{ subject: "Ready to collect: {{repair_reference}}" }]);
  await page.context().close();
});
