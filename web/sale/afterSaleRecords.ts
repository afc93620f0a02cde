// What a completed sale changes besides its own rows: the earlier orders whose
// balance it paid and the repairs it paid towards (their items and money), both
// written inside the sale's own local write, and afterwards the order request
// of a new supplier order.
import { nowIso, repositories, writeTogether, type Writes } from "../data/storage";
import { NOTHING, roundMoney } from "../shared/money";
import { repairIdOfLine } from "./repairLines";
import { createOrderRequest, findOrderRequestByTransaction, type OrderRequest } from "../orders/orderRequests";
import { getSupplierOrder, orderLineText, supplierOrderCustomerName, type SupplierOrder } from "../orders/supplierOrders";
import { lineTotalAfterDiscount, type BasketLine } from "./basket";
import { isOrderBalanceLine } from "./orderBasket";

type Row = Record<string, unknown>;

function record(v: unknown): Row {
  return v && typeof v === "object" && !Array.isArray(v) ? (v as Row) : {};
}

function storedLines(rows: readonly Row[]): Row[] {
  return rows.flatMap((r) => (Array.isArray(r.items) ? (r.items as Row[]) : []));
}

/** An order whose balance this sale paid off and that nobody has collected yet. */
export interface SettledOrder {
  transactionId: string;
  receiptNumber: string;
  order: SupplierOrder;
}

/**
 * Each balance line's payment lands on its order: the deposit grows, the
 * balance shrinks, and a paid order is settled. Runs inside the sale's own
 * local write, so the sale and its orders' new balances are stored together.
 */
async function settleOrderBalances(w: Writes, basket: readonly BasketLine[]): Promise<SettledOrder[]> {
  const out: SettledOrder[] = [];
  for (const line of basket.filter(isOrderBalanceLine)) {
    const paid = roundMoney(Math.max(0, lineTotalAfterDiscount(line)));
    const sale = await w.get("transactions", line.balance_of_transaction_id!);
    const order = sale ? getSupplierOrder(sale) : null;
    if (!sale || !order || order.status === "cancelled") continue;
    const balance = roundMoney(Math.max(0, order.balance_due - paid));
    const next: SupplierOrder = {
      ...order,
      deposit_paid: roundMoney(order.deposit_paid + Math.min(paid, order.balance_due)),
      balance_due: balance,
      status: balance <= NOTHING ? "settled" : "open",
    };
    await w.update("transactions", sale.id, { payment_details: { ...record(sale.payment_details), supplier_order: next } });
    if (next.status === "settled" && !next.collected_at) {
      out.push({ transactionId: sale.id, receiptNumber: String(sale.receipt_number ?? line.balance_of_receipt ?? ""), order: next });
    }
  }
  return out;
}

/** The order request of a sale's new supplier order (the last row of the sale holds it). */
function recordTillOrderRequest(shopId: string, rows: readonly Row[]): OrderRequest | null {
  const sale = [...rows].reverse().find((r) => getSupplierOrder(r));
  const order = sale ? getSupplierOrder(sale) : null;
  if (!sale || !order) return null;
  const id = String(sale.id);
  const existing = findOrderRequestByTransaction(shopId, id);
  if (existing) return existing;
  const c = record(order.customer);
  const text = (v: unknown) => (typeof v === "string" && v.trim() ? v.trim() : undefined);
  return createOrderRequest(shopId, {
    source: "pos",
    status: "to_order",
    title: order.lines[0]?.name || "Till order",
    lines: order.lines.map(orderLineText),
    customerName: supplierOrderCustomerName(c) || undefined,
    email: text(c.email),
    phone: text(c.phone),
    address: text(c.address),
    transactionId: id,
    receiptNumber: text(sale.receipt_number),
    orderTotal: order.order_total,
    paidNow: order.deposit_paid,
    balanceDue: order.balance_due,
  });
}

const positive = (v: unknown) => (typeof v === "number" && Number.isFinite(v) && v > NOTHING ? v : 0);

/**
 * The repair's items after a sale that carried some of them: each part line of
 * that repair, keyed by its stock item or tile, with what it was sold at; an
 * item already on the repair keeps who added it and when.
 */
function repairItemsAfterSale(repairId: string, basket: readonly BasketLine[], earlier: readonly Row[], at: string): Row[] | null {
  const keyed = new Map<string, BasketLine>();
  for (const line of basket) {
    if (repairIdOfLine(line) !== repairId || line.line_role === "repair_job" || line.line_role === "repair_labour") continue;
    const key = line.repair_inventory_id || (line.catalog_service_id ? `pos:${line.catalog_service_id}` : "");
    if (key) keyed.set(key, line);
  }
  if (!keyed.size) return null;
  return [...keyed].map(([key, line]) => {
    const before = earlier.find((i) => i.inventory_id === key) ?? {};
    const qty = line.qty || 1;
    const price =
      positive(lineTotalAfterDiscount(line) / qty) ||
      positive(line.original_price) ||
      positive(Number(line.display_amount) / qty) ||
      positive(before.price) ||
      positive(before.list_price) ||
      lineTotalAfterDiscount(line) / qty;
    const listPrice =
      (Number(before.list_price) > 0 ? before.list_price : null) ??
      (line.original_price > 0 ? line.original_price : null) ??
      (price > NOTHING ? price : null);
    return {
      inventory_id: key,
      name: line.name,
      category: line.category ?? before.category ?? null,
      qty,
      price: roundMoney(price),
      list_price: listPrice,
      added_at: before.added_at ?? at,
      added_by_staff_id: before.added_by_staff_id ?? null,
      added_by_staff_name: before.added_by_staff_name ?? null,
      item_kind: line.item_kind ?? before.item_kind ?? "repair",
    };
  });
}

/**
 * The repairs a sale paid towards: their `amount_paid` grows by the sale's
 * stored line totals of each, their `deposit_amount` by its deposit lines, and
 * their items follow the part lines sold. Runs inside the sale's own local
 * write: each repair's new amounts are laid over the row as that write reads it.
 */
async function updateRepairsAfterSale(w: Writes, basket: readonly BasketLine[], rows: readonly Row[], at: string): Promise<string[]> {
  const lines = storedLines(rows);
  const ids = [...new Set(lines.map((l) => repairIdOfLine(l)).filter((id): id is string => !!id))];
  const changed: string[] = [];
  for (const repairId of ids) {
    const repair = (await w.get("repairs", repairId)) as Row | undefined;
    if (!repair) continue;
    const own = lines.filter((l) => repairIdOfLine(l) === repairId);
    const paid = own.reduce((s, l) => s + (Number(l.line_total) || 0), 0);
    const deposit = own
      .filter((l) => typeof l.id === "string" && l.id.startsWith(`deposit-${repairId}-`))
      .reduce((s, l) => s + (Number(l.line_total) || 0), 0);
    const patch: Row = {
      amount_paid: roundMoney(Math.max(0, (Number(repair.amount_paid) || 0) + paid)),
      updated_at: at,
    };
    if (deposit > NOTHING) patch.deposit_amount = roundMoney(Math.max(0, (Number(repair.deposit_amount) || 0) + deposit));
    const earlier = Array.isArray(repair.repair_items) ? (repair.repair_items as Row[]) : [];
    const items = repairItemsAfterSale(repairId, basket, earlier, at);
    if (items) patch.repair_items = items;
    await w.update("repairs", repairId, patch, { at });
    changed.push(repairId);
  }
  return changed;
}

/** What a sale's own local write changed besides its rows and stock. */
export interface SaleFollowUps {
  /** Orders this sale paid off, to ask whether they were collected. */
  settled: SettledOrder[];
  /** The repairs whose record changed. */
  repairs: string[];
}

/** The stores the follow-ups write, beside the sale's own. */
export const FOLLOW_UP_STORES = ["transactions", "repairs"] as const;

/** A sale's orders and repairs, brought up to date inside the sale's own local write. */
export async function writeSaleFollowUps(
  w: Writes,
  basket: readonly BasketLine[],
  rows: readonly Row[],
  at: string,
): Promise<SaleFollowUps> {
  const settled = await settleOrderBalances(w, basket);
  const repairs = await updateRepairsAfterSale(w, basket, rows, at);
  return { settled, repairs };
}

export interface AfterSaleOutcome {
  /** Orders this sale paid off, to ask whether they were collected. */
  settled: SettledOrder[];
  /** The request of the order this sale made, to offer its e-mail. */
  request: OrderRequest | null;
  /** The repairs whose record changed. */
  repairs: string[];
}

/**
 * All of a sale's follow-up records. Its orders and repairs were written with
 * the sale itself; what is left is the order request the orders page lists,
 * kept in this device's storage (the order itself lives in the sale's row).
 */
export async function recordAfterSale(
  shopId: string,
  _basket: readonly BasketLine[],
  sale: { rows: readonly Row[]; persisted: Promise<void>; followUps: SaleFollowUps },
): Promise<AfterSaleOutcome> {
  await sale.persisted;
  let request: OrderRequest | null = null;
  try {
    request = recordTillOrderRequest(shopId, sale.rows);
  } catch (error) {
    console.warn("[POS] Post-sale stock/order work failed:", error);
  }
  return { settled: sale.followUps.settled, request, repairs: sale.followUps.repairs };
}

/** Takes one item (by its stock item or tile key) off a repair, as when its line leaves the basket. */
export async function removeRepairPart(repairId: string, key: string): Promise<boolean> {
  const repair = (await repositories.repairs.get(repairId)) as Row | undefined;
  const items = Array.isArray(repair?.repair_items) ? (repair.repair_items as Row[]) : null;
  if (!repair || !items || !items.some((i) => i.inventory_id === key)) return false;
  const at = nowIso();
  const written = await writeTogether(["repairs"], (w) =>
    w.update("repairs", repairId, { repair_items: items.filter((i) => i.inventory_id !== key), updated_at: at }, { at }),
  );
  if (!written.ok) console.warn("[POS] Removing a part from its repair failed:", written.error);
  return written.ok;
}
