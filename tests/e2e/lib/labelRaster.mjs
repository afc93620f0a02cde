// Reads a DeTong DP30P label job (LPAPI packets 1E n data…) back into rows of dots, 1 for black, and
// writes rows of dots as a black-and-white PNG for people to look at.
import { createRequire } from "node:module";
import { join } from "node:path";
import { deflateSync } from "node:zlib";
import { repoRoot } from "./desktop.mjs";

const { BinaryBitmap, Code128Reader, GlobalHistogramBinarizer, RGBLuminanceSource } = createRequire(join(repoRoot, "web/package.json"))(
  "@zxing/library",
);

/** The frames of a DP30P job as one byte run, unwrapped from their packets. */
export function lpapiRun(bytes) {
  const run = [];
  for (let at = 0; at < bytes.length; ) {
    if (bytes[at] !== 0x1e) throw new Error(`no packet marker at byte ${at}`);
    const n = bytes[at + 1];
    for (let k = 0; k < n; k++) run.push(bytes[at + 2 + k]);
    at += 2 + n;
  }
  return run;
}

/** How many labels a DP30P stream holds: each begins with the command 1F 20 02 00 01 88. */
export function countDp30pLabels(bytes) {
  const run = lpapiRun(bytes);
  let n = 0;
  for (let i = 0; i + 5 < run.length; i++)
    if (run[i] === 0x1f && run[i + 1] === 0x20 && run[i + 2] === 2 && run[i + 3] === 0 && run[i + 4] === 1 && run[i + 5] === 0x88) n++;
  return n;
}

export function decodeDp30pLabel(bytes) {
  const run = lpapiRun(bytes);
  const rows = [];
  for (let at = 0; at < run.length; ) {
    if (run[at] === 0x0c) {
      at += 1;
    } else if (run[at] === 0x1f && run[at + 1] === 0x2b && run[at + 2] === 0x00) {
      const n = run[at + 3];
      const row = new Uint8Array(n * 8);
      for (let x = 0; x < n * 8; x++) row[x] = (run[at + 4 + (x >> 3)] >> (7 - (x & 7))) & 1;
      rows.push(row);
      at += 4 + n;
    } else if (run[at] === 0x1f) {
      at += 3 + run[at + 2] + 1; // command, one-byte length, payload, 88
    } else {
      throw new Error(`unexpected byte ${run[at]} at ${at} of the frame stream`);
    }
  }
  return rows;
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (buf) => {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};
function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, "ascii");
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

export function dotsToPng(rows) {
  const width = rows[0]?.length ?? 1;
  const raw = Buffer.alloc(rows.length * (width + 1));
  rows.forEach((row, y) => {
    for (let x = 0; x < width; x++) raw[y * (width + 1) + 1 + x] = row[x] ? 0 : 255;
  });
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(rows.length, 4);
  header[8] = 8; // 8-bit grey
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", header), chunk("IDAT", deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
}

/**
 * The Code 128 barcode read from rows of dots: every row of the picture, and of the picture turned a
 * quarter (bars drawn across a landscape label run along its rows), is read on its own and the most
 * frequent reading wins, so that a text line that happens to look like a few bars cannot stand in for
 * the barcode. Null when no row reads.
 */
export function scanCode128(rows) {
  const height = rows.length;
  const width = rows[0]?.length ?? 0;
  const counts = new Map();
  const read = (w, h, black) => {
    const lum = new Uint8ClampedArray(w * h);
    for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) lum[y * w + x] = black(x, y) ? 0 : 255;
    const bitmap = new BinaryBitmap(new GlobalHistogramBinarizer(new RGBLuminanceSource(lum, w, h)));
    const reader = new Code128Reader();
    for (let y = 0; y < h; y++) {
      try {
        const text = reader.decodeRow(y, bitmap.getBlackRow(y, null), new Map()).getText();
        counts.set(text, (counts.get(text) ?? 0) + 1);
      } catch {
        // No barcode on this row.
      }
    }
  };
  read(width, height, (x, y) => rows[y][x]);
  read(height, width, (x, y) => rows[x][y]);
  let best = null;
  let most = 0;
  for (const [text, n] of counts) if (n > most) [most, best] = [n, text];
  return best;
}
