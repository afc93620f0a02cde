/**
 * The DeTong DP30P's LPAPI command frames and the 62-byte packets they travel in, and the shaping
 * of a 1-bit label bitmap before it is framed (trimmed to its ink, a feed margin on top, fitted to
 * the label's width in whole bytes).
 */

/** A bitmap of rows top to bottom, ceil(width ÷ 8) bytes a row, leftmost pixel in the top bit, 1 = black. */
export interface LabelBitmap {
  data: Uint8Array;
  width: number;
  height: number;
}

export const rowBytes = (width: number) => Math.ceil(width / 8);

export function lpapiLength(length: number): number[] {
  if (length < 0 || !Number.isInteger(length)) throw new Error("Invalid LPAPI length");
  if (length <= 0xbf) return [length];
  if (length <= 16_383) return [0xc0 | ((length >> 8) & 0x3f), length & 0xff];
  throw new Error("LPAPI payload too large");
}

const LPAPI_FORM_FEED = 0x0c;
export const lpapiFormFeed = () => Uint8Array.of(LPAPI_FORM_FEED);

function commandFrame(command: number, payload: number[]): Uint8Array {
  return Uint8Array.from([0x1f, command, ...lpapiLength(payload.length), ...payload, 0x88]);
}

function rowFrame(row: Uint8Array): Uint8Array {
  const frame = new Uint8Array(4 + row.length);
  frame.set([0x1f, 0x2b, 0x00, row.length & 0xff]);
  frame.set(row, 4);
  return frame;
}

/** The density byte: limited to 0…14, then raised to at least 10. */
export const densityByte = (density = 8) => Math.max(10, Math.min(14, Math.max(0, Math.round(density))));

export function buildDp30pRasterFrames(
  bitmap: Uint8Array,
  width: number,
  rows: number,
  { density = 8, locateGapFirst = false }: { density?: number; locateGapFirst?: boolean } = {},
): Uint8Array[] {
  const bytes = rowBytes(width);
  const frames: Uint8Array[] = [];
  if (locateGapFirst) frames.push(lpapiFormFeed());
  frames.push(
    commandFrame(0x20, [0x00, 0x01]),
    commandFrame(0x27, [bytes]),
    commandFrame(0x42, [0x02]),
    commandFrame(0x45, [0xff, 0xff]),
    commandFrame(0x43, [densityByte(density)]),
  );
  for (let y = 0; y < rows; y++) frames.push(rowFrame(bitmap.subarray(y * bytes, (y + 1) * bytes)));
  frames.push(lpapiFormFeed());
  return frames;
}

const PACKET_DATA = 62;

export function packLpapiPackets(frames: readonly Uint8Array[]): Uint8Array[] {
  const total = frames.reduce((n, f) => n + f.length, 0);
  if (total === 0) return [];
  const run = new Uint8Array(total);
  let at = 0;
  for (const f of frames) {
    run.set(f, at);
    at += f.length;
  }
  const packets: Uint8Array[] = [];
  for (let i = 0; i < total; i += PACKET_DATA) {
    const piece = run.subarray(i, Math.min(total, i + PACKET_DATA));
    packets.push(Uint8Array.from([0x1e, piece.length, ...piece]));
  }
  // A run that fills its last packet exactly already ends with the job's form feed: another one
  // would feed a blank label.
  return packets;
}

export function packLpapiStream(frames: readonly Uint8Array[]): Uint8Array {
  const packets = packLpapiPackets(frames);
  const out = new Uint8Array(packets.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of packets) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

const mmDots = (mm: number, dpi: number) => Math.round((mm / 25.4) * dpi);

function blank(width: number, height: number): LabelBitmap {
  return { data: new Uint8Array(rowBytes(width) * height), width, height };
}

function addLabelTopRows(b: LabelBitmap, rows: number): LabelBitmap {
  if (rows <= 0) return b;
  const out = blank(b.width, b.height + rows);
  out.data.set(b.data, rows * rowBytes(b.width));
  return out;
}

/** Each row copied to the left of a row `target` dots wide; a target not wider leaves it unchanged. */
function widenLabelBitmap(b: LabelBitmap, target: number): LabelBitmap {
  if (target <= b.width) return b;
  const bytes = rowBytes(b.width);
  const wide = blank(target, b.height);
  const wideBytes = rowBytes(target);
  for (let y = 0; y < b.height; y++) wide.data.set(b.data.subarray(y * bytes, (y + 1) * bytes), y * wideBytes);
  return wide;
}

/** The blank rows a DP30P feeds before the first printed row: 2 mm. */
export const dp30pFeedRows = (dpi = 300) => Math.max(6, mmDots(2, dpi));

/**
 * Shapes a rendered label for the DP30P: the inked rows moved below the feed rows with a 3 mm margin
 * above and 2 mm below, no taller than the label (nor than the drawing and its feed rows), fitted to
 * the label's width in whole bytes. Where the margins do not fit they shrink (the one below first,
 * then the one above, then the feed rows); an inked row of a drawing no taller than the label is
 * never cut. A drawing without ink gets
 * the feed rows on top.
 */
export function fitDp30pBitmap(rendered: LabelBitmap, targetWidth: number, targetHeight: number, dpi = 300): LabelBitmap {
  const bytes = rowBytes(rendered.width);
  const inked = (y: number) => rendered.data.subarray(y * bytes, (y + 1) * bytes).some((v) => v !== 0);
  let first = -1;
  let last = -1;
  for (let y = 0; y < rendered.height; y++) {
    if (!inked(y)) continue;
    if (first < 0) first = y;
    last = y;
  }
  const feedWanted = dp30pFeedRows(dpi);
  let b: LabelBitmap;
  if (first < 0) {
    b = addLabelTopRows(rendered, feedWanted);
    if (b.height > targetHeight) b = { ...b, data: b.data.slice(0, targetHeight * bytes), height: targetHeight };
  } else {
    const ink = last - first + 1;
    let room = Math.max(0, Math.min(targetHeight, rendered.height + feedWanted) - ink);
    const feed = Math.min(feedWanted, room);
    room -= feed;
    const above = Math.min(Math.max(8, mmDots(3, dpi)), room);
    room -= above;
    const below = Math.min(Math.max(4, mmDots(2, dpi)), room);
    // Only a drawing taller than the label (the renderer never makes one) loses rows at its foot.
    const kept = Math.min(ink, targetHeight);
    b = blank(rendered.width, feed + above + kept + below);
    b.data.set(rendered.data.subarray(first * bytes, (first + kept) * bytes), (feed + above) * bytes);
  }
  b = widenLabelBitmap(b, targetWidth);
  const extra = b.width % 8;
  if (extra !== 0) {
    const mask = (0xff << (8 - extra)) & 0xff;
    const lastByte = rowBytes(b.width) - 1;
    for (let y = 0; y < b.height; y++) b.data[y * rowBytes(b.width) + lastByte] &= mask;
  }
  return b;
}
