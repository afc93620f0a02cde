import { describe, expect, it } from "vitest";
import { buildDailySummaryReceipt } from "./dailySummary";

const tx = (id: string, at: string, staff: [string, string] | null, total: number, type = "sale") => ({
  id,
  shop_id: "shop",
  type,
  receipt_number: id,
  created_at: `2026-12-15T${at}:00.000Z`,
  total_amount: total,
  tax_amount: total / 6,
  payment_method: "cash",
  staff_id: staff?.[0],
  staff_name: staff?.[1],
});
const rows = [tx("R2", "11:00", ["b", "Ben"], 20), tx("R1", "10:00", ["a", "Ana"], 30), tx("R3", "12:00", ["a", "Ana"], -5, "refund")];

describe("the daily summary", () => {
  it("lists each staff member's rows with subtotals when there are two of them", () => {
    const data = buildDailySummaryReceipt({ transactions: rows, label: "15 Dec", staffBreakdown: true, currencyCode: "GBP" });
    expect(data.items?.map((i) => [i.name, i.style, i.price])).toEqual([
      ["ANA", "header", 0],
      ["R1  [SALE]", "normal", 30],
      ["R3  [REF]", "normal", -5],
      ["Ana Subtotal", "subtotal", 25],
      ["BEN", "header", 0],
      ["R2  [SALE]", "normal", 20],
      ["Ben Subtotal", "subtotal", 20],
    ]);
    expect(data.totals?.map((t) => t.label)).toEqual([
      "Sales",
      "Refunds",
      "VAT",
      "NET TOTAL",
      "",
      "— Payment Methods —",
      "Cash (3)",
      "",
      "— Staff Summary —",
      "Ana (2 tx)",
      "Ben (1 tx)",
    ]);
    expect(data.totals?.find((t) => t.label === "Refunds")?.value).toBe("-£5.00");
  });

  it("lists the rows plainly for one staff member", () => {
    const data = buildDailySummaryReceipt({ transactions: [rows[1]], label: "15 Dec", staffBreakdown: true, currencyCode: "GBP" });
    expect(data.items).toEqual([{ name: "R1  Ana  [SALE]", qty: 1, price: 30, style: "normal" }]);
    expect(data).toMatchObject({
      title: "DAILY SUMMARY",
      subtitle: "15 Dec",
      footer: "End of Day Report — Keep for records",
      currencySymbol: "£",
    });
  });
});
