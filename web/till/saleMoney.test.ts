// The money of a sale as the customer is told it and as it is stored: one
// rounding, lines that add up to the total, and the basket's own subtotal.
import { formatCurrency } from "../settings/formatting";
import { computeBasketTotals, type BasketLine } from "../sale/basket";
import { buildSaleRows, checkSale, type SaleInput } from "../sale/sale";
import { buildSaleReceiptData } from "./saleReceiptData";

function line(id: string, price: number, extra: Partial<BasketLine> = {}): BasketLine {
  return {
    id,
    name: id,
    price,
    original_price: price,
    cost_price: 0,
    qty: 1,
    tax_included: true,
    source: "service",
    line_discount_type: null,
    line_discount_value: 0,
    ...extra,
  };
}

function input(basket: BasketLine[], orderPercent = 0): SaleInput {
  return {
    shopId: "shop",
    staff: { id: "st", name: "Sam" },
    basket,
    orderDiscountType: orderPercent > 0 ? "percent" : null,
    orderDiscountValue: orderPercent,
    promo: null,
    vatRate: 20,
    method: "card",
    splitLines: [],
    cashTyped: null,
    gatewaysConfigured: false,
    terminalGatewayId: null,
    drawerSwitches: undefined,
    formatMoney: (n) => formatCurrency(n, "GBP"),
  };
}

type Row = { total_amount: number; subtotal: number; tax_amount: number; items: { line_total: number }[] };

const cases: { name: string; basket: BasketLine[]; orderPercent?: number; due: number; subtotal: number; lines: number[] }[] = [
  { name: "£0.50 with 33 % off the order", basket: [line("a", 0.5)], orderPercent: 33, due: 0.34, subtotal: 0.5, lines: [0.34] },
  { name: "£1.16 with 12.5 % off the order", basket: [line("a", 1.16)], orderPercent: 12.5, due: 1.02, subtotal: 1.16, lines: [1.02] },
  {
    name: "£2.01 with 50 % off: a half penny rounds up",
    basket: [line("a", 2.01)],
    orderPercent: 50,
    due: 1.01,
    subtotal: 2.01,
    lines: [1.01],
  },
  {
    name: "3 × £0.10 with 33.33 % off: the lines add up to the total",
    basket: [line("a", 0.1), line("b", 0.1), line("c", 0.1)],
    orderPercent: 33.33,
    due: 0.2,
    subtotal: 0.3,
    lines: [0.06, 0.07, 0.07],
  },
  {
    name: "£12.50 sold for £0.34: the subtotal stays the basket's",
    basket: [line("a", 12.5)],
    orderPercent: 97.32,
    due: 0.34,
    subtotal: 12.5,
    lines: [0.34],
  },
  {
    name: "£10.05 with 10 % off: the discount printed takes the subtotal to the total",
    basket: [line("a", 10.05)],
    orderPercent: 10,
    due: 9.05,
    subtotal: 10.05,
    lines: [9.05],
  },
  {
    name: "£10.05 less a 10 % line discount and 10 % off the order",
    basket: [line("a", 10.05, { line_discount_type: "percent", line_discount_value: 10 })],
    orderPercent: 10,
    due: 8.14,
    subtotal: 10.05,
    lines: [8.14],
  },
  { name: "£10.00 with VAT added", basket: [line("a", 10, { tax_included: false })], due: 12, subtotal: 10, lines: [12] },
  {
    name: "£2.675 with VAT added: the VAT printed takes the subtotal to the total",
    basket: [line("a", 2.675, { tax_included: false })],
    due: 3.21,
    subtotal: 2.68,
    lines: [3.21],
  },
  {
    name: "a sale with a trade-in credit: the credit line stays as it is",
    basket: [line("sale", 30), line("trade", -50, { line_kind: "trade_in" })],
    due: -20,
    subtotal: -20,
    lines: [30, -50],
  },
];

describe("the money of a sale", () => {
  it.each(cases)("$name", ({ basket, orderPercent, due, subtotal, lines }) => {
    const sale = input(basket, orderPercent);
    const check = checkSale(sale);
    if (!check.ok) throw new Error(check.error);
    expect(check.value.due).toBe(due);
    // What the basket and the cash panel show is what is charged.
    const totals = computeBasketTotals(basket, sale.orderDiscountType, sale.orderDiscountValue, null, 20);
    expect(formatCurrency(totals.total, "GBP")).toBe(formatCurrency(due, "GBP"));
    const [row] = buildSaleRows(sale, check.value.totals, check.value.due, check.value.cashReceived) as Row[];
    expect(row.total_amount).toBe(due);
    expect(row.subtotal).toBe(subtotal);
    expect(row.items.map((i) => i.line_total)).toEqual(lines);
    expect(Math.round(row.items.reduce((s, i) => s + i.line_total, 0) * 100)).toBe(Math.round(due * 100));
    // And what the receipt prints as the total.
    const receipt = buildSaleReceiptData(
      {
        receiptNumber: "R",
        completedAt: "2026-01-01T10:00:00Z",
        basket,
        totals: check.value.totals,
        due: check.value.due,
        method: "card",
        cashTyped: null,
        splitLines: [],
        staffName: null,
        vatRate: 20,
      },
      // The shop's settings as stored, with a column the receipt settings' type does not name.
      { currency_symbol: "£" } as never,
    );
    const printed = receipt.totals?.find((r) => r.label === "TOTAL" || r.label === "NET DUE TO CUSTOMER");
    expect(printed?.value).toBe(`£${Math.abs(due).toFixed(2)}`);
    // Subtotal less the discounts printed is the total printed, and the stored row agrees.
    const pence = (label: RegExp) =>
      (receipt.totals ?? [])
        .filter((r) => label.test(r.label))
        .reduce((sum, r) => sum + Math.round(Number(r.value.replace(/[£,]/g, "")) * 100), 0);
    const added = basket.some((l) => l.tax_included === false) ? pence(/^VAT/) : 0;
    expect(pence(/^Subtotal$/) + pence(/Discount|^Promo/) + added).toBe(Math.round(due * 100));
    // The stored row is typed by its store; the test reads the one money column it checks.
    const stored = row as unknown as { discount_amount: number };
    expect(Math.round(stored.discount_amount * 100)).toBe(0 - pence(/Discount|^Promo/));
    // Stored as printed: with VAT added to every price, subtotal less discounts plus VAT is the total.
    if (basket.every((l) => l.tax_included === false)) {
      expect(Math.round(row.tax_amount * 100)).toBe(pence(/^VAT/));
      expect(Math.round(row.subtotal * 100) - Math.round(stored.discount_amount * 100) + Math.round(row.tax_amount * 100)).toBe(
        Math.round(due * 100),
      );
    }
  });

  // 33.33 % off leaves a penny the rounded lines do not add up to; it goes to the largest line, the first of equal ones.
  it.each([
    { at: 0, prices: [2, 1, 1, 1], lines: [1.32, 0.67, 0.67, 0.67] },
    { at: 1, prices: [1, 2, 1, 1], lines: [0.67, 1.32, 0.67, 0.67] },
    { at: 2, prices: [1, 1, 2, 1], lines: [0.67, 0.67, 1.32, 0.67] },
    { at: 3, prices: [1, 1, 1, 2], lines: [0.67, 0.67, 0.67, 1.32] },
    { at: 0, prices: [1, 1, 1, 1], lines: [0.66, 0.67, 0.67, 0.67] },
  ])("puts the leftover penny on line $at of $prices", ({ prices, lines }) => {
    const sale = input(
      prices.map((p, i) => line(`l${i}`, p)),
      33.33,
    );
    const check = checkSale(sale);
    if (!check.ok) throw new Error(check.error);
    const [row] = buildSaleRows(sale, check.value.totals, check.value.due, check.value.cashReceived) as Row[];
    expect(row.items.map((i) => i.line_total)).toEqual(lines);
    expect(Math.round(lines.reduce((a, b) => a + b, 0) * 100)).toBe(Math.round(row.total_amount * 100));
  });

  it("gives two repairs paid together line totals and row totals that add up to the amount due", () => {
    const basket = [line("r1", 0.1, { repair_id: "r1" }), line("r2", 0.1, { repair_id: "r2" }), line("r3", 0.1, { repair_id: "r2" })];
    const sale = input(basket, 33.33);
    const check = checkSale(sale);
    if (!check.ok) throw new Error(check.error);
    const rows = buildSaleRows(sale, check.value.totals, check.value.due, check.value.cashReceived) as Row[];
    expect(rows).toHaveLength(2);
    const pence = (n: number) => Math.round(n * 100);
    expect(rows.reduce((s, r) => s + pence(r.total_amount), 0)).toBe(pence(check.value.due));
    for (const r of rows) expect(r.items.reduce((s, i) => s + pence(i.line_total), 0)).toBe(pence(r.total_amount));
  });
});
