import { describe, expect, it } from "vitest";
import { buildNetReceiptData, type TransactionRow } from "./receiptData";
import { lineQtyLeft, netRemaining, netTransactionAfterRefunds, refundedAmountByLine } from "./refunds";

const sale: TransactionRow = {
  id: "s1",
  type: "sale",
  receipt_number: "RCP-260512-ab12",
  subtotal: 40,
  tax_amount: 6.67,
  discount_amount: 2,
  promo_discount_amount: 0,
  total_amount: 40,
  items: [
    { id: "cable", name: "Cable", qty: 2, unit_price: 10, line_total: 20 },
    { id: "case", name: "Case", qty: 1, unit_price: 10, line_total: 10 },
    { id: "glass", name: "Glass", qty: 1, unit_price: 10, line_total: 10, repair_id: "r1" },
    { id: "part", name: "Screen part", qty: 1, unit_price: 0, line_total: 0, hide_price: true, repair_id: "r1" },
  ],
};
const refund = (receipt: string | null, items: TransactionRow["items"]): TransactionRow => ({
  id: `ref-${receipt}`,
  type: "refund",
  receipt_number: receipt,
  total_amount: -(items ?? []).reduce((s, l) => s + (l.line_total ?? 0), 0),
  items,
});

describe("the sale after its refunds", () => {
  it.each([
    [
      "one of two units back leaves one unit and 10.00",
      [refund("RCP-1", [{ id: "cable", name: "Cable", qty: 1, line_total: 10 }])],
      { Cable: { qty: 1, line_total: 10, unit_price: 10 }, Case: { qty: 1, line_total: 10 } },
      30,
    ],
    [
      "a partial 4.00 on a 10.00 line leaves 6.00 and the unit",
      [refund("RCP-2", [{ id: "case", name: "Case", qty: 1, unit_price: 4, line_total: 4 }])],
      { Case: { qty: 1, line_total: 6, unit_price: 6 } },
      36,
    ],
    [
      "a fully refunded repair line takes its unpriced part with it",
      [refund("RCP-3", [{ id: "glass", name: "Glass", qty: 1, line_total: 10, repair_id: "r1" }])],
      { Glass: undefined, "Screen part": undefined, Cable: { qty: 2, line_total: 20 } },
      30,
    ],
  ])("%s", (_name, refunds, lines, net) => {
    const out = netTransactionAfterRefunds(sale, refunds);
    const byName = new Map((out.items ?? []).map((l) => [l.name, l]));
    for (const [name, want] of Object.entries(lines)) {
      if (want === undefined) expect(byName.has(name), name).toBe(false);
      else expect(byName.get(name)).toMatchObject(want);
    }
    expect(out.total_amount).toBe(net);
    expect(out.subtotal).toBe(Math.round(40 * (net / 40) * 100) / 100);
    expect(out.tax_amount).toBe(Math.round(6.67 * (net / 40) * 100) / 100);
    expect(out.discount_amount).toBe(Math.round(2 * (net / 40) * 100) / 100);
  });

  it("keeps a repair's unpriced part while a priced line of that repair is left", () => {
    const out = netTransactionAfterRefunds(sale, [refund("RCP-4", [{ id: "case", name: "Case", qty: 1, line_total: 10 }])]);
    expect(out.items?.map((l) => l.name)).toEqual(["Cable", "Glass", "Screen part"]);
  });

  it("counts units left by value, and a sale without lines by its totals", () => {
    const refunded = refundedAmountByLine([refund("R", [{ id: "cable", name: "Cable", qty: 1, line_total: 10 }])]);
    expect(lineQtyLeft(sale.items![0], refunded)).toBe(1);
    expect(lineQtyLeft(sale.items![1], refunded)).toBe(1);
    const bare: TransactionRow = { id: "b", type: "sale", total_amount: 25, items: [] };
    expect(netRemaining(bare, [{ id: "x", type: "refund", total_amount: -10 }])).toBe(15);
  });
});

describe("the net receipt", () => {
  const settings = { shop_name: "Corner Fix", currency_code: "GBP" };
  it.each([
    [[], undefined],
    [
      [
        refund("RCP-1", [{ id: "case", name: "Case", qty: 1, line_total: 10 }]),
        refund("RCP-2", [{ id: "cable", name: "Cable", qty: 1, line_total: 10 }]),
      ],
      "Net after refund(s): RCP-1, RCP-2",
    ],
    [[refund(null, [{ id: "case", name: "Case", qty: 1, line_total: 10 }])], "Net after 1 refund(s)"],
  ])("with %# refunds says %s", (refunds, adjusted) => {
    const data = buildNetReceiptData(sale, refunds, settings);
    expect(data.lines?.find((l) => l.label === "Adjusted")?.value).toBe(adjusted);
    if (refunds.length) expect(data.totals?.at(-1)?.value).not.toBe("£40.00");
  });
});
