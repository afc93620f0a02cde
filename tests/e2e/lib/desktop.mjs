// Drives the real desktop program through WebKit's WebDriver: the driver starts our binary with
// --automation, and the program hands its own window to the session. Waits are for conditions, with
// generous time-outs as safety nets only.
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");
export const artifactsDir = join(repoRoot, "tests/e2e/artifacts");

async function freePort() {
  return new Promise((ok, bad) => {
    const server = createServer();
    server.unref();
    server.on("error", bad);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => ok(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
/** A person's pause between keys: well above the 50 ms under which the till takes keys for a scanner's. */
export const PERSON_KEY_GAP_MS = 120;

// A page expression for the first element matching `selector` whose text is exactly `text`.
export const withText = (selector, text) =>
  `[...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.textContent.trim() === ${JSON.stringify(text)})`;

// Every driver runs in a process group of its own (it leads it; the program and WebKit's helper processes it
// starts join it), so that a session ends with everything it started. Groups still alive when this test
// process exits or is signalled are ended then.
const liveGroups = new Set();
const endLiveGroups = () => {
  for (const group of liveGroups) signalGroup(group, "SIGKILL");
};
let exitHooked = false;
function hookExit() {
  if (exitHooked) return;
  exitHooked = true;
  process.on("exit", endLiveGroups);
  for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) {
    process.once(signal, () => {
      endLiveGroups();
      process.kill(process.pid, signal);
    });
  }
}

// Sends `signal` to every process of `group`; false when none is left.
function signalGroup(group, signal) {
  try {
    process.kill(-group, signal);
    return true;
  } catch {
    return false;
  }
}

// A process's state letter ("Z" once it has ended but is not reaped yet), parent and group, from /proc;
// null once it is gone.
function procStat(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const [state, ppid, group] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return { state, ppid: Number(ppid), group: Number(group) };
  } catch {
    return null;
  }
}
const alive = (stat) => stat !== null && stat.state !== "Z" && stat.state !== "X";
const running = (pid) => alive(procStat(pid));
const livePids = () =>
  readdirSync("/proc")
    .filter((entry) => /^\d+$/.test(entry))
    .map(Number)
    .map((pid) => ({ pid, stat: procStat(pid) }))
    .filter(({ stat }) => alive(stat));
const groupMembers = (group) => livePids().filter(({ stat }) => stat.group === group);

async function until(done, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (!done()) {
    if (Date.now() > deadline) return false;
    await sleep(100);
  }
  return true;
}

// Ends a driver and what it started: once the program has gone (or after `waitMs`), the whole group is
// asked to end, then killed; the driver's pipe is closed so that no process can keep this one waiting.
async function endDriver(driver, { programPid, waitMs }) {
  if (programPid) await until(() => !running(programPid), waitMs);
  const group = driver.pid;
  if (group && groupMembers(group).length > 0) {
    signalGroup(group, "SIGTERM");
    if (!(await until(() => groupMembers(group).length === 0, 5000))) signalGroup(group, "SIGKILL");
    await until(() => groupMembers(group).length === 0, 5000);
  }
  liveGroups.delete(group);
  driver.stderr?.destroy();
  driver.unref();
}

// The program the driver started for the session: the driver's child running our binary.
function programOf(driverPid, binary) {
  for (const { pid, stat } of livePids()) {
    if (stat.ppid !== driverPid) continue;
    try {
      if (readFileSync(`/proc/${pid}/cmdline`, "utf8").startsWith(binary)) return pid;
    } catch {
      /* ended meanwhile */
    }
  }
  return null;
}

export class DesktopSession {
  static async start({ env = {} } = {}) {
    const port = await freePort();
    const dataDir = mkdtempSync(join(tmpdir(), "halvorine-e2e-"));
    hookExit();
    const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
      stdio: ["ignore", "ignore", "pipe"],
      detached: true,
      env: { ...process.env, HALVORINE_DATA_DIR: dataDir, HALVORINE_CACHE_DIR: join(dataDir, "cache"), ...env },
    });
    if (driver.pid) liveGroups.add(driver.pid);
    let stderr = "";
    driver.stderr.on("data", (d) => (stderr += d));
    const base = `http://127.0.0.1:${port}`;
    const binary = join(repoRoot, "build/src/main/halvorine-pos");
    try {
      const deadline = Date.now() + 60_000;
      for (;;) {
        const ok = await fetch(`${base}/status`, { signal: AbortSignal.timeout(10_000) }).then((r) => r.ok, () => false);
        if (ok) break;
        if (driver.exitCode !== null || Date.now() > deadline) throw new Error(`the driver did not answer: ${stderr}`);
        await sleep(100);
      }
      const created = await fetch(`${base}/session`, {
        method: "POST",
        headers: { "content-type": "application/json" },
        body: JSON.stringify({
          capabilities: {
            alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation"] } },
          },
        }),
        signal: AbortSignal.timeout(180_000),
      }).then((r) => r.json());
      if (!created.value?.sessionId) throw new Error(`could not start a session: ${JSON.stringify(created)} ${stderr}`);
      const session = new DesktopSession(base, created.value.sessionId, driver, dataDir);
      session.programPid = programOf(driver.pid, binary);
      session.stderr = () => stderr;
      return session;
    } catch (error) {
      await endDriver(driver, { programPid: programOf(driver.pid, binary), waitMs: 0 });
      throw error;
    }
  }

  constructor(base, id, driver, dataDir) {
    this.base = base;
    this.id = id;
    this.driver = driver;
    this.dataDir = dataDir;
  }

  async command(method, path, body) {
    const r = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await r.json();
    if (json.value && json.value.error) throw new Error(`${path}: ${json.value.error}: ${json.value.message}`);
    return json.value;
  }

  url() {
    return this.command("GET", "/url");
  }
  navigate(url) {
    return this.command("POST", "/url", { url });
  }
  windowRect() {
    return this.command("GET", "/window/rect");
  }
  // Runs `source` (the body of an async function) in the page and returns what it resolves to.
  run(source, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${source} })(...Array.from(arguments).slice(0, -1))
        .then((value) => done({ ok: true, value }), (error) => done({ ok: false, reason: String(error && error.message ? error.message : error) }));`;
    return this.command("POST", "/execute/async", { script, args });
  }
  // The element that a page expression evaluates to, as a WebDriver reference (or null).
  async element(expression) {
    const value = await this.command("POST", "/execute/sync", { script: `return (${expression}) || null;`, args: [] });
    return value ? Object.values(value)[0] : null;
  }
  async waitElement(expression, timeoutMs = 60_000) {
    const until = Date.now() + timeoutMs;
    for (;;) {
      const id = await this.element(expression).catch(() => null);
      if (id) return id;
      if (Date.now() > until) throw new Error(`timed out waiting for element: ${expression}`);
      await sleep(200);
    }
  }
  // Clicks and types as a person would: real input events through the driver.
  async click(expression) {
    const id = await this.waitElement(expression);
    try {
      return await this.command("POST", `/element/${id}/click`, {});
    } catch (error) {
      // What covered or hid the element is in the picture.
      await this.screenshot(`click-failed-${Date.now()}.png`).catch(() => undefined);
      throw error;
    }
  }
  // One key at a time with a person's pause after each: the driver answers once the page has taken
  // the key, so however slow the machine, no two keys reach the page closer than `gapMs` apart, and
  // the barcode wedge (which takes keys under 50 ms apart for a scanner's) never mistakes typing for
  // a scan. A test that means to scan sends its burst on purpose instead.
  async type(expression, text, { gapMs = PERSON_KEY_GAP_MS } = {}) {
    const id = await this.waitElement(expression);
    for (const key of text) {
      await this.command("POST", `/element/${id}/value`, { text: key });
      await sleep(gapMs);
    }
  }
  // Calls a native command the way a page does.
  invoke(cmd, args) {
    return this.run(`return await window.__HALVORINE__.invoke(args[0], args[1]);`, cmd, args ?? {});
  }
  async waitFor(source, timeoutMs = 60_000) {
    const until = Date.now() + timeoutMs;
    for (;;) {
      const r = await this.run(source);
      if (r.ok && r.value) return r.value;
      if (Date.now() > until) throw new Error(`timed out waiting for: ${source} (${JSON.stringify(r)})`);
      await sleep(200);
    }
  }
  async screenshot(name) {
    const png = await this.command("GET", "/screenshot");
    mkdirSync(artifactsDir, { recursive: true });
    const file = join(artifactsDir, name);
    writeFileSync(file, Buffer.from(png, "base64"));
    return file;
  }
  // Ends the session, then waits (bounded) for the program to exit before ending whatever is left of
  // the driver's group. Safe to call more than once.
  async close() {
    if (this.closed) return;
    this.closed = true;
    try {
      await fetch(`${this.base}/session/${this.id}`, { method: "DELETE", signal: AbortSignal.timeout(30_000) });
    } catch {
      /* already gone, or the driver does not answer: its group is ended below */
    }
    await endDriver(this.driver, { programPid: this.programPid, waitMs: 15_000 });
  }
}
