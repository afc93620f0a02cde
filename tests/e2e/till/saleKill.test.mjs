// A till whose browser is killed the moment the receipt choice shows: the browser process gets a real
// SIGKILL (with every process it started), the same profile is opened again, and the sale is still on
// the device and reaches the back-end exactly once. Once offline (the sale only on this device) and
// once online (the push may be under way when the browser dies).
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { env, eventually, ownerRest, repoRoot, searchAndAdd, serveWeb, signIn } from "./harness.mjs";

const require = createRequire(join(repoRoot, "web/package.json"));
const { chromium } = require("playwright-core");
const origin = `http://127.0.0.1:${env.webPort}`;
const profile = mkdtempSync(join(tmpdir(), "halvorine-kill-profile-"));
let server = null;
let running = null;

/** Chromium on the kept profile, in a process group of its own, driven over its debugging socket. */
async function openBrowser() {
  const child = spawn(
    "/usr/bin/chromium",
    [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
      "--remote-debugging-port=0",
      `--user-data-dir=${profile}`,
      "about:blank",
    ],
    { detached: true, stdio: ["ignore", "ignore", "pipe"] },
  );
  const endpoint = await new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error(`no debugging socket: ${text}`)), 60_000);
    child.stderr.on("data", (chunk) => {
      text += chunk;
      const m = /DevTools listening on (ws:\/\/\S+)/.exec(text);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    child.on("exit", (code) => reject(new Error(`chromium ended (${code}): ${text}`)));
  });
  child.stderr.resume();
  const browser = await chromium.connectOverCDP(endpoint);
  const context = browser.contexts()[0];
  const page = context.pages()[0] ?? (await context.newPage());
  await page.setViewportSize({ width: 1280, height: 860 });
  page.on("pageerror", (e) => console.error("page error:", e.message));
  running = { child, browser, context, page };
  return running;
}

/** SIGKILL to the browser and everything it started; waits until the browser process is gone. */
async function killBrowser(b) {
  const gone = new Promise((resolve) => b.child.once("exit", resolve));
  process.kill(-b.child.pid, "SIGKILL");
  await gone;
  running = null;
}

/** The till after a start of the browser: signing in on a fresh profile, else the locks' PINs when they ask. */
async function openTill(page) {
  await page.goto(`${origin}/pos`);
  const till = page.getByText("Salesperson: Alex Morgan");
  const login = page.getByLabel("Email");
  const appLock = page.getByTestId("app-lock");
  const staffPin = page.getByText("Enter staff PIN");
  const keys = async (scope, digits) => {
    for (const d of digits) await scope.getByRole("button", { name: d, exact: true }).click();
  };
  for (let step = 0; step < 4; step++) {
    await till.or(login).or(appLock).or(staffPin).first().waitFor({ timeout: 60_000 });
    if (await till.isVisible()) return;
    if (await login.isVisible()) {
      await signIn(page, origin);
      await page.goto(`${origin}/pos`);
    } else if (await appLock.isVisible()) {
      await keys(appLock, "7510");
      await appLock.getByRole("button", { name: "Confirm" }).click();
      await appLock.waitFor({ state: "detached" });
    } else {
      await keys(page, "1234");
      await staffPin.waitFor({ state: "detached" });
    }
  }
  await till.waitFor();
}

/** The sale with that receipt number as this device's database holds it, with its queued writes; or null. */
function localSale(page, receipt) {
  return page.evaluate(
    (number) =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open("HalvorinePOSDB");
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const tx = open.result.transaction(["transactions", "syncQueue"], "readonly");
          tx.onerror = () => reject(tx.error);
          const get = tx.objectStore("transactions").index("receipt_number").get(number);
          get.onsuccess = () => {
            if (!get.result) {
              open.result.close();
              return resolve(null);
            }
            const queued = tx.objectStore("syncQueue").index("recordId").getAll(get.result.id);
            queued.onsuccess = () => {
              open.result.close();
              resolve({
                id: get.result.id,
                total: get.result.total_amount,
                status: get.result._syncStatus,
                queued: queued.result.map((e) => `${e.table} ${e.operation}`),
              });
            };
          };
        };
      }),
    receipt,
  );
}

before(async () => {
  server = await serveWeb(env.webDir, env.webPort);
});

after(async () => {
  if (running) await killBrowser(running).catch(() => undefined);
  server?.close();
  rmSync(profile, { recursive: true, force: true });
});

for (const online of [false, true]) {
  test(`a sale is kept when the browser is killed as its receipt choice shows (${online ? "online" : "offline"})`, async () => {
    let b = await openBrowser();
    await openTill(b.page);
    await searchAndAdd(b.page, "usb c cable", "USB-C Charging Cable 1m");
    await b.page.getByTestId("till-checkout").click();
    await b.page.getByTestId("till-method-card").click();
    if (!online) await b.context.setOffline(true);

    // The kill is set off from inside the page the moment the receipt choice is in the document.
    let receipt = null;
    let shown = null;
    let killed = null;
    await b.page.exposeBinding("receiptChoiceShown", (_source, text, totals) => {
      receipt = /Receipt (RCP-\S+)/.exec(text)?.[1] ?? text;
      shown = { text, totals };
      killed ??= killBrowser(b);
    });
    const total = (await b.page.getByTestId("till-total").textContent()).trim();
    await b.page.evaluate(() => {
      const seen = () => {
        const el = document.querySelector("[data-testid=till-receipt-number]");
        if (!el) return false;
        // What the till shows of the sale's money at that moment: the basket's total beside the choice.
        const totals = document.querySelector("[data-testid=till-total]");
        window.receiptChoiceShown(el.textContent ?? "", totals && totals.getClientRects().length ? totals.textContent.trim() : null);
        return true;
      };
      if (!seen()) new MutationObserver((_m, o) => seen() && o.disconnect()).observe(document, { subtree: true, childList: true, characterData: true });
    });
    await b.page.getByTestId("till-confirm").click();
    await eventually(async () => killed, (k) => k !== null, 60_000);
    assert.ok(killed, "the receipt choice showed");
    await killed;
    assert.match(receipt, /^RCP-\d{6}-[0-9a-f]{6}$/);
    // The totals stayed on the screen up to the receipt choice, which shows the same amount.
    assert.equal(shown.totals, total);
    assert.ok(shown.text.includes(total), `${shown.text} shows ${total}`);

    b = await openBrowser();
    await b.page.goto(`${origin}/login`);
    const kept = await localSale(b.page, receipt);
    assert.ok(kept, `sale ${receipt} is on the device after the kill`);
    // Offline nothing was sent: the row is still pending with its queued insert beside it.
    if (!online) assert.deepEqual({ status: kept.status, queued: kept.queued }, { status: "pending", queued: ["transactions insert"] });
    await openTill(b.page);
    const pushed = await eventually(() => ownerRest(`transactions?select=id&receipt_number=eq.${receipt}`), (rows) => rows.length === 1, 90_000);
    assert.deepEqual(pushed, [{ id: kept.id }], "the sale reached the back-end");
    // A later push or recovery does not send it again.
    await new Promise((r) => setTimeout(r, 3000));
    assert.equal((await ownerRest(`transactions?select=id&receipt_number=eq.${receipt}`)).length, 1);
    assert.equal((await ownerRest(`transactions?select=id&id=eq.${kept.id}`)).length, 1);
    await killBrowser(b);
  });
}
