// The settings tabs as a shop uses them, in headless Chromium against a throw-away local back-end
// with the demo shop: the sidebar's layout, a new member's PIN, a checkout preset, the service tree
// and a repair picker, and the shop logo.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { env, eventually, ownerRest, repoRoot, signIn, tillSession } from "../till/harness.mjs";

const session = tillSession();
// Screenshots of each block for a person to look at, beside the other end-to-end runs' pictures.
const shots = process.env.SETTINGS_SHOTS_DIR || join(repoRoot, "tests/e2e/artifacts/settings");
mkdirSync(shots, { recursive: true });

async function shot(page, name, selector) {
  const target = selector ? page.locator(selector) : page;
  await target.screenshot({ path: join(shots, `${name}.png`) });
}

async function openTab(page, tab) {
  await page.goto(`${session.origin}/settings?tab=${tab}`);
  await page.getByRole("tab", { name: new RegExp(`^${tab}$`, "i"), selected: true }).waitFor();
}

const settingsRow = async () => (await ownerRest("shop_settings?select=*"))[0] ?? {};

test("the sidebar tabs block hides and moves pages for the whole shop, Settings always shown", async () => {
  const page = await session.newPage();
  await signIn(page, session.origin);
  await openTab(page, "security");
  const block = page.getByRole("region", { name: "Sidebar tabs" });
  assert.equal(await block.getByRole("checkbox", { name: "Settings" }).isDisabled(), true);
  await block.getByRole("checkbox", { name: "Stats" }).uncheck();
  await block.getByRole("button", { name: "Move POS up" }).click();
  await block.getByRole("button", { name: "Save sidebar" }).click();
  await page.getByText("Sidebar saved.").waitFor();
  await shot(page, "security-sidebar", "#settings-sec-sidebar");
  const row = await eventually(settingsRow, (r) => Array.isArray(r.nav_layout?.hidden));
  assert.deepEqual(row.nav_layout.hidden, ["/stats"]);
  assert.deepEqual(row.nav_layout.order.slice(0, 2), ["/pos", "/dashboard"]);
  const nav = page.locator("nav").filter({ has: page.getByRole("link", { name: /Settings/ }) }).first();
  await eventually(() => nav.getByRole("link", { name: /Stats/ }).count(), (n) => n === 0);
  assert.equal(await nav.getByRole("link", { name: /Stats/ }).count(), 0, "the sidebar follows the saved layout");
});

test("a member added without a PIN is offered Set Staff PIN, and the table then shows a PIN", async () => {
  const page = await session.newPage();
  await signIn(page, session.origin);
  await openTab(page, "people");
  await page.getByRole("button", { name: "Add Staff" }).click();
  await page.getByLabel("First Name *").fill("Robin");
  await page.getByLabel("Last Name").fill("Settings");
  await page.getByRole("group", { name: "Add Staff Member" }).getByRole("button", { name: "Save" }).click();
  const dialog = page.getByRole("dialog", { name: "Set Staff PIN" });
  await dialog.getByText("Would you like to set a 4-digit PIN for Robin Settings?").waitFor();
  await dialog.getByLabel("4-Digit PIN").fill("12ab345");
  assert.equal(await dialog.getByLabel("4-Digit PIN").inputValue(), "1234", "digits only, at most four");
  await shot(page, "people-set-pin", "#settings-people-staff");
  await dialog.getByRole("button", { name: "Set PIN" }).click();
  await page.getByText("PIN set for Robin Settings.").waitFor();
  const row = page.getByRole("row", { name: /Robin Settings/ });
  await row.getByText("••••").waitFor();
  const [member] = await ownerRest("staff?select=pin_code_hash&first_name=eq.Robin");
  assert.match(member.pin_code_hash, /^\$2[aby]\$10\$/, "stored as a bcrypt hash, cost 10");
});

test("a checkout preset added and saved is there after a reload", async () => {
  const page = await session.newPage();
  await signIn(page, session.origin);
  await openTab(page, "commerce");
  const presets = page.getByRole("group", { name: "POS checkout presets" });
  await presets.getByRole("button", { name: "Add preset" }).click();
  const labels = presets.getByLabel("Preset label");
  await labels.last().fill("Winter 15");
  await presets.getByLabel("Value").last().fill("15");
  await page.getByRole("group", { name: "Automatic promo rules" }).getByRole("button", { name: "Add auto rule" }).click();
  await page.getByRole("button", { name: "Save promo settings" }).click();
  await page.getByText(/^Shop settings saved\./).waitFor();
  await shot(page, "commerce-promo", "#settings-com-promo");
  const row = await eventually(settingsRow, (r) => (r.promo_checkout_presets ?? []).some((p) => p.label === "Winter 15"));
  assert.equal(row.promo_checkout_presets.find((p) => p.label === "Winter 15").value, 15);
  assert.equal(row.promo_auto_rules.at(-1).label, "New auto rule");
  await page.reload();
  await page.getByRole("tab", { name: "Commerce", selected: true }).waitFor();
  await eventually(
    () => page.getByRole("group", { name: "POS checkout presets" }).getByLabel("Preset label").evaluateAll((els) => els.map((e) => e.value)),
    (v) => v.includes("Winter 15"),
  );
  assert.ok((await page.getByRole("group", { name: "POS checkout presets" }).getByLabel("Preset label").evaluateAll((els) => els.map((e) => e.value))).includes("Winter 15"));
});

test("a folder added to the service tree can be linked as a repair picker and saved", async () => {
  const page = await session.newPage();
  await signIn(page, session.origin);
  await openTab(page, "shop");
  const tree = page.getByRole("region", { name: "POS Services & Categories" });
  await tree.getByRole("button", { name: "Add category" }).click();
  const editor = page.getByRole("dialog", { name: "Add POS Service" });
  await editor.getByLabel("Name").fill("Settings Screens");
  await editor.getByRole("button", { name: "Save Service" }).click();
  await page.getByText("POS service added.").waitFor();
  await tree.getByText("Settings Screens").waitFor();

  const pickers = page.getByRole("group", { name: "Repair work / parts" });
  await pickers.getByRole("button", { name: "Add folder or item…" }).click();
  const browser = page.getByRole("dialog", { name: "Add repair folder or item" });
  await browser.locator("li", { hasText: "Settings Screens" }).getByRole("button", { name: "Select", exact: true }).click();
  await pickers.getByText("Settings Screens").waitFor();
  await shot(page, "shop-pickers", "#settings-shop-repair-pickers");
  await page.getByRole("button", { name: "Save Inventory Settings" }).click();
  await page.getByText(/^Shop settings saved\./).waitFor();
  const [folder] = await ownerRest("pos_services?select=id&name=eq.Settings%20Screens");
  const row = await eventually(settingsRow, (r) => (r.repair_picker_categories?.repair ?? []).includes(folder.id));
  assert.ok(row.repair_picker_categories.repair.includes(folder.id));
});

test("a settings save while the back-end refuses connections, the browser online, is kept and goes once it answers", async () => {
  const page = await session.newPage();
  await signIn(page, session.origin);
  await openTab(page, "shop");
  // Every request to the back-end is refused at the connection; the browser's own flag stays online.
  const refuse = (route) => route.abort("connectionrefused");
  await page.route(`${env.backendUrl}/**`, refuse);
  await page.getByLabel("Shop Phone").fill("0113 496 0999");
  await page.getByRole("button", { name: "Save Settings" }).first().click();
  await page.getByText("Settings saved locally. Will sync when you are back online.").waitFor();
  assert.equal(await page.evaluate(() => navigator.onLine), true);
  assert.equal(await page.getByText(/Failed to fetch|TypeError/).count(), 0, "no raw error text");
  assert.notEqual((await settingsRow()).shop_phone, "0113 496 0999");
  // The back-end answers again: the kept change goes without a reload or another save.
  await page.unroute(`${env.backendUrl}/**`, refuse);
  const row = await eventually(settingsRow, (r) => r.shop_phone === "0113 496 0999", 60_000);
  assert.equal(row.shop_phone, "0113 496 0999");
});

// A 2 × 2 PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMAAAA0GAQ0yV0f4AAAAAElFTkSuQmCC",
  "base64",
);

test("a logo uploaded on the Shop tab is shown and stored as the receipt logo", async () => {
  const page = await session.newPage();
  await signIn(page, session.origin);
  await openTab(page, "shop");
  const info = page.getByRole("region", { name: "Shop Information" });
  await info.getByLabel("Choose Logo").setInputFiles({ name: "logo.png", mimeType: "image/png", buffer: PNG });
  await info.getByRole("button", { name: "Upload 1" }).click();
  await page.getByText("Logo uploaded. Save shop settings if you change size or position.").waitFor();
  await info.getByRole("img", { name: "Shop logo" }).waitFor();
  await shot(page, "shop-logo", "#settings-shop-info");
  const row = await eventually(settingsRow, (r) => typeof r.logo_url === "string" && r.logo_url.length > 0);
  assert.match(row.logo_url, /shop-assets/);
  assert.equal(row.receipt_show_logo, true);
});
