// A table of many rows that draws only the rows in view (and a few either
// side): a list of 20,000 items costs what 40 do, so a keystroke in a search
// box redraws one screen, not every match. The rows keep one height (the
// first drawn row is measured, so the style sheet decides it); the table
// scrolls in its own box, with its head kept in view.
import "./windowedTable.css";
import { memo, useRef, type ReactNode } from "react";
import { useRowWindow } from "./useRowWindow";

/** The drawn rows, not the spacers nor a nested table's. */
const ROW_SELECTOR = ".windowed-table > table > tbody > tr:not(.windowed-spacer)";

interface WindowedTableProps<T> {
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
  const range = useRowWindow(box, rows.length, { rowHeight, rowSelector: ROW_SELECTOR, resetKey });

  const drawn: ReactNode[] = [];
  for (let i = range.start; i < range.end; i++) drawn.push(renderRow(rows[i], i));

  return (
    <div className="windowed-table" ref={box}>
      <table className={className} aria-rowcount={rows.length + 1} data-query={query}>
        {columnWidths && (
          <colgroup>
            {columnWidths.map((w, i) => (
              <col key={i} style={w ? { width: w } : undefined} />
            ))}
          </colgroup>
        )}
        <thead>{head}</thead>
        <tbody data-windowed-rows={rows.length}>
          {rows.length === 0 ? (
            <tr>
              <td colSpan={columns}>{emptyText}</td>
            </tr>
          ) : (
            <>
              {range.before > 0 && (
                <tr aria-hidden="true" className="windowed-spacer" style={{ height: range.before }}>
                  <td colSpan={columns} />
                </tr>
              )}
              {drawn}
              {range.after > 0 && (
                <tr aria-hidden="true" className="windowed-spacer" style={{ height: range.after }}>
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
