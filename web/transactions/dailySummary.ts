// The printed summary of a period's transactions: totals, payment methods and,
// per staff member, their rows and sales.
import type { PaperWidth, ReceiptData, ReceiptItem, ReceiptLine } from "../print/receiptTypes";
import { formatCurrency } from "../settings/formatting";
import { paymentMethodBreakdown } from "../settings/saleLines";
import type { StoredTransaction } from "./transactionLoading";

export interface DailySummaryInput {
  transactions: StoredTransaction[];
  label: string;
  staffBreakdown?: boolean;
  shopName?: string | null;
  shopAddress?: string | null;
  shopPhone?: string | null;
  vatNumber?: string | null;
  width?: PaperWidth;
  currencyCode?: string;
  currencySymbol?: string;
}

const num = (v: unknown) => Number(v) || 0;

function tagOf(type: unknown): string {
  return type === "refund" ? "REF" : type === "repair_payment" ? "REP" : "SALE";
}

function hourMinute(iso: unknown): string {
  const t = Date.parse(String(iso ?? ""));
  return Number.isFinite(t) ? new Date(t).toLocaleTimeString("en-GB", { hour: "2-digit", minute: "2-digit" }) : "";
}

export function buildDailySummaryReceipt(input: DailySummaryInput): ReceiptData {
  const money = (n: number) => formatCurrency(n, input.currencyCode);
  const rows = [...input.transactions].sort((a, b) => String(a.created_at ?? "").localeCompare(String(b.created_at ?? "")));
  const sum = (list: StoredTransaction[], f: (t: StoredTransaction) => number) => list.reduce((s, t) => s + f(t), 0);
  const ofType = (type: string) => rows.filter((t) => t.type === type);
  const sales = sum(ofType("sale"), (t) => num(t.total_amount));
  const repairs = sum(ofType("repair_payment"), (t) => num(t.total_amount));
  const refunds = sum(ofType("refund"), (t) => Math.abs(num(t.total_amount)));
  const net = sum(rows, (t) => num(t.total_amount));
  const vat = sum(rows, (t) => num(t.tax_amount));
  const discounts = sum(rows, (t) => num(t.discount_amount));
  const breakdown = paymentMethodBreakdown(
    rows.map((t) => {
      const d = (t.payment_details ?? {}) as {
        splits?: { method?: string; amount?: number }[];
        cash_amount?: number;
        card_amount?: number;
      };
      return {
        payment_method: t.payment_method,
        total: num(t.total_amount),
        splits: d.splits,
        cash_amount: d.cash_amount,
        card_amount: d.card_amount,
        type: t.type,
      };
    }),
  );

  const groups = new Map<string, { name: string; sales: number; rows: StoredTransaction[] }>();
  for (const t of rows) {
    const key = String(t.staff_id ?? "") || "no-staff";
    const g = groups.get(key) ?? { name: t.staff_name || "Unknown", sales: 0, rows: [] };
    g.sales += num(t.total_amount);
    g.rows.push(t);
    groups.set(key, g);
  }

  const lines: ReceiptLine[] = [
    { label: "Period", value: input.label },
    { label: "Transactions", value: String(rows.length) },
  ];
  if (rows.length)
    lines.push(
      { label: "First", value: hourMinute(rows[0].created_at) },
      { label: "Last", value: hourMinute(rows[rows.length - 1].created_at) },
    );

  const items: ReceiptItem[] = [];
  if (input.staffBreakdown && groups.size > 1) {
    for (const g of groups.values()) {
      items.push({ name: g.name.toUpperCase(), qty: 0, price: 0, style: "header" });
      for (const t of g.rows)
        items.push({ name: `${t.receipt_number ?? ""}  [${tagOf(t.type)}]`, qty: 1, price: num(t.total_amount), style: "normal" });
      items.push({ name: `${g.name} Subtotal`, qty: 0, price: g.sales, style: "subtotal" });
    }
  } else {
    for (const t of rows)
      items.push({
        name: `${t.receipt_number ?? ""}  ${t.staff_name || "—"}  [${tagOf(t.type)}]`,
        qty: 1,
        price: num(t.total_amount),
        style: "normal",
      });
  }

  const totals: ReceiptLine[] = [{ label: "Sales", value: money(sales) }];
  if (repairs > 0) totals.push({ label: "Repairs", value: money(repairs) });
  if (refunds > 0) totals.push({ label: "Refunds", value: `-${money(refunds)}` });
  if (discounts > 0) totals.push({ label: "Discounts", value: `-${money(discounts)}` });
  totals.push(
    { label: "VAT", value: money(vat) },
    { label: "NET TOTAL", value: money(net) },
    { label: "", value: "" },
    { label: "— Payment Methods —", value: "" },
  );
  for (const m of breakdown) totals.push({ label: `${m.label} (${m.transactionCount})`, value: money(m.amount) });
  if (groups.size) {
    totals.push({ label: "", value: "" }, { label: "— Staff Summary —", value: "" });
    for (const g of groups.values()) totals.push({ label: `${g.name} (${g.rows.length} tx)`, value: money(g.sales) });
  }

  const data: ReceiptData = {
    title: "DAILY SUMMARY",
    subtitle: input.label,
    footer: "End of Day Report — Keep for records",
    width: input.width,
    currencySymbol: input.currencySymbol ?? "£",
    lines,
    items,
    totals,
    config: {
      showShopName: true,
      showShopAddress: !!input.shopAddress,
      showShopPhone: !!input.shopPhone,
      showVatNumber: !!input.vatNumber,
      showStaffName: false,
      showPaymentMethod: false,
      showChangeDue: false,
      headerAlignment: "center",
    },
  };
  if (input.shopName) data.shopName = input.shopName;
  if (input.shopAddress) data.shopAddress = input.shopAddress;
  if (input.shopPhone) data.shopPhone = input.shopPhone;
  if (input.vatNumber) data.vatNumber = input.vatNumber;
  return data;
}
