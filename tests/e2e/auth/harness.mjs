// The web build served on loopback with a headless Chromium, against the local back-end
// that the suite script started (its addresses come in through the environment).
import { createHmac } from "node:crypto";
import { createReadStream, existsSync, mkdirSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { dirname, extname, join, normalize, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");
export const artifactsDir = join(repoRoot, "tests/e2e/artifacts");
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

/** Serves the build folder; unknown paths get the application page. */
export function serveWeb(dir, port) {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, "http://x").pathname);
    let file = normalize(join(dir, path));
    if (!file.startsWith(dir)) file = join(dir, "index.html");
    if (!existsSync(file) || statSync(file).isDirectory()) {
      const nested = join(file, "index.html");
      file = existsSync(nested) ? nested : join(dir, "index.html");
    }
    res.writeHead(200, { "Content-Type": TYPES[extname(file)] ?? "application/octet-stream", "Cache-Control": "no-store" });
    if (req.method === "HEAD") return res.end();
    createReadStream(file).pipe(res);
  });
  return new Promise((ok) => server.listen(port, "127.0.0.1", () => ok(server)));
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
}

/** Stands in for the desktop shell's bridge so that the page runs as the desktop edition. */
export const DESKTOP_BRIDGE = `
  window.__HALVORINE__ = {
    invoke(cmd) {
      if (cmd === "cmd_get_platform") return Promise.resolve("windows");
      if (String(cmd).startsWith("plugin:window|")) return Promise.reject("Command " + cmd + " not allowed by ACL");
      return Promise.resolve(null);
    },
    event: { listen: () => Promise.resolve(() => {}), emit: () => Promise.resolve() },
  };`;

export async function typeOnKeypad(page, digits) {
  for (const d of digits) await page.getByRole("button", { name: d, exact: true }).click();
}

/** Fills in the demo owner's e-mail and password on the sign-in page that is open, and signs in. */
export async function fillPasswordSignIn(page) {
  await page.getByLabel("Email").fill(env.email);
  await page.getByLabel("Password").fill(env.password);
  await page.getByRole("button", { name: "Sign In" }).click();
}

export async function screenshot(page, name) {
  mkdirSync(artifactsDir, { recursive: true });
  await page.screenshot({ path: join(artifactsDir, name) });
}

// Back-end calls made by the test itself (enrolling a second factor).
async function call(path, { method = "POST", token, body } = {}) {
  const r = await fetch(`${env.backendUrl}${path}`, {
    method,
    headers: { apikey: env.anonKey, "Content-Type": "application/json", Authorization: `Bearer ${token ?? env.anonKey}` },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await r.json().catch(() => null);
  if (!r.ok) throw new Error(`${method} ${path}: ${r.status} ${JSON.stringify(json)}`);
  return json;
}

export async function passwordToken(email = env.email, password = env.password) {
  return (await call("/auth/v1/token?grant_type=password", { body: { email, password } })).access_token;
}

/** The current 6-digit code of a base32 TOTP secret. */
export function totpCode(secret, at = Date.now()) {
  const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  let bits = "";
  for (const c of secret.replace(/=+$/, "").toUpperCase()) bits += alphabet.indexOf(c).toString(2).padStart(5, "0");
  const key = Buffer.from(bits.match(/.{8}/g).map((b) => parseInt(b, 2)));
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(Math.floor(at / 1000 / 30)));
  const mac = createHmac("sha1", key).update(counter).digest();
  const offset = mac[mac.length - 1] & 0xf;
  const n = (mac.readUInt32BE(offset) & 0x7fffffff) % 1_000_000;
  return String(n).padStart(6, "0");
}

/** Enrols and verifies a TOTP factor for the demo owner; returns its secret. */
export async function enrolTotp() {
  const token = await passwordToken();
  const factor = await call("/auth/v1/factors", { token, body: { factor_type: "totp", friendly_name: `e2e-${Date.now()}` } });
  const challenge = await call(`/auth/v1/factors/${factor.id}/challenge`, { token, body: {} });
  await call(`/auth/v1/factors/${factor.id}/verify`, { token, body: { challenge_id: challenge.id, code: totpCode(factor.totp.secret) } });
  return factor.totp.secret;
}
