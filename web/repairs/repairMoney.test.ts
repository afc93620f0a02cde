import {
  repairAmountPaid,
  transactionAmountForRepair,
  indexTransactionsByRepair,
  dedupeTransactionsByReceipt,
  primaryRepairIdOfTransaction,
} from "../sale/repairLines";
import {
  batchTotals,
  isRepairCategoryName,
  quoteSummaryLines,
  receiptBalanceDue,
  repairGrandTotal,
  repairLineAmount,
  repairTotals,
} from "./repairMoney";
import { reconciledAmountPaid, splitDeposit, depositTillAddress } from "./repairPayments";
import type { Repair } from "./repairRecord";

const R = "5e3d0000-0000-4000-8000-0000000000a1";
const OTHER = "5e3d0000-0000-4000-8000-0000000000b2";
const work = (price: number, extra: Record<string, unknown> = {}) => ({ name: "Screen", qty: 1, price, item_kind: "repair", ...extra });
const accessory = (price: number, extra: Record<string, unknown> = {}) => ({
  name: "Glass",
  qty: 1,
  price,
  item_kind: "accessory",
  ...extra,
});
const pay = (amount: number, extra: Record<string, unknown> = {}) => ({
  id: `t${amount}`,
  type: "repair_payment",
  repair_id: R,
  total_amount: amount,
  items: [],
  ...extra,
});

describe("repair money", () => {
  it.each([
    ["a free item is free, whatever the catalogue says", repairLineAmount({ price: 0, list_price: 12, qty: 2 }), 0],
    ["a priced item without a quantity counts once", repairLineAmount({ price: 7.5 }), 7.5],
    ["a small price is still the price charged", repairLineAmount({ price: 0.005, list_price: 9 }), 0.005],
    ["no price falls back to the catalogue price", repairLineAmount({ list_price: 9, qty: 2 }), 18],
    ["no price at all is nothing", repairLineAmount({ qty: 3 }), 0],
    [
      "repair work 50 and an accessory 10 make 60 whatever the quote",
      repairGrandTotal({ quoted_price: 999, repair_items: [work(50), accessory(10)] }),
      60,
    ],
    ["a final price 70 and a marked accessory 10 make 80", repairGrandTotal({ final_price: 70, repair_items: [accessory(10)] }), 80],
    [
      "a final price equal to the accessories already includes them",
      repairGrandTotal({ final_price: 10, repair_items: [accessory(10)] }),
      10,
    ],
    [
      "an unmarked item of a shop category is an accessory but not added to the job",
      repairGrandTotal({ final_price: 70, repair_items: [{ name: "Case", price: 10, category: "Cases" }] }),
      70,
    ],
    [
      "an unmarked item of a repair category is repair work",
      repairGrandTotal({ final_price: 70, repair_items: [{ name: "Fit", price: 30, category: "Repair > Screens" }] }),
      30,
    ],
    ["a closed balance is no charge", repairGrandTotal({ quoted_price: 40, custom_metadata: { balance_closed: true } }), 0],
    ["with no job amount the accessories are the total", repairGrandTotal({ repair_items: [accessory(15)] }), 15],
    ["the quote stands in for a missing final price", repairGrandTotal({ quoted_price: 45 }), 45],
    ["the balance never goes below nothing", repairTotals({ quoted_price: 45, amount_paid: 60 }).balanceDue, 0],
    [
      "a batch's balance is its total less its payments",
      batchTotals([{ quoted_price: 40, amount_paid: 10 }, { quoted_price: 20 }]).balanceDue,
      50,
    ],
    [
      "a ticket's balance is the smaller of the one given and the one worked out",
      receiptBalanceDue({ grandTotal: 60, amountPaid: 20, balanceDue: 50 }),
      40,
    ],
    [
      "a ticket without totals works its total out from its items",
      receiptBalanceDue({ quotedPrice: 99, repairItems: [work(30)], amount_paid: 5 }),
      25,
    ],
  ])("%s", (_name, got, expected) => {
    expect(got).toBeCloseTo(expected as number, 6);
  });

  it("names repair categories by their first segment, and sums quotes in lines", () => {
    expect(["Labour", " repair service ", "Services | Phones", "Repair — Screens"].every(isRepairCategoryName)).toBe(true);
    expect(["Accessories", "Repairing kits", ""].some(isRepairCategoryName)).toBe(false);
    expect(quoteSummaryLines({ jobQuote: 50, accessoryTotal: 10, grandTotal: 60 })).toEqual([
      "Quoted (repair): £50.00",
      "Accessories: £10.00",
      "Total quoted: £60.00",
    ]);
    expect(quoteSummaryLines({ jobQuote: 50, accessoryTotal: 0, grandTotal: 50 }, "€")).toEqual(["Quoted: €50.00"]);
  });

  it.each([
    [
      "a deposit line without a repair id counts for its repair",
      { items: [{ id: `deposit-${R}-1`, source: "service", line_total: 20 }] },
      20,
    ],
    [
      "lines naming another repair count nothing, even under this repair's id",
      { repair_id: R, total_amount: 50, items: [{ id: "l", repair_id: OTHER, line_total: 50 }] },
      0,
    ],
    [
      "a line without a total counts unit price × quantity, one by default",
      {
        items: [
          { id: "l", repair_id: R, unit_price: 12 },
          { id: "m", repair_id: R, unit_price: 5, qty: 2 },
        ],
      },
      22,
    ],
    ["a refund counts minus what it gave back", { type: "refund", items: [{ id: "l", repair_id: R, line_total: 20 }] }, -20],
    ["a refund without lines counts minus its total", { type: "refund", repair_id: R, total_amount: 15 }, -15],
    ["a payment without lines counts its total", { repair_id: R, total_amount: 35 }, 35],
    ["a sale of stock alone pays nothing", { items: [{ id: R, source: "inventory", line_total: 9 }] }, 0],
  ])("%s", (_name, tx, expected) => {
    expect(transactionAmountForRepair(tx, R)).toBeCloseTo(expected, 6);
  });

  it("indexes, dedupes and adds up a repair's receipts", () => {
    const deposit = {
      id: "d",
      receipt_number: "RCP-1",
      created_at: "2026-01-01T10:00:00Z",
      items: [{ id: `deposit-${R}-9`, line_total: 10 }],
    };
    const again = { ...deposit, id: "d2", created_at: "2026-01-01T10:00:05Z" };
    expect(indexTransactionsByRepair([deposit], [R]).get(R)).toEqual([deposit]);
    expect(indexTransactionsByRepair([deposit], null).get(R)).toEqual([deposit]);
    expect(dedupeTransactionsByReceipt([deposit, again, { id: "x" }]).map((t) => t.id)).toEqual(["d2", "x"]);
    expect(primaryRepairIdOfTransaction({ repair_id: OTHER, items: [{ id: `deposit-${R}-9` }] })).toBe(R);
    expect(repairAmountPaid({ id: R, amount_paid: 0 }, [pay(50), { ...pay(20), id: "r", type: "refund" }])).toBe(30);
    expect(repairAmountPaid({ id: R, amount_paid: 12 }, [pay(50, { repair_id: OTHER })])).toBe(12);
  });

  it.each([
    ["the receipts raise it", 20, [pay(50)], false, 50],
    ["an incomplete view never lowers it", 80, [pay(50)], false, null],
    ["a complete view lowers it", 80, [pay(50)], true, 50],
    ["a refund lowers it as far as it explains, even offline", 50, [pay(50), { ...pay(20), id: "r", type: "refund" }], false, 30],
    ["a refund seen without its payment lowers it by the refund only", 50, [{ ...pay(20), id: "r", type: "refund" }], false, 30],
    ["nothing touching the repair leaves it", 80, [pay(50, { repair_id: OTHER })], true, null],
    ["a difference within a penny's tolerance leaves it", 50.005, [pay(50)], true, null],
  ])("amount paid: %s", (_name, stored, txs, complete, expected) => {
    expect(reconciledAmountPaid(R, stored as number, txs, complete as boolean)).toBe(expected);
  });

  it("splits a deposit in whole pence with the odd pennies on the last repairs, and addresses the till", () => {
    expect(splitDeposit(10, 3)).toEqual([3.33, 3.33, 3.34]);
    expect(splitDeposit(0.05, 4)).toEqual([0.01, 0.01, 0.01, 0.02]);
    const repairs = [
      { id: "a", ticket_number: "TKT-1" },
      { id: "b", ticket_number: "TKT-2" },
    ] as Repair[];
    expect(depositTillAddress(repairs, 10)).toBe("/pos?repair_ids=a%2Cb&repair_tickets=TKT-1%2CTKT-2&deposit_amount=10.00");
    expect(depositTillAddress(repairs.slice(0, 1), 0)).toBe("/pos?repair_ids=a&repair_ticket=TKT-1&repair_payment=balance");
  });
});
