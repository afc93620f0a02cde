import { describe, expect, it } from "vitest";
import {
  buildDp30pRasterFrames,
  densityByte,
  fitDp30pBitmap,
  lpapiLength,
  packLpapiPackets,
  rowBytes,
  type LabelBitmap,
} from "./labelFrames";

const hex = (bytes: ArrayLike<number>) => Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join(" ");
const frameOf = (n: number) => new Uint8Array(n).fill(0x55);

describe("LPAPI framing", () => {
  it.each([
    [0, [0]],
    [191, [0xbf]],
    [192, [0xc0, 0xc0]],
    [16_383, [0xff, 0xff]],
  ])("a length of %i is sent as %j", (n, bytes) => {
    expect(lpapiLength(n)).toEqual(bytes);
  });

  it.each([
    [16_384, "LPAPI payload too large"],
    [-1, "Invalid LPAPI length"],
  ])("a length of %i is refused", (n, message) => {
    expect(() => lpapiLength(n)).toThrow(message);
  });

  it.each([
    ["no bytes", [], []],
    [
      "124 bytes: two full packets and no extra form feed (it would feed a blank label)",
      [frameOf(100), frameOf(24)],
      ["1e 3e 55", "1e 3e 55"],
    ],
    ["125 bytes: the last packet carries one byte", [frameOf(125)], ["1e 3e 55", "1e 3e 55", "1e 01 55"]],
  ])("%s", (_, frames, heads) => {
    const packets = packLpapiPackets(frames);
    expect(packets.map((p) => hex(p.subarray(0, 3)))).toEqual(heads);
    expect(packets.every((p) => p.length <= 64)).toBe(true);
  });

  it("frames a 50 × 30 mm label at 300 dpi as 74-byte rows, the density byte raised to 10", () => {
    const width = 591;
    const frames = buildDp30pRasterFrames(new Uint8Array(rowBytes(width) * 2), width, 2, { locateGapFirst: true });
    expect(frames.map((f) => hex(f.subarray(0, 4)))).toEqual([
      "0c",
      "1f 20 02 00",
      "1f 27 01 4a",
      "1f 42 01 02",
      "1f 45 02 ff",
      "1f 43 01 0a",
      "1f 2b 00 4a",
      "1f 2b 00 4a",
      "0c",
    ]);
    expect(frames[6]).toHaveLength(4 + 74);
    expect([densityByte(0), densityByte(12), densityByte(99)]).toEqual([10, 12, 14]);
  });
});

describe("shaping a label for the DP30P", () => {
  const inkedRowsOf = (b: LabelBitmap) =>
    Array.from({ length: b.height }, (_, y) => y).filter((y) =>
      b.data.subarray(y * rowBytes(b.width), (y + 1) * rowBytes(b.width)).some((v) => v),
    );
  /** A 16-dot-wide drawing `height` rows high, inked on the rows given. */
  const drawing = (height: number, rows: number[]): LabelBitmap => {
    const b: LabelBitmap = { data: new Uint8Array(2 * height), width: 16, height };
    for (const y of rows) b.data[y * 2] = 0xff;
    return b;
  };
  const span = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);

  it.each([
    // drawing rows, inked rows, label rows → inked rows printed, printed height
    ["one row in the middle: 2 mm feed, 3 mm above, 2 mm below", 300, [200], 472, [24 + 35], 24 + 35 + 1 + 24],
    ["ink to the drawing's foot: the margin below goes first, then the one above", 448, span(14, 447), 472, span(24 + 14, 471), 472],
    ["ink filling all but the feed rows: the margins go, every row stays", 448, span(0, 447), 472, span(24, 471), 472],
    ["ink filling the whole label: even the feed rows give way", 472, span(0, 471), 472, span(0, 471), 472],
  ])("%s", (_, height, rows, label, printed, printedHeight) => {
    const fitted = fitDp30pBitmap(drawing(height, rows), 591, label);
    expect(fitted.width).toBe(591);
    expect(inkedRowsOf(fitted)).toEqual(printed);
    expect(fitted.height).toBe(printedHeight);
  });

  it("puts the feed rows on a blank drawing and clears the bits beyond the width", () => {
    expect(fitDp30pBitmap(drawing(100, []), 591, 472).height).toBe(124);
    const full: LabelBitmap = { data: new Uint8Array(rowBytes(591) * 100).fill(0xff), width: 591, height: 100 };
    const fitted = fitDp30pBitmap(full, 591, 472);
    const last = rowBytes(591) * (fitted.height - 25);
    expect([fitted.data[last + 72], fitted.data[last + 73]]).toEqual([0xff, 0xfe]);
  });
});
