import { describe, expect, it } from "vitest";
import { computeBasketTotals, type BasketLine, type SplitLine } from "../sale/basket";
import { receiptDateTime } from "../sale/receiptData";
import { buildSaleReceiptData, type SaleReceiptInput } from "./saleReceiptData";

const settings = { shop_name: "Corner Fix", currency_code: "GBP", vat_rate: 20 };

function line(over: Partial<BasketLine>): BasketLine {
  const price = over.price ?? 10;
  return {
    id: over.name ?? "item",
    name: "Item",
    price,
    original_price: price,
    cost_price: 0,
    qty: 1,
    source: "inventory",
    line_discount_type: null,
    line_discount_value: 0,
    ...over,
  };
}

function sale(basket: BasketLine[], over: Partial<SaleReceiptInput> = {}): SaleReceiptInput {
  const totals = computeBasketTotals(basket, null, 0, null, 20);
  return {
    receiptNumber: "RCP-260512-ab12",
    completedAt: "2026-05-12T14:30:00Z",
    basket,
    totals,
    due: Math.round(totals.total * 100) / 100,
    method: "cash",
    cashTyped: null,
    splitLines: [],
    staffName: "Alex Morgan",
    vatRate: 20,
    ...over,
  };
}

const rows = (list: { label: string; value: string }[] | undefined) => Object.fromEntries((list ?? []).map((r) => [r.label, r.value]));

describe("the receipt of a sale at completion", () => {
  it("prints a cash sale of 12.00 with 20.00 typed", () => {
    const data = buildSaleReceiptData(sale([line({ name: "Case", price: 12 })], { cashTyped: 20 }), settings);
    expect(data).toMatchObject({
      title: "RECEIPT",
      ticketNumber: "RCP-260512-ab12",
      barcodeData: "RCP-260512-ab12",
      paymentMethod: "Cash",
      cashReceived: 20,
      changeDue: 8,
      openCashDrawer: false,
    });
    expect(data.date).toBe(receiptDateTime("2026-05-12T14:30:00Z"));
    expect(rows(data.totals)).toEqual({ Subtotal: "£12.00", "VAT @ 20% (included in prices)": "£2.00", TOTAL: "£12.00" });
    expect(data.items).toEqual([{ name: "Case", qty: 1, price: 12, line_total: 12, tax_included: true }]);
    expect(data.lines).toEqual([{ label: "Staff", value: "Alex Morgan" }]);
  });

  it("prints a trade-in of 50.00 against a sale of 30.00 paid by card", () => {
    const basket = [line({ name: "Phone", price: 30 }), line({ name: "Trade-in", price: -50, line_kind: "trade_in" })];
    const data = buildSaleReceiptData(sale(basket, { method: "card" }), settings);
    expect(data.title).toBe("TRADE-IN / REFUND RECEIPT");
    expect(data.lines?.[0]).toEqual({ label: "Paid to customer", value: "£20.00" });
    expect(rows(data.totals)).toMatchObject({ "VAT @ 20% (sales)": "£5.00", "Net VAT": "-£3.33", "NET DUE TO CUSTOMER": "£20.00" });
    expect(data.refundDue).toBe(20);
    expect(data.cashReceived).toBeUndefined();
    expect(data.items?.[1]).toMatchObject({ line_kind: "trade_in", style: "normal", line_total: -50 });
  });

  it("notes discounts, mixed VAT kinds, orders and hidden repair parts on the rows", () => {
    const basket = [
      line({ name: "Cable", price: 10, qty: 2, line_discount_type: "percent", line_discount_value: 10 }),
      line({ name: "Case", price: 10, line_discount_type: "fixed", line_discount_value: 2, tax_included: false, note: " gift " }),
      line({ name: "Screen", price: 40, to_order: true }),
      line({ name: "Screen part", price: 0, hide_price: true, display_amount: 25 }),
    ];
    const data = buildSaleReceiptData(sale(basket), { ...settings, receipt_staff_name_format: "first" });
    expect(data.items?.map((i) => [i.note, i.taxNote, i.line_total])).toEqual([
      ["10% off (was £20.00)", "inc VAT", 18],
      ["gift · Discount −£2.00 (was £10.00)", "ex VAT", 8],
      ["To order", "inc VAT", 40],
      [undefined, undefined, 0],
    ]);
    expect(data.items?.[3]).toMatchObject({ hide_price: true, style: "repair_detail", display_amount: 25, price: 0 });
    expect(rows(data.totals)["Item Discounts"]).toBe("-£4.00");
    expect(Object.keys(rows(data.totals))).toContain("VAT @ 20% (mixed inc/ex)");
    expect(data.lines).toEqual([{ label: "Staff", value: "Alex" }]);
  });

  it("shows a repair's earlier deposit and what is left, and a split payment's parts", () => {
    const basket = [line({ name: "Balance", price: 70, repair_id: "r1" })];
    const split: SplitLine[] = [
      { id: "a", method: "cash", amount: 20 },
      { id: "b", method: "card", amount: 50 },
    ];
    const data = buildSaleReceiptData(
      sale(basket, {
        method: "mixed",
        splitLines: split,
        repair: { id: "r1", ticket_number: "TKT-1", quoted_price: 100, deposit_amount: 30, amount_paid: 30 },
      }),
      settings,
    );
    expect(data.lines).toContainEqual({ label: "Linked Repair", value: "TKT-1" });
    const labels = (data.totals ?? []).map((r) => `${r.label}=${r.value}`);
    expect(labels.slice(2)).toEqual([
      "Job total=£100.00",
      "Previous deposit=£30.00",
      "This payment=£70.00",
      "TOTAL=£70.00",
      "Balance remaining=£0.00 (paid in full)",
    ]);
    expect(data).toMatchObject({
      mixedCash: 20,
      mixedCard: 50,
      splitParts: [
        { label: "Cash", amount: 20 },
        { label: "Card", amount: 50 },
      ],
    });
  });

  it("says what is still owed after a first deposit on a repair", () => {
    const basket = [line({ name: "Deposit", price: 30, repair_id: "r1", source: "service" })];
    const data = buildSaleReceiptData(sale(basket, { repair: { id: "r1", ticket_number: "TKT-2", quoted_price: 120 } }), settings);
    expect(rows(data.totals)).toMatchObject({ "Job total": "£120.00", TOTAL: "£30.00", "Balance remaining": "£90.00" });
  });
});
