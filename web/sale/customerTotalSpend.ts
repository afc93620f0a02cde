// What a customer has spent with the shop: the value of their repairs plus
// their sales, exchanges and repair payments, from this device's records. Each
// payment counts once: a receipt stored twice counts once, and what a receipt
// paid towards one of the customer's repairs is already in that repair's value.
import { repositories } from "../data/storage";
import { dedupeTransactionsByReceipt, transactionAmountForRepair } from "./repairLines";

const SPENDING_TYPES = new Set(["sale", "exchange", "repair_payment"]);

function amount(v: unknown): number {
  return typeof v === "number" && Number.isFinite(v) ? v : 0;
}

/** Reads rows by an index; inside a write, the write's own reader, so the total sees what it changed. */
export type SpendReader = (store: "repairs" | "transactions", index: string, value: string) => Promise<Record<string, unknown>[]>;

const readStored: SpendReader = (store, index, value) => repositories[store].where(index, value);

export async function customerTotalSpend(shopId: string, customerId: string, read: SpendReader = readStored): Promise<number> {
  const repairs = (await read("repairs", "customer_id", customerId)).filter((r) => r.shop_id === shopId);
  const repairValue = repairs.reduce((sum, r) => sum + (amount(r.final_price) || amount(r.quoted_price)), 0);
  const valued = repairs.filter((r) => amount(r.final_price) || amount(r.quoted_price)).map((r) => String(r.id));
  const sales = dedupeTransactionsByReceipt(
    (await read("transactions", "shop_id", shopId)).filter((t) => t.customer_id === customerId && SPENDING_TYPES.has(String(t.type))),
  );
  const salesValue = sales.reduce((sum, t) => {
    const towardsRepairs = valued.reduce((s, id) => s + transactionAmountForRepair(t, id), 0);
    return sum + Math.max(0, amount(t.total_amount) - towardsRepairs);
  }, 0);
  return repairValue + salesValue;
}
