// Benchmark (not a test): start-up of the program beside a bare WebKitGTK window showing the same web
// export (build/tools/bare-window/halvorine-bare-window), each started fresh by WebKit's WebDriver:
// the time until its first page can be used, then until the sign-in page can be used (its password
// field is there and its sign-in button is enabled), and the peak memory of the window process. Rounds
// alternate the order of the two. Both show the same pages: the program opens index.html, whose first
// page for a visitor not signed in is the landing page; the bare window is given the same address.
// The first page is usable once its "Sign In" link is there; that link is then followed in both, until
// the sign-in form is usable. It also counts the launches that came late: over 200 ms after the median
// of their kind.
// Run: scripts/headless node tests/e2e/shell/startup-bench.mjs [rounds]
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { repoRoot } from "../lib/desktop.mjs";

const rounds = Number(process.argv[2] ?? 10);
const programs = {
  program: [join(repoRoot, "build/src/main/halvorine-pos"), []],
  bare: [join(repoRoot, "build/tools/bare-window/halvorine-bare-window"), ["/index.html"]],
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const freePort = () =>
  new Promise((ok) => {
    const s = createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => ok(port));
    });
  });
const firstPage = `return !!document.querySelector('a[href="/login"]');`;
const interactive = `const pw = document.querySelector('input[type=password]');
  const submit = document.querySelector('button[type=submit]');
  return !!(pw && submit && !submit.disabled);`;

/** Runs `script` in the window every few milliseconds until it answers true: the time it took, or null. */
async function until(run, script) {
  const t0 = performance.now();
  for (let i = 0; i < 6000; i++) {
    const r = await run(script).catch(() => null);
    if (r && r.value === true) return performance.now() - t0;
    await sleep(5);
  }
  return null;
}

async function startOnce(binary, args) {
  const port = await freePort();
  const dataDir = mkdtempSync(join(tmpdir(), "halvorine-startup-"));
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    stdio: "ignore",
    env: { ...process.env, HALVORINE_DATA_DIR: dataDir, HALVORINE_CACHE_DIR: join(dataDir, "cache") },
  });
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 100; i++) {
    if (await fetch(`${base}/status`).then((r) => r.ok, () => false)) break;
    await sleep(50);
  }
  const t0 = performance.now();
  const created = await fetch(`${base}/session`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation", ...args] } } } }),
  }).then((r) => r.json());
  const id = created.value.sessionId;
  const run = (script) =>
    fetch(`${base}/session/${id}/execute/sync`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ script, args: [] }),
    }).then((r) => r.json());
  const first = await until(run, firstPage);
  const ms = first === null ? null : performance.now() - t0;
  let signIn = null;
  if (first !== null) {
    await run(`document.querySelector('a[href="/login"]').click(); return true;`);
    signIn = await until(run, interactive);
  }
  // Long enough for the start-up chores that wait for the first page (warm-up, update check).
  await sleep(3000);
  const child = execFileSync("ps", ["-o", "pid=", "--ppid", String(driver.pid)]).toString().trim().split(/\s+/)[0];
  const peak = Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${child}/status`, "utf8"))[1]) / 1024;
  await fetch(`${base}/session/${id}`, { method: "DELETE" }).catch(() => {});
  driver.kill();
  await sleep(300);
  rmSync(dataDir, { recursive: true, force: true });
  return { ms, signIn, peak };
}

const results = { program: [], bare: [] };
for (let round = 0; round < rounds; round++) {
  const order = round % 2 ? ["bare", "program"] : ["program", "bare"];
  for (const name of order) results[name].push(await startOnce(...programs[name]));
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const failed = Object.entries(results).flatMap(([name, runs]) => (runs.some((r) => r.ms === null || r.signIn === null) ? [name] : []));
if (failed.length) {
  console.error(`no usable first page or sign-in within the wait in: ${failed.join(", ")}`);
  process.exit(1);
}
const summary = Object.fromEntries(
  Object.entries(results).map(([name, runs]) => [
    name,
    {
      "first page usable, median ms": median(runs.map((r) => r.ms)).toFixed(0),
      "then sign-in usable, median ms": median(runs.map((r) => r.signIn)).toFixed(0),
      "window process peak, median MiB": median(runs.map((r) => r.peak)).toFixed(1),
    },
  ]),
);
console.table(summary);
for (const [name, runs] of Object.entries(results)) {
  const ms = runs.map((r) => r.ms);
  const mid = median(ms);
  const late = ms.filter((m) => m > mid + 200).length;
  console.log(`${name}: first page usable ${ms.map((m) => m.toFixed(0)).join(" ")} ms; ${late} of ${ms.length} over 200 ms after the median`);
}
const ratio = (k) => median(results.program.map((r) => r[k])) / median(results.bare.map((r) => r[k]));
const total = (r) => r.ms + r.signIn;
console.log(`start-up ratio, program ÷ bare window: first page ${ratio("ms").toFixed(3)}, on to the sign-in ${(median(results.program.map(total)) / median(results.bare.map(total))).toFixed(3)} (${rounds} rounds)`);
// A round's two launches run back to back, so the ratio within each round leaves out most of the drift
// of a shared machine's load between rounds; its median is printed beside the ratio of the medians.
const perRound = (f) => median(results.program.map((r, i) => f(r) / f(results.bare[i])));
console.log(`median of the rounds' own ratios: first page ${perRound((r) => r.ms).toFixed(3)}, on to the sign-in ${perRound(total).toFixed(3)}`);
const { loadavg } = await import("node:os");
console.log(`load average ${loadavg().map((l) => l.toFixed(1)).join(" ")}`);
