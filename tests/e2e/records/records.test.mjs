// The records pages in headless Chromium against the demo shop: a sale found by its scanned
// receipt, a week filtered and exported, the summary printed, a sale deleted through the back-end's
// check, the statistics charts drawn (kept as a screenshot), and Reports behind the director password.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { before, test } from "node:test";
import { env, eventually, ownerRest, repoRoot, signIn, tillBrowser, wedgeScan } from "../till/harness.mjs";
import { addDemoDirector, DIRECTOR_PASSWORD, DIRECTOR_PIN } from "./director.mjs";

const origin = `http://127.0.0.1:${env.webPort}`;
const held = tillBrowser();
const artifacts = join(repoRoot, "tests/e2e/artifacts");

// Statistics and Reports are a director's pages: the demo shop gets one, and a director password.
before(addDemoDirector);

async function openPage(pin = "1234", name = "Alex Morgan") {
  const context = await held.browser.newContext({ viewport: { width: 1280, height: 900 }, acceptDownloads: true });
  const page = await context.newPage();
  page.on("pageerror", (e) => console.error("page error:", e.message));
  await signIn(page, origin, pin);
  // A sign-in lands on the dashboard; the till shows who is selling.
  await page.goto(`${origin}/pos`);
  await page.getByText(`Salesperson: ${name}`).waitFor();
  return { context, page };
}

test("sales records: scan a receipt, filter, export, print the summary and delete a sale", async () => {
  const { context, page } = await openPage();
  const sidebar = page.getByRole("navigation");
  for (const name of ["Sales Records", "Reports"]) {
    const link = sidebar.getByRole("link", { name, exact: false }).first();
    await link.waitFor();
    assert.doesNotMatch(await link.innerText(), /not built/, `${name} is built`);
  }
  await sidebar.getByRole("link", { name: "Sales Records" }).first().click();
  const records = page.getByTestId("sales-records-page");
  await records.waitFor();
  await records.getByRole("button", { name: "All", exact: true }).click();
  const sales = await ownerRest("transactions?select=id,receipt_number,created_at&order=created_at.desc");
  await eventually(() => records.getByTestId("sales-row").count(), (n) => n === sales.length);
  assert.equal(await records.getByTestId("sales-row").count(), sales.length);

  // A phone number is searched, not looked up.
  await records.getByLabel("Search sales").fill("07700 900123");
  await records.getByText("No transactions found.").waitFor();
  await page.waitForTimeout(600);
  assert.equal(await page.getByText(/Receipt not found|Searching for/).count(), 0, "no receipt lookup for a phone number");
  await records.getByLabel("Search sales").fill("");
  // A scanned receipt (as printed: no hyphens) opens that sale.
  const wanted = sales[1].receipt_number;
  await records.getByRole("button", { name: "Week", exact: true }).click();
  await page.locator("body").click({ position: { x: 5, y: 5 } });
  await wedgeScan(page, wanted.replace(/-/g, "").toUpperCase());
  await page.getByText(`Found receipt ${wanted}`).waitFor();
  await page.getByRole("dialog").getByText(wanted).first().waitFor();
  await page.keyboard.press("Escape");


  const [download] = await Promise.all([page.waitForEvent("download"), records.getByRole("button", { name: "Export CSV" }).click()]);
  assert.match(download.suggestedFilename(), /^HalvorinePOS_SalesRecords_\d{4}-\d{2}-\d{2}\.csv$/);
  const csv = readFileSync(await download.path(), "utf8");
  assert.match(csv.split("\n")[0], /^Date,Receipt,Type,Staff,Payment,Gross,Discounts,VAT,Net,Notes$/);

  await records.getByRole("button", { name: "Print", exact: true }).click();
  const print = page.getByTestId("records-print");
  await print.getByRole("button", { name: "Print on receipt printer" }).waitFor();
  assert.match(await print.getByTestId("print-preview-frame").getAttribute("srcdoc"), /DAILY SUMMARY/);
  await print.getByRole("button", { name: "Close" }).click();

  // Deleting the newest sale goes through the back-end's checked procedure.
  await records.getByRole("button", { name: "All", exact: true }).click();
  const doomed = sales[0];
  await page.locator(`#tx-row-${doomed.id}`).click();
  await page.getByRole("dialog").getByRole("button", { name: /^Delete/ }).click();
  const confirm = page.getByTestId("records-confirm-delete");
  await confirm.getByRole("button", { name: "Delete", exact: true }).click();
  await page.getByText(/deleted/i).first().waitFor();
  await page.locator(`#tx-row-${doomed.id}`).waitFor({ state: "detached" });
  const left = await eventually(() => ownerRest(`transactions?id=eq.${doomed.id}`), (rows) => rows.length === 0);
  assert.equal(left.length, 0, "the back-end no longer holds the deleted sale");
  await context.close();
});

test("statistics: the overview's figures and the insights charts", async () => {
  const { context, page } = await openPage(DIRECTOR_PIN, "Dana Reed");
  await page.getByRole("navigation").getByRole("link", { name: "Stats" }).click();
  const stats = page.getByTestId("stats-page");
  await stats.waitFor();
  await stats.getByLabel("Period").selectOption("month");
  await stats.getByTestId("stats-category").first().waitFor();
  await stats.getByRole("tab", { name: "Insights & forecast" }).click();
  const charts = stats.getByTestId("stats-charts");
  await charts.locator(".recharts-surface").first().waitFor();
  await stats.getByTestId("stats-insight-list").locator("li").first().waitFor();
  mkdirSync(artifacts, { recursive: true });
  await charts.scrollIntoViewIfNeeded();
  await charts.screenshot({ path: join(artifacts, "stats-charts.png") });
  assert.ok((await charts.locator(".recharts-surface").count()) >= 4, "the bar, pie, trend and forecast charts are drawn");
  await context.close();
});

test("reports: the director password opens the page, and again the profit figures", async () => {
  const { context, page } = await openPage(DIRECTOR_PIN, "Dana Reed");
  await page.getByRole("navigation").getByRole("link", { name: "Reports" }).click();
  const gate = page.getByTestId("reports-gate");
  await gate.getByLabel("Director password").fill("not it");
  await gate.getByRole("button", { name: "Unlock Reports" }).click();
  await gate.getByText("Incorrect password").waitFor();
  await gate.getByLabel("Director password").fill(DIRECTOR_PASSWORD);
  await gate.getByRole("button", { name: "Unlock Reports" }).click();
  const reports = page.getByTestId("reports-page");
  await reports.getByText("Gross (ex VAT)").waitFor();
  await reports.getByRole("tab", { name: "Inventory" }).click();
  await reports.getByText("Stock Retail Value").waitFor();
  await reports.getByRole("tab", { name: "Profit" }).click();
  const profitGate = page.getByTestId("reports-profit-gate");
  await profitGate.getByLabel("Director password").fill(DIRECTOR_PASSWORD);
  await profitGate.getByRole("button", { name: "Unlock" }).click();
  await reports.getByText("Viewing as Director").waitFor();
  await reports.getByRole("button", { name: "Lock Profit View" }).click();
  await reports.getByText("Gross (ex VAT)").waitFor();
  await context.close();
});
