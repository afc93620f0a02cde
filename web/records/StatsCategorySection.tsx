// The statistics page's sales by category: the category tree down to single receipts, sorted by any
// column, with its CSV export. The tree comes before the single sales under it: those come with the
// whole period's run.
import type { ReactNode } from "react";
import type { CategoryNode, SalesAnalytics } from "../analytics/salesAnalytics";
import { formatShortDateTime } from "../settings/formatting";
import { writeCsv } from "../shared/csv";
import { downloadText } from "../shared/download";
import { sortChildren, type ChildSort, type StatsPageState } from "./statsPageState";

export interface StatsSaleListProps {
  state: StatsPageState;
  set: (patch: Partial<StatsPageState>) => void;
  opening: string | null;
  onOpenSale: (key: string, receipt: string | null, repairId: string | null | undefined) => void;
  cell: (n: number) => ReactNode;
  label: string;
}

export function StatsCategorySection(
  props: StatsSaleListProps & {
    analytics: SalesAnalytics;
    /** Whether the single sales under the categories can be asked for yet. */
    salesReady: boolean;
    saleChildren: Record<string, CategoryNode[]>;
    /** The single sales under a root's child (child "": under a root that has no children of its own). */
    loadSales: (root: string, child: string) => Promise<CategoryNode[]>;
  },
) {
  const { analytics: a, salesReady, state, set, saleChildren, loadSales, opening, onOpenSale, cell, label } = props;
  const toggle = (key: string) =>
    set({
      expandedCategories: state.expandedCategories.includes(key)
        ? state.expandedCategories.filter((k) => k !== key)
        : [...state.expandedCategories, key],
    });
  const sortBy = (by: ChildSort) =>
    set(
      state.childSort === by
        ? { childSortDir: state.childSortDir === "asc" ? "desc" : "asc" }
        : { childSort: by, childSortDir: by === "name" ? "asc" : "desc" },
    );

  const exportCategories = async () => {
    const rows: (string | number)[][] = [];
    const two = (n: number) => n.toFixed(2);
    for (const root of a.categoryBreakdown) {
      const children = root.children ?? (root.childCount ? await loadSales(root.category, "") : []);
      rows.push([
        root.category,
        root.lastSoldAt ? formatShortDateTime(root.lastSoldAt) : "",
        root.units,
        two(root.gross),
        two(root.cost),
        two(root.profit),
        root.transactionCount,
      ]);
      for (const c of sortChildren(children, state.childSort, state.childSortDir))
        rows.push([
          `${root.category} › ${c.category}`,
          c.lastSoldAt ? formatShortDateTime(c.lastSoldAt) : "",
          c.units,
          two(c.gross),
          two(c.cost),
          two(c.profit),
          c.transactionCount,
        ]);
    }
    const name = label.toLowerCase().replace(/\s+/g, "-");
    downloadText(
      writeCsv(["Category", "Date/Time", "Units", "Gross", "Cost", "Profit", "Transactions"], rows),
      `stats-categories-${name}.csv`,
      "text/csv;charset=utf-8",
    );
  };
  const childHeader = (by: ChildSort, text: string) => (
    <th>
      <button className="sort" onClick={() => sortBy(by)}>
        {text} {state.childSort === by ? (state.childSortDir === "asc" ? "↑" : "↓") : "↕"}
      </button>
    </th>
  );

  const categoryRows = (nodes: CategoryNode[], depth: number, parentKey: string | null): ReactNode[] =>
    (depth === 0 ? nodes : sortChildren(nodes, state.childSort, state.childSortDir)).flatMap((n) => {
      const key = parentKey ? `${parentKey}/${n.category}` : n.category;
      const kids = depth === 0 ? (n.children ?? saleChildren[key]) : depth === 1 ? saleChildren[key] : undefined;
      const count = depth === 1 ? (n.childCount ?? 0) : (n.children?.length ?? n.childCount ?? 0);
      const hasKids = depth < 2 && count > 0;
      const open = hasKids && state.expandedCategories.includes(key);
      const view = !hasKids && (n.receiptNumber || n.repairId);
      const row = (
        <tr key={key} className={`depth-${depth}${n.isRefund ? " negative" : ""}`} data-testid={depth === 0 ? "stats-category" : undefined}>
          <td style={{ paddingLeft: `${0.5 + depth * 1.25}rem` }}>
            {hasKids ? (
              <button className="sort" aria-expanded={open} onClick={() => toggle(key)}>
                {open ? "▾" : "▸"} {n.category} <small>{depth === 0 ? `(${count} sub)` : `(${count} sales)`}</small>
              </button>
            ) : (
              n.category
            )}
            {view && (
              <button className="sort view" onClick={() => onOpenSale(key, n.receiptNumber, n.repairId)}>
                {opening === key ? "Opening…" : "View"}
              </button>
            )}
          </td>
          <td>{n.lastSoldAt ? formatShortDateTime(n.lastSoldAt) : "—"}</td>
          <td className="num">{n.units}</td>
          <td className="num">{cell(n.gross)}</td>
          <td className="num">{cell(n.cost)}</td>
          <td className="num">{cell(n.profit)}</td>
        </tr>
      );
      if (open && !kids)
        return [
          row,
          <tr key={`${key}/…`} className={`depth-${depth + 1}`}>
            <td colSpan={6} style={{ paddingLeft: `${0.5 + (depth + 1) * 1.25}rem` }}>
              Loading…
            </td>
          </tr>,
        ];
      return open && kids ? [row, ...categoryRows(kids, depth + 1, key)] : [row];
    });

  return (
    <section className="records-section" data-testid="stats-categories" data-sales-ready={salesReady ? "" : undefined}>
      <h2>Sales by category</h2>
      <p>
        Accessories sold with a repair stay under Cases / Tempered Glass / etc. Repair rows are labour only. Expand a category, then expand
        Tempered Glass / Case / Cable to see each receipt (newest first). Tap <mark>View</mark> on a receipt row for sale details. Refunds
        show in red with a minus.
      </p>
      {a.categoryBreakdown.length === 0 ? (
        <p>No category sales in this period.</p>
      ) : (
        <table className="records-table">
          <thead>
            <tr>
              {childHeader("name", "Category / ticket")}
              {childHeader("datetime", "Date/time")}
              {childHeader("units", "Units")}
              {childHeader("gross", "Gross")}
              {childHeader("cost", "Cost")}
              {childHeader("profit", "Profit")}
            </tr>
          </thead>
          <tbody>{categoryRows(a.categoryBreakdown, 0, null)}</tbody>
        </table>
      )}
      <button disabled={!salesReady} onClick={() => void exportCategories()}>
        Export categories
      </button>
    </section>
  );
}
