// Reads a Star raster job (ESC * r A, ESC * r P "0" NUL, one "b" n 0 line per row, ESC * r B) back into
// rows of dots, 1 for black.
export function decodeStarRaster(bytes) {
  const head = [0x1b, 0x2a, 0x72, 0x41, 0x1b, 0x2a, 0x72, 0x50, 0x30, 0x00];
  const tail = [0x1b, 0x2a, 0x72, 0x42];
  if (head.some((b, i) => bytes[i] !== b)) throw new Error("not a Star raster job: bad header");
  if (tail.some((b, i) => bytes[bytes.length - 4 + i] !== b)) throw new Error("not a Star raster job: bad trailer");
  const rows = [];
  for (let at = head.length; at < bytes.length - tail.length; ) {
    if (bytes[at] !== 0x62) throw new Error(`no raster line marker at byte ${at}`);
    const n = bytes[at + 1] + 256 * bytes[at + 2];
    const row = new Uint8Array(n * 8);
    for (let x = 0; x < n * 8; x++) row[x] = (bytes[at + 3 + (x >> 3)] >> (7 - (x & 7))) & 1;
    rows.push(row);
    at += 3 + n;
  }
  return rows;
}
