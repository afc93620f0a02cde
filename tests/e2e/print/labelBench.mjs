// Benchmark (not a test): 100 different stock labels rendered and framed in headless Chromium, then
// sent one by one to the simulated DeTong DP30P through the real desktop program's print command.
// Rendering is compared with the printer's own speed of about one label a second.
//   scripts/headless node tests/e2e/print/labelBench.mjs [count] [size]
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { DesktopSession, repoRoot } from "../lib/desktop.mjs";
import { openReceiptPage } from "./harness.mjs";

const count = Number(process.argv[2] ?? 100);
const size = process.argv[3] ?? "50x30";
const PRINTER_SECONDS_PER_LABEL = 1;

const page = await openReceiptPage();
const warm = await page.page.evaluate(([n, k]) => window.labelTest.streams(n, k), [3, size]);
void warm;
const { ms: renderMs, streams } = await page.page.evaluate(([n, k]) => window.labelTest.streams(n, k), [count, size]);
await page.close();

const work = mkdtempSync(join(tmpdir(), "halvorine-label-bench-"));
const source = readFileSync(join(repoRoot, "src/platform/sim/default_machine.cpp"), "utf8");
const machine = JSON.parse(/R"json\(([\s\S]*?)\)json"/.exec(source)[1]);
machine.services.UsbDk = { installed: true, running: true };
writeFileSync(join(work, "machine.json"), JSON.stringify(machine));
const app = await DesktopSession.start({ env: { HALVORINE_SIM_OUT: join(work, "out"), HALVORINE_SIM_MACHINE: join(work, "machine.json") } });
try {
  await app.waitFor("return document.readyState === 'complete' && !!window.__HALVORINE__");
  const listed = await app.invoke("cmd_list_printers", {});
  const detong = (listed.value ?? []).find((p) => p.kind === "usb" && /detong|dp30/i.test(p.name));
  if (!detong) throw new Error(`no DeTong listed: ${JSON.stringify(listed)}`);
  // One label a call, a few calls a script (the driver bounds each script's time).
  let sentMs = 0;
  for (let i = 0; i < streams.length; i += 5) {
    const r = await app.run(
      `const t0 = performance.now();
       for (const data_b64 of args[1]) {
         await window.__HALVORINE__.invoke("cmd_native_print", { payload: { printer_name: args[0], data: [], data_b64, png_b64: null, kind: "usb" } });
       }
       return performance.now() - t0;`,
      detong.name,
      streams.slice(i, i + 5),
    );
    if (!r.ok) throw new Error(r.reason);
    sentMs += r.value;
  }
  const sent = { value: sentMs };
  const jobs = readdirSync(join(work, "out")).filter((f) => f.endsWith(".bin")).length;
  const printMs = count * PRINTER_SECONDS_PER_LABEL * 1000;
  console.log(`labels: ${count} at ${size} mm, jobs the simulated DeTong took: ${jobs}`);
  console.log(`render + frame: ${renderMs.toFixed(0)} ms in all, ${(renderMs / count).toFixed(2)} ms a label`);
  console.log(`sent through cmd_native_print: ${sent.value.toFixed(0)} ms in all, ${(sent.value / count).toFixed(2)} ms a label`);
  console.log(`rendering against the printer's ${printMs / 1000} s: ${((100 * renderMs) / printMs).toFixed(2)} % (goal under 2 %)`);
} finally {
  await app.close();
  rmSync(work, { recursive: true, force: true });
}
