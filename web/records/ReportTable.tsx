// One report tab's figures: its cards, then its table, with a line of its own when it has no rows.
import type { ReactNode } from "react";

export interface ReportColumn<T> {
  heading: string;
  cell: (row: T) => ReactNode;
  /** A figure, right-aligned. */
  num?: boolean;
}

export function ReportTable<T>(props: {
  cards?: [label: string, value: string][];
  columns: ReportColumn<T>[];
  rows: readonly T[];
  rowKey: (row: T) => string;
  empty: string;
}) {
  const { cards, columns, rows } = props;
  const table = (
    <table className="records-table">
      <thead>
        <tr>{columns.map((c, i) => (c.heading ? <th key={i}>{c.heading}</th> : <th key={i} />))}</tr>
      </thead>
      <tbody>
        {rows.length === 0 ? (
          <tr>
            <td colSpan={columns.length}>{props.empty}</td>
          </tr>
        ) : (
          rows.map((row) => (
            <tr key={props.rowKey(row)}>
              {columns.map((c, i) => (
                <td key={i} className={c.num ? "num" : undefined}>
                  {c.cell(row)}
                </td>
              ))}
            </tr>
          ))
        )}
      </tbody>
    </table>
  );
  if (!cards) return table;
  return (
    <>
      <div className="records-cards">
        {cards.map(([label, value]) => (
          <div className="records-card" key={label}>
            {label}
            <strong>{value}</strong>
          </div>
        ))}
      </div>
      {table}
    </>
  );
}
