// What each report tab shows: sales, repairs, stock value, staff performance and profit, each as its
// cards and its table.
import type { ReactNode } from "react";
import { formatDate } from "../settings/formatting";
import { getRepairStatusLabel } from "../settings/repairStatuses";
import type { ShopSettings } from "../settings/settingsKeys";
import type { StoredTransaction } from "../transactions/transactionLoading";
import { amountExVat, turnaroundText, type ReportFigures, type ReportTab } from "./reports";
import { ReportTable } from "./ReportTable";

export function ReportTabView(props: {
  tab: Exclude<ReportTab, "profit">;
  f: ReportFigures;
  money: (n: number) => string;
  settings: ShopSettings | null;
  vatPercent: number;
  /** The buttons of a sale row (print, delete). */
  saleActions: (t: StoredTransaction) => ReactNode;
}) {
  const { tab, f, money, settings } = props;
  const amount = (n: unknown) => money(Number(n) || 0);
  if (tab === "sales")
    return (
      <ReportTable
        cards={[
          ["Transactions", String(f.sales.count)],
          ["Gross (ex VAT)", money(f.sales.gross)],
          [`VAT @ ${props.vatPercent}%`, money(f.sales.vat)],
          ["Net Total", money(f.sales.net)],
          ["Sales", money(f.sales.sales)],
          ["Repairs", money(f.sales.repairs)],
          ["Refunds", money(f.sales.refunds)],
          ["Discounts", money(f.sales.discounts)],
        ]}
        columns={[
          { heading: "Date", cell: (t) => formatDate(t.created_at) },
          { heading: "Receipt", cell: (t) => t.receipt_number },
          { heading: "Type", cell: (t) => t.type },
          { heading: "Staff", cell: (t) => t.staff_name || "—" },
          { heading: "Gross", num: true, cell: (t) => amount(amountExVat(t)) },
          { heading: "VAT", num: true, cell: (t) => amount(t.tax_amount) },
          { heading: "Net", num: true, cell: (t) => amount(t.total_amount) },
          { heading: "", cell: props.saleActions },
        ]}
        rows={f.transactions}
        rowKey={(t) => t.id}
        empty="No transactions in this period."
      />
    );
  if (tab === "repairs")
    return (
      <ReportTable
        cards={[
          ["Total Repairs", String(f.repairCards.count)],
          ["Revenue", money(f.repairCards.revenue)],
          ["Avg Turnaround", turnaroundText(f.repairCards.avgTurnaroundHours)],
          ["Warranty Returns", String(f.repairCards.warrantyReturns)],
        ]}
        columns={[
          { heading: "Date", cell: (r) => formatDate(String(r.created_at ?? "")) },
          { heading: "Ticket", cell: (r) => String(r.ticket_number ?? "") },
          { heading: "Device", cell: (r) => [r.device_make, r.device_model].filter(Boolean).join(" ") },
          { heading: "Status", cell: (r) => getRepairStatusLabel(String(r.status ?? ""), settings) },
          { heading: "Quoted", num: true, cell: (r) => amount(r.quoted_price) },
          { heading: "Final", num: true, cell: (r) => amount(r.final_price) },
        ]}
        rows={f.repairs}
        rowKey={(r) => String(r.id)}
        empty="No repairs in this period."
      />
    );
  if (tab === "inventory")
    return (
      <ReportTable
        cards={[
          ["Total Items", String(f.stockCards.items)],
          ["Stock Cost Value", money(f.stockCards.cost)],
          ["Stock Retail Value", money(f.stockCards.retail)],
          ["Potential Profit", money(f.stockCards.profit)],
        ]}
        columns={[
          { heading: "Item", cell: (s) => s.item_name },
          { heading: "Category", cell: (s) => s.category },
          { heading: "Stock", num: true, cell: (s) => s.stock_level },
          { heading: "Cost Value", num: true, cell: (s) => money(s.stock_cost_value) },
          { heading: "Retail Value", num: true, cell: (s) => money(s.stock_retail_value) },
          { heading: "Profit", num: true, cell: (s) => money(s.potential_profit) },
        ]}
        rows={f.stock}
        rowKey={(s) => s.id}
        empty="No inventory data."
      />
    );
  return (
    <ReportTable
      columns={[
        { heading: "Staff", cell: (s) => s.staff_name },
        { heading: "Role", cell: (s) => s.role },
        { heading: "Repairs", num: true, cell: (s) => s.repair_count },
        { heading: "Sales", num: true, cell: (s) => s.sale_count },
        { heading: "Add-ons", num: true, cell: (s) => s.repair_addons_count },
        { heading: "Repair £", num: true, cell: (s) => money(s.repair_revenue) },
        { heading: "Retail £", num: true, cell: (s) => money(s.retail_revenue) },
        { heading: "Total £", num: true, cell: (s) => money(s.total_revenue) },
      ]}
      rows={f.staff}
      rowKey={(s) => s.staff_id}
      empty="No staff data."
    />
  );
}

/** The profit tab's cards and its table of sales with their cost, profit and margin. */
export function ProfitTable({ f, money }: { f: ReportFigures; money: (n: number) => string }) {
  return (
    <ReportTable
      cards={[
        ["Revenue", money(f.profit.revenue)],
        ["Cost", money(f.profit.cost)],
        ["Gross Profit", money(f.profit.grossProfit)],
        ["Margin %", `${f.profit.margin}%`],
        ["Discounts Given", money(f.profit.discounts)],
        ["Transactions", String(f.profit.count)],
        ["Avg per Sale", money(f.profit.avgPerSale)],
      ]}
      columns={[
        { heading: "Date", cell: (l) => formatDate(l.tx.created_at) },
        { heading: "Receipt", cell: (l) => l.tx.receipt_number },
        { heading: "Revenue", num: true, cell: (l) => money(l.revenue) },
        { heading: "Cost", num: true, cell: (l) => money(l.cost) },
        { heading: "Profit", num: true, cell: (l) => money(l.profit) },
        { heading: "Margin", num: true, cell: (l) => `${l.margin}%` },
      ]}
      rows={f.profit.lines}
      rowKey={(l) => l.tx.id}
      empty="No sales in this period."
    />
  );
}
