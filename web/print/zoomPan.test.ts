import { describe, expect, it } from "vitest";
import { clampZoom, fitScale, pinchZoom, stepZoom } from "./zoomPan";

describe("the preview's zoom", () => {
  it.each([
    ["zooming out stops at 0.5", () => Array.from({ length: 30 }).reduce<number>((z) => stepZoom(z, false), 1), 0.5],
    ["zooming in stops at 5", () => Array.from({ length: 40 }).reduce<number>((z) => stepZoom(z, true), 1), 5],
    ["fingers twice as far apart double the zoom", () => pinchZoom(1.5, 100, 200), 3],
    ["a pinch beyond the limits stops at them", () => pinchZoom(1, 100, 1000), 5],
    ["a pinch from fingers in one place keeps the zoom", () => pinchZoom(2, 0, 50), 2],
    ["a stored zoom out of range is brought in", () => clampZoom(0.1), 0.5],
  ])("%s", (_, zoom, expected) => {
    expect(zoom()).toBeCloseTo(expected);
  });

  it.each([
    ["a mouse fits the width only", { width: 300, height: 200 }, { width: 576, height: 2000 }, false, (300 - 16) / 576],
    ["touch fits the height too", { width: 300, height: 400 }, { width: 576, height: 2000 }, true, (400 - 16) / 2000],
    ["a small page is never enlarged", { width: 2000, height: 2000 }, { width: 384, height: 300 }, true, 1],
  ])("%s", (_, box, page, touch, scale) => {
    expect(fitScale(box, page, touch)).toBeCloseTo(scale);
  });
});
