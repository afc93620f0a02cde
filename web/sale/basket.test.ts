import { describe, expect, it } from "vitest";
import {
  quickCashAmounts,
  addStockItem,
  changeDue,
  changeLineQty,
  checkCashReceived,
  computeBasketTotals,
  computeLineBreakdown,
  editSplitAmount,
  exactCashAmount,
  isSplitValid,
  makeTradeInLine,
  rebalanceSplitLines,
  setLineProductName,
  splitLinesForMethodChoice,
  type BasketLine,
  type Promo,
} from "./basket";

function line(price: number, qty = 1, extra: Partial<BasketLine> = {}): BasketLine {
  return {
    id: `l-${price}-${qty}-${Math.random()}`,
    name: "Item",
    price,
    original_price: price,
    cost_price: 0,
    qty,
    source: "inventory",
    line_discount_type: null,
    line_discount_value: 0,
    ...extra,
  };
}

const trade = (amount: number, extra: Partial<BasketLine> = {}) => ({
  ...makeTradeInLine({ description: "Phone", amount, now: 1 }),
  ...extra,
});

type Row = {
  name: string;
  lines: BasketLine[];
  order?: ["fixed" | "percent", number];
  promo?: Promo;
  expect: Partial<Record<"subtotal" | "orderDiscount" | "promoDiscount" | "totalDiscount" | "vat" | "saleVat" | "total", number>>;
};

const rows: Row[] = [
  {
    name: "10.00 × 2 VAT included, 10 % off the order",
    lines: [line(10, 2)],
    order: ["percent", 10],
    expect: { subtotal: 20, orderDiscount: 2, total: 18, vat: 3 },
  },
  {
    name: "10.00 × 2 VAT added, 10 % off the order",
    lines: [line(10, 2, { tax_included: false })],
    order: ["percent", 10],
    expect: { total: 21.6, vat: 3.6 },
  },
  {
    name: "fixed order discount is capped at the sale lines",
    lines: [line(50), trade(20)],
    order: ["fixed", 60],
    expect: { orderDiscount: 50, total: -20 },
  },
  {
    name: "percent discount on a trade-in shrinks the credit",
    lines: [trade(20, { line_discount_type: "percent", line_discount_value: 10 })],
    expect: { total: -18 },
  },
  {
    name: "fixed discount larger than a trade-in leaves no charge",
    lines: [trade(20, { line_discount_type: "fixed", line_discount_value: 30 })],
    expect: { total: 0 },
  },
  {
    name: "fixed line discount",
    lines: [line(20, 2, { line_discount_type: "fixed", line_discount_value: 10 })],
    expect: { total: 30, totalDiscount: 10 },
  },
  {
    name: "percent line discount never below 0",
    lines: [line(20, 1, { line_discount_type: "percent", line_discount_value: 150 })],
    expect: { total: 0 },
  },
  {
    name: "fixed promo after order discount",
    lines: [line(100)],
    order: ["fixed", 10],
    promo: { type: "fixed", value: 5 },
    expect: { orderDiscount: 10, promoDiscount: 5, total: 85 },
  },
  { name: "percent promo", lines: [line(100)], promo: { type: "percent", value: 25 }, expect: { promoDiscount: 25, total: 75 } },
  {
    name: "percent promo held to its max discount",
    lines: [line(100)],
    promo: { type: "percent", value: 25, max_discount: 10 },
    expect: { promoDiscount: 10, total: 90 },
  },
  {
    name: "percent promo under its max discount",
    lines: [line(20)],
    promo: { type: "percent", value: 25, max_discount: 10 },
    expect: { promoDiscount: 5, total: 15 },
  },
  { name: "one 12.00 line VAT included", lines: [line(12)], expect: { total: 12, vat: 2 } },
  { name: "VAT on sales only with a trade-in", lines: [line(60), trade(24)], expect: { total: 36, saleVat: 10, vat: 6 } },
];

describe("basket totals", () => {
  it.each(rows)("$name", (row) => {
    const t = computeBasketTotals(row.lines, row.order?.[0] ?? null, row.order?.[1] ?? 0, row.promo ?? null, 20);
    for (const [k, v] of Object.entries(row.expect)) expect(t[k as keyof typeof t], k).toBeCloseTo(v as number, 6);
  });

  it("breaks lines down with the sale discount ratio and leaves trade-ins whole", () => {
    const lines = [line(40, 1, { tax_included: false }), trade(10)];
    const t = computeBasketTotals(lines, "percent", 50, null, 20);
    const [sale, credit] = computeLineBreakdown(lines, t.saleDiscountRatio, 20);
    expect(sale.lineTotal).toBeCloseTo(24, 6);
    expect(sale.lineVat).toBeCloseTo(4, 6);
    expect(credit.lineTotal).toBeCloseTo(-10, 6);
  });
});

describe("lines", () => {
  const item = { id: "item-1", item_name: "Case", retail_price: 20, cost_price: 5 };
  it.each([
    { typed: 15, qty: 1, price: 20, discount: 5, own: true },
    { typed: 15, qty: 2, price: 20, discount: 10, own: true },
    { typed: 25, qty: 1, price: 25, discount: 0, own: true },
    { typed: 20, qty: 1, price: 20, discount: 0, own: false },
  ])("typed $typed for $qty unit(s) of a 20.00 item", ({ typed, qty, price, discount, own }) => {
    const { line: l } = addStockItem([], item, { price: typed, qty, now: 7 });
    expect(l.price).toBe(price);
    expect(l.original_price).toBe(20);
    expect(l.line_discount_value).toBeCloseTo(discount, 6);
    expect(l.id).toBe(own ? "item-1-7" : "item-1");
  });

  it("merges catalogue-price lines and resets an overridden price on a quantity change", () => {
    let b = addStockItem([], item).basket;
    b = addStockItem(b, item).basket;
    expect(b).toHaveLength(1);
    expect(b[0].qty).toBe(2);
    const over = { ...b[0], price: 25 };
    const changed = changeLineQty([over], over.id, 1);
    expect(changed[0]).toMatchObject({ qty: 3, price: 20 });
    expect(changeLineQty(changed, over.id, -3)).toEqual([]);
  });
});

describe("naming a line's product", () => {
  const tile = { id: "t-1", name: "iPhone 12", displayName: "Phones — iPhone 12", fullPath: "Phones > iPhone 12" };
  const tileLine = line(100, 1, {
    id: "a",
    name: "iPhone 12",
    base_name: "iPhone 12",
    receipt_name: "Phones — iPhone 12",
    catalog_service_id: "t-1",
  });
  const plainLine = line(5, 1, { id: "a", name: "Cable", base_name: "Cable", receipt_name: "Cable" });
  it.each([
    {
      name: "a tile line with a detail",
      at: tileLine,
      tile,
      text: "  64GB Blue ",
      expect: { name: "64GB Blue", receipt_name: "Phones > iPhone 12 > 64GB Blue", product_detail: "64GB Blue" },
    },
    {
      name: "a tile line cleared again",
      at: { ...tileLine, name: "64GB", product_detail: "64GB" },
      tile,
      text: " ",
      expect: { name: "iPhone 12", receipt_name: "Phones — iPhone 12", product_detail: undefined },
    },
    { name: "a line without a tile", at: plainLine, tile: null, text: "USB-C 2m", expect: { name: "USB-C 2m", receipt_name: "USB-C 2m" } },
    { name: "a detail cut to 120 characters", at: plainLine, tile: null, text: "x".repeat(130), expect: { name: "x".repeat(120) } },
  ])("$name", ({ at, tile: t, text, expect: want }) => {
    const [named] = setLineProductName([at], "a", text, t);
    for (const [k, v] of Object.entries(want)) expect(named[k], k).toEqual(v);
  });
});

describe("payment", () => {
  it("splits 30.00 and moves the rest onto the balancing line", () => {
    const lines = editSplitAmount(splitLinesForMethodChoice([], 30), 0, 10, 30);
    expect(lines.map((l) => l.amount)).toEqual([10, 20]);
    expect(editSplitAmount(lines, 0, 25, 30).map((l) => l.amount)).toEqual([25, 5]);
    expect(editSplitAmount(lines, 1, 40, 30).map((l) => l.amount)).toEqual([0, 30]);
  });

  it("builds split lines for the amount due now, not the basket total", () => {
    expect(splitLinesForMethodChoice([], 30).map((l) => l.amount)).toEqual([30, 0]);
    const three = [
      { id: "a", method: "cash" as const, amount: 50 },
      { id: "b", method: "card" as const, amount: 40 },
      { id: "c", method: "transfer" as const, amount: 10 },
    ];
    expect(rebalanceSplitLines(three, 30).map((l) => l.amount)).toEqual([30, 0, 0]);
    expect(splitLinesForMethodChoice(three, 70).map((l) => l.amount)).toEqual([50, 20, 0]);
  });

  it.each([
    { sum: [10, 19.995], due: 30, valid: true },
    { sum: [10, 19.98], due: 30, valid: false },
    { sum: [15, 15.01], due: 30, valid: false },
  ])("split $sum against $due is valid: $valid", ({ sum, due, valid }) => {
    const lines = sum.map((amount, i) => ({ id: `s${i}`, method: "cash" as const, amount }));
    expect(isSplitValid(lines, due)).toBe(valid);
  });

  it.each([
    { total: 0.1 * 3, exact: 0.3 },
    { total: 12, exact: 12 },
    { total: 19.999, exact: 20 },
  ])("Exact for $total is $exact", ({ total, exact }) => {
    expect(exactCashAmount(total)).toBe(exact);
  });

  it("gives change only for cash and refuses too little cash", () => {
    expect(changeDue(20, 12, "cash")).toBe(8);
    expect(changeDue(20, 12, "card")).toBe(0);
    const fmt = (n: number) => `£${n.toFixed(2)}`;
    expect(checkCashReceived(null, 12, fmt)).toEqual({ ok: true, value: 12 });
    expect(checkCashReceived(20, 12, fmt)).toEqual({ ok: true, value: 20 });
    expect(checkCashReceived(10, 12, fmt)).toMatchObject({ ok: false });
  });
});

describe("quick cash amounts", () => {
  it.each<[string, number, number[]]>([
    ["GBP", 7, [10, 20, 50]],
    ["GBP", 12, [20, 50]],
    ["GBP", 50, [50, 60]],
    ["GBP", 78.46, [80, 100]],
    ["GBP", 251.94, [260, 300]],
    ["USD", 130, [150, 200]],
  ])("%s %d offers %j, each paying the total", (currency, total, amounts) => {
    expect(quickCashAmounts(currency, total)).toEqual(amounts);
    expect(amounts.every((n) => n >= total)).toBe(true);
  });
});
