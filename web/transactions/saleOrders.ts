// What a deleted sale means for the supplier orders it touched, and the clean-up
// of local sales whose open order the back-end no longer holds.
import { isOnline, pushNow, repositories, withNetworkTimeout, type StoreRow } from "../data/storage";
import { deleteSaleTransaction, type ActionResult } from "../data/backendActions";
import { roundMoney } from "../shared/money";
import { findByReceiptNumber } from "../sale/receiptData";
import { markTransactionDeleted, type StoredTransaction } from "./transactionLoading";
import { removeTillRequestsOfSale } from "../orders/orderRequests";
import { getSupplierOrder, type SupplierOrder } from "../orders/supplierOrders";

type TransactionRecord = StoreRow<"transactions">;

const NOTHING = 0.009;

function record(v: unknown): Record<string, unknown> {
  return v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
}

interface BalanceLine {
  order_balance?: boolean;
  balance_of_receipt?: string;
  line_total?: number;
}

/**
 * The money a sale paid towards earlier orders, by the order's sale. Each
 * balance line counts for its own order with its own amount (other goods on the
 * same receipt paid for nothing on the order); a sale from before balance lines
 * named their receipt counts its whole total for the order it names.
 */
function paidTowardsOrders(sale: StoredTransaction, shopRows: StoredTransaction[]): Map<string, number> {
  const out = new Map<string, number>();
  const named =
    String(record(record(sale.payment_details).order_balance_of).transaction_id ?? "") || String(sale.original_transaction_id ?? "");
  const lines = (Array.isArray(sale.items) ? sale.items : []) as BalanceLine[];
  const balanceLines = lines.filter((l) => l.order_balance === true);
  const add = (id: string, amount: number) => {
    if (id) out.set(id, roundMoney((out.get(id) ?? 0) + amount));
  };
  if (balanceLines.length === 0) {
    add(named, Math.abs(Number(sale.total_amount) || 0));
    return out;
  }
  for (const line of balanceLines) {
    const found = line.balance_of_receipt
      ? findByReceiptNumber(
          shopRows.filter((r) => r.id !== sale.id && getSupplierOrder(r)),
          line.balance_of_receipt,
        )
      : null;
    add(found?.kind === "one" ? found.match.id : named, Math.max(0, Number(line.line_total) || 0));
  }
  return out;
}

/**
 * After a sale is deleted: every order it paid a balance on gets that payment
 * back off its deposit, and reopens when a balance is left again. A cancelled
 * order, or a payment that rounds to nothing, changes nothing.
 */
export async function afterSaleTransactionDeletedForOrders(shopId: string, sale: StoredTransaction): Promise<number> {
  // A deleted sale that held an order takes its till requests with it.
  if (getSupplierOrder(sale))
    removeTillRequestsOfSale(shopId, sale.id, typeof sale.receipt_number === "string" ? sale.receipt_number : null);
  const shopRows = (await repositories.transactions.shopRows(shopId)) as StoredTransaction[];
  let changed = 0;
  for (const [orderSaleId, paid] of paidTowardsOrders(sale, shopRows)) {
    if (roundMoney(paid) <= 0) continue;
    const orderSale = shopRows.find((r) => r.id === orderSaleId);
    const order = orderSale ? getSupplierOrder(orderSale) : null;
    if (!orderSale || !order || order.status === "cancelled") continue;
    const deposit = roundMoney(Math.max(0, order.deposit_paid - paid));
    const balance = roundMoney(Math.max(0, order.order_total - deposit));
    const reopened: SupplierOrder =
      balance <= NOTHING
        ? { ...order, deposit_paid: deposit, balance_due: balance, status: "settled" }
        : {
            ...order,
            deposit_paid: deposit,
            balance_due: balance,
            status: "open",
            collected_at: null,
            collected_by_staff_id: null,
            collected_by_staff_name: null,
          };
    const details = { ...record(orderSale.payment_details), supplier_order: reopened };
    const written = await repositories.transactions.update(orderSale.id, { payment_details: details });
    if (written.ok) changed++;
    else console.warn("[Sales] Order deposit update after delete failed:", written.error);
  }
  if (changed) await pushNow(shopId).catch(() => undefined);
  return changed;
}

/** Deletes a sale (its stock goes back), then its orders and this device's list follow. */
export async function deleteSaleAndOrders(shopId: string, sale: StoredTransaction): Promise<ActionResult> {
  const result = await deleteSaleTransaction(sale.id, shopId);
  if (!result.success) return result;
  try {
    await afterSaleTransactionDeletedForOrders(shopId, sale);
  } catch (error) {
    console.warn("[Sales] Order cleanup after delete failed:", error);
  }
  markTransactionDeleted(shopId, sale.id);
  return { ...result, message: result.message || "Transaction deleted" };
}

const GHOST_LOOKUP_MS = 4000;

/**
 * Local synced sales with an open order that the back-end no longer shows as
 * open. A sale is removed here only when the back-end answered, without error,
 * that it holds no such row; an error, a time-out or an answer of another shape
 * leaves it alone. Returns the number removed.
 */
export async function reconcileGhostOpenSupplierOrders(shopId: string): Promise<number> {
  if (!isOnline() || !shopId) return 0;
  const rows = (await repositories.transactions.shopRows(shopId)) as (StoredTransaction & TransactionRecord)[];
  let removed = 0;
  for (const sale of rows) {
    if (sale._syncStatus === "pending" || sale._localOnly === true) continue;
    const order = getSupplierOrder(sale);
    if (!order || order.status !== "open" || order.balance_due <= NOTHING) continue;
    let answer: unknown;
    try {
      const { data, error } = await withNetworkTimeout(
        repositories.transactions.remote().select("id, payment_details").eq("id", sale.id).eq("shop_id", shopId).limit(1),
        GHOST_LOOKUP_MS,
      );
      if (error) continue;
      answer = data;
    } catch {
      continue;
    }
    if (!Array.isArray(answer)) continue;
    if (answer.length === 0) {
      const gone = await repositories.transactions.deleteLocal([sale.id], { notify: true });
      if (!gone.ok) continue;
      markTransactionDeleted(shopId, sale.id);
      removed++;
      continue;
    }
    const remote = answer[0] as { payment_details?: unknown };
    const remoteOrder = getSupplierOrder(remote);
    if (!remoteOrder || remoteOrder.status !== "open") {
      await repositories.transactions.storeSynced([{ ...sale, payment_details: remote.payment_details ?? null }]);
    }
  }
  return removed;
}
