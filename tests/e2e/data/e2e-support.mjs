// Shared set-up of the data layer's browser runs: a fresh in-memory back-end on
// free loopback ports, the harness page built against it, and Chromium serving
// that build from disk the way the desktop serves its asset package (so a
// reload works with the network switched off).
import { spawn } from "node:child_process";
import { randomUUID } from "node:crypto";
import { createRequire } from "node:module";
import { closeSync, existsSync, mkdirSync, openSync, readFileSync, rmSync } from "node:fs";
import http from "node:http";
import net from "node:net";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const webRequire = createRequire(path.join(root, "web/package.json"));

export const DEMO_EMAIL = "e2e-owner@demo.halvorine.local";
export const DEMO_PASSWORD = "e2e-owner-pass-" + process.pid;

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

export async function startBackend(name) {
  const runDir = path.join(root, "build", name, "backend-run");
  mkdirSync(runDir, { recursive: true });
  const [backendPort, webPort, appPort] = [await freePort(), await freePort(), await freePort()];
  const appOrigin = `http://127.0.0.1:${appPort}`;
  const envFile = path.join(runDir, "backend.env");
  rmSync(envFile, { force: true });
  const log = openSync(path.join(runDir, "backend.log"), "w");
  const child = spawn(process.execPath, ["--import", "tsx", "src/main.ts"], {
    cwd: path.join(root, "backend"),
    env: {
      ...process.env,
      HALVORINE_BACKEND_ENV_FILE: envFile,
      HALVORINE_BACKEND_DATA: "memory",
      HALVORINE_BACKEND_PORT: String(backendPort),
      HALVORINE_WEB_SERVICE_PORT: String(webPort),
      HALVORINE_DEMO_EMAIL: DEMO_EMAIL,
      HALVORINE_DEMO_PASSWORD: DEMO_PASSWORD,
      HALVORINE_ALLOWED_ORIGINS: appOrigin,
    },
    stdio: ["ignore", log, log],
  });
  closeSync(log);
  const stop = () => {
    if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
  };
  process.once("exit", stop);
  for (let i = 0; i < 480; i++) {
    if (child.exitCode !== null) break;
    if (existsSync(envFile)) {
      const vars = Object.fromEntries(
        readFileSync(envFile, "utf8")
          .split("\n")
          .map((l) => /^(\w+)=(.*)$/.exec(l.trim()))
          .filter(Boolean)
          .map((m) => [m[1], m[2]]),
      );
      const ok = await fetch(`${vars.HALVORINE_BACKEND_URL}/health`).then((r) => r.ok, () => false);
      if (ok) {
        return {
          url: vars.HALVORINE_BACKEND_URL,
          anonKey: vars.HALVORINE_BACKEND_ANON_KEY,
          webServiceUrl: vars.HALVORINE_WEB_SERVICE_URL,
          appOrigin,
          pid: child.pid,
          stop,
        };
      }
    }
    await new Promise((r) => setTimeout(r, 250));
  }
  stop();
  throw new Error(`back-end did not start; see ${path.join(runDir, "backend.log")}`);
}

export async function buildHarness(name, backend) {
  const outDir = path.join(root, "build", name, "dist");
  const { build } = await import(pathToFileURL(webRequire.resolve("vite")).href);
  process.env.VITE_HALVORINE_BACKEND_URL = backend.url;
  process.env.VITE_HALVORINE_BACKEND_ANON_KEY = backend.anonKey;
  process.env.VITE_HALVORINE_WEB_SERVICE_URL = backend.webServiceUrl;
  await build({
    root: path.join(root, "tests/e2e/data"),
    configFile: false,
    logLevel: "warn",
    base: "/",
    envDir: path.join(root, "tests/e2e/data"),
    build: { outDir, emptyOutDir: true, rollupOptions: { input: path.join(root, "tests/e2e/data/harness.html") } },
  });
  return outDir;
}

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".json": "application/json" };

export async function launch() {
  const { chromium } = webRequire("playwright-core");
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      // Pages served from disk have no address; let them reach the loopback back-end like the shell's pages do.
      "--disable-features=LocalNetworkAccessChecks,BlockInsecurePrivateNetworkRequests,PrivateNetworkAccessSendPreflights",
    ],
  });
}

function buildFile(outDir, pathname) {
  const file = path.join(outDir, decodeURIComponent(pathname));
  if (!file.startsWith(outDir + path.sep) || !existsSync(file) || pathname === "/") return path.join(outDir, "harness.html");
  return file;
}

/** Serves the harness build over loopback HTTP at the app origin (no interception, full speed). */
export async function serveOverHttp(appOrigin, outDir) {
  const server = http.createServer((req, res) => {
    const file = buildFile(outDir, new URL(req.url ?? "/", appOrigin).pathname);
    res.writeHead(200, { "Content-Type": TYPES[path.extname(file)] ?? "application/octet-stream" });
    res.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(Number(new URL(appOrigin).port), "127.0.0.1", resolve));
  return () => new Promise((resolve) => server.close(resolve));
}

/**
 * A browser context (one device). By default it serves the harness build at the app
 * origin from disk, the way the desktop serves its asset package, so a reload works
 * offline; with `overHttp` the page comes from `serveOverHttp` instead.
 */
export async function device(browser, appOrigin, outDir, { overHttp = false } = {}) {
  const context = await browser.newContext();
  if (!overHttp) {
    await context.route(`${appOrigin}/**`, (route) => {
      const file = buildFile(outDir, new URL(route.request().url()).pathname);
      route.fulfill({ status: 200, contentType: TYPES[path.extname(file)] ?? "application/octet-stream", body: readFileSync(file) });
    });
  }
  const page = await context.newPage();
  page.on("pageerror", (e) => console.error("[page error]", e.message));
  await open(page, appOrigin);
  return { context, page };
}

export async function open(page, appOrigin) {
  await page.goto(`${appOrigin}/harness.html`);
  await page.waitForFunction(() => document.getElementById("state")?.textContent === "ready");
}

/** The back-end's own processor time in ms (user and system, in USER_HZ ticks of 10 ms), NaN where /proc cannot tell. */
export function backendCpuMs(backend) {
  try {
    const fields = readFileSync(`/proc/${backend.pid}/stat`, "utf8").split(") ")[1].split(" ");
    return (Number(fields[11]) + Number(fields[12])) * 10;
  } catch {
    return NaN;
  }
}

/** Fills the shop with `count` stock items of a million each, a thousand a request; answers their ids. */
export async function fillStock(client, shop, count) {
  const items = Array.from({ length: count }, () => randomUUID());
  for (let i = 0; i < items.length; i += 1000) {
    const rows = items.slice(i, i + 1000).map((id, j) => ({
      id,
      shop_id: shop,
      item_name: `Item ${i + j}`,
      stock_level: 1_000_000,
    }));
    const { error } = await client.from("inventory").insert(rows);
    if (error) throw new Error(error.message);
  }
  return items;
}

/** A back-end client signed in as the demo owner, and the demo shop's id. */
export async function demoOwnerClient(backend) {
  const { createClient } = webRequire("@supabase/supabase-js");
  const WebSocket = createRequire(path.join(root, "backend/package.json"))("ws");
  const client = createClient(backend.url, backend.anonKey, {
    db: { schema: "pos" },
    auth: { persistSession: false },
    realtime: { transport: WebSocket },
  });
  const { data: auth, error } = await client.auth.signInWithPassword({ email: DEMO_EMAIL, password: DEMO_PASSWORD });
  if (error) throw error;
  const { data: member } = await client.from("shop_members").select("shop_id").eq("user_id", auth.user.id);
  return { client, shop: member[0].shop_id };
}
