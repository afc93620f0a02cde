import { describe, expect, it } from "vitest";
import { toTransactionLine } from "../sale/sale";
import { bundlePresets, type BundleRule } from "../settings/staffPerformance";
import { repairBalanceLines, type TillRepair } from "../till/repairBasket";
import {
  buildLeaderboard,
  commissionRulesFromStock,
  commissionRulesFromTiles,
  computeStaffRevenue,
  matchBundleRules,
  matchCommission,
  matchCommissionRules,
  summarizeCommissionByStaff,
  targetProgress,
  withoutBundleOverlap,
  type RepairRow,
  type Tx,
} from "./commission";
import type { Period } from "./periods";

const period: Period = { start: new Date("2026-03-01T00:00:00Z"), end: new Date("2026-03-31T23:59:59Z") };
const AT = "2026-03-10T10:00:00Z";
const R1 = "11111111-1111-4111-8111-111111111111";

const glassItem = (over: Record<string, unknown> = {}) => ({
  inventory_id: "inv-glass",
  name: "iPhone 13 tempered glass",
  category: "Tempered Glass",
  qty: 1,
  price: 10,
  item_kind: "accessory",
  added_at: AT,
  added_by_staff_id: "tech",
  added_by_staff_name: "Sam",
  ...over,
});
const repair = (items: Record<string, unknown>[], over: Partial<RepairRow> = {}): RepairRow => ({
  id: R1,
  created_at: AT,
  staff_id: "tech",
  repair_items: [
    { name: "Screen", category: "Repair", item_kind: "repair", qty: 1, price: 40, added_at: AT, added_by_staff_id: "tech" },
    ...items,
  ],
  ...over,
});
const payment = (total: number, lines: Record<string, unknown>[] = [], over: Partial<Tx> = {}): Tx => ({
  id: "tx-pay",
  type: "sale",
  staff_id: "till",
  staff_name: "Alex",
  created_at: AT,
  receipt_number: "R-100",
  repair_id: R1,
  total_amount: total,
  items: [
    { id: R1, name: "Repair: Screen", line_total: total - lines.reduce((s, l) => s + Number(l.line_total ?? 0), 0), repair_id: R1 },
    ...lines,
  ],
  ...over,
});
const glassLine = (over: Record<string, unknown> = {}) => ({
  id: "inv-glass",
  source: "inventory",
  name: "iPhone 13 tempered glass",
  category: "Tempered Glass",
  qty: 1,
  line_total: 10,
  ...over,
});
const caseLine = { id: "inv-case", source: "inventory", name: "Clear case", category: "Cases", qty: 1, line_total: 8 };
const phoneBundle = (over: Partial<BundleRule> = {}): BundleRule[] => [{ ...bundlePresets()[0], id: "b1", ...over }];

/** The lines the till stores when the repair's balance is paid there, made as the till makes them. */
function paidAtTill(r: RepairRow): Record<string, unknown>[] {
  // The repair as the back-end row the till reads it from, of which the balance lines take a few columns.
  const made = repairBalanceLines(r as unknown as TillRepair, [], {
    layout: "itemized",
    category: "Repair",
    txs: [],
    // Only the columns the balance line reads of a stock item.
    stock: new Map([["inv-glass", { id: "inv-glass", item_name: "Tempered glass", retail_price: 10, cost_price: 2 } as never]]),
    now: 1_765_000_000_000,
    random: () => "ab12c",
  });
  return made.lines.map((l) => ({ ...toTransactionLine(l, l.price * l.qty, l.price * l.qty) }));
}
const tillSale = (r: RepairRow): Tx => {
  const items = paidAtTill(r);
  return payment(
    items.reduce((s, l) => s + Number(l.line_total), 0),
    [],
    { repair_id: r.id, items },
  );
};
/** A refund of the sale's lines matching `pick`, keyed in by a third person. */
const refundOf = (sale: Tx, pick: (l: Record<string, unknown>) => boolean): Tx => ({
  id: "tx-ref",
  type: "refund",
  staff_id: "third",
  staff_name: "Kim",
  created_at: AT,
  receipt_number: "R-101",
  original_transaction_id: sale.id,
  repair_id: sale.repair_id,
  items: (sale.items as Record<string, unknown>[]).filter(pick).map((l) => ({ ...l, line_kind: "refund" })),
});
const isGlass = (l: Record<string, unknown>) => String(l.name).includes("glass");
/** Commission per staff member from the product rules. */
function productTotals(rules: ReturnType<typeof commissionRulesFromStock>, repairs: RepairRow[], txs: Tx[]) {
  const all = [...matchCommissionRules(rules, [], repairs, txs, period).values()].flat();
  return Object.fromEntries(summarizeCommissionByStaff(all).map((s) => [s.staffId, s.commission]));
}
const percentRule = (rate: number) =>
  commissionRulesFromStock([
    { id: "inv-glass", item_name: "Tempered glass", commissionable: true, commission_type: "percent", commission_rate: rate },
  ]);

/** Commission per staff member from the bundle rules, trigger and bonus together. */
function bundleTotals(bundles: BundleRule[], repairs: RepairRow[], txs: Tx[]): Record<string, number> {
  const all = [...matchBundleRules(bundles, [], [], repairs, txs, period).values()].flat();
  return Object.fromEntries(summarizeCommissionByStaff(all).map((s) => [s.staffId, s.commission]));
}

const glassRule = commissionRulesFromStock([
  { id: "inv-glass", item_name: "iPhone 13 tempered glass", commissionable: true, commission_type: "fixed", commission_fixed_amount: 2 },
]);
const chargerRule = commissionRulesFromTiles([
  { id: "t-chargers", name: "Chargers", commissionable: true, commission_type: "percent", staff_commission_rate: 10 },
  { id: "t-usb", name: "USB-C", parent_id: "t-chargers" },
]);
const tiles = [
  { id: "t-chargers", name: "Chargers" },
  { id: "t-usb", name: "USB-C", parent_id: "t-chargers" },
];

describe("commission rules", () => {
  it.each<[string, () => unknown, unknown]>([
    // Revenue buckets.
    [
      "a £20 refund on a repair-linked sale lowers the cashier's repair figures by £20",
      () => {
        const sale = payment(60, [glassLine({ line_total: 20, repair_id: R1 })]);
        const refund: Tx = {
          id: "tx-ref",
          type: "refund",
          staff_id: "till",
          created_at: AT,
          repair_id: R1,
          items: [{ name: "Repair: Screen", line_total: 20, repair_id: R1 }],
        };
        const r = computeStaffRevenue([sale, refund], period).get("till")!;
        return [r.repair_labour, r.repair_accessories, r.retail, r.total];
      },
      [20, 20, 0, 40],
    ],
    [
      "warranty claims, sales without staff and sales outside the period count nowhere",
      () =>
        computeStaffRevenue(
          [
            payment(50, [], { type: "warranty_claim" }),
            payment(50, [], { staff_id: null }),
            payment(50, [], { created_at: "2026-04-02T10:00:00Z" }),
          ],
          period,
        ).size,
      0,
    ],
    [
      "a category column for Case also sums Cases and Phone cases",
      () => {
        const sale: Tx = {
          id: "s",
          type: "sale",
          staff_id: "till",
          created_at: AT,
          items: [{ ...caseLine, category: "Cases" }, { ...caseLine, category: "Phone cases", line_total: 5 }, glassLine()],
        };
        const [row] = buildLeaderboard(
          [{ id: "till", name: "Alex" }],
          [],
          [sale],
          [{ id: "c", label: "Case", kind: "category", categories: ["Case"] }],
          period,
        );
        return row.stats.columnAmounts.c;
      },
      13,
    ],
    [
      "leaderboard counts bookings, items added and payments, and ranks by total",
      () =>
        buildLeaderboard(
          [
            { id: "tech", name: "Sam" },
            { id: "till", name: "Alex" },
          ],
          [repair([glassItem({ qty: 2 })])],
          [payment(60)],
          [
            { id: "b", label: "Booked", kind: "booked" },
            { id: "i", label: "Items", kind: "items_added" },
            { id: "p", label: "Payments", kind: "payments" },
          ],
          period,
        ).map((r) => [r.staffId, r.stats.columnAmounts, r.stats.items_added_value]),
      [
        ["till", { b: 0, i: 0, p: 1 }, 0],
        ["tech", { b: 1, i: 3, p: 0 }, 60],
      ],
    ],

    // Per-product commission.
    // A ticket's product paid at the till, as the till stores the line: once, for the technician.
    [
      "a glass on the ticket paid at the till by a cashier pays the technician only",
      () => productTotals(glassRule, [repair([glassItem()])], [tillSale(repair([glassItem()]))]),
      { tech: 2 },
    ],
    [
      "the same from a line stored before the till kept the ticket's key (its id only)",
      () => {
        const sale = tillSale(repair([glassItem()]));
        const items = (sale.items as Record<string, unknown>[]).map(({ inventory_id: _, ...l }) => l);
        return productTotals(glassRule, [repair([glassItem()])], [{ ...sale, items }]);
      },
      { tech: 2 },
    ],
    [
      "a refund by a third person takes the ticket's product back from the technician",
      () => {
        const sale = tillSale(repair([glassItem()]));
        return productTotals(glassRule, [repair([glassItem()])], [sale, refundOf(sale, isGlass)]);
      },
      { tech: 0 },
    ],
    [
      "a refund by a third person takes a till-only product back from the sale's cashier",
      () => {
        const sale = payment(60, [glassLine({ repair_id: R1 })]);
        return productTotals(glassRule, [repair([])], [sale, refundOf(sale, isGlass)]);
      },
      { till: 0 },
    ],
    [
      "an exchange's returned glass is taken back from the earner, not paid again",
      () => {
        const sale = payment(60, [glassLine({ repair_id: R1 })]);
        const swap: Tx = {
          ...refundOf(sale, isGlass),
          id: "tx-swap",
          type: "exchange",
          items: [{ ...glassLine({ repair_id: R1, line_total: -10 }), line_kind: "exchange_return" }],
        };
        return productTotals(glassRule, [repair([])], [sale, swap]);
      },
      { till: 0 },
    ],
    // Percent commission rounds half a penny up, through binary fractions.
    ...(
      [
        [10, 1.45, 0.15],
        [10, 0.05, 0.01],
        [1, 100.5, 1.01],
        [15, 6.7, 1.01],
      ] as const
    ).map(([rate, price, expected]): [string, () => unknown, unknown] => [
      `${rate} % of £${price} is £${expected}`,
      () => productTotals(percentRule(rate), [repair([])], [payment(40 + price, [glassLine({ repair_id: R1, line_total: price })])]).till,
      expected,
    ]),
    // Only the fields the rule reads of a match; a match also carries the sale's staff and time.
    ["fixed commission is per unit", () => matchCommission({ qty: 3, lineTotal: 30, rule: glassRule[0] } as never), 6],
    ["percent commission is of the line", () => matchCommission({ qty: 1, lineTotal: 25, rule: chargerRule[0] } as never), 2.5],
    [
      "a product on the ticket counts for its adder, not again when it is paid at the till",
      () => {
        const m = matchCommissionRules(glassRule, [], [repair([glassItem()])], [payment(50, [glassLine({ repair_id: R1 })])], period);
        return m.get("inv-glass")!.map((x) => [x.staffId, x.qty, x.receiptNumber]);
      },
      [["tech", 1, "R-100"]],
    ],
    [
      "a sub-tile line matches its parent tile's rule; retail-only sales earn no product commission",
      () => {
        const linked = payment(70, [{ id: "usb-1", catalog_service_id: "t-usb", name: "USB-C cable", line_total: 20 }]);
        const retail: Tx = {
          id: "r",
          type: "sale",
          staff_id: "till",
          created_at: AT,
          receipt_number: "R-2",
          items: [{ catalog_service_id: "t-usb", name: "USB-C cable", line_total: 20 }],
        };
        return summarizeCommissionByStaff(matchCommissionRules(chargerRule, tiles, [], [linked, retail], period).get("t-chargers")!);
      },
      [{ staffId: "till", name: "Alex", units: 1, revenue: 20, commission: 2 }],
    ],
    [
      "a product rule that a bundle already pays for is dropped",
      () => withoutBundleOverlap([...glassRule, ...chargerRule], phoneBundle(), tiles).map((r) => r.id),
      ["t-chargers"],
    ],

    // Repair accessory bundles.
    [
      "two glasses on one job, once per sale: £1",
      () => bundleTotals(phoneBundle(), [repair([glassItem({ qty: 2 })])], [payment(60)]),
      { tech: 1 },
    ],
    [
      "two glasses on one job, per unit with no maximum: £2",
      () => bundleTotals(phoneBundle({ commission_per_unit: true }), [repair([glassItem({ qty: 2 })])], [payment(60)]),
      { tech: 2 },
    ],
    [
      "per unit up to the job's maximum",
      () =>
        bundleTotals(
          phoneBundle({ commission_per_unit: true, trigger_max_units_per_sale: 1 }),
          [repair([glassItem({ qty: 2 })])],
          [payment(60)],
        ),
      { tech: 1 },
    ],
    [
      "glass on the ticket by the technician, case sold at the till: both paired, each credited to who added it",
      () => bundleTotals(phoneBundle(), [repair([glassItem()])], [payment(58, [{ ...caseLine, repair_id: R1 }])]),
      { tech: 1, till: 0.5 },
    ],
    [
      "a case alone earns no bonus",
      () =>
        bundleTotals(
          phoneBundle(),
          [repair([{ ...glassItem(), name: "Clear case", category: "Cases", inventory_id: "inv-case" }])],
          [payment(50)],
        ),
      {},
    ],
    [
      "a repair not fully paid (£49.97 of £50) earns nothing",
      () => bundleTotals(phoneBundle(), [repair([glassItem()])], [payment(49.97)]),
      {},
    ],
    ["a repair paid £49.99 of £50 counts", () => bundleTotals(phoneBundle(), [repair([glassItem()])], [payment(49.99)]), { tech: 1 }],
    [
      "a refund of the paying sale, by a third person, takes the glass back from the technician who earned it",
      () =>
        bundleTotals(
          phoneBundle(),
          [repair([glassItem()])],
          [
            payment(50),
            { id: "ref", type: "refund", staff_id: "third", created_at: AT, original_transaction_id: "tx-pay", items: [glassLine()] },
          ],
        ),
      { tech: 0 },
    ],
    [
      "a retail-only refund of a glass and case sale reverses nothing",
      () => {
        const retail: Tx = {
          id: "r",
          type: "sale",
          staff_id: "till",
          created_at: AT,
          receipt_number: "R-2",
          items: [glassLine(), caseLine],
        };
        return bundleTotals(
          phoneBundle(),
          [],
          [
            retail,
            { id: "ref", type: "refund", staff_id: "till", created_at: AT, original_transaction_id: "r", items: [glassLine(), caseLine] },
          ],
        );
      },
      {},
    ],
    ["a disabled bundle earns nothing", () => bundleTotals(phoneBundle({ enabled: false }), [repair([glassItem()])], [payment(50)]), {}],

    // Targets.
    [
      "target 0 shows 100 % for any count of 1 or more",
      () =>
        targetProgress(
          { metric_type: "inventory_category", target_id: "Cases", target_value: 0 },
          [],
          [{ id: "s", type: "sale", staff_id: "till", created_at: AT, items: [caseLine] }],
          period,
        ),
      [{ staffId: "till", count: 1, percent: 100 }],
    ],
    [
      "repair items count for their adder against the target",
      () =>
        targetProgress(
          { metric_type: "repair_item_category", target_id: "Tempered Glass", target_value: 4 },
          [repair([glassItem({ qty: 3 })])],
          [],
          period,
        ),
      [{ staffId: "tech", count: 3, percent: 75 }],
    ],
  ])("%s", (_name, run, expected) => {
    expect(run()).toEqual(expected);
  });
});
