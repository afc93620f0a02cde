// The photo editor's picture work, apart from the page: turning by a quarter,
// the square crop's source area, removing a plain background, and the
// undo/redo history. Pictures are plain RGBA pixel buffers, so every step runs
// on this device without any downloaded model.

export interface Pixels {
  width: number;
  height: number;
  /** RGBA, four bytes a pixel, row by row. */
  data: Uint8ClampedArray;
}

const HISTORY_LIMIT = 20;
/** The longest side a picture is edited at: the most the uploader stores of any photo. */
const EDIT_MAX_SIDE = 2400;
export const TOLERANCE = { min: 10, max: 100, start: 35 } as const;
export const ZOOM = { min: 0.3, max: 5, start: 1, step: 0.1 } as const;

/** The picture turned a quarter: clockwise for "right", counter-clockwise for "left". */
export function rotateQuarter(p: Pixels, direction: "left" | "right"): Pixels {
  const { width: w, height: h, data } = p;
  const out = new Uint8ClampedArray(data.length);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      // The new picture is h wide and w high.
      const nx = direction === "right" ? h - 1 - y : y;
      const ny = direction === "right" ? x : w - 1 - x;
      const from = (y * w + x) * 4;
      const to = (ny * h + nx) * 4;
      out[to] = data[from];
      out[to + 1] = data[from + 1];
      out[to + 2] = data[from + 2];
      out[to + 3] = data[from + 3];
    }
  }
  return { width: h, height: w, data: out };
}

export interface CropView {
  /** Side of the square view in pixels. */
  view: number;
  zoom: number;
  offsetX: number;
  offsetY: number;
}

/** How the picture sits in the crop view: its scale and its top-left corner in view pixels, and the crop square. */
export function cropLayout(width: number, height: number, v: CropView) {
  const shorter = Math.min(width, height);
  const crop = Math.min(v.view, shorter);
  const scale = (crop / shorter) * v.zoom;
  const left = v.view / 2 + v.offsetX - (width * scale) / 2;
  const top = v.view / 2 + v.offsetY - (height * scale) / 2;
  const cropLeft = (v.view - crop) / 2;
  return { shorter, crop, scale, left, top, cropLeft };
}

/** The part of the picture under the crop square, in picture pixels; the result is a square of the shorter side. */
export function cropSource(width: number, height: number, v: CropView): { sx: number; sy: number; size: number; side: number } {
  const { shorter, crop, scale, left, top, cropLeft } = cropLayout(width, height, v);
  return { sx: (cropLeft - left) / scale, sy: (cropLeft - top) / scale, size: crop / scale, side: shorter };
}

export function clampZoom(zoom: number): number {
  return Math.min(ZOOM.max, Math.max(ZOOM.min, Math.round(zoom * 10) / 10));
}

/** Every `step`-th pixel along the three outermost rows and columns on each side. */
function borderMean(p: Pixels): [number, number, number] {
  const { width: w, height: h, data } = p;
  const step = Math.max(1, Math.floor(Math.min(w, h) / 20));
  let r = 0;
  let g = 0;
  let b = 0;
  let n = 0;
  const take = (x: number, y: number) => {
    const i = (y * w + x) * 4;
    r += data[i];
    g += data[i + 1];
    b += data[i + 2];
    n++;
  };
  for (let band = 0; band < Math.min(3, h); band++)
    for (let x = 0; x < w; x += step) {
      take(x, band);
      take(x, h - 1 - band);
    }
  for (let band = 0; band < Math.min(3, w); band++)
    for (let y = 0; y < h; y += step) {
      take(band, y);
      take(w - 1 - band, y);
    }
  return n ? [r / n, g / n, b / n] : [255, 255, 255];
}

/** One fill from the edges: pixels near the background colour become transparent; answers whether any did. */
function clearRound(p: Pixels, tolerance: number): boolean {
  const { width: w, height: h, data } = p;
  const [br, bg, bb] = borderMean(p);
  const limit = tolerance * tolerance;
  const seen = new Uint8Array(w * h);
  const stack: number[] = [];
  for (let x = 0; x < w; x++) stack.push(x, (h - 1) * w + x);
  for (let y = 0; y < h; y++) stack.push(y * w, y * w + w - 1);
  let changed = false;
  while (stack.length) {
    const at = stack.pop()!;
    if (seen[at]) continue;
    seen[at] = 1;
    const i = at * 4;
    if (data[i + 3] === 0) continue;
    const dr = data[i] - br;
    const dg = data[i + 1] - bg;
    const db = data[i + 2] - bb;
    if (dr * dr + dg * dg + db * db > limit) continue;
    data[i + 3] = 0;
    changed = true;
    const x = at % w;
    const y = (at - x) / w;
    if (x > 0) stack.push(at - 1);
    if (x < w - 1) stack.push(at + 1);
    if (y > 0) stack.push(at - w);
    if (y < h - 1) stack.push(at + w);
  }
  return changed;
}

/** The picture with its plain background made transparent (at most five fills) and the cut edge softened. */
export function removeBackground(p: Pixels, tolerance: number = TOLERANCE.start): Pixels {
  const out: Pixels = { width: p.width, height: p.height, data: new Uint8ClampedArray(p.data) };
  for (let round = 0; round < 5; round++) if (!clearRound(out, tolerance)) break;
  const { width: w, height: h, data } = out;
  const alpha = new Uint8ClampedArray(w * h);
  for (let i = 0; i < w * h; i++) alpha[i] = data[i * 4 + 3];
  for (let y = 1; y < h - 1; y++) {
    for (let x = 1; x < w - 1; x++) {
      const at = y * w + x;
      if (alpha[at] === 0) continue;
      let clear = 0;
      for (let dy = -1; dy <= 1; dy++) for (let dx = -1; dx <= 1; dx++) if ((dx || dy) && alpha[at + dy * w + dx] === 0) clear++;
      const loss = clear >= 6 ? 120 : clear >= 3 ? 50 : 0;
      if (loss) data[at * 4 + 3] = Math.max(0, alpha[at] - loss);
    }
  }
  return out;
}

/** The editor's states with the current one; undo and redo move within it. */
export interface EditHistory<T> {
  states: T[];
  index: number;
}

export function startHistory<T>(first: T): EditHistory<T> {
  return { states: [first], index: 0 };
}

/** A new state after the current one: later states are dropped, and beyond the limit the oldest goes. */
export function pushState<T>(h: EditHistory<T>, state: T, limit: number = HISTORY_LIMIT): EditHistory<T> {
  const states = [...h.states.slice(0, h.index + 1), state];
  const drop = Math.max(0, states.length - limit);
  return { states: states.slice(drop), index: states.length - 1 - drop };
}

export function undo<T>(h: EditHistory<T>): EditHistory<T> {
  return h.index > 0 ? { ...h, index: h.index - 1 } : h;
}

export function redo<T>(h: EditHistory<T>): EditHistory<T> {
  return h.index < h.states.length - 1 ? { ...h, index: h.index + 1 } : h;
}

export const currentState = <T>(h: EditHistory<T>): T => h.states[h.index];

/** The edited picture's file name: the picked name with a PNG extension, "edited.png" without one. */
export function editedName(name: string): string {
  const base = name.replace(/\.[^./\\]*$/, "");
  return `${base || "edited"}.png`;
}

/** The size a picture is edited at: as it is, or scaled down so that its longer side is at most `EDIT_MAX_SIDE`. */
export function editingSize(width: number, height: number): { width: number; height: number } {
  const factor = Math.min(1, EDIT_MAX_SIDE / Math.max(width, height, 1));
  return { width: Math.max(1, Math.round(width * factor)), height: Math.max(1, Math.round(height * factor)) };
}
