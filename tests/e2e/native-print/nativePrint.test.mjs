// The desktop program on its simulated Windows machine: a page sends a receipt PNG through
// cmd_native_print, and the job that reaches the print queue decodes back to the same picture.
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { DesktopSession } from "../lib/desktop.mjs";

const QUEUE = "Star TSP100 Cutter (TSP143)";
let app;
let out;

before(async () => {
  out = mkdtempSync(join(tmpdir(), "halvorine-sim-jobs-"));
  app = await DesktopSession.start({ env: { HALVORINE_SIM_OUT: out, HALVORINE_SIM_MACHINE: "" } });
  await app.waitFor("return document.readyState === 'complete' && !!window.__HALVORINE__");
});
after(async () => {
  await app?.close();
  if (out) rmSync(out, { recursive: true, force: true });
});

// Star raster (ESC * r A … "b" n 0 line … ESC * r B) back to rows of 0/1 dots.
function decodeStarRaster(bytes) {
  const esc = (at, letter) =>
    bytes[at] === 0x1b && bytes[at + 1] === 0x2a && bytes[at + 2] === 0x72 && bytes[at + 3] === letter.charCodeAt(0);
  assert.ok(esc(0, "A"), "starts with ESC * r A");
  let i = 4;
  if (esc(i, "P")) {
    i += 4;
    while (bytes[i] !== 0) i++;
    i++;
  }
  const rows = [];
  let width = 0;
  while (bytes[i] === 0x62) {
    const n = bytes[i + 1] + 256 * bytes[i + 2];
    width = n * 8;
    const row = [];
    for (let k = 0; k < n; k++) for (let b = 7; b >= 0; b--) row.push((bytes[i + 3 + k] >> b) & 1);
    rows.push(row);
    i += 3 + n;
  }
  assert.ok(esc(i, "B") && i + 4 === bytes.length, "ends with ESC * r B and nothing after");
  return { width, height: rows.length, rows };
}

const jobFiles = () => readdirSync(out).sort();

test("a PNG receipt prints to the Star queue and decodes back to the page's picture", async () => {
  // The page draws a receipt-sized picture and keeps the dots it expects to see printed.
  const drawn = await app.run(`
    const canvas = document.createElement("canvas");
    canvas.width = 576; canvas.height = 180;
    const g = canvas.getContext("2d");
    g.fillStyle = "#fff"; g.fillRect(0, 0, 576, 180);
    g.fillStyle = "#000"; g.fillRect(0, 0, 576, 6); g.fillRect(40, 30, 200, 60); g.fillRect(300, 120, 9, 50);
    g.fillStyle = "rgb(164,164,164)"; g.fillRect(400, 30, 50, 20);
    g.fillStyle = "rgb(165,165,165)"; g.fillRect(400, 60, 50, 20);
    const data = g.getImageData(0, 0, 576, 180).data;
    const rows = [];
    for (let y = 0; y < 180; y++) {
      const row = [];
      for (let x = 0; x < 576; x++) {
        const p = (y * 576 + x) * 4;
        row.push(0.587 * data[p + 1] + 0.299 * data[p] + 0.114 * data[p + 2] < 165 ? 1 : 0);
      }
      rows.push(row.join(""));
    }
    return { png: canvas.toDataURL("image/png").split(",")[1], rows };`);
  assert.equal(drawn.ok, true, drawn.reason);

  const printed = await app.invoke("cmd_native_print", {
    payload: { printer_name: QUEUE, data: [], png_b64: drawn.value.png, kind: "spooler" },
  });
  assert.deepEqual(printed, { ok: true, value: null });

  const files = jobFiles();
  assert.deepEqual(files, ["0001-spooler-Star_TSP100_Cutter_TSP143.bin", "0001-spooler-Star_TSP100_Cutter_TSP143.png"]);
  const raster = decodeStarRaster(readFileSync(join(out, files[0])));
  assert.equal(raster.width, 576);
  assert.equal(raster.height, 180);
  assert.deepEqual(raster.rows.map((r) => r.join("")), drawn.value.rows);
  assert.equal(raster.rows[40][400], 1, "grey 164 prints black");
  assert.equal(raster.rows[70][400], 0, "grey 165 stays white");

  const png = readFileSync(join(out, files[1]));
  assert.equal(png.subarray(1, 4).toString("latin1"), "PNG");
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [576, 180], "the saved picture has the receipt's size");
});

test("printer bytes pass unchanged, and a failing route answers with advice", async () => {
  const escpos = Buffer.from("\x1b@Hello till\n\x1dV\x00", "latin1");
  const raw = await app.invoke("cmd_native_print", {
    payload: { printer_name: QUEUE, data: [], data_b64: escpos.toString("base64") },
  });
  assert.deepEqual(raw, { ok: true, value: null });
  const job = jobFiles().find((f) => f.startsWith("0002-spooler-"));
  assert.ok(job, jobFiles().join(", "));
  assert.deepEqual(readFileSync(join(out, job)), escpos);

  // The built-in machine has no UsbDk yet, so the label printer cannot be reached.
  const label = await app.invoke("cmd_native_print", {
    payload: { printer_name: "DeTong DP30P (USB 5A16)", data: [30, 2, 1, 2], kind: "usb" },
  });
  assert.equal(label.ok, false);
  assert.match(label.reason, /USB printing support is not installed\. Go to Settings → Hardware → Install USB support/);

  const list = await app.invoke("cmd_list_printers");
  assert.deepEqual(list, { ok: true, value: [{ name: QUEUE, status: "Ready", kind: "spooler" }] });
});

test("a failed command reaches the page with its message and its code", async () => {
  const cases = [
    [{ payload: { printer_name: "DeTong DP30P (USB 5A16)", data: [30, 2, 1, 2], kind: "usb" } }, "usb_direct_failed"],
    [{ payload: { printer_name: "Microsoft Print to PDF", data: [], data_b64: "G0A=" } }, "virtual_printer"],
    [{ payload: { data: [] } }, "invalid_args"],
  ];
  for (const [args, code] of cases) {
    const r = await app.run(
      `try { await window.__HALVORINE__.invoke("cmd_native_print", args[0]); return null; }
       catch (e) { return { text: String(e), message: e.message, code: e.code ?? null }; }`,
      args,
    );
    assert.equal(r.ok, true, r.reason);
    assert.equal(r.value.code, code, JSON.stringify(r.value));
    assert.equal(r.value.text, r.value.message, "the rejection reads as the shell's message alone");
  }
});
