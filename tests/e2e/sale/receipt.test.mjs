// A sale at the till of the real desktop window, signed in to the local back-end's demo shop, with its
// receipt printed onto the simulated Star queue.
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { DesktopSession, withText } from "../lib/desktop.mjs";

const email = process.env.HALVORINE_DEMO_EMAIL || "owner@demo.halvorine.local";
const password = process.env.HALVORINE_DEMO_PASSWORD || "demo-owner-pass";
const outDir = mkdtempSync(join(tmpdir(), "halvorine-sale-jobs-"));
let app;

before(async () => {
  app = await DesktopSession.start({ env: { HALVORINE_SIM_OUT: outDir } });
  await app.waitFor("return document.readyState === 'complete' && !!window.__HALVORINE__");
});
after(async () => {
  await app?.close();
});

async function pressKeys(digits) {
  for (const d of digits) await app.click(withText(".lock-screen button, .keypad button", d));
}

test("sign in, sell at the till and print the receipt onto the Star queue", async () => {
  await app.navigate("halvorine://localhost/login");
  await app.type("document.querySelector('input[type=email]')", email);
  await app.type("document.querySelector('input[type=password]')", password);
  await app.click(withText("button", "Sign In"));

  // The device PIN offer comes first on a new device; the staff PIN decides who sells.
  await app.waitElement(`${withText("h2", "Secure Your App")} || ${withText("h2", "Enter staff PIN")}`, 30000);
  if (await app.element(withText("h2", "Secure Your App"))) await app.click(withText("button", "Skip for Now"));
  await app.waitElement(withText("h2", "Enter staff PIN"));
  await pressKeys("1234");

  await app.navigate("halvorine://localhost/pos");
  await app.type("document.querySelector('[data-testid=till-search]')", "usb c cable");
  await app.click(`document.querySelector('[data-testid="till-item-USB-C Charging Cable 1m"]')`);
  await app.waitElement(`[...document.querySelectorAll('[data-testid=till-line]')].length === 1 && document.querySelector('[data-testid=till-line]')`);
  await app.click("document.querySelector('[data-testid=till-checkout]')");
  await app.click("document.querySelector('[data-testid=till-method-cash]')");
  await app.click("document.querySelector('[data-testid=till-confirm]')");
  const shown = await app.run(`
    for (let i = 0; i < 100; i++) {
      const el = document.querySelector("[data-testid=till-receipt-number]");
      if (el) return el.textContent;
      await new Promise((ok) => setTimeout(ok, 100));
    }
    return null;`);
  const receipt = /Receipt (\S+)/.exec(shown.value ?? "")?.[1];
  assert.ok(receipt, `the sale is complete (${JSON.stringify(shown)})`);
  await app.screenshot("sale-complete.png");

  await app.click("document.querySelector('[data-testid=till-print-receipt]')");
  // The choice closes once the printer has taken the job.
  await app.waitFor("return !document.querySelector('[data-testid=till-receipt-choice]')", 60000);
  // A cash sale prints the receipt as a Star raster job, then opens the drawer with its own small job.
  const jobs = readdirSync(outDir).filter((f) => f.endsWith(".bin")).sort();
  assert.ok(jobs.length >= 1 && jobs.every((f) => /spooler/.test(f)), `jobs on the simulated Star queue: ${jobs}`);
  const bytes = readFileSync(join(outDir, jobs[0]));
  assert.deepEqual([...bytes.subarray(0, 4)], [0x1b, 0x2a, 0x72, 0x41], "the receipt is a Star raster job");
  for (const kick of jobs.slice(1)) {
    assert.ok(readFileSync(join(outDir, kick)).length <= 8, `${kick} is a drawer kick, not another receipt`);
  }
  const rows = (bytes.length - 14) / 75;
  assert.ok(Number.isInteger(rows) && rows > 100, `a 576-dot receipt of whole raster lines (${bytes.length} bytes)`);
  assert.ok(readdirSync(outDir).some((f) => f.endsWith(".png")), "the simulated machine kept a picture of the receipt");
});
