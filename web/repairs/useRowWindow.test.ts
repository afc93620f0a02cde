import { rowWindow } from "./useRowWindow";

describe("the row window", () => {
  it.each([
    // scrollTop, viewport, rows: first and last drawn, spacer heights (rows of 50 px, 2 more each side)
    { top: 0, view: 500, count: 1000, start: 0, end: 12, before: 0, after: 988 * 50 },
    { top: 5000, view: 500, count: 1000, start: 98, end: 112, before: 98 * 50, after: 888 * 50 },
    { top: 49_900, view: 500, count: 1000, start: 988, end: 1000, before: 988 * 50, after: 0 },
    { top: 0, view: 500, count: 3, start: 0, end: 3, before: 0, after: 0 },
    // A list that shrank under a deep scroll position draws its last rows, not nothing past its end.
    { top: 90_000, view: 500, count: 5, start: 0, end: 5, before: 0, after: 0 },
    { top: 0, view: 500, count: 0, start: 0, end: 0, before: 0, after: 0 },
  ])("at $top px of $count rows draws rows $start to $end", ({ top, view, count, start, end, before, after }) => {
    expect(rowWindow(top, view, 50, count, 2)).toEqual({ start, end, before, after });
  });
});
