// What a customer has spent with the shop: the value of their repairs plus
// their sales, exchanges and repair payments, from this device's records.
import { db } from "../data/db";

const SPENDING_TYPES = new Set(["sale", "exchange", "repair_payment"]);

function amount(v: unknown): number {
  return typeof v === "number" && Number.isFinite(v) ? v : 0;
}

export async function customerTotalSpend(shopId: string, customerId: string): Promise<number> {
  const repairs = await db.repairs.where("customer_id").equals(customerId).toArray();
  const repairValue = repairs
    .filter((r) => r.shop_id === shopId)
    .reduce((sum, r) => sum + (amount(r.final_price) || amount(r.quoted_price)), 0);
  const sales = await db.transactions.where("shop_id").equals(shopId).toArray();
  const salesValue = sales
    .filter((t) => t.customer_id === customerId && SPENDING_TYPES.has(String(t.type)))
    .reduce((sum, t) => sum + Math.max(0, amount(t.total_amount)), 0);
  return repairValue + salesValue;
}
