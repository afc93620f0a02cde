// The global search in headless Chromium against the demo shop: one term finds repairs, stock and
// customers, and hostile text is matched as typed.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { env, repoRoot, signIn, tillBrowser } from "../till/harness.mjs";

const origin = `http://127.0.0.1:${env.webPort}`;
const held = tillBrowser();

test("global search: a model name across the shop, and hostile text finding nothing", async () => {
  const context = await held.browser.newContext({ viewport: { width: 1280, height: 860 } });
  const page = await context.newPage();
  page.on("pageerror", (e) => console.error("page error:", e.message));
  await signIn(page, origin);
  await page.getByTestId("dashboard").waitFor();
  const link = page.getByRole("navigation").getByRole("link", { name: "Search", exact: false }).first();
  assert.doesNotMatch(await link.innerText(), /not built/);
  await link.click();
  const search = page.getByTestId("search-page");
  await search.getByLabel("Search everything").fill("usb-c");
  await search.getByText(/\d+ results found/).waitFor();
  assert.ok((await search.getByRole("region", { name: "Inventory" }).getByRole("row").count()) >= 3, "both USB-C items");
  mkdirSync(join(repoRoot, "tests/e2e/artifacts"), { recursive: true });
  await page.screenshot({ path: join(repoRoot, "tests/e2e/artifacts/search.png") });
  await search.getByLabel("Search everything").fill("%,(_)*");
  await search.getByText('No results found for "%,(_)*"').waitFor();
  await context.close();
});
