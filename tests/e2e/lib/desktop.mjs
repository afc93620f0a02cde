// Drives the real desktop program through WebKit's WebDriver: the driver starts our binary with
// --automation, and the program hands its own window to the session.
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync } from "node:fs";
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

// A page expression for the first element matching `selector` whose text is exactly `text`.
export const withText = (selector, text) =>
  `[...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.textContent.trim() === ${JSON.stringify(text)})`;

export class DesktopSession {
  static async start({ env = {} } = {}) {
    const port = await freePort();
    const dataDir = mkdtempSync(join(tmpdir(), "halvorine-e2e-"));
    const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
      stdio: ["ignore", "ignore", "pipe"],
      env: { ...process.env, HALVORINE_DATA_DIR: dataDir, HALVORINE_CACHE_DIR: join(dataDir, "cache"), ...env },
    });
    let stderr = "";
    driver.stderr.on("data", (d) => (stderr += d));
    const base = `http://127.0.0.1:${port}`;
    for (let i = 0; i < 100; i++) {
      try {
        const r = await fetch(`${base}/status`);
        if (r.ok) break;
      } catch {
        /* not up yet */
      }
      await sleep(100);
    }
    const binary = join(repoRoot, "build/src/main/halvorine-pos");
    const created = await fetch(`${base}/session`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({
        capabilities: {
          alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation"] } },
        },
      }),
    }).then((r) => r.json());
    if (!created.value?.sessionId) {
      driver.kill();
      throw new Error(`could not start a session: ${JSON.stringify(created)} ${stderr}`);
    }
    const session = new DesktopSession(base, created.value.sessionId, driver, dataDir);
    session.stderr = () => stderr;
    return session;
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
  async waitElement(expression, timeoutMs = 20000) {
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
    return this.command("POST", `/element/${id}/click`, {});
  }
  async type(expression, text) {
    const id = await this.waitElement(expression);
    return this.command("POST", `/element/${id}/value`, { text });
  }
  // Calls a native command the way a page does.
  invoke(cmd, args) {
    return this.run(`return await window.__HALVORINE__.invoke(args[0], args[1]);`, cmd, args ?? {});
  }
  async waitFor(source, timeoutMs = 15000) {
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
  async close() {
    try {
      await fetch(`${this.base}/session/${this.id}`, { method: "DELETE" });
    } catch {
      /* already gone */
    }
    this.driver.kill();
  }
}
