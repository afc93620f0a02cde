import { rowSlots } from "./rowSlots";

/** One drawing of rows[start, end) by their ids: the key of each drawn id. */
const draw = (slotOf: (rows: readonly string[], index: number) => number, rows: readonly string[], start = 0, end = rows.length) => {
  const keys: Record<string, number> = {};
  for (let i = start; i < end; i++) keys[rows[i]] = slotOf(rows, i);
  return keys;
};
const slots = (ahead?: number) => rowSlots((id: string) => id, ahead);

describe("the keys of a windowed list's drawn rows", () => {
  it.each([
    {
      what: "a dropped item's key goes to the item new at the end",
      next: ["a", "c", "d", "e", "f"],
      want: { a: 0, c: 2, d: 3, e: 4, f: 1 },
    },
    { what: "a whole new screen takes the keys in their order", next: ["p", "q", "r", "s", "t"], want: { p: 0, q: 1, r: 2, s: 3, t: 4 } },
    { what: "an item moved up keeps its key", next: ["e", "a", "b"], want: { e: 4, a: 0, b: 1 } },
    {
      what: "more rows than before take new keys",
      next: ["a", "x", "b", "c", "d", "e", "y"],
      want: { a: 0, x: 5, b: 1, c: 2, d: 3, e: 4, y: 6 },
    },
  ])("$what", ({ next, want }) => {
    const slotOf = slots();
    expect(draw(slotOf, ["a", "b", "c", "d", "e"])).toEqual({ a: 0, b: 1, c: 2, d: 3, e: 4 });
    expect(draw(slotOf, next)).toEqual(want);
  });

  it("scrolled by a row, gives the row that left to the row that came, also for the same array", () => {
    const slotOf = slots();
    const rows = Array.from({ length: 40 }, (_, i) => `r${i}`);
    draw(slotOf, rows, 0, 10);
    const keys = draw(slotOf, rows, 1, 11);
    expect(keys.r10).toBe(0);
    expect(keys.r1).toBe(1);
    // A drawing that starts where the last one ended reads as the same drawing going on: its keys still differ.
    expect(new Set(Object.values(draw(slotOf, rows, 11, 21))).size).toBe(10);
  });

  it("never gives one key twice in a drawing, when an item kept lies beyond the rows looked at", () => {
    const slotOf = slots(2);
    draw(slotOf, ["a", "b", "c"]);
    // "c" lies past the two rows looked at: its key was taken for a new item before it is drawn.
    const keys = draw(slotOf, ["x", "y", "z", "c"]);
    expect(new Set(Object.values(keys)).size).toBe(4);
  });
});
