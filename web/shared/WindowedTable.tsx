// A table of many rows that draws only the rows in view (and a few either
// side): a list of 20,000 items costs what 40 do, so a keystroke in a search
// box redraws one screen, not every match. The rows keep one height (the
// first drawn row is measured, so the style sheet decides it); the table
// scrolls in its own box, with its head kept in view.
import "./windowedTable.css";
import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";

/** Rows drawn beyond the visible ones, above and below, so a fast scroll shows no gap. */
const OVERSCAN = 10;
/** The box's height before it has been laid out (a test's document, a hidden tab). */
const FALLBACK_VIEWPORT_PX = 800;

export interface WindowRange {
  start: number;
  end: number;
  padTop: number;
  padBottom: number;
}

/** Which of `count` rows of `rowHeight` to draw for a box scrolled to `scrollTop` and `viewport` tall. */
export function windowRange(count: number, rowHeight: number, scrollTop: number, viewport: number, overscan = OVERSCAN): WindowRange {
  const height = Math.max(1, rowHeight);
  const visible = Math.ceil(Math.max(0, viewport) / height) + 1;
  // A box scrolled further than the rows now reach (the list shrank under it) shows the last ones.
  const first = Math.min(Math.floor(Math.max(0, scrollTop) / height), Math.max(0, count - visible));
  const start = Math.max(0, first - overscan);
  const end = Math.min(count, first + visible + overscan);
  return { start, end: Math.max(start, end), padTop: start * height, padBottom: (count - Math.max(start, end)) * height };
}

export interface WindowedTableProps<T> {
  rows: readonly T[];
  /** One drawn row: a `<tr>` with its key. */
  renderRow: (row: T, index: number) => ReactNode;
  /** The head's `<tr>`. */
  head: ReactNode;
  /** What the body says instead of rows ("Loading...", "No items found."). */
  emptyText: string;
  /** The expected height of a row in pixels until one has been measured. */
  rowHeight: number;
  /** Scrolls back to the top when it changes (a new search, filter or order). */
  resetKey?: unknown;
  className?: string;
  /** Widths of the columns in order (CSS lengths; null shares what is left), as the rows are cut to fit. */
  columnWidths?: readonly (string | null)[];
  /** The search the rows answer, as the table's `data-query`. */
  query?: string;
  columns: number;
}

function WindowedTableInner<T>({
  rows,
  renderRow,
  head,
  emptyText,
  rowHeight,
  resetKey,
  className,
  query,
  columns,
  columnWidths,
}: WindowedTableProps<T>) {
  const box = useRef<HTMLDivElement>(null);
  const body = useRef<HTMLTableSectionElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [viewport, setViewport] = useState(FALLBACK_VIEWPORT_PX);
  const [measured, setMeasured] = useState<number | null>(null);
  const height = measured ?? rowHeight;

  const readViewport = useCallback(() => {
    const h = box.current?.clientHeight ?? 0;
    setViewport(h > 0 ? h : FALLBACK_VIEWPORT_PX);
  }, []);
  useLayoutEffect(() => {
    readViewport();
    const el = box.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const watcher = new ResizeObserver(readViewport);
    watcher.observe(el);
    return () => watcher.disconnect();
  }, [readViewport]);

  useEffect(() => {
    if (box.current) box.current.scrollTop = 0;
    setScrollTop(0);
  }, [resetKey]);

  const range = windowRange(rows.length, height, scrollTop, viewport);

  // The style sheet decides a row's height: the first row drawn tells it, once (measuring at
  // every render would make the browser lay the page out again at each keystroke).
  const hasRows = rows.length > 0;
  useLayoutEffect(() => {
    if (measured !== null || !hasRows) return;
    const first = body.current?.querySelector<HTMLTableRowElement>("tr:not(.windowed-spacer)");
    const h = first?.getBoundingClientRect().height ?? 0;
    if (h > 0) setMeasured(h);
  }, [measured, hasRows]);

  const drawn: ReactNode[] = [];
  for (let i = range.start; i < range.end; i++) drawn.push(renderRow(rows[i], i));

  return (
    <div className="windowed-table" ref={box} onScroll={(e) => setScrollTop(e.currentTarget.scrollTop)}>
      <table className={className} aria-rowcount={rows.length + 1} data-query={query}>
        {columnWidths && (
          <colgroup>
            {columnWidths.map((w, i) => (
              <col key={i} style={w ? { width: w } : undefined} />
            ))}
          </colgroup>
        )}
        <thead>{head}</thead>
        <tbody ref={body} data-windowed-rows={rows.length}>
          {rows.length === 0 ? (
            <tr>
              <td colSpan={columns}>{emptyText}</td>
            </tr>
          ) : (
            <>
              {range.padTop > 0 && (
                <tr aria-hidden="true" className="windowed-spacer" style={{ height: range.padTop }}>
                  <td colSpan={columns} />
                </tr>
              )}
              {drawn}
              {range.padBottom > 0 && (
                <tr aria-hidden="true" className="windowed-spacer" style={{ height: range.padBottom }}>
                  <td colSpan={columns} />
                </tr>
              )}
            </>
          )}
        </tbody>
      </table>
    </div>
  );
}

/** Redrawn only when its own props change, not with every render of the page around it. */
export const WindowedTable = memo(WindowedTableInner) as typeof WindowedTableInner;
