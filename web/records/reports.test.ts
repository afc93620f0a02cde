import { describe, expect, it } from "vitest";
import type { StoredTransaction } from "../transactions/transactionLoading";
import { reportCsv, reportFigures, reportPeriod, tabSummaryReceipt, turnaroundText } from "./reports";

const period = reportPeriod(new Date(2026, 2, 10, 15));
const at = (h: number) => new Date(2026, 2, 10, h).toISOString();
const tx = (extra: Record<string, unknown>) =>
  ({ id: String(Math.random()), shop_id: "shop", type: "sale", created_at: at(10), items: [], ...extra }) as StoredTransaction;

const transactions = [
  tx({
    type: "sale",
    staff_id: "s1",
    subtotal: 82.5,
    tax_amount: 16.5,
    total_amount: 99,
    discount_amount: 1,
    items: [{ cost_price: 33, qty: 2 }],
  }),
  tx({ type: "repair_payment", total_amount: 60, tax_amount: 10 }),
  // A refund stored with a negative total.
  tx({ type: "refund", total_amount: -20, tax_amount: -3.33 }),
  tx({ type: "sale", created_at: new Date(2026, 2, 9, 10).toISOString(), total_amount: 500 }),
];
const repairs = [
  {
    id: "r1",
    created_at: at(9),
    status: "ready",
    final_price: 60,
    staff_id: "s2",
    repair_items: [{ added_by_staff_id: "s3", qty: 2, price: 5 }],
  },
  { id: "r2", created_at: at(11), status: "warranty_return", final_price: 0, extras: { case: { value: true, staff_id: "s3" } } },
];
const staff = [
  { id: "s1", name: "Alex Morgan", role: "manager" },
  { id: "s2", first_name: "Sam", last_name: "Patel", role: "technician" },
  { id: "s3", name: "Jo Reed", role: "sales" },
  { id: "s4", name: "Idle", role: "sales" },
];
const inventory = [
  { id: "i1", item_name: "Case", category: "Cases", stock_level: 3, cost_price: 2, retail_price: 10 },
  { id: "i2", item_name: "Cable", category: "Cables", stock_level: 0, cost_price: 1, retail_price: 5 },
];
const f = reportFigures({ transactions, repairs, inventory, staff, period });

describe("the day's report", () => {
  it("adds up the sales cards: a negative refund counts by its size in Refunds and as it is in Net", () => {
    expect(f.sales).toEqual({ count: 3, gross: 82.5, vat: 23.17, net: 139, sales: 99, repairs: 60, refunds: 20, discounts: 1 });
  });

  it.each([
    ["prices with VAT inside", { subtotal: 120, tax_amount: 20, total_amount: 120 }, 100],
    ["a discounted sale", { subtotal: 50, discount_amount: 5, tax_amount: 7.5, total_amount: 45 }, 37.5],
    ["prices with VAT added", { subtotal: 82.5, tax_amount: 16.5, total_amount: 99 }, 82.5],
  ])("Gross (ex VAT) holds no VAT: %s", (_name, sale, gross) => {
    const one = reportFigures({ transactions: [tx(sale)], repairs: [], inventory: [], staff: [], period });
    expect([one.sales.gross, Number(reportCsv("sales", one, period.label).text.split(/\r?\n/)[1].split(",")[5])]).toEqual([gross, gross]);
  });

  it("shows 0.0h turnaround when nothing was collected, and counts warranty returns", () => {
    expect(f.repairCards).toEqual({ count: 2, revenue: 60, avgTurnaroundHours: 0, warrantyReturns: 1 });
    expect(turnaroundText(f.repairCards.avgTurnaroundHours)).toBe("0.0h");
    expect(turnaroundText(26 / 3)).toBe("8.7h");
  });

  it("values every stock item, sold or not", () => {
    expect(f.stockCards).toEqual({ items: 2, cost: 6, retail: 30, profit: 24 });
  });

  it("lists staff with revenue or any count, a member with only repair add-ons too", () => {
    expect(
      f.staff.map((s) => [s.staff_name, s.sale_count, s.repair_count, s.repair_addons_count, s.repair_addons_value, s.total_revenue]),
    ).toEqual([
      ["Alex Morgan", 1, 0, 0, 0, 99],
      ["Sam Patel", 0, 1, 0, 0, 60],
      ["Jo Reed", 0, 0, 3, 10, 0],
    ]);
  });

  it("works the profit margin in whole pence: revenue 99 and cost 66 is 33.3%", () => {
    expect(f.profit).toMatchObject({ revenue: 99, cost: 66, grossProfit: 33, margin: 33.3, count: 1, avgPerSale: 99 });
    expect(f.profit.lines[0].margin).toBe(33.3);
  });

  it("prints a tab's summary and names its CSV by the period", () => {
    const money = (n: number) => `£${n.toFixed(2)}`;
    const receipt = tabSummaryReceipt("profit", f, { name: "Demo", width: "80mm", currencySymbol: "£" }, period.label, money)!;
    expect([receipt.title, receipt.totals]).toEqual(["Profit Report", [{ label: "Margin", value: "33.3%" }]]);
    expect(
      tabSummaryReceipt(
        "repairs",
        reportFigures({ transactions, repairs: [], inventory, staff, period }),
        { name: "D", width: "80mm", currencySymbol: "£" },
        "",
        money,
      ),
    ).toBeNull();
    const csv = reportCsv("profit", f, period.label, new Date("2026-03-10T12:00:00Z"));
    expect(csv.filename).toBe("HalvorinePOS_Profit_Today:_10_Mar_2026_—_10_Mar_2026_2026-03-10.csv");
    expect(csv.text.split("\n")[0]).toBe("Date,Receipt,Revenue,Cost,Profit,Margin %");
  });
});
