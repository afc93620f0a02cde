// Benchmark (not a test): a batch of stock labels printed from the inventory's "Print Barcode Labels"
// dialog in the real desktop window onto the simulated DeTong DP30P, signed in to the local back-end's
// demo shop. Tells whether every label arrived, the time each label took from the first to the last
// (read from the dialog's progress), and the share of the batch that drawing the label took.
//   scripts/backend start; scripts/headless node tests/e2e/print/labelDialogBench.mjs [count] [size]
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { DesktopSession, repoRoot, withText } from "../lib/desktop.mjs";
import { countDp30pLabels } from "../lib/labelRaster.mjs";
import { signInToDemoShop } from "../lib/till.mjs";

const count = Number(process.argv[2] ?? 100);
const size = process.argv[3] ?? "50x30";

const work = mkdtempSync(join(tmpdir(), "halvorine-label-dialog-bench-"));
const outDir = join(work, "out");
const source = readFileSync(join(repoRoot, "src/platform/sim/default_machine.cpp"), "utf8");
const machine = JSON.parse(/R"json\(([\s\S]*?)\)json"/.exec(source)[1]);
machine.services.UsbDk = { installed: true, running: true };
machine.files.push({ path: "C:\\Windows\\System32\\drivers\\UsbDk.sys", content: "driver" });
writeFileSync(join(work, "machine.json"), JSON.stringify(machine));

const dialog = `document.querySelector('[role=dialog][aria-label="Print Barcode Labels"]')`;
const app = await DesktopSession.start({ env: { HALVORINE_SIM_OUT: outDir, HALVORINE_SIM_MACHINE: join(work, "machine.json") } });
try {
  await app.waitFor("return document.readyState === 'complete' && !!window.__HALVORINE__");
  await signInToDemoShop(app);
  await app.navigate("halvorine://localhost/inventory");
  await app.click(withText("button", "Print Barcode"));
  await app.waitElement(dialog);
  const set = await app.run(
    `const d = ${dialog};
     const put = (el, value) => {
       const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
       Object.getOwnPropertyDescriptor(proto, "value").set.call(el, value);
       el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
     };
     const labelled = (text) => [...d.querySelectorAll("label")].find((l) => l.firstChild?.textContent?.trim() === text);
     put(labelled("Quantity").querySelector("input"), String(args[0]));
     put(labelled("Label size").querySelector("select"), args[1]);
     [...d.querySelectorAll("input[type=radio]")].find((r) => r.parentElement.textContent.includes("Label printer"))?.click();
     return true;`,
    count,
    size,
  );
  if (!set.ok) throw new Error(set.reason);
  await app.waitFor(`return document.querySelector("[data-testid=barcode-label-print]")?.textContent.includes("Print ${count} Label")`);
  // Each change of the progress line is stamped as it happens.
  await app.run(
    `window.__labelTimes = [];
     new MutationObserver(() => {
       const shown = document.querySelector("[data-testid=barcode-label-progress]");
       const m = /^(\\d+) of/.exec(shown?.textContent ?? "");
       if (m && Number(m[1]) > window.__labelTimes.length) window.__labelTimes.push(performance.now());
       // The last label ends the batch: its progress gives way to the message at once.
       if (!shown && window.__labelTimes.length > 0 && !window.__labelEnd) window.__labelEnd = performance.now();
     }).observe(document.body, { subtree: true, childList: true, characterData: true });
     performance.clearMeasures("label-render");
     window.__labelStart = performance.now();
     document.querySelector("[data-testid=barcode-label-print]").click();
     return true;`,
  );
  const message = await app.waitFor(
    `const m = ${dialog}?.querySelector("[role=status].muted, [role=alert]");
     return !document.querySelector("[data-testid=barcode-label-progress]") && m ? m.textContent : null;`,
    count * 10_000,
  );
  const t = await app.run(
    `const done = window.__labelTimes;
     if (done.length < args[0] && window.__labelEnd) done.push(window.__labelEnd);
     return { start: window.__labelStart, done, render: performance.getEntriesByName("label-render").map((e) => e.duration) };`,
    count,
  );
  const { start, done, render } = t.value;
  const files = readdirSync(outDir).filter((f) => f.endsWith(".bin") && /DeTong/.test(f));
  // Labels within a second of each other form one USB job of the simulated printer.
  const labels = files.reduce((n, f) => n + countDp30pLabels(readFileSync(join(outDir, f))), 0);
  const per = done.map((at, i) => at - (i === 0 ? start : done[i - 1]));
  const tenth = Math.max(1, Math.floor(per.length / 10));
  const mean = (xs) => xs.reduce((a, b) => a + b, 0) / Math.max(1, xs.length);
  const first = mean(per.slice(1, 1 + tenth));
  const last = mean(per.slice(-tenth));
  const total = done.at(-1) - start;
  const renderMs = render.reduce((a, b) => a + b, 0);
  console.log(`labels: ${count} at ${size} mm; the dialog said: ${JSON.stringify(message.value ?? message)}`);
  console.log(`labels the dialog counted: ${done.length}; labels the simulated DeTong took: ${labels} (in ${files.length} job files)`);
  console.log(`first label (pairing, drawing, sending): ${per[0]?.toFixed(0)} ms; whole batch ${(total / 1000).toFixed(1)} s`);
  console.log(
    `per label, labels 2-${1 + tenth}: ${first.toFixed(0)} ms; last ${tenth}: ${last.toFixed(0)} ms; change ${((100 * (last - first)) / first).toFixed(1)} %`,
  );
  console.log(`drawing and framing: ${renderMs.toFixed(1)} ms, ${((100 * renderMs) / total).toFixed(2)} % of the batch (goal under 2 %)`);
  console.log(`load average: ${loadavg().map((x) => x.toFixed(2)).join(" ")}`);
} finally {
  await app.close();
  rmSync(work, { recursive: true, force: true });
}
