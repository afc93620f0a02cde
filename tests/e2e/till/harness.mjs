// The web build served on loopback with a headless Chromium, against the local back-end the
// suite script started (its addresses come in through the environment).
import { createReadStream, existsSync, statSync } from "node:fs";
import { createServer, request } from "node:http";
import { createRequire } from "node:module";
import { dirname, extname, join, normalize, resolve } from "node:path";
import { after, before } from "node:test";
import { fileURLToPath } from "node:url";

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");
const require = createRequire(join(repoRoot, "web/package.json"));
const { chromium } = require("playwright-core");

export const env = {
  backendUrl: process.env.HALVORINE_BACKEND_URL,
  anonKey: process.env.HALVORINE_BACKEND_ANON_KEY,
  webDir: process.env.E2E_WEB_DIR,
  webPort: Number(process.env.E2E_WEB_PORT),
  email: process.env.HALVORINE_DEMO_EMAIL || "owner@demo.halvorine.local",
  password: process.env.HALVORINE_DEMO_PASSWORD || "demo-owner-pass",
};

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".json": "application/json", ".svg": "image/svg+xml", ".png": "image/png" };

// The browser edition calls the web service on its own origin, as the hosted site serves both.
function forward(req, res, base) {
  const url = new URL(req.url, base);
  const out = request(url, { method: req.method, headers: { ...req.headers, host: url.host } }, (answer) => {
    res.writeHead(answer.statusCode ?? 502, answer.headers);
    answer.pipe(res);
  });
  out.on("error", () => res.writeHead(502).end());
  req.pipe(out);
}

/**
 * Serves the build folder; unknown paths get the application page. With `api`, "/api/" goes on to
 * that web service instead.
 */
export function serveWeb(dir, port, { api } = {}) {
  const server = createServer((req, res) => {
    if (api && req.url.startsWith("/api/")) return forward(req, res, api);
    const path = decodeURIComponent(new URL(req.url, "http://x").pathname);
    let file = normalize(join(dir, path));
    if (!file.startsWith(dir) || !existsSync(file) || statSync(file).isDirectory()) file = join(dir, "index.html");
    res.writeHead(200, { "Content-Type": TYPES[extname(file)] ?? "application/octet-stream", "Cache-Control": "no-store" });
    createReadStream(file).pipe(res);
  });
  return new Promise((ok) => server.listen(port, "127.0.0.1", () => ok(server)));
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
}

/** The demo owner's session on the back-end (its `access_token` signs REST requests). */
export function ownerToken() {
  return fetch(`${env.backendUrl}/auth/v1/token?grant_type=password`, {
    method: "POST",
    headers: { apikey: env.anonKey, "Content-Type": "application/json" },
    body: JSON.stringify({ email: env.email, password: env.password }),
  }).then((r) => r.json());
}

/** A write to the back-end with the demo owner's sign-in (insert, update, delete); fails on a refusal. */
export async function ownerWrite(method, path, body) {
  const token = await ownerToken();
  const r = await fetch(`${env.backendUrl}/rest/v1/${path}`, {
    method,
    headers: { apikey: env.anonKey, Authorization: `Bearer ${token.access_token}`, "Content-Profile": "pos", "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  if (!r.ok) throw new Error(`${method} ${path}: ${r.status} ${await r.text()}`);
}

/** Inserts rows into a back-end table as the demo owner (`token` from `ownerToken`), 1,000 a request. */
export async function insertAsOwner(token, table, rows) {
  for (let i = 0; i < rows.length; i += 1000) {
    const r = await fetch(`${env.backendUrl}/rest/v1/${table}`, {
      method: "POST",
      headers: {
        apikey: env.anonKey,
        Authorization: `Bearer ${token.access_token}`,
        "Content-Profile": "pos",
        "Content-Type": "application/json",
        Prefer: "return=minimal",
      },
      body: JSON.stringify(rows.slice(i, i + 1000)),
    });
    if (!r.ok) throw new Error(`insert ${table}: ${r.status} ${await r.text()}`);
  }
}

/** Reads the back-end as the demo owner, as the records pages would. */
export async function ownerRest(path) {
  const token = await ownerToken();
  const r = await fetch(`${env.backendUrl}/rest/v1/${path}`, {
    headers: { apikey: env.anonKey, Authorization: `Bearer ${token.access_token}`, "Accept-Profile": "pos" },
  });
  if (!r.ok) throw new Error(`GET ${path}: ${r.status} ${await r.text()}`);
  return r.json();
}

async function keypad(page, digits) {
  for (const d of digits) await page.getByRole("button", { name: d, exact: true }).click();
}

/** Password sign-in, the device PIN on first use, then the salesperson's staff PIN (Alex Morgan's unless given). */
export async function signIn(page, origin, staffPin = "1234") {
  await page.goto(`${origin}/login`);
  await page.getByLabel("Email").fill(env.email);
  await page.getByLabel("Password").fill(env.password);
  await page.getByRole("button", { name: "Sign In" }).click();
  const appPin = page.getByText("Secure Your App");
  const staffPinPad = page.getByText("Enter staff PIN");
  await appPin.or(staffPinPad).first().waitFor();
  if (await appPin.isVisible()) {
    await page.getByLabel("PIN (4–8 digits)").fill("7510");
    await page.getByLabel("Confirm PIN").fill("7510");
    await page.getByRole("button", { name: "Set App PIN" }).click();
  }
  await staffPinPad.waitFor();
  await keypad(page, staffPin);
  // Signed in once the PIN is taken: a page opened before its check ends would ask for it again.
  await staffPinPad.waitFor({ state: "hidden" });
}

/** Signs in and opens the till with the demo manager as the salesperson. */
export async function openTill(page, origin) {
  await signIn(page, origin);
  await page.goto(`${origin}/pos`);
  await page.getByTestId("till").waitFor();
  await page.getByText("Salesperson: Alex Morgan").waitFor();
}

/** The served build and a browser for the tests of one file, closed after them; `options` as for `serveWeb`. */
export function tillBrowser(options = {}) {
  const held = { server: null, browser: null };
  before(async () => {
    held.server = await serveWeb(env.webDir, env.webPort, options);
    held.browser = await launchBrowser();
  });
  after(async () => {
    await held.browser?.close();
    held.server?.close();
  });
  return held;
}

/** Reads until the check holds or the time is up, and answers the last value read. */
export async function eventually(read, check, ms = 30_000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await read();
    if (check(value) || Date.now() > end) return value;
    await new Promise((r) => setTimeout(r, 250));
  }
}

/** The browser of `tillBrowser` with the till's origin; `newPage` gives a fresh context's page. */
export function tillSession() {
  const held = tillBrowser();
  return {
    origin: `http://127.0.0.1:${env.webPort}`,
    async newPage() {
      const page = await held.browser.newContext({ viewport: { width: 1280, height: 860 } }).then((c) => c.newPage());
      page.on("pageerror", (e) => console.error("page error:", e.message));
      if (process.env.E2E_CONSOLE) page.on("console", (m) => /Sync|Photo/.test(m.text()) && console.error("console:", m.text()));
      return page;
    },
  };
}

/** Finds a product with the till's search, taps it and takes its catalogue price on the keypad. */
export async function searchAndAdd(page, query, name) {
  await page.getByTestId("till-search").fill(query);
  await page.getByTestId(`till-item-${name}`).click();
  await page.getByTestId("price-keypad-confirm").click();
  await page.getByTestId("till-toast").getByText(`Added: ${name}`).waitFor();
}

/** A keyboard-wedge scan: the code's keys and Enter in one burst, to whatever has focus. */
export function wedgeScan(page, code) {
  return page.evaluate((text) => {
    const target = document.activeElement ?? document.body;
    for (const key of [...text, "Enter"]) target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
  }, code);
}
