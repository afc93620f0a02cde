// Benchmark (not a test): start-up of the program beside a bare WebKitGTK window showing the same web
// export (build/tools/bare-window/halvorine-bare-window), each started fresh by WebKit's WebDriver:
// the time until the sign-in page can be used (its password field is there and its sign-in button is
// enabled), and the peak memory of the window process. Rounds alternate the order of the two. Both
// show the sign-in page: the program opens index.html, which its desktop edition takes on to
// `/login`; the bare window opens `/login` itself (index.html without the script bridge is the public
// landing page). It also counts the launches that came late: over 200 ms after the median of their kind.
// Run: scripts/headless node tests/e2e/shell/startup-bench.mjs [rounds]
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { repoRoot } from "../lib/desktop.mjs";

const rounds = Number(process.argv[2] ?? 10);
const programs = {
  program: join(repoRoot, "build/src/main/halvorine-pos"),
  bare: join(repoRoot, "build/tools/bare-window/halvorine-bare-window"),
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
const interactive = `const pw = document.querySelector('input[type=password]');
  const submit = document.querySelector('button[type=submit]');
  return !!(pw && submit && !submit.disabled);`;

async function startOnce(binary) {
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
    body: JSON.stringify({ capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation"] } } } }),
  }).then((r) => r.json());
  const id = created.value.sessionId;
  const run = (script) =>
    fetch(`${base}/session/${id}/execute/sync`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ script, args: [] }),
    }).then((r) => r.json());
  let ms = null;
  for (let i = 0; i < 6000; i++) {
    const r = await run(interactive).catch(() => null);
    if (r && r.value === true) {
      ms = performance.now() - t0;
      break;
    }
    await sleep(5);
  }
  // Long enough for the start-up chores that wait for the first page (warm-up, update check).
  await sleep(3000);
  const child = execFileSync("ps", ["-o", "pid=", "--ppid", String(driver.pid)]).toString().trim().split(/\s+/)[0];
  const peak = Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${child}/status`, "utf8"))[1]) / 1024;
  await fetch(`${base}/session/${id}`, { method: "DELETE" }).catch(() => {});
  driver.kill();
  await sleep(300);
  rmSync(dataDir, { recursive: true, force: true });
  return { ms, peak };
}

const results = { program: [], bare: [] };
for (let round = 0; round < rounds; round++) {
  const order = round % 2 ? ["bare", "program"] : ["program", "bare"];
  for (const name of order) results[name].push(await startOnce(programs[name]));
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const summary = Object.fromEntries(
  Object.entries(results).map(([name, runs]) => [
    name,
    { "sign-in usable, median ms": median(runs.map((r) => r.ms)).toFixed(0), "window process peak, median MiB": median(runs.map((r) => r.peak)).toFixed(1) },
  ]),
);
console.table(summary);
for (const [name, runs] of Object.entries(results)) {
  const ms = runs.map((r) => r.ms);
  const mid = median(ms);
  const late = ms.filter((m) => m > mid + 200).length;
  console.log(`${name}: sign-in usable ${ms.map((m) => m.toFixed(0)).join(" ")} ms; ${late} of ${ms.length} over 200 ms after the median`);
}
const ratio = median(results.program.map((r) => r.ms)) / median(results.bare.map((r) => r.ms));
console.log(`start-up ratio, program ÷ bare window: ${ratio.toFixed(3)} (${rounds} rounds)`);
