// Benchmark (not a test): how long the real window takes to answer a small call sent 50 ms after a refused
// call, from the local page and from a page of another origin, and how far the window process's peak memory
// rises meanwhile. Each refused call is sent through the page's bridge object and, where it says so, as a
// bare event to the relay (a page that skips the bridge's own code).
// Run: scripts/headless node tests/e2e/shell/bench.mjs
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { messageHelpers } from "../lib/bridgeMessages.mjs";
import { DesktopSession } from "../lib/desktop.mjs";

// The program that the driver started: the driver's child.
function windowPid(driverPid) {
  const out = execFileSync("ps", ["-o", "pid=,comm=", "--ppid", String(driverPid)]).toString();
  const line = out.split("\n").find((l) => l.includes("halvorine-pos"));
  return line ? Number(line.trim().split(/\s+/)[0]) : null;
}
const peakMiB = (pid) => Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) / 1024;

const server = createServer((req, res) => res.end("<!doctype html><title>elsewhere</title><p>A page of another origin"));
await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
const remotePage = `http://127.0.0.1:${server.address().port}/page`;

const app = await DesktopSession.start();
await app.waitFor("return document.readyState === 'complete' && !!window.__HALVORINE__");
const pid = windowPid(app.driver.pid);
const before = peakMiB(pid);

const MB16 = 16 * 1024 * 1024;
const MB50 = 50 * 1024 * 1024;
const invoke = (cmd, call) => `settle(window.__HALVORINE__.invoke(${JSON.stringify(cmd)}, ${call}))`;
const bareAlso = "the same as a bare event";
const kinds = [
  ["16 MB + 1 byte", invoke("cmd_get_platform", `padded("cmd_get_platform", ${MB16 + 1})`)],
  [bareAlso, `bare("cmd_get_platform", JSON.stringify(padded("cmd_get_platform", ${MB16 + 1})))`],
  ["16 M three-byte characters (48 MB)", invoke("cmd_get_platform", `{ pad: "\\u20ac".repeat(${MB16}) }`)],
  [bareAlso, `bare("cmd_get_platform", JSON.stringify({ pad: "\\u20ac".repeat(${MB16}) }))`],
  ["50 MB byte argument", invoke("cmd_native_print", `new Uint8Array(${MB50})`)],
  ["50 MB text argument", invoke("cmd_native_print", `{ payload: { printer_name: "Star", png_b64: "A".repeat(${MB50}) } }`)],
  ["50 MB command name", `settle(window.__HALVORINE__.invoke("cmd_" + "x".repeat(${MB50})))`],
  ["50,000 levels deep", invoke("cmd_get_platform", "nested(50000).call")],
  [bareAlso, `bare("cmd_get_platform", nested(50000).text)`],
  // Last, as the one call here that reaches the shell: taken from the local page, refused by its address
  // elsewhere (its peak memory is that of a call taken).
  ["16 MB, taken (local) or refused by its address (elsewhere)", invoke("cmd_get_platform", `padded("cmd_get_platform", ${MB16})`)],
  [bareAlso, `bare("cmd_get_platform", JSON.stringify(padded("cmd_get_platform", ${MB16})))`],
];

const rows = [];
async function measure(page) {
  for (const [label, call] of kinds) {
    const r = await app.run(`${messageHelpers}
      const times = [];
      let answer = null;
      for (let i = 0; i < 10; i += 1) {
        const big = ${call}.then((a) => (answer = a));
        await new Promise((ok) => setTimeout(ok, 50));
        const t0 = performance.now();
        await settle(window.__HALVORINE__.invoke("cmd_get_platform"));
        times.push(performance.now() - t0);
        await big;
      }
      times.sort((a, b) => a - b);
      return { median: times[5], max: times[9], answer: answer.error ?? answer.value };`);
    if (!r.ok) throw new Error(`${page}, ${label}: ${r.reason}`);
    rows.push({
      page,
      call: label,
      "small call median ms": r.value.median.toFixed(1),
      "max ms": r.value.max.toFixed(1),
      answer: String(r.value.answer).slice(0, 60),
      "window peak MiB": peakMiB(pid).toFixed(0),
    });
  }
}
await app.navigate(remotePage);
await app.waitFor("return document.readyState === 'complete' && !!window.__HALVORINE__");
await measure("elsewhere");
await app.navigate("halvorine://localhost/forgot-password");
await app.waitFor("return document.readyState === 'complete' && !!window.__HALVORINE__");
await measure("local");
const after = peakMiB(pid);
console.table(rows);
console.log(
  `window process peak memory: ${before.toFixed(0)} MiB before, ${after.toFixed(0)} MiB after the ${rows.length * 10} calls`,
);
await app.close();
server.close();
