// Drawing only the rows of a long list that are in view: the rows above and
// below stand in as two blank spacers of their height, so the scroll bar and
// the scroll position stay as if every row were there. A list of 20,000 rows
// then costs what 40 do, and a keystroke in a search box redraws one screen.
import { useLayoutEffect, useRef, useState, type RefObject } from "react";

export interface RowWindow {
  /** First row drawn. */
  start: number;
  /** One past the last row drawn. */
  end: number;
  /** Heights of the spacers above and below the drawn rows. */
  before: number;
  after: number;
}

/** Rows drawn beyond the visible ones, above and below, so a fast scroll shows no gap. */
const OVERSCAN = 10;
/** A view not yet laid out (a test's document, a hidden tab) counts as this many rows high. */
const UNMEASURED_ROWS = 30;

/** The rows to draw for a scroll position, with `overscan` rows more on each side. */
export function rowWindow(scrollTop: number, viewport: number, rowHeight: number, count: number, overscan = OVERSCAN): RowWindow {
  // A height of 0 (not laid out yet) is taken as 1 px rather than dividing by nothing.
  const h = rowHeight > 0 ? rowHeight : 1;
  const view = Math.max(0, viewport);
  // A list that shrank under a deep scroll position shows its last rows until the browser moves the scroll back.
  const top = Math.min(Math.max(0, scrollTop), Math.max(0, count * h - view));
  const start = Math.max(0, Math.min(count, Math.floor(top / h) - overscan));
  const end = Math.max(start, Math.min(count, Math.ceil((top + view) / h) + overscan));
  return { start, end, before: start * h, after: (count - end) * h };
}

export interface RowWindowOptions {
  /** The expected height of a row in pixels until one has been measured. */
  rowHeight: number;
  /** Finds a drawn row inside the scrolling element, to measure its height. */
  rowSelector: string;
  overscan?: number;
  /** Scrolls back to the top when it changes (a new search, filter or order). */
  resetKey?: unknown;
}

/**
 * The window of `count` rows inside the scrolling element `scroller`; the
 * height of the first drawn row, once measured, replaces the estimate (so the
 * style sheet decides it).
 */
export function useRowWindow(
  scroller: RefObject<HTMLElement | null>,
  count: number,
  { rowHeight, rowSelector, overscan = OVERSCAN, resetKey }: RowWindowOptions,
): RowWindow {
  const [view, setView] = useState({ top: 0, height: 0 });
  const [measured, setMeasured] = useState<number | null>(null);
  const height = measured ?? rowHeight;
  // The scroll position last read, so that going back to the top touches the element (and makes
  // the browser lay the page out) only when it is not there already.
  const lastTop = useRef(0);

  // Read before the first paint, then at every scroll and resize (browsers send one scroll event a frame).
  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const read = () => {
      const top = el.scrollTop;
      const viewHeight = el.clientHeight;
      lastTop.current = top;
      setView((v) => (v.top === top && v.height === viewHeight ? v : { top, height: viewHeight }));
    };
    read();
    el.addEventListener("scroll", read, { passive: true });
    const resize = typeof ResizeObserver === "function" ? new ResizeObserver(read) : null;
    resize?.observe(el);
    return () => {
      el.removeEventListener("scroll", read);
      resize?.disconnect();
    };
  }, [scroller]);

  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el || lastTop.current === 0) return;
    el.scrollTop = 0;
    lastTop.current = 0;
    setView((v) => (v.top === 0 ? v : { ...v, top: 0 }));
  }, [resetKey, scroller]);

  // Measured once, when a row is first drawn: reading the layout at every keystroke would cost more than it saves.
  useLayoutEffect(() => {
    if (measured !== null || count === 0) return;
    const row = scroller.current?.querySelector<HTMLElement>(rowSelector);
    const h = row?.getBoundingClientRect().height ?? 0;
    if (h > 0) setMeasured(h);
  }, [count, measured, rowSelector, scroller]);

  const viewport = view.height > 0 ? view.height : UNMEASURED_ROWS * height;
  return rowWindow(view.top, viewport, height, count, overscan);
}
