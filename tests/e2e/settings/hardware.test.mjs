// Settings → Hardware in the real desktop window on the simulated Windows machine, signed in to the
// local back-end's demo shop: list the printers, install USB support, remove the leftover queue,
// choose the Star and print a test receipt onto it, build the print debug report, pair the DeTong
// and print a test label; then sell at the till and print the receipt onto the queue chosen here.
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { addToBasket, receiptNumberShown, signInToDemoShop } from "../lib/till.mjs";
import { decodeDp30pLabel, dotsToPng } from "../lib/labelRaster.mjs";
import { artifactsDir, DesktopSession, repoRoot } from "../lib/desktop.mjs";

const STAR_QUEUE = "Star TSP100 Cutter (TSP143)";
const LEFTOVER = "Halvo POS Star TSP";

// The program's default machine, run as administrator and still carrying the Generic/Text queue an
// earlier build left on the Star's port.
function machineWithLeftoverQueue() {
  const source = readFileSync(join(repoRoot, "src/platform/sim/default_machine.cpp"), "utf8");
  const machine = JSON.parse(/R"json\(([\s\S]*?)\)json"/.exec(source)[1]);
  machine.admin = true;
  machine.printers.push({ name: LEFTOVER, port: "USB001", status: 0 });
  return machine;
}

const work = mkdtempSync(join(tmpdir(), "halvorine-hardware-"));
const outDir = join(work, "out");
let app;

before(async () => {
  const machineFile = join(work, "machine.json");
  writeFileSync(machineFile, JSON.stringify(machineWithLeftoverQueue()));
  app = await DesktopSession.start({ env: { HALVORINE_SIM_OUT: outDir, HALVORINE_SIM_MACHINE: machineFile } });
  await app.waitFor("return document.readyState === 'complete' && !!window.__HALVORINE__");
});
after(async () => {
  await app?.close();
  rmSync(work, { recursive: true, force: true });
});

const jobs = () => {
  try {
    return readdirSync(outDir).sort();
  } catch {
    return [];
  }
};
const newJobs = (before) => jobs().filter((f) => !before.includes(f));
const printerPanel = `document.querySelector("#settings-hw-usb")`;
const labelPanel = `document.querySelector("#settings-hw-label")`;
const inPanel = (panel, selector, text) =>
  `[...(${panel}?.querySelectorAll(${JSON.stringify(selector)}) ?? [])].find((e) => e.textContent.trim() === ${JSON.stringify(text)})`;

async function waitMessage(pattern, timeoutMs = 60000) {
  const source = `const t = document.querySelector(".settings-message span")?.textContent ?? ""; return ${pattern}.test(t) ? t : null;`;
  return app.waitFor(source, timeoutMs);
}

// Picks a printer in the receipt printer menu as a person would: through the select's own change.
async function choosePrinter(name) {
  const r = await app.run(
    `const select = ${printerPanel}.querySelector("select");
     const option = [...select.options].find((o) => o.value === args[0]);
     if (!option) return false;
     Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, args[0]);
     select.dispatchEvent(new Event("change", { bubbles: true }));
     return true;`,
    name,
  );
  assert.ok(r.ok && r.value, `the menu offers ${name} (${JSON.stringify(r)})`);
}

test("set up the receipt and label printers under Settings → Hardware on the simulated machine", async () => {
  await signInToDemoShop(app);

  // Opening the tab scans: every printer the native side reports, the leftover queue marked.
  await app.navigate("halvorine://localhost/settings?tab=hardware");
  const options = await app.waitFor(
    `const s = ${printerPanel}?.querySelector("select"); const o = s ? [...s.options].map((x) => x.textContent) : []; return o.length > 2 ? o : null;`,
  );
  assert.ok(options.includes(`${STAR_QUEUE} (Ready)`), `the Star queue is listed: ${options}`);
  assert.ok(
    options.some((o) => o.startsWith(LEFTOVER) && o.endsWith(" — receipt (auto)")),
    `the leftover queue is listed and marked: ${options}`,
  );
  await app.waitElement(inPanel(printerPanel, "p", "USB support not installed yet"));
  await app.screenshot("settings-hardware-scanned.png");

  // Install USB support: the native message, then the restart advice; the status follows.
  await app.click(inPanel(printerPanel, "button", "Install USB support"));
  const installed = await waitMessage(/Then restart your PC once before Test Print\.$/);
  assert.match(installed, /^USB support is installing\./);
  await app.click(inPanel(printerPanel, "button", "Re-scan"));
  await app.waitElement(inPanel(printerPanel, "p", "✓ USB support installed"), 60000);

  // Remove the leftover queue: gone from Windows and from the menu after the re-scan.
  await app.click(inPanel(printerPanel, "button", "Remove Halvo Star queue"));
  await waitMessage(/Removed printer queue 'Halvo POS Star TSP'\. Re-scan printers\./);
  await app.waitFor(
    `const s = ${printerPanel}.querySelector("select"); return s && ![...s.options].some((o) => o.value === ${JSON.stringify(LEFTOVER)});`,
  );

  // Choose the Star queue and print a test receipt onto it.
  await choosePrinter(STAR_QUEUE);
  await app.waitElement(inPanel(printerPanel, "p", `✓ Selected: ${STAR_QUEUE}`));
  const beforeTest = jobs();
  await app.click(inPanel(printerPanel, "button", "Test Print"));
  await waitMessage(/^Test print sent to receipt printer\.$/, 90000);
  const testJobs = newJobs(beforeTest);
  const testBin = testJobs.find((f) => f.endsWith(".bin") && f.includes("spooler"));
  assert.ok(testBin, `the test receipt went to the spooler: ${testJobs}`);
  assert.ok(testBin.includes("Star_TSP100_Cutter"), `onto the chosen queue: ${testBin}`);
  assert.deepEqual([...readFileSync(join(outDir, testBin)).subarray(0, 4)], [0x1b, 0x2a, 0x72, 0x41], "a Star raster job");
  const testPng = testJobs.find((f) => f.endsWith(".png"));
  assert.ok(testPng, "the machine kept a picture of the test receipt");
  mkdirSync(artifactsDir, { recursive: true });
  copyFileSync(join(outDir, testPng), join(artifactsDir, "settings-hardware-test-receipt.png"));

  // The debug report: the stored printer, USB support, the native scan and the print log.
  await app.click(inPanel(printerPanel, "button", "Copy print debug"));
  await waitMessage(/^Windows print debug copied to clipboard\./);
  const report = await app.waitFor(`return document.querySelector("[data-testid=print-debug-report]")?.textContent || null;`);
  for (const line of [
    "=== Halvorine POS — Windows print debug ===",
    `Name: ${STAR_QUEUE}`,
    "usbdk_installed: true",
    `• [spooler] ${STAR_QUEUE} — Ready`,
    "tauri_star_png_ok",
    "=== End report ===",
  ]) {
    assert.ok(report.includes(line), `the report has ${JSON.stringify(line)}:\n${report}`);
  }
  await app.screenshot("settings-hardware-report.png");

  // The label printer: the DeTong is found over USB once the support is installed, and takes a test label.
  await app.click(inPanel(labelPanel, "button", "Connect USB"));
  await app.waitFor(`return ${labelPanel}.querySelector("[data-testid=label-message]")?.textContent === "Connected via USB: DeTong DP30P";`);
  const beforeLabel = jobs();
  await app.click(`${labelPanel}.querySelector("[data-testid=label-test-print]")`);
  await app.waitFor(`return ${labelPanel}.querySelector("[data-testid=label-message]")?.textContent === "Test label sent successfully";`, 90000);
  const labelJob = newJobs(beforeLabel).find((f) => f.endsWith(".bin") && f.includes("usb"));
  assert.ok(labelJob && /DeTong/.test(labelJob), `the label went to the DeTong over USB: ${newJobs(beforeLabel)}`);
  const label = readFileSync(join(outDir, labelJob));
  assert.deepEqual([...label.subarray(0, 8)], [0x1e, 0x3e, 0x1f, 0x20, 0x02, 0x00, 0x01, 0x88], "LPAPI packets of a DP30P job");
  const dots = decodeDp30pLabel(label);
  assert.equal(dots[0].length, 74 * 8, "rows of a 50 mm label at 300 dpi");
  assert.ok(dots.filter((row) => row.includes(1)).length > 100, "the test label carries its text and barcode");
  writeFileSync(join(artifactsDir, "settings-hardware-test-label.png"), dotsToPng(dots));
  await app.screenshot("settings-hardware-label.png");

  // The choice is kept where the till's receipt print reads it (Test Print above went through that same
  // print function), so the till prints to the queue chosen here.
  const stored = await app.run(
    `return [localStorage.getItem("halvorine-pos-tauri-printer"), localStorage.getItem("halvorine-pos-tauri-printer-kind")];`,
  );
  assert.deepEqual(stored.value, [STAR_QUEUE, "spooler"]);

  // A sale at the till prints its receipt onto that queue, the till opened as a new page after the time
  // spent here.
  await app.navigate("halvorine://localhost/pos");
  await addToBasket(app, "usb c cable", "USB-C Charging Cable 1m");
  await app.click("document.querySelector('[data-testid=till-checkout]')");
  await app.click("document.querySelector('[data-testid=till-method-cash]')");
  await app.click("document.querySelector('[data-testid=till-confirm]')");
  assert.ok(await receiptNumberShown(app), "the sale is complete");
  const beforeSale = jobs();
  await app.click("document.querySelector('[data-testid=till-print-receipt]')");
  // The choice closes once the printer has taken the job.
  await app.waitFor("return !document.querySelector('[data-testid=till-receipt-choice]')", 90000);
  const saleJobs = newJobs(beforeSale);
  // A cash sale's receipt, then the drawer kick's small job.
  const receiptJob = saleJobs.find((f) => f.endsWith(".bin") && readFileSync(join(outDir, f)).length > 8);
  assert.ok(receiptJob && receiptJob.includes("spooler"), `the receipt went to the Windows queue: ${saleJobs}`);
  assert.ok(receiptJob.includes("Star_TSP100_Cutter"), `onto the queue chosen under Hardware: ${receiptJob}`);
  assert.deepEqual([...readFileSync(join(outDir, receiptJob)).subarray(0, 4)], [0x1b, 0x2a, 0x72, 0x41], "a Star raster job");
  await app.screenshot("settings-hardware-till-sale.png");
});
