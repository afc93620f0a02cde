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
  it("trims to the ink with 3 mm above, adds the 2 mm feed margin, widens and clears the bits beyond the width", () => {
    // A 16-dot-wide, 300-row render with one inked row at row 200, fitted to a 591-dot label 472 rows high.
    const rendered: LabelBitmap = { data: new Uint8Array(2 * 300), width: 16, height: 300 };
    rendered.data[200 * 2] = 0xff;
    const fitted = fitDp30pBitmap(rendered, 591, 472);
    expect(fitted.width).toBe(591);
    const bytes = rowBytes(591);
    const inkedRows = Array.from({ length: fitted.height }, (_, y) => y).filter((y) => fitted.data[y * bytes] !== 0);
    expect(inkedRows).toEqual([24 + 35]);
    expect(fitted.height).toBe(24 + 35 + 1 + 24);

    // Ink to the edges: cut to the label's height, and the last byte of a row keeps only its top 7 bits.
    const full: LabelBitmap = { data: new Uint8Array(rowBytes(591) * 200).fill(0xff), width: 591, height: 200 };
    const cut = fitDp30pBitmap(full, 591, 100);
    expect(cut.height).toBe(100);
    expect([cut.data[rowBytes(591) * 99 + 72], cut.data[rowBytes(591) * 99 + 73]]).toEqual([0xff, 0xfe]);
  });
});
