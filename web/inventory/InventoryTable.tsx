// The stock list's table: the column headings that sort it and the rows in
// view, each with its actions. A row is drawn again only when its item, the
// rights or the money format change, not at each keystroke in the search box or
// each step of an import.
import { memo, useCallback, useMemo, useState, type MutableRefObject } from "react";
import { rowSlots } from "../shared/rowSlots";
import { WindowedTable } from "../shared/WindowedTable";
import { isStockUntracked, type StockItem } from "../stock/catalogue";
import type { InventoryRow, SortKey } from "./inventoryList";
import { stockStatus } from "./reorder";
import type { useInventoryList } from "./useInventoryList";

// Barcode, item (the rest), category, supplier, cost, retail, stock, status, actions.
const COLUMN_WIDTHS = ["12%", null, "8%", "9%", "7%", "7%", "6%", "7%", "23%"];

const HEADINGS: [SortKey, string][] = [
  ["barcode", "Barcode"],
  ["item_name", "Item"],
  ["category", "Category"],
  ["supplier", "Supplier"],
  ["cost_price", "Cost"],
  ["retail_price", "Retail"],
  ["stock_level", "Stock"],
  ["status", "Status"],
];

/** What a row's buttons do: kept in a ref the page sets at each render, so the rows need not be made again. */
export type RowActions = {
  open: (item: StockItem) => Promise<void>;
  showHistory: (item: StockItem) => Promise<void>;
  setDeleting: (item: StockItem) => void;
  printLabels: (item: StockItem) => void;
};

/**
 * One row of the list, drawn again only when its item, the rights or the money format change. Its
 * key comes from `rowSlots`: a keystroke that brings other items into view writes their texts into
 * the rows already drawn instead of making new ones.
 */
const StockRow = memo(function StockRow({
  r,
  editor,
  money,
  rowActions,
}: {
  r: InventoryRow;
  editor: boolean;
  money: (n: number) => string;
  rowActions: MutableRefObject<RowActions>;
}) {
  const status = stockStatus(r);
  return (
    <tr className={status === "On order" ? "on-order" : undefined}>
      <td title={r.barcode || undefined}>{r.barcode || "—"}</td>
      <td title={r.item_name}>
        {r.item_name}
        {r.description ? <div className="muted">{r.description}</div> : null}
      </td>
      <td>{r.category}</td>
      <td title={r.shownSupplier || undefined}>{r.shownSupplier || "—"}</td>
      <td>{money(Number(r.cost_price) || 0)}</td>
      <td>{r.is_variable_price ? "Variable" : money(Number(r.retail_price) || 0)}</td>
      <td className={status === "Low" || status === "Out" ? "low" : undefined}>{isStockUntracked(r) ? "Not counted" : r.stock_level}</td>
      <td>{status === "Out" || status === "Low" ? ` ${status}` : status}</td>
      <td>
        <button onClick={() => void rowActions.current.open(r)}>{editor ? "Edit" : "View"}</button>
        <button onClick={() => void rowActions.current.showHistory(r)}>Audit History</button>
        <button onClick={() => rowActions.current.printLabels(r)}>Print Barcode</button>
        {editor && <button onClick={() => rowActions.current.setDeleting(r)}>Delete</button>}
      </td>
    </tr>
  );
});

export function InventoryTable({
  list,
  editor,
  money,
  rowActions,
}: {
  list: ReturnType<typeof useInventoryList>;
  editor: boolean;
  money: (n: number) => string;
  rowActions: MutableRefObject<RowActions>;
}) {
  const rows = useMemo(() => (list.loading ? [] : list.shown), [list.loading, list.shown]);
  const [slotOf] = useState(() => rowSlots((r: InventoryRow) => r.id));
  const renderRow = useCallback(
    (r: InventoryRow, index: number) => <StockRow key={slotOf(rows, index)} r={r} editor={editor} money={money} rowActions={rowActions} />,
    [rows, slotOf, editor, money, rowActions],
  );
  const { sort, sortBy } = list;
  const tableHead = useMemo(
    () => (
      <tr>
        {HEADINGS.map(([key, label]) => (
          <th key={key} title={key === "stock_level" ? "Units on hand — deducted on POS sale when stock is tracked" : undefined}>
            <button onClick={() => sortBy(key)}>
              {label} {sort.key !== key ? "↕" : sort.ascending ? "↑" : "↓"}
            </button>
          </th>
        ))}
        <th className="inventory-actions-col">Actions</th>
      </tr>
    ),
    [sort, sortBy],
  );
  const resetKey = useMemo(() => JSON.stringify([list.filters, list.sort]), [list.filters, list.sort]);

  return (
    <WindowedTable
      className="inventory-table"
      rows={rows}
      renderRow={renderRow}
      head={tableHead}
      emptyText={list.loading ? "Loading..." : "No items found."}
      rowHeight={44}
      resetKey={resetKey}
      query={list.filters.search}
      columns={9}
      columnWidths={COLUMN_WIDTHS}
    />
  );
}
