// A page of the real window prints a PNG receipt through cmd_native_print; the simulated machine
// keeps the job, and the job's Star raster decodes back to the picture the page drew.
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { DesktopSession } from "../lib/desktop.mjs";

const WIDTH = 576;
const HEIGHT = 120;
let app;
let outDir;

before(async () => {
  outDir = mkdtempSync(join(tmpdir(), "halvorine-print-jobs-"));
  app = await DesktopSession.start({ env: { HALVORINE_SIM_OUT: outDir, HALVORINE_SIM_MACHINE: "" } });
  await app.waitFor("return document.readyState === 'complete' && !!window.__HALVORINE__");
});
after(async () => {
  await app?.close();
  if (outDir) rmSync(outDir, { recursive: true, force: true });
});

// The dots of a Star raster stream: ESC * r A, ESC * r P "0" NUL, "b" n 0 + n bytes per line, ESC * r B.
function decodeRaster(bytes) {
  const head = [0x1b, 0x2a, 0x72, 0x41, 0x1b, 0x2a, 0x72, 0x50, 0x30, 0x00];
  assert.deepEqual([...bytes.subarray(0, 10)], head, "raster header");
  assert.deepEqual([...bytes.subarray(bytes.length - 4)], [0x1b, 0x2a, 0x72, 0x42], "raster trailer");
  const rows = [];
  for (let at = 10; at < bytes.length - 4; ) {
    assert.equal(bytes[at], 0x62, `line marker at ${at}`);
    const n = bytes[at + 1] + 256 * bytes[at + 2];
    const row = [];
    for (let x = 0; x < n * 8; x++) row.push((bytes[at + 3 + (x >> 3)] >> (7 - (x & 7))) & 1);
    rows.push(row);
    at += 3 + n;
  }
  return rows;
}

test("a PNG receipt from the page comes out of the simulated Star as the same picture", async () => {
  // The page draws a black-and-white receipt, as the receipt renderer does, and prints it.
  const drawn = await app.run(
    `const [w, h] = args;
     const canvas = document.createElement("canvas");
     canvas.width = w; canvas.height = h;
     const ctx = canvas.getContext("2d");
     ctx.imageSmoothingEnabled = false;
     ctx.fillStyle = "#fff"; ctx.fillRect(0, 0, w, h);
     ctx.fillStyle = "#000";
     ctx.fillRect(0, 10, w, 4);
     for (let i = 0; i < 20; i++) ctx.fillRect(16 + i * 27, 30 + (i % 5) * 9, 11 + (i % 4), 7);
     ctx.fillRect(100, 90, 3, 25);
     const pixels = ctx.getImageData(0, 0, w, h).data;
     const black = [];
     for (let i = 0; i < w * h; i++) {
       const r = pixels[4 * i], g = pixels[4 * i + 1], b = pixels[4 * i + 2];
       black.push((0.587 * g + 0.299 * r) + 0.114 * b < 165 ? 1 : 0);
     }
     const png = canvas.toDataURL("image/png").split(",")[1];
     const printed = await window.__HALVORINE__.invoke("cmd_native_print", {
       payload: { printer_name: "Star TSP (USB 0003)", data: [], data_b64: null, png_b64: png, kind: "usb" },
     });
     return { black, printed };`,
    WIDTH,
    HEIGHT,
  );
  assert.equal(drawn.ok, true, drawn.reason);
  assert.equal(drawn.value.printed, null);

  const jobs = readdirSync(outDir).filter((f) => f.endsWith(".bin"));
  assert.equal(jobs.length, 1, `jobs: ${readdirSync(outDir).join(", ")}`);
  assert.match(jobs[0], /spooler/);
  const rows = decodeRaster(readFileSync(join(outDir, jobs[0])));
  assert.equal(rows.length, HEIGHT);
  assert.equal(rows[0].length, WIDTH);
  const expected = drawn.value.black;
  let differing = 0;
  rows.forEach((row, y) => row.forEach((dot, x) => (differing += dot !== expected[y * WIDTH + x] ? 1 : 0)));
  assert.equal(differing, 0, "dots that differ from the page's picture");
  assert.ok(readdirSync(outDir).some((f) => f.endsWith(".png")), "the job is also kept as a picture");
});

test("a print the machine cannot take is refused with the user's message", async () => {
  const r = await app.invoke("cmd_native_print", {
    payload: { printer_name: "Microsoft Print to PDF", data: [], data_b64: "G0A=", png_b64: null, kind: null },
  });
  assert.equal(r.ok, false);
  assert.match(r.reason, /^Microsoft Print to PDF cannot print receipts\. In Settings → Hardware/);
  assert.deepEqual(await app.invoke("cmd_reset_native_print"), { ok: true, value: null });
});
