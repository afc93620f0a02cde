// How long the till's orders list takes to rebuild from 119 days of a busy shop's sales (10,000,
// of them 300 with a supplier order), as it does after every sale: the requests rebuilt and saved,
// then the open balances listed.
import { bench, describe } from "vitest";
import { getOrderRequests } from "./orderRequests";
import { listOpenSupplierOrders, rebuildOrderRequestsFromTransactions, type OrderSale } from "./supplierOrders";

const SHOP = "bench-shop";
const start = Date.now() - 119 * 86_400_000;
const sales: OrderSale[] = Array.from({ length: 10_000 }, (_, i) => {
  const ordered = i % 33 === 0;
  const balance = ordered && i % 2 === 0 ? 40 : 0;
  return {
    id: `sale-${i}`,
    shop_id: SHOP,
    receipt_number: `RCP-261216-${i.toString(16).padStart(4, "0")}`,
    created_at: new Date(start + i * 1_000_000).toISOString(),
    payment_details: ordered
      ? {
          supplier_order: {
            status: balance ? "open" : "settled",
            lines: [{ name: `Part ${i}`, qty: 1, full_total: 100 }],
            order_total: 100,
            deposit_paid: 100 - balance,
            balance_due: balance,
            customer: { first_name: "Sam", last_name: "Lee" },
          },
        }
      : { cash_received: 20, change_due: 0 },
  };
});

describe("till orders from 10,000 sales", () => {
  bench("rebuild the requests and list the open balances", () => {
    const requests = rebuildOrderRequestsFromTransactions(SHOP, sales);
    listOpenSupplierOrders(sales, requests);
  });
  bench("list the open balances only", () => {
    listOpenSupplierOrders(sales, getOrderRequests(SHOP));
  });
});
