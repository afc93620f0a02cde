import "fake-indexeddb/auto";
import { describe, expect, it } from "vitest";
import { db, seedTable } from "../data/testing/storage";
import { useFakeBackend } from "../data/testing/fakeBackend";
import { afterSaleTransactionDeletedForOrders, reconcileGhostOpenSupplierOrders } from "./saleOrders";
import { isTransactionDeleted } from "./transactionLoading";

const SHOP = "shop-a";
const env = useFakeBackend((f) => f.table("transactions"));

const order = (deposit: number, total: number, extra: Record<string, unknown> = {}) => ({
  supplier_order: {
    status: total - deposit > 0.009 ? "open" : "settled",
    lines: [{ name: "Case", qty: 1, full_total: total }],
    order_total: total,
    deposit_paid: deposit,
    balance_due: total - deposit,
    collected_at: "2026-12-11T10:00:00.000Z",
    ...extra,
  },
});
const orderSale = (id: string, receipt: string, details: Record<string, unknown>, sync: "synced" | "pending" = "synced") => ({
  id,
  shop_id: SHOP,
  type: "sale",
  receipt_number: receipt,
  created_at: "2026-12-01T10:00:00.000Z",
  total_amount: 10,
  items: [],
  payment_details: details,
  _syncStatus: sync,
  _localOnly: false,
});

describe("deleting a sale that paid order balances", () => {
  it("takes each balance line's own amount off its own order's deposit", async () => {
    await seedTable("transactions").bulkPut([orderSale("o1", "R-1", order(100, 100)), orderSale("o2", "R-2", order(50, 80))]);
    // One receipt: the rest of order 1 (60), the rest of order 2 (30) and a cable (15).
    const balanceSale = {
      id: "b1",
      shop_id: SHOP,
      type: "sale",
      total_amount: 105,
      original_transaction_id: "o1",
      payment_details: { order_balance_of: { transaction_id: "o1", receipt_number: "R-1" } },
      items: [
        { id: "bal-1", name: "Balance", line_total: 60, order_balance: true, balance_of_receipt: "R-1" },
        { id: "bal-2", name: "Balance", line_total: 30, order_balance: true, balance_of_receipt: "R-2" },
        { id: "cable", name: "Cable", line_total: 15, source: "inventory" },
      ],
    };
    expect(await afterSaleTransactionDeletedForOrders(SHOP, balanceSale)).toBe(2);
    const o1 = (await db.transactions.get("o1"))!.payment_details as { supplier_order: Record<string, unknown> };
    const o2 = (await db.transactions.get("o2"))!.payment_details as { supplier_order: Record<string, unknown> };
    expect(o1.supplier_order).toMatchObject({ deposit_paid: 40, balance_due: 60, status: "open", collected_at: null });
    expect(o2.supplier_order).toMatchObject({ deposit_paid: 20, balance_due: 60, status: "open" });
    expect(await db.transactions.get("o1")).toMatchObject({ _syncStatus: "pending" });
  });

  it("leaves a cancelled order alone", async () => {
    await seedTable("transactions").put(
      orderSale("o1", "R-1", order(20, 100, { status: "cancelled", cancelled_at: "2026-12-02T00:00:00Z" })),
    );
    const sale = { id: "b1", shop_id: SHOP, type: "sale", total_amount: 20, original_transaction_id: "o1", items: [] };
    expect(await afterSaleTransactionDeletedForOrders(SHOP, sale)).toBe(0);
  });
});

describe("ghost open orders", () => {
  it("removes a local sale only when the back-end answers that it holds no such row", async () => {
    await seedTable("transactions").bulkPut([
      orderSale("gone", "R-1", order(20, 100)),
      orderSale("failing", "R-2", order(20, 100)),
      orderSale("settled", "R-3", order(20, 100)),
      orderSale("mine", "R-4", order(20, 100), "pending"),
    ]);
    env.fake.seed("transactions", [
      { id: "settled", shop_id: SHOP, payment_details: order(100, 100) },
      { id: "failing", shop_id: SHOP },
    ]);
    env.fake.failWhen((r) => r.params.get("id") === "eq.failing", 400, { message: "bad request" });
    expect(await reconcileGhostOpenSupplierOrders(SHOP)).toBe(1);
    expect(await db.transactions.get("gone")).toBeUndefined();
    expect(isTransactionDeleted(SHOP, "gone")).toBe(true);
    expect(await db.transactions.get("failing")).toBeDefined();
    expect(await db.transactions.get("mine")).toBeDefined();
    expect(await db.transactions.get("settled")).toMatchObject({ payment_details: { supplier_order: { status: "settled" } } });
  });
});
