import { rowWindow } from "./useRowWindow";

describe("the row window", () => {
  it.each([
    // scrollTop, viewport, row height, rows, rows drawn beyond the view: first and last drawn, spacer heights
    { top: 0, view: 500, height: 50, count: 1000, overscan: 2, start: 0, end: 12, before: 0, after: 988 * 50 },
    { top: 5000, view: 500, height: 50, count: 1000, overscan: 2, start: 98, end: 112, before: 98 * 50, after: 888 * 50 },
    { top: 49_900, view: 500, height: 50, count: 1000, overscan: 2, start: 988, end: 1000, before: 988 * 50, after: 0 },
    { top: 0, view: 500, height: 50, count: 3, overscan: 2, start: 0, end: 3, before: 0, after: 0 },
    { top: 0, view: 500, height: 50, count: 0, overscan: 2, start: 0, end: 0, before: 0, after: 0 },
    { top: 0, view: 400, height: 40, count: 0, overscan: 10, start: 0, end: 0, before: 0, after: 0 },
    { top: 0, view: 400, height: 40, count: 5, overscan: 10, start: 0, end: 5, before: 0, after: 0 },
    { top: 0, view: 400, height: 40, count: 1000, overscan: 10, start: 0, end: 20, before: 0, after: 980 * 40 },
    { top: 4000, view: 400, height: 40, count: 1000, overscan: 10, start: 90, end: 120, before: 90 * 40, after: 880 * 40 },
    // A list that shrank under a deep scroll position draws its last rows, not nothing past its end.
    { top: 90_000, view: 500, height: 50, count: 5, overscan: 2, start: 0, end: 5, before: 0, after: 0 },
    { top: 99_999, view: 400, height: 40, count: 30, overscan: 10, start: 10, end: 30, before: 10 * 40, after: 0 },
    // A row height of 0 (not laid out yet) is taken as 1 px rather than dividing by nothing.
    { top: 0, view: 10, height: 0, count: 100, overscan: 10, start: 0, end: 20, before: 0, after: 80 },
  ])(
    "at $top px of $count rows of $height px draws rows $start to $end",
    ({ top, view, height, count, overscan, start, end, before, after }) => {
      expect(rowWindow(top, view, height, count, overscan)).toEqual({ start, end, before, after });
    },
  );
});
