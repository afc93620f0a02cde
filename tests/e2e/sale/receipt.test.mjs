// A sale at the till of the real desktop window, signed in to the local back-end's demo shop, with its
// receipt printed onto the simulated Star queue.
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { signInToDemoShop } from "../lib/demoShop.mjs";
import { artifactsDir, DesktopSession } from "../lib/desktop.mjs";
import { decodeStarRaster } from "../lib/starRaster.mjs";

const outDir = mkdtempSync(join(tmpdir(), "halvorine-sale-jobs-"));
let app;

before(async () => {
  app = await DesktopSession.start({ env: { HALVORINE_SIM_OUT: outDir } });
  await app.waitFor("return document.readyState === 'complete' && !!window.__HALVORINE__");
});
after(async () => {
  await app?.close();
  rmSync(outDir, { recursive: true, force: true });
});

// Keeps every receipt picture the page hands to the native print command, as the page drew it.
const capturePrintedPngs = `
  const bridge = window.__HALVORINE__;
  const send = bridge.invoke.bind(bridge);
  window.__printedPngs = [];
  bridge.invoke = (cmd, args) => {
    if (cmd === "cmd_native_print" && args && args.payload && args.payload.png_b64) window.__printedPngs.push(args.payload.png_b64);
    return send(cmd, args);
  };
  return bridge.invoke !== send;`;

// The dots the page's picture gives at the printer's threshold (luminance below 165 is black; alpha is not read).
const dotsOfPrintedPng = `
  const png = window.__printedPngs[0];
  if (!png) return null;
  const image = new Image();
  await new Promise((ok, bad) => { image.onload = ok; image.onerror = () => bad(new Error("the PNG does not decode")); image.src = "data:image/png;base64," + png; });
  const canvas = document.createElement("canvas");
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  const ctx = canvas.getContext("2d");
  ctx.drawImage(image, 0, 0);
  const px = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
  const dots = new Array(canvas.width * canvas.height);
  for (let i = 0; i < dots.length; i++) dots[i] = 0.587 * px[4 * i + 1] + 0.299 * px[4 * i] + 0.114 * px[4 * i + 2] < 165 ? 1 : 0;
  return { width: canvas.width, height: canvas.height, dots: dots.join(""), count: window.__printedPngs.length };`;

test("sign in, sell at the till and print the receipt onto the Star queue", async () => {
  await signInToDemoShop(app);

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

  const captured = await app.run(capturePrintedPngs);
  assert.ok(captured.ok && captured.value, `the page's print command can be watched (${JSON.stringify(captured)})`);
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
  const pictures = readdirSync(outDir).filter((f) => f.endsWith(".png")).sort();
  assert.ok(pictures.length >= 1, "the simulated machine kept a picture of the receipt");
  mkdirSync(artifactsDir, { recursive: true });
  copyFileSync(join(outDir, pictures[0]), join(artifactsDir, "sale-receipt-printed.png"));

  // The raster on the queue is, dot for dot, the picture the page drew for this receipt.
  const drawn = await app.run(dotsOfPrintedPng);
  assert.ok(drawn.ok && drawn.value, `the page sent a receipt picture (${JSON.stringify(drawn).slice(0, 300)})`);
  assert.equal(drawn.value.count, 1, "one receipt picture for one print");
  const printed = decodeStarRaster(bytes);
  assert.equal(drawn.value.width, printed[0].length, "the page drew the receipt at the printer's dot width");
  assert.equal(drawn.value.height, printed.length, "one raster line per picture row");
  const queued = printed.map((row) => row.join("")).join("");
  assert.ok(queued.includes("1"), "the receipt has black dots");
  let differing = 0;
  for (let i = 0; i < queued.length; i++) if (queued[i] !== drawn.value.dots[i]) differing++;
  assert.equal(differing, 0, `${differing} of ${queued.length} dots differ between the page's picture and the queue's raster`);
});
