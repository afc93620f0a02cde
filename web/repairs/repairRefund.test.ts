import type { TransactionRow } from "../sale/transactionRecord";
import { refundableReceipts } from "./repairRefund";

const R = "5e3d0001-0000-4000-8000-000000000000";
const money = (n: number) => `£${n.toFixed(2)}`;
const sale = (id: string, at: string, fields: Partial<TransactionRow>): TransactionRow =>
  ({ id, type: "repair_payment", receipt_number: `RCP-${id}`, created_at: at, payment_method: "cash", ...fields }) as TransactionRow;

describe("the receipts a repair's payment can be refunded from", () => {
  it("offers those with something left for this repair, newest first, each described", () => {
    const deposit = sale("a", "2026-03-01T10:00:00", {
      items: [{ id: `deposit-${R}-1`, name: "Deposit for Repair #TKT-1", line_total: 20, source: "service" }],
      total_amount: 20,
    });
    const balance = sale("b", "2026-03-02T10:00:00", {
      type: "sale",
      payment_method: "card",
      items: [
        { id: R, name: "Repair: Screen", line_total: 60, source: "service", repair_id: R },
        { id: "g1", name: "Tempered glass", line_total: 10, source: "inventory" },
        { id: "c1", name: "Case", line_total: 8, source: "inventory" },
        { id: "c2", name: "Cable", line_total: 5, source: "inventory" },
        { id: "c3", name: "Charger", line_total: 12, source: "inventory" },
      ],
    });
    const refundedAll = sale("c", "2026-03-03T10:00:00", { repair_id: R, total_amount: 15 });
    const bare = sale("d", "2026-03-04T10:00:00", { repair_id: R, total_amount: 30 });
    const otherRepair = sale("e", "2026-03-05T10:00:00", {
      items: [{ id: "x", name: "Repair: Other", line_total: 40, repair_id: "other" }],
    });
    const refund = {
      id: "r1",
      type: "refund",
      original_transaction_id: "b",
      items: [{ id: "g1", name: "Tempered glass", line_total: 10 }],
    } as TransactionRow;
    const refundC = { id: "r2", type: "refund", original_transaction_id: "c", total_amount: -15 } as TransactionRow;
    const refundsOf = (t: TransactionRow) => [refund, refundC].filter((r) => r.original_transaction_id === t.id);

    const offered = refundableReceipts(R, [deposit, balance, refundedAll, bare, otherRepair, refund], refundsOf, money);
    expect(offered.map((o) => [o.sale.id, o.amount, o.method, o.kind, o.lines])).toEqual([
      ["d", "£30.00", "Cash", "Repair payment", "No line detail on this receipt"],
      [
        "b",
        "£85.00 left",
        "Card",
        "Sale",
        "Repair: Repair: Screen (£60.00) · Accessories: Tempered glass (£10.00) · Accessories: Case (£8.00) · Accessories: Cable (£5.00) · +1 more",
      ],
      ["a", "£20.00", "Cash", "Repair payment", "Deposit: Deposit for Repair #TKT-1 (£20.00)"],
    ]);
  });
});
