// The till at a busy counter: totals and payment in view however long the basket, at the
// screen sizes of a small and a large till.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { env, signIn, tillBrowser, wedgeScan } from "./harness.mjs";

const origin = `http://127.0.0.1:${env.webPort}`;
const held = tillBrowser();
// Screenshots for a person to look at go here when the variable is set.
const shots = process.env.TILL_SHOTS_DIR;
if (shots) mkdirSync(shots, { recursive: true });

async function shot(page, name) {
  if (shots) await page.screenshot({ path: join(shots, `${name}.png`) });
}

/** A basket of `n` distinct lines left in the page state, as a visit before a reload leaves it. */
async function leaveBasket(page, n) {
  await page.evaluate((count) => {
    const basket = Array.from({ length: count }, (_, i) => ({
      id: `line-${i}`, name: `Accessory ${i + 1}`, receipt_name: `Accessory ${i + 1}`, price: 1 + i, original_price: 1 + i, cost_price: 0, qty: 1,
      tax_included: true, source: "service", line_discount_type: null, line_discount_value: 0, is_variable_price: true,
    }));
    const all = JSON.parse(sessionStorage.getItem("halvorine-pos-page-state") || "{}");
    all.pos = { state: { basket, linkedRepairId: null, repairIdsInBasket: [], orderDiscountType: "percent", orderDiscountValue: 0, cashAmount: "", splitLines: [] }, savedAt: Date.now() };
    sessionStorage.setItem("halvorine-pos-page-state", JSON.stringify(all));
  }, n);
}

/** True when the element is wholly inside the window. */
async function inView(page, testId) {
  const box = await page.getByTestId(testId).boundingBox();
  const { width, height } = page.viewportSize();
  return !!box && box.y >= 0 && box.x >= 0 && box.y + box.height <= height + 0.5 && box.x + box.width <= width + 0.5;
}

test("keeps the total, the payment buttons and Confirm Sale on screen with a long basket, at 1024×768 and 1600×1000", async () => {
  const page = await held.browser.newContext({ viewport: { width: 1024, height: 768 } }).then((c) => c.newPage());
  page.on("pageerror", (e) => console.error("page error:", e.message));
  await signIn(page, origin);
  await page.goto(`${origin}/pos`);
  await page.getByText("Salesperson: Alex Morgan").waitFor();
  await leaveBasket(page, 14);
  await page.reload();
  await page.getByText("Salesperson: Alex Morgan").waitFor();
  assert.equal(await page.getByTestId("till-line").count(), 14);

  for (const size of [{ width: 1024, height: 768 }, { width: 1600, height: 1000 }]) {
    await page.setViewportSize(size);
    if (await page.getByTestId("till-checkout").isVisible()) await page.getByTestId("till-checkout").click();
    await page.getByTestId("till-method-cash").click();
    await page.getByTestId("till-cash-received").fill("200");
    const label = `${size.width}x${size.height}`;
    for (const id of ["till-total", "till-method-cash", "till-method-card", "till-cash-received", "till-change", "till-confirm"]) {
      assert.ok(await inView(page, id), `${id} is in view at ${label}`);
    }
    // The lines scroll on their own; scrolling them to the end moves nothing else.
    const lines = page.getByTestId("till-lines");
    assert.ok(await lines.evaluate((el) => el.scrollHeight > el.clientHeight), `the lines scroll at ${label}`);
    await lines.evaluate((el) => (el.scrollTop = el.scrollHeight));
    await page.getByText("Accessory 14", { exact: true }).waitFor();
    assert.ok(await inView(page, "till-confirm"), `Confirm Sale stays in view after scrolling the lines at ${label}`);
    assert.equal(await page.getByTestId("till-method-cash").getAttribute("aria-pressed"), "true");
    await shot(page, `till-long-basket-${label}`);
  }

  // A split amount typed over: tabbing in selects it, so typing replaces it; text that is not money says why.
  await page.setViewportSize({ width: 1024, height: 768 });
  await page.getByTestId("till-method-mixed").click();
  await page.getByTestId("till-method-mixed").focus();
  while (!(await page.getByTestId("till-split-0").evaluate((el) => el === document.activeElement))) await page.keyboard.press("Tab");
  await page.keyboard.type("3");
  assert.equal(await page.getByTestId("till-split-0").inputValue(), "3");
  assert.equal(await page.getByTestId("till-split-1").inputValue(), "102.00");
  await page.getByTestId("till-split-0").fill("12.5.6");
  await page.getByTestId("till-split-0-error").getByText("Use only one decimal point, for example 12.50.").waitFor();
  assert.ok(await inView(page, "till-confirm"), "Confirm Sale stays in view with the split open");
  assert.ok(await page.getByTestId("till-confirm").isDisabled(), "no sale while an amount is not money");
  await shot(page, "till-split-error-1024x768");
  await page.getByTestId("till-split-0").fill("5");
  assert.ok(await page.getByTestId("till-confirm").isEnabled());

  // "Clear" asks before a full basket is emptied; Escape keeps it.
  await page.getByRole("button", { name: "Back to POS" }).click();
  await page.getByRole("button", { name: "Clear", exact: true }).first().click();
  await page.getByTestId("till-confirm-clear").getByText("All 14 lines are removed; nothing has been charged.").waitFor();
  await shot(page, "till-confirm-clear");
  await page.keyboard.press("Escape");
  await page.getByTestId("till-confirm-clear").waitFor({ state: "detached" });
  assert.equal(await page.getByTestId("till-line").count(), 14);
  await page.getByRole("button", { name: "Clear", exact: true }).first().click();
  await page.getByTestId("till-confirm-clear-yes").click();
  assert.equal(await page.getByTestId("till-line").count(), 0);
});

/** The local sale rows with this receipt number, read straight from the page's database. */
function localSales(page, receipt) {
  return page.evaluate(
    (number) =>
      new Promise((ok, bad) => {
        const open = indexedDB.open("HalvorinePOSDB");
        open.onerror = () => bad(open.error);
        open.onsuccess = () => {
          const req = open.result.transaction("transactions").objectStore("transactions").index("receipt_number").getAll(number);
          req.onsuccess = () => {
            ok(req.result.length);
            open.result.close();
          };
          req.onerror = () => bad(req.error);
        };
      }),
    receipt,
  );
}

test("says Sale saved only once the sale is on this device, and a reload at the receipt choice brings back that choice, never the sold basket", async () => {
  const page = await held.browser.newContext({ viewport: { width: 1280, height: 860 } }).then((c) => c.newPage());
  page.on("pageerror", (e) => console.error("page error:", e.message));
  await signIn(page, origin);
  await page.goto(`${origin}/pos`);
  await page.getByText("Salesperson: Alex Morgan").waitFor();
  await page.getByTestId("till-search").fill("wall charger");
  await page.getByTestId("till-item-20W USB-C Wall Charger").click();
  await page.getByTestId("price-keypad-confirm").click();
  await page.getByTestId("till-checkout").click();
  await page.getByTestId("till-method-cash").click();
  await page.getByTestId("till-confirm").click();
  const toast = page.getByTestId("till-toast").getByText(/^Sale saved\. Receipt: (RCP-\d{6}-[0-9a-f]+) — choose receipt option above\.$/);
  await toast.waitFor();
  const receipt = /RCP-\d{6}-[0-9a-f]+/.exec(await toast.innerText())[0];
  assert.equal(await localSales(page, receipt), 1, "the row exists when Sale saved shows");

  for (let i = 0; i < 3; i++) {
    await page.reload();
    await page.getByTestId("till-receipt-choice").waitFor();
    assert.match(await page.getByTestId("till-receipt-number").innerText(), new RegExp(`Receipt ${receipt} · £17\\.99`));
    assert.equal(await page.getByTestId("till-line").count(), 0, "the sold basket is not back");
    assert.equal(await page.getByTestId("till-total").innerText(), "£0.00");
  }
  await page.getByTestId("till-no-receipt").click();
  await page.getByTestId("till-receipt-choice").waitFor({ state: "detached" });
  const kept = await page.evaluate(() => JSON.parse(sessionStorage.getItem("halvorine-pos-page-state") || "{}").pos?.state);
  assert.equal(kept?.openReceipt ?? null, null, "a finished sale is not kept to be offered again");
  assert.deepEqual(kept?.basket, []);
});

test("takes a scan with focus off the search box, opens a sale from its receipt, says a ticket is one, and takes keys again after printing", async () => {
  const context = await held.browser.newContext({ viewport: { width: 1280, height: 860 } });
  // The system print dialog, closed at once; counted on the page that opened it.
  await context.addInitScript(() => {
    window.print = () => {
      window.top.__printed = (window.top.__printed ?? 0) + 1;
    };
  });
  const page = await context.newPage();
  page.on("pageerror", (e) => console.error("page error:", e.message));
  await signIn(page, origin);
  await page.goto(`${origin}/pos`);
  await page.getByText("Salesperson: Alex Morgan").waitFor();
  // The catalogue is on the page (a scan looks its code up there).
  await page.getByTestId("till-tile-Repairs").waitFor();

  await page.getByTestId("till-tile-size").focus();
  await wedgeScan(page, "5012345000035");
  await page.getByTestId("till-line").getByText("Silicone Phone Case").waitFor();
  assert.equal(await page.getByTestId("till-tile-size").getAttribute("aria-pressed"), "false", "the Enter of the scan did not press the focused button");

  await page.getByTestId("till-checkout").click();
  await page.getByTestId("till-method-card").click();
  await page.getByTestId("till-confirm").click();
  const receipt = /Receipt (RCP-\d{6}-[0-9a-f]+)/.exec(await page.getByTestId("till-receipt-number").innerText())[1];
  await shot(page, "till-receipt-choice");
  await page.getByTestId("till-print-a4").click();
  await page.getByTestId("till-toast").getByText(`Receipt ${receipt} sent to A4 print.`).waitFor();
  await page.waitForFunction(() => (window.__printed ?? 0) >= 1);
  assert.notEqual(await page.evaluate(() => document.activeElement?.tagName), "IFRAME", "focus came back from the print frame");
  // The choice closes after its action; the till reads scans again once it has.
  await page.getByTestId("till-receipt-number").waitFor({ state: "detached" });

  // The receipt's barcode carries the number without hyphens, in capitals.
  await wedgeScan(page, receipt.replace(/-/g, "").toUpperCase());
  const found = page.getByTestId("till-found-sale");
  await found.getByText(`Receipt ${receipt}`).waitFor();
  await found.getByText("Silicone Phone Case").waitFor();
  await shot(page, "till-found-sale");
  assert.equal(await page.evaluate(() => !!document.activeElement?.closest("[data-testid=till-found-sale]")), true, "focus moved into the dialog");
  await page.keyboard.press("Escape");
  await found.waitFor({ state: "detached" });

  await page.waitForTimeout(950); // the wedge's gap between two scans
  await wedgeScan(page, "TKT-261216-0a1b");
  // A ticket the shop does not hold: nothing is added, and the till says it found no such repair.
  await page.getByTestId("till-toast").getByText("Could not load repair ticket TKT-261216-0a1b into the basket.").waitFor();
  assert.equal(await page.getByTestId("till-unknown-barcode").count(), 0, "a ticket is not offered as a new product");
});
