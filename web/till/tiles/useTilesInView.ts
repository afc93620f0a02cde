// How many result tiles the till draws: a screenful (the grid's columns times
// the rows that fit, and a row more) at each new search, one more screenful
// whenever the scroll comes within a screen of the last drawn tile. A
// keystroke then draws what can be seen, not every result of the page (the
// "Show more" paging of the results stays as it was).
import { useLayoutEffect, useState, type RefObject } from "react";

/** Tiles of a screen before the grid has been measured (a test's document, a hidden till). */
const UNMEASURED_SCREEN = 48;

/** Tiles that fill the scrolling view `scroller` shows of `grid`, with one row more. */
function tilesPerScreen(grid: HTMLElement, scroller: HTMLElement): number {
  const first = grid.firstElementChild as HTMLElement | null;
  const style = getComputedStyle(grid);
  const gap = parseFloat(style.rowGap) || 0;
  const columns = style.gridTemplateColumns.split(" ").filter(Boolean).length;
  const tile = first?.getBoundingClientRect().height ?? 0;
  if (!columns || tile <= 0 || scroller.clientHeight <= 0) return UNMEASURED_SCREEN;
  return columns * (Math.ceil(scroller.clientHeight / (tile + gap)) + 1);
}

/**
 * The number of the `total` tiles to draw in `grid` (inside the scrolling
 * element `scroller`); a new `resetKey` (a new search) starts again at a
 * screenful.
 */
export function useTilesInView(
  grid: RefObject<HTMLElement | null>,
  scroller: () => HTMLElement | null,
  total: number,
  resetKey: unknown,
): number {
  const [screen, setScreen] = useState(UNMEASURED_SCREEN);
  const [grown, setGrown] = useState({ key: resetKey, screens: 1 });
  const screens = grown.key === resetKey ? grown.screens : 1;
  const drawn = Math.min(total, screen * screens);

  // Measured when tiles are first drawn and when the view is resized; never at each keystroke.
  const any = total > 0;
  useLayoutEffect(() => {
    const g = grid.current;
    const s = scroller();
    if (!g || !s || !any) return;
    const measure = () =>
      setScreen((n) => {
        const m = tilesPerScreen(g, s);
        return m === n ? n : m;
      });
    measure();
    const resize = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    resize?.observe(s);
    return () => resize?.disconnect();
  }, [grid, scroller, any]);

  useLayoutEffect(() => {
    const g = grid.current;
    const s = scroller();
    if (!g || !s || drawn >= total) return;
    const check = () => {
      const last = g.lastElementChild as HTMLElement | null;
      if (!last) return;
      const below = last.getBoundingClientRect().bottom - s.getBoundingClientRect().bottom;
      if (below < s.clientHeight) setGrown((g0) => ({ key: resetKey, screens: (g0.key === resetKey ? g0.screens : 1) + 1 }));
    };
    // Only a scroll grows the drawn tiles: a new search paints its first screen and stops there.
    s.addEventListener("scroll", check, { passive: true });
    return () => s.removeEventListener("scroll", check);
  }, [grid, scroller, drawn, total, resetKey]);

  return drawn;
}
