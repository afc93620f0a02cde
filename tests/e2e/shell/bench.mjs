// Benchmark (not a test): how long the real window takes to answer a small call sent 50 ms after a
// refused 50 MB call, and how far the window process's peak memory rises meanwhile.
// Run: scripts/headless node tests/e2e/shell/bench.mjs
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { DesktopSession } from "../lib/desktop.mjs";

// The program that the driver started: the driver's child.
function windowPid(driverPid) {
  const out = execFileSync("ps", ["-o", "pid=,comm=", "--ppid", String(driverPid)]).toString();
  const line = out.split("\n").find((l) => l.includes("halvorine-pos"));
  return line ? Number(line.trim().split(/\s+/)[0]) : null;
}
const peakMiB = (pid) => Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) / 1024;

const app = await DesktopSession.start();
await app.waitFor("return document.readyState === 'complete' && !!window.__HALVORINE__");
const pid = windowPid(app.driver.pid);
const before = peakMiB(pid);

const kinds = {
  "50 MB byte argument": `window.__HALVORINE__.invoke("cmd_native_print", new Uint8Array(50 * 1024 * 1024))`,
  "50 MB text argument": `window.__HALVORINE__.invoke("cmd_native_print", { payload: { printer_name: "Star", png_b64: "A".repeat(50 * 1024 * 1024) } })`,
  "50 MB command name": `window.__HALVORINE__.invoke("cmd_" + "x".repeat(50 * 1024 * 1024))`,
  "50 MB event past the bridge's own code": `new Promise((ok) => { document.dispatchEvent(new CustomEvent("halvorine:invoke", { detail: '{"id":424242,"cmd":"cmd_get_platform","args":{"x":"' + "B".repeat(50 * 1024 * 1024) + '"}}' })); ok(); })`,
};
const rows = [];
for (const [label, call] of Object.entries(kinds)) {
  const r = await app.run(`
    const times = [];
    let refusal = "";
    for (let i = 0; i < 10; i += 1) {
      const big = ${call}.catch((e) => (refusal = String(e)));
      await new Promise((ok) => setTimeout(ok, 50));
      const t0 = performance.now();
      const answer = await window.__HALVORINE__.invoke("cmd_get_platform");
      times.push(performance.now() - t0);
      if (answer !== "windows") throw new Error("small call answered " + answer);
      await big;
    }
    times.sort((a, b) => a - b);
    return { median: times[5], max: times[9], refusal };`);
  if (!r.ok) throw new Error(`${label}: ${r.reason}`);
  rows.push({ call: label, "small call median ms": r.value.median.toFixed(1), "max ms": r.value.max.toFixed(1), refusal: r.value.refusal.slice(0, 70) });
}
const after = peakMiB(pid);
console.table(rows);
console.log(`window process peak memory: ${before.toFixed(0)} MiB before, ${after.toFixed(0)} MiB after the 40 refused calls`);
await app.close();
