// Builds a test page (by default the receipt test page), serves it on loopback and opens it in
// Debian's Chromium; the page sets its title to "ready" once it can be driven.
import { createServer } from "node:http";
import { readFile, mkdtemp, rm } from "node:fs/promises";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, extname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "../../..");
const webRequire = createRequire(join(root, "web/package.json"));
const webModules = join(root, "web/node_modules");

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".png": "image/png" };
const CHROMIUM_ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--font-render-hinting=none",
];

export async function openReceiptPage({ pageDir = join(here, "page") } = {}) {
  const { build } = await import(webRequire.resolve("vite"));
  const { chromium } = webRequire("playwright-core");
  const out = await mkdtemp(join(tmpdir(), "receipt-page-"));
  await build({
    root: pageDir,
    configFile: false,
    esbuild: { jsx: "automatic" },
    logLevel: "warn",
    base: "./",
    resolve: {
      alias: {
        jsqr: join(webModules, "jsqr"),
        react: join(webModules, "react"),
        "react-dom": join(webModules, "react-dom"),
        qrcode: join(webModules, "qrcode/lib/browser.js"),
        "@zxing/library": join(webModules, "@zxing/library/esm/index.js"),
      },
    },
    build: { outDir: out, emptyOutDir: true, minify: false, chunkSizeWarningLimit: 8192 },
  });
  const server = createServer(async (req, res) => {
    const path = new URL(req.url ?? "/", "http://127.0.0.1").pathname;
    const file = resolve(out, `.${path === "/" ? "/index.html" : path}`);
    if (!file.startsWith(out)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, { "Content-Type": TYPES[extname(file)] ?? "application/octet-stream" }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  const { port } = server.address();
  const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: CHROMIUM_ARGS });
  const page = await browser.newPage();
  page.on("pageerror", (err) => console.error("page error:", err.message));
  await page.goto(`http://127.0.0.1:${port}/`);
  await page.waitForFunction(() => document.title === "ready");
  return {
    page,
    async close() {
      await browser.close();
      server.close();
      await rm(out, { recursive: true, force: true });
    },
  };
}
