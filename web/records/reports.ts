// The director's report of one day: sales, repairs, stock value, staff and
// profit, as figures, tables, short printed summaries and CSV files.
import { marginPercent } from "../analytics/rounding";
import { isWithinPeriod } from "../analytics/periods";
import { parseItemsArray } from "../analytics/salesAnalytics";
import type { ReceiptData, PaperWidth } from "../print/receiptTypes";
import { formatDate, paymentMethodLabel } from "../settings/formatting";
import { writeCsv, type CsvCell } from "../shared/csv";
import type { StoredTransaction } from "../transactions/transactionLoading";

type Row = Record<string, unknown>;
const num = (v: unknown) => Number(v) || 0;
const str = (v: unknown) => (v === null || v === undefined ? "" : String(v));

export type ReportTab = "sales" | "repairs" | "inventory" | "staff" | "profit";
export const REPORT_TABS: { key: ReportTab; label: string }[] = [
  { key: "sales", label: "Sales" },
  { key: "repairs", label: "Repairs" },
  { key: "inventory", label: "Inventory" },
  { key: "staff", label: "Staff" },
  { key: "profit", label: "Profit" },
];

export interface ReportPeriod {
  label: string;
  start: Date;
  end: Date;
}

/** Today as of now, labelled "Today: <start> — <end>" in the short date form. */
export function reportPeriod(now = new Date()): ReportPeriod {
  const start = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  const end = new Date(now.getFullYear(), now.getMonth(), now.getDate(), 23, 59, 59, 999);
  return { label: `Today: ${formatDate(start)} — ${formatDate(end)}`, start, end };
}

export interface StockLine {
  id: string;
  item_name: string;
  category: string;
  stock_level: number;
  stock_cost_value: number;
  stock_retail_value: number;
  potential_profit: number;
}

export interface StaffLine {
  staff_id: string;
  staff_name: string;
  role: string;
  repair_count: number;
  sale_count: number;
  repair_addons_count: number;
  repair_addons_value: number;
  repair_revenue: number;
  retail_revenue: number;
  total_revenue: number;
}

export interface ProfitLine {
  tx: StoredTransaction;
  revenue: number;
  cost: number;
  profit: number;
  margin: number;
}

export interface ReportFigures {
  transactions: StoredTransaction[];
  repairs: Row[];
  stock: StockLine[];
  staff: StaffLine[];
  sales: {
    count: number;
    gross: number;
    vat: number;
    net: number;
    sales: number;
    repairs: number;
    refunds: number;
    discounts: number;
  };
  repairCards: { count: number; revenue: number; avgTurnaroundHours: number; warrantyReturns: number };
  stockCards: { items: number; cost: number; retail: number; profit: number };
  profit: {
    revenue: number;
    cost: number;
    grossProfit: number;
    margin: number;
    discounts: number;
    count: number;
    avgPerSale: number;
    lines: ProfitLine[];
  };
}

/**
 * A row's amount without its VAT: what it took less the VAT in it. (Its `subtotal` is the prices before
 * discounts as they were keyed, with the VAT inside them where prices include it, as they mostly do.)
 */
export const amountExVat = (tx: Pick<StoredTransaction, "total_amount" | "tax_amount">) => num(tx.total_amount) - num(tx.tax_amount);

const saleCost = (tx: StoredTransaction) =>
  parseItemsArray(tx.items).reduce((s, l) => s + num(l.cost_price) * (l.qty == null ? 1 : num(l.qty)), 0);

export function reportFigures(input: {
  transactions: readonly StoredTransaction[];
  repairs: readonly Row[];
  inventory: readonly Row[];
  staff: readonly Row[];
  period: ReportPeriod;
}): ReportFigures {
  const { start, end } = input.period;
  const txs = input.transactions.filter((t) => isWithinPeriod(t.created_at, start, end));
  const repairs = input.repairs.filter((r) => isWithinPeriod(r.created_at, start, end));
  const ofType = (type: string) => txs.filter((t) => t.type === type);
  const sum = <T>(list: readonly T[], f: (x: T) => number) => list.reduce((s, x) => s + f(x), 0);
  const sales = ofType("sale");

  const collected = repairs.filter((r) => r.collected_at);
  const hours = collected.map((r) => (Date.parse(str(r.collected_at)) - Date.parse(str(r.created_at))) / 3_600_000);
  const avgTurnaroundHours = hours.length ? sum(hours, (h) => h) / hours.length : 0;

  const stock: StockLine[] = input.inventory.map((i) => {
    const level = num(i.stock_level);
    return {
      id: str(i.id),
      item_name: str(i.item_name),
      category: str(i.category),
      stock_level: level,
      stock_cost_value: level * num(i.cost_price),
      stock_retail_value: level * num(i.retail_price),
      potential_profit: level * (num(i.retail_price) - num(i.cost_price)),
    };
  });

  const lines = new Map<string, StaffLine>();
  for (const s of input.staff) {
    const id = str(s.id);
    lines.set(id, {
      staff_id: id,
      staff_name: str(s.name) || [s.first_name, s.last_name].filter(Boolean).join(" "),
      role: str(s.role),
      repair_count: 0,
      sale_count: 0,
      repair_addons_count: 0,
      repair_addons_value: 0,
      repair_revenue: 0,
      retail_revenue: 0,
      total_revenue: 0,
    });
  }
  for (const t of sales) {
    const line = lines.get(str(t.staff_id));
    if (!line) continue;
    line.sale_count++;
    line.retail_revenue += num(t.total_amount);
    line.total_revenue += num(t.total_amount);
  }
  for (const r of repairs) {
    const line = lines.get(str(r.payment_by_staff_id) || str(r.staff_id));
    if (line) {
      line.repair_count++;
      line.repair_revenue += num(r.final_price);
      line.total_revenue += num(r.final_price);
    }
    for (const item of Array.isArray(r.repair_items) ? (r.repair_items as Row[]) : []) {
      const by = lines.get(str(item?.added_by_staff_id));
      if (!by) continue;
      const qty = item.qty == null ? 1 : num(item.qty);
      by.repair_addons_count += qty;
      by.repair_addons_value += qty * num(item.price);
    }
    const extras = r.extras && typeof r.extras === "object" ? Object.values(r.extras as Record<string, Row>) : [];
    for (const extra of extras) {
      const by = extra && extra.value ? lines.get(str(extra.staff_id)) : undefined;
      if (by) by.repair_addons_count++;
    }
  }
  const staff = [...lines.values()]
    .filter((l) => l.total_revenue > 0 || l.repair_count > 0 || l.sale_count > 0 || l.repair_addons_count > 0)
    .sort((a, b) => b.total_revenue - a.total_revenue);

  const profitLines = sales.map((tx) => {
    const revenue = num(tx.total_amount);
    const cost = saleCost(tx);
    return { tx, revenue, cost, profit: revenue - cost, margin: revenue > 0 ? marginPercent(revenue, cost) : 0 };
  });
  const revenue = sum(profitLines, (l) => l.revenue);
  const cost = sum(profitLines, (l) => l.cost);

  return {
    transactions: txs,
    repairs,
    stock,
    staff,
    sales: {
      count: txs.length,
      gross: sum(sales, amountExVat),
      vat: sum(txs, (t) => num(t.tax_amount)),
      net: sum(txs, (t) => num(t.total_amount)),
      sales: sum(sales, (t) => num(t.total_amount)),
      repairs: sum(ofType("repair_payment"), (t) => num(t.total_amount)),
      refunds: sum(ofType("refund"), (t) => Math.abs(num(t.total_amount))),
      discounts: sum(txs, (t) => num(t.discount_amount)),
    },
    repairCards: {
      count: repairs.length,
      revenue: sum(repairs, (r) => num(r.final_price)),
      avgTurnaroundHours,
      warrantyReturns: repairs.filter((r) => r.status === "warranty_return").length,
    },
    stockCards: {
      items: stock.length,
      cost: sum(stock, (s) => s.stock_cost_value),
      retail: sum(stock, (s) => s.stock_retail_value),
      profit: sum(stock, (s) => s.potential_profit),
    },
    profit: {
      revenue,
      cost,
      grossProfit: revenue - cost,
      margin: revenue > 0 ? marginPercent(revenue, cost) : 0,
      discounts: sum(sales, (t) => num(t.discount_amount)),
      count: sales.length,
      avgPerSale: sales.length ? revenue / sales.length : 0,
      lines: profitLines,
    },
  };
}

/** Hours to one decimal with "h": 0.0h when nothing was collected. */
export const turnaroundText = (hours: number) => `${(Math.round(hours * 10) / 10).toFixed(1)}h`;

// ---- Printed summaries of a tab ----------------------------------------------------------

export function tabSummaryReceipt(
  tab: Exclude<ReportTab, "sales">,
  f: ReportFigures,
  shop: { name: string; width: PaperWidth; currencySymbol: string },
  periodLabel: string,
  money: (n: number) => string,
): ReceiptData | null {
  const base = (title: string, items: ReceiptData["items"], totals: ReceiptData["totals"]): ReceiptData => ({
    shopName: shop.name,
    title,
    subtitle: periodLabel,
    items,
    totals,
    width: shop.width,
    currencySymbol: shop.currencySymbol,
    config: { showShopName: true, headerAlignment: "center" },
  });
  const item = (name: string, price: number) => ({ name, qty: 1, price, style: "normal" as const });
  switch (tab) {
    case "repairs":
      if (!f.repairs.length) return null;
      return base(
        "Repairs Summary",
        f.repairs
          .slice(0, 20)
          .map((r) => item(`${str(r.ticket_number)} — ${[r.device_make, r.device_model].filter(Boolean).join(" ")}`, num(r.final_price))),
        [
          { label: "Total Repairs", value: String(f.repairCards.count) },
          { label: "Revenue", value: money(f.repairCards.revenue) },
        ],
      );
    case "inventory":
      if (!f.stock.length) return null;
      return base(
        "Inventory Report",
        f.stock.slice(0, 20).map((s) => item(`${s.item_name} (×${s.stock_level})`, s.stock_retail_value)),
        [
          { label: "Total Items", value: String(f.stockCards.items) },
          { label: "Retail Value", value: money(f.stockCards.retail) },
        ],
      );
    case "staff":
      if (!f.staff.length) return null;
      return base(
        "Staff Report",
        f.staff.map((s) => item(s.staff_name, s.total_revenue)),
        [],
      );
    case "profit":
      return base(
        "Profit Report",
        [item("Total Revenue", f.profit.revenue), item("Total Cost", f.profit.cost), item("Gross Profit", f.profit.grossProfit)],
        [{ label: "Margin", value: f.profit.revenue > 0 ? `${f.profit.margin}%` : "0%" }],
      );
  }
}

export const EMPTY_PRINT: Record<ReportTab, string> = {
  sales: "No transactions to print.",
  repairs: "No repairs to print.",
  inventory: "No inventory to print.",
  staff: "No staff data to print.",
  profit: "",
};

// ---- CSV files -------------------------------------------------------------------------------

export function reportCsv(tab: ReportTab, f: ReportFigures, periodLabel: string, now = new Date()): { text: string; filename: string } {
  const date = now.toISOString().slice(0, 10);
  const label = periodLabel.replace(/\s+/g, "_");
  const file = (name: string, withLabel = true) =>
    withLabel ? `HalvorinePOS_${name}_${label}_${date}.csv` : `HalvorinePOS_${name}_${date}.csv`;
  let header: string[];
  let rows: CsvCell[][];
  let filename: string;
  switch (tab) {
    case "sales":
      header = ["Date", "Receipt", "Type", "Staff", "Payment", "Gross", "Discounts", "VAT", "Net", "Notes"];
      rows = f.transactions.map((t) => [
        formatDate(t.created_at),
        str(t.receipt_number),
        str(t.type),
        str(t.staff_name),
        t.payment_method ? paymentMethodLabel(t.payment_method) : "",
        amountExVat(t),
        num(t.discount_amount),
        num(t.tax_amount),
        num(t.total_amount),
        str(t.notes),
      ]);
      filename = file("Sales");
      break;
    case "repairs":
      header = ["Date", "Ticket", "Customer", "Device", "Status", "Quoted", "Final", "Staff"];
      rows = f.repairs.map((r) => [
        formatDate(str(r.created_at)),
        str(r.ticket_number),
        [r.customer_first_name, r.customer_last_name].filter(Boolean).join(" "),
        [r.device_make, r.device_model].filter(Boolean).join(" "),
        str(r.status),
        num(r.quoted_price),
        num(r.final_price),
        str(r.staff_member),
      ]);
      filename = file("Repairs");
      break;
    case "inventory":
      header = ["Item", "Category", "Stock", "Cost Value", "Retail Value", "Potential Profit"];
      rows = f.stock.map((s) => [s.item_name, s.category, s.stock_level, s.stock_cost_value, s.stock_retail_value, s.potential_profit]);
      filename = file("Inventory", false);
      break;
    case "staff":
      header = ["Staff", "Role", "Repairs", "Sales", "Repair Add-ons", "Repair Revenue", "Retail Revenue", "Total Revenue"];
      rows = f.staff.map((s) => [
        s.staff_name,
        s.role,
        s.repair_count,
        s.sale_count,
        s.repair_addons_count,
        s.repair_revenue,
        s.retail_revenue,
        s.total_revenue,
      ]);
      filename = file("Staff");
      break;
    default:
      header = ["Date", "Receipt", "Revenue", "Cost", "Profit", "Margin %"];
      rows = f.profit.lines.map((l) => [formatDate(l.tx.created_at), str(l.tx.receipt_number), l.revenue, l.cost, l.profit, l.margin]);
      filename = file("Profit");
  }
  return { text: writeCsv(header, rows), filename };
}
