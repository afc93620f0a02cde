// What a customer has spent with the shop: the value of their repairs plus
// their sales, exchanges and repair payments, from this device's records.
import { repositories } from "../data/storage";

const SPENDING_TYPES = new Set(["sale", "exchange", "repair_payment"]);

function amount(v: unknown): number {
  return typeof v === "number" && Number.isFinite(v) ? v : 0;
}

/** Reads rows by an index; inside a write, the write's own reader, so the total sees what it changed. */
export type SpendReader = (store: "repairs" | "transactions", index: string, value: string) => Promise<Record<string, unknown>[]>;

const readStored: SpendReader = (store, index, value) => repositories[store].where(index, value);

export async function customerTotalSpend(shopId: string, customerId: string, read: SpendReader = readStored): Promise<number> {
  const repairs = await read("repairs", "customer_id", customerId);
  const repairValue = repairs
    .filter((r) => r.shop_id === shopId)
    .reduce((sum, r) => sum + (amount(r.final_price) || amount(r.quoted_price)), 0);
  const sales = await read("transactions", "shop_id", shopId);
  const salesValue = sales
    .filter((t) => t.customer_id === customerId && SPENDING_TYPES.has(String(t.type)))
    .reduce((sum, t) => sum + Math.max(0, amount(t.total_amount)), 0);
  return repairValue + salesValue;
}
