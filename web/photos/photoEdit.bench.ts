// How long the editor's picture work takes on a photo of the largest size the uploader keeps (2,400 × 1,800).
import { bench, describe } from "vitest";
import { removeBackground, rotateQuarter, type Pixels } from "./photoEdit";

const W = 2400;
const H = 1800;

/** A product in the middle of a plain, slightly uneven white sheet. */
function productOnSheet(): Pixels {
  const data = new Uint8ClampedArray(W * H * 4);
  for (let y = 0; y < H; y++)
    for (let x = 0; x < W; x++) {
      const i = (y * W + x) * 4;
      const inside = x > W / 4 && x < (3 * W) / 4 && y > H / 4 && y < (3 * H) / 4;
      const grain = (x * 7 + y * 13) % 9;
      data[i] = inside ? 180 : 246 + grain;
      data[i + 1] = inside ? 40 : 246 + grain;
      data[i + 2] = inside ? 40 : 246 + grain;
      data[i + 3] = 255;
    }
  return { width: W, height: H, data };
}

const photo = productOnSheet();

describe("photo editor on a 2400 × 1800 picture", () => {
  bench("remove background (tolerance 35)", () => void removeBackground(photo, 35), { iterations: 5 });
  bench("turn a quarter right", () => void rotateQuarter(photo, "right"), { iterations: 5 });
});
