import { describe, expect, it } from "vitest";
import { binarizeImageData } from "./canvasPng";

describe("receipt threshold", () => {
  it.each([
    ["half-transparent black", [0, 0, 0, 127], 255],
    ["opaque mid-grey", [128, 128, 128, 255], 0],
    ["opaque light grey", [170, 170, 170, 255], 255],
    ["opaque black", [0, 0, 0, 255], 0],
    ["pure red (dark luminance)", [255, 0, 0, 255], 0],
  ])("turns %s into %i", (_name, rgba, value) => {
    const img = { data: Uint8ClampedArray.from(rgba), width: 1, height: 1 } as ImageData;
    binarizeImageData(img);
    expect(Array.from(img.data)).toEqual([value, value, value, 255]);
  });
});
