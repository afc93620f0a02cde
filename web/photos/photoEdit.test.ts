import {
  cropSource,
  editedName,
  editingSize,
  pushState,
  redo,
  removeBackground,
  rotateQuarter,
  startHistory,
  undo,
  type Pixels,
} from "./photoEdit";

/** A picture from rows of one-letter colours: w white, r red, b blue, . transparent. */
const COLOURS: Record<string, number[]> = { w: [255, 255, 255, 255], r: [220, 20, 20, 255], b: [20, 20, 220, 255], ".": [0, 0, 0, 0] };
function picture(rows: string[]): Pixels {
  const width = rows[0].length;
  const data = new Uint8ClampedArray(rows.flatMap((row) => [...row].flatMap((c) => COLOURS[c])));
  return { width, height: rows.length, data };
}
const alphaRows = (p: Pixels) =>
  Array.from({ length: p.height }, (_, y) => Array.from({ length: p.width }, (_, x) => p.data[(y * p.width + x) * 4 + 3]));
const letters = (p: Pixels) =>
  Array.from({ length: p.height }, (_, y) =>
    Array.from({ length: p.width }, (_, x) => {
      const i = (y * p.width + x) * 4;
      return Object.entries(COLOURS).find(([, c]) => c.every((v, k) => v === p.data[i + k]))?.[0] ?? "?";
    }).join(""),
  );

describe("editing a photo", () => {
  it("turns a quarter either way, and twice right then undo once leaves it turned by one quarter", () => {
    const p = picture(["rw", "bw", "ww"]);
    expect(letters(rotateQuarter(p, "right"))).toEqual(["wbr", "www"]);
    expect(letters(rotateQuarter(p, "left"))).toEqual(["www", "rbw"]);
    let h = startHistory(p);
    h = pushState(h, rotateQuarter(h.states[h.index], "right"));
    h = pushState(h, rotateQuarter(h.states[h.index], "right"));
    h = undo(h);
    expect(letters(h.states[h.index])).toEqual(letters(rotateQuarter(p, "right")));
  });

  it("keeps at most 20 states, so undo stops at the picture after the first edit; a new edit drops the redo states", () => {
    let h = startHistory(0);
    for (let edit = 1; edit <= 20; edit++) h = pushState(h, edit);
    expect(h.states).toHaveLength(20);
    for (let i = 0; i < 30; i++) h = undo(h);
    expect(h.states[h.index]).toBe(1);
    h = pushState(redo(h), 99);
    expect(h.states).toEqual([1, 2, 99]);
    expect(redo(h)).toBe(h);
  });

  it.each([
    ["centred at zoom 1", { view: 400, zoom: 1, offsetX: 0, offsetY: 0 }, { sx: 500, sy: 0, size: 1000, side: 1000 }],
    ["zoomed in twice", { view: 400, zoom: 2, offsetX: 0, offsetY: 0 }, { sx: 750, sy: 250, size: 500, side: 1000 }],
    ["dragged right by 100 view pixels", { view: 400, zoom: 1, offsetX: 100, offsetY: 0 }, { sx: 250, sy: 0, size: 1000, side: 1000 }],
  ])("crops the part under the square: %s", (_name, view, expected) => {
    const got = cropSource(2000, 1000, view);
    for (const [k, v] of Object.entries(expected)) expect(got[k as keyof typeof got]).toBeCloseTo(v, 6);
  });

  it("removes a plain white sheet around a product and leaves the product opaque, softening only the cut edge", () => {
    // A red product with a blue mark on a white sheet with some near-white noise.
    const rows = Array.from({ length: 12 }, (_, y) =>
      Array.from({ length: 12 }, (_, x) => (x >= 3 && x <= 8 && y >= 3 && y <= 8 ? (x === 5 && y === 5 ? "b" : "r") : "w")).join(""),
    );
    const p = picture(rows);
    for (let i = 0; i < p.data.length; i += 16) p.data[i] = 240;
    const out = removeBackground(p, 35);
    const alpha = alphaRows(out);
    expect(alpha[0].every((a) => a === 0)).toBe(true);
    expect(alpha[11].every((a) => a === 0)).toBe(true);
    // Inside the product nothing changes; its corners, with 5 clear neighbours, lose 50.
    for (let y = 4; y <= 7; y++) for (let x = 4; x <= 7; x++) expect(alpha[y][x]).toBe(255);
    expect(alpha[3][3]).toBe(205);
    expect(alpha[3][5]).toBe(205);
    expect(p.data[3]).toBe(255);
  });

  it("edits a large picture at the size it will be stored at, never enlarging a small one", () => {
    expect([editingSize(4000, 3000), editingSize(1200, 900), editingSize(1000, 5000)]).toEqual([
      { width: 2400, height: 1800 },
      { width: 1200, height: 900 },
      { width: 480, height: 2400 },
    ]);
  });

  it("names the edited picture as a PNG", () => {
    expect([editedName("front.jpg"), editedName("camera-1.jpeg"), editedName(""), editedName("noext")]).toEqual([
      "front.png",
      "camera-1.png",
      "edited.png",
      "noext.png",
    ]);
  });
});
