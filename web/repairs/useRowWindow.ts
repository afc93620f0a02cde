// Drawing only the rows of a long list that are in view: the rows above and
// below stand in as two blank spacers of their height, so the scroll bar and
// the scroll position stay as if every row were there.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";

export interface RowWindow {
  /** First row drawn. */
  start: number;
  /** One past the last row drawn. */
  end: number;
  /** Heights of the spacers above and below the drawn rows. */
  before: number;
  after: number;
}

/** The rows to draw for a scroll position, with `overscan` rows more on each side. */
export function rowWindow(scrollTop: number, viewport: number, rowHeight: number, count: number, overscan: number): RowWindow {
  const h = rowHeight > 0 ? rowHeight : 1;
  const view = Math.max(0, viewport);
  // A list that shrank under a deep scroll position shows its last rows until the browser moves the scroll back.
  const top = Math.min(Math.max(0, scrollTop), Math.max(0, count * h - view));
  const start = Math.max(0, Math.min(count, Math.floor(top / h) - overscan));
  const end = Math.max(start, Math.min(count, Math.ceil((top + view) / h) + overscan));
  return { start, end, before: start * h, after: (count - end) * h };
}

/** A view not yet laid out (or a test's) counts as this many rows high. */
const UNMEASURED_ROWS = 30;

/**
 * The window of `count` rows of about `rowHeight` pixels inside the scrolling
 * element `scroller`; the height of the first drawn row (`rowSelector`),
 * once measured, replaces the estimate.
 */
export function useRowWindow(
  scroller: RefObject<HTMLElement | null>,
  count: number,
  rowHeight: number,
  rowSelector: string,
  overscan = 10,
): RowWindow {
  const [view, setView] = useState({ top: 0, height: 0 });
  const [measured, setMeasured] = useState(rowHeight);

  useEffect(() => {
    const el = scroller.current;
    if (!el) return;
    let frame = 0;
    const read = () => {
      frame = 0;
      setView((v) => (v.top === el.scrollTop && v.height === el.clientHeight ? v : { top: el.scrollTop, height: el.clientHeight }));
    };
    const onChange = () => {
      if (!frame) frame = requestAnimationFrame(read);
    };
    read();
    el.addEventListener("scroll", onChange, { passive: true });
    const resize = typeof ResizeObserver === "function" ? new ResizeObserver(onChange) : null;
    resize?.observe(el);
    return () => {
      el.removeEventListener("scroll", onChange);
      resize?.disconnect();
      if (frame) cancelAnimationFrame(frame);
    };
  }, [scroller]);

  // Measured once, when the first row is drawn: reading a layout at every keystroke would cost more than it saves.
  const measuredOnce = useRef(false);
  useLayoutEffect(() => {
    if (measuredOnce.current || count === 0) return;
    const row = scroller.current?.querySelector<HTMLElement>(rowSelector);
    const h = row?.getBoundingClientRect().height ?? 0;
    if (h <= 0) return;
    measuredOnce.current = true;
    if (Math.abs(h - measured) > 0.5) setMeasured(h);
  }, [count, measured, rowSelector, scroller]);

  const viewport = view.height > 0 ? view.height : UNMEASURED_ROWS * measured;
  return rowWindow(view.top, viewport, measured, count, overscan);
}
