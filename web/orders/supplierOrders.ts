// The supplier orders kept inside till sales, and the till's share of the order
// requests rebuilt from them: open balances, collection, cancelling and removal,
// and the loading of the till's orders from this device and the back-end.
import { notifyLocalDataChanged, pushNow, repositories, type StoreRow } from "../data/storage";
import { isPosSaleBusy } from "../data/saleWrites";
import { recoverAndPushTransactions } from "../data/saleRecovery";
import { pullRecentTransactions } from "../data/syncPull";
import { runSerialSyncTask } from "../data/syncChain";
import { formatMoney } from "../print/receiptText";
import { NOTHING, roundMoney } from "../shared/money";
import { readStored, writeStored } from "../shared/storage";
import {
  findOrderRequestByTransaction,
  getOrderRequests,
  markOrderRequestCollected,
  removeOrderRequest,
  removeTillRequestsOfSale,
  saveOrderRequests,
  updateOrderRequest,
  type OrderRequest,
} from "./orderRequests";

type Transaction = StoreRow<"transactions">;

/** The fields of a sale this module reads. */
export interface OrderSale {
  id: string;
  shop_id?: string;
  receipt_number?: string | null;
  created_at?: string | null;
  payment_details?: unknown;
  [column: string]: unknown;
}

export interface SupplierOrder {
  status: "open" | "settled" | "cancelled";
  lines: { name?: string; qty?: number; full_total?: number }[];
  order_total: number;
  deposit_paid: number;
  balance_due: number;
  customer?: Record<string, string>;
  collected_at: string | null;
  collected_by_staff_id: string | null;
  collected_by_staff_name: string | null;
  cancelled_at: string | null;
  cancelled_by: string | null;
}

function record(v: unknown): Record<string, unknown> {
  return v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
}

/** The sale's supplier order, normalised; null when it holds none. */
export function getSupplierOrder(tx: { payment_details?: unknown }): SupplierOrder | null {
  const raw = record(record(tx.payment_details).supplier_order);
  if (!Array.isArray(raw.lines)) return null;
  const money = (v: unknown) => roundMoney(Number(v) || 0);
  const cancelled = raw.status === "cancelled" || !!raw.cancelled_at;
  const balance = cancelled ? 0 : money(raw.balance_due);
  const status = cancelled ? "cancelled" : raw.status === "settled" || balance <= NOTHING ? "settled" : "open";
  const text = (v: unknown) => (typeof v === "string" && v ? v : null);
  return {
    ...(raw as object),
    status,
    lines: raw.lines as SupplierOrder["lines"],
    order_total: money(raw.order_total),
    deposit_paid: money(raw.deposit_paid),
    balance_due: balance,
    collected_at: text(raw.collected_at),
    collected_by_staff_id: text(raw.collected_by_staff_id),
    collected_by_staff_name: text(raw.collected_by_staff_name),
    cancelled_at: text(raw.cancelled_at),
    cancelled_by: text(raw.cancelled_by),
  };
}

export function supplierOrderCustomerName(customer: unknown): string {
  const c = record(customer);
  return [c.first_name, c.last_name]
    .filter((s) => typeof s === "string")
    .join(" ")
    .trim();
}

const moneyText = (n: number) => formatMoney("£", roundMoney(n));

/** An order line as a request line: "2× Screen — £40.00". */
export function orderLineText(line: { name?: string; qty?: number; full_total?: number }): string {
  return `${line.qty ?? 1}× ${line.name ?? "Item"} — ${moneyText(Number(line.full_total) || 0)}`;
}

const isOpenWithBalance = (o: SupplierOrder | null) => !!o && o.status === "open" && o.balance_due > NOTHING;

/**
 * The till requests rebuilt from the sales: one per sale with an order that is
 * open, or that already has a request; repair requests are kept as they are.
 * Till requests of sales not given are left out. The list is saved.
 */
export function rebuildOrderRequestsFromTransactions(shopId: string, sales: readonly OrderSale[]): OrderRequest[] {
  const stored = getOrderRequests(shopId);
  const repairRequests = stored.filter((r) => r.source !== "pos");
  const byTx = new Map(stored.filter((r) => r.source === "pos" && r.transactionId).map((r) => [r.transactionId!, r]));
  const rebuilt: OrderRequest[] = [];
  for (const sale of sales) {
    const order = getSupplierOrder(sale);
    if (!order || order.status === "cancelled") continue;
    const kept = byTx.get(sale.id);
    if (!isOpenWithBalance(order) && !kept) continue;
    let status = kept?.status ?? "to_order";
    if (order.collected_at) status = "collected";
    else if (order.status === "settled" && status === "to_order") status = "ordered";
    const c = record(order.customer);
    const text = (v: unknown) => (typeof v === "string" && v.trim() ? v.trim() : undefined);
    const lines = order.lines.map(orderLineText);
    const request: OrderRequest = {
      id: kept?.id ?? `ord_tx_${sale.id}`,
      createdAt: kept?.createdAt ?? (typeof sale.created_at === "string" && sale.created_at ? sale.created_at : new Date().toISOString()),
      status,
      source: "pos",
      title: order.lines[0]?.name || kept?.title || "Till order",
      lines: lines.length ? lines : kept?.lines.length ? kept.lines : ["Till order"],
      transactionId: sale.id,
      orderTotal: order.order_total,
      paidNow: order.deposit_paid,
      balanceDue: order.balance_due,
    };
    const optional: Partial<OrderRequest> = {
      customerName: supplierOrderCustomerName(c) || kept?.customerName,
      email: text(c.email) ?? kept?.email,
      phone: text(c.phone) ?? kept?.phone,
      address: text(c.address) ?? kept?.address,
      receiptNumber: text(sale.receipt_number) ?? kept?.receiptNumber,
      emailSentAt: kept?.emailSentAt,
      orderedAt: kept?.orderedAt,
      collectedAt: order.collected_at ?? kept?.collectedAt,
      collectedByStaffId: order.collected_at ? (order.collected_by_staff_id ?? undefined) : kept?.collectedByStaffId,
      collectedByStaffName: order.collected_at ? (order.collected_by_staff_name ?? undefined) : kept?.collectedByStaffName,
    };
    // Optional columns are kept only where they hold a value.
    Object.assign(request, Object.fromEntries(Object.entries(optional).filter(([, v]) => v)));
    rebuilt.push(request);
  }
  const time = (r: OrderRequest) => Date.parse(r.createdAt) || 0;
  const list = [...rebuilt, ...repairRequests].sort((a, b) => time(b) - time(a));
  return saveOrderRequests(shopId, list);
}

/** A sale standing in for a till request whose sale is not on this device. */
function placeholderSale(r: OrderRequest): OrderSale {
  return {
    id: r.transactionId ?? r.id,
    shop_id: "",
    receipt_number: r.receiptNumber ?? null,
    created_at: r.createdAt,
    payment_details: {},
  };
}

/** The sales with an open order balance, and the till requests with a balance whose sale is not among them; newest first. */
export function listOpenSupplierOrders(sales: readonly OrderSale[], requests: readonly OrderRequest[]): OrderSale[] {
  const out = sales.filter((s) => isOpenWithBalance(getSupplierOrder(s)));
  for (const r of requests) {
    if (r.source !== "pos" || !((r.balanceDue ?? 0) > NOTHING)) continue;
    if (out.some((s) => s.id === r.transactionId)) continue;
    const sale = sales.find((s) => s.id === r.transactionId);
    const order = sale ? getSupplierOrder(sale) : null;
    if (order?.status === "cancelled") continue;
    if (!sale) out.push(placeholderSale(r));
    else if (!order || isOpenWithBalance(order)) out.push(sale);
  }
  const time = (s: OrderSale) => Date.parse(String(s.created_at ?? "")) || 0;
  return out.sort((a, b) => time(b) - time(a));
}

/** The open order of a sale, or one made from its till request when the sale holds none. */
export function resolveSupplierOrder(sale: OrderSale, request?: OrderRequest | null): SupplierOrder | null {
  const order = getSupplierOrder(sale);
  if (order?.status === "cancelled") return null;
  if (isOpenWithBalance(order)) return order;
  if (!request || !((request.balanceDue ?? 0) > NOTHING)) return null;
  const lines = request.lines.length
    ? request.lines.map((line) => {
        const m = /^\s*(\d+)\s*[×x]\s*(.+?)(?:\s+[—–-]\s+.*)?$/.exec(line);
        return m ? { name: m[2].trim(), qty: Number(m[1]), full_total: 0 } : { name: line, qty: 1, full_total: 0 };
      })
    : [{ name: request.title || "Till order", qty: 1, full_total: request.orderTotal ?? 0 }];
  const [first, ...rest] = (request.customerName ?? "").split(" ");
  return {
    status: "open",
    lines,
    order_total: roundMoney(request.orderTotal ?? 0),
    deposit_paid: roundMoney(request.paidNow ?? 0),
    balance_due: roundMoney(request.balanceDue ?? 0),
    customer: { first_name: first ?? "", last_name: rest.join(" ") },
    collected_at: null,
    collected_by_staff_id: null,
    collected_by_staff_name: null,
    cancelled_at: null,
    cancelled_by: null,
  };
}

/** Writes a sale's order into its `payment_details` on this device (pending, queued). */
async function writeOrder(sale: OrderSale, order: SupplierOrder): Promise<boolean> {
  const details = { ...record(sale.payment_details), supplier_order: order };
  const written = await repositories.transactions.update(sale.id, { payment_details: details });
  if (!written.ok) console.warn("[Orders] Order update failed:", written.error);
  return written.ok;
}

async function localSale(id: string): Promise<Transaction | undefined> {
  return repositories.transactions.get(id);
}

async function cancelSupplierOrder(shopId: string, transactionId: string): Promise<boolean> {
  const sale = await localSale(transactionId);
  const order = sale ? getSupplierOrder(sale) : null;
  if (!sale || !order) return false;
  const ok = await writeOrder(sale, {
    ...order,
    status: "cancelled",
    balance_due: 0,
    cancelled_at: new Date().toISOString(),
    cancelled_by: "user",
  });
  await pushNow(shopId).catch(() => undefined);
  notifyLocalDataChanged("transactions", shopId);
  return ok;
}

/** Takes an order off the inventory list: the sales that hold it have their order cancelled; the sales stay. */
export async function removeOrderFromInventory(
  shopId: string,
  requestId: string,
  transactionId?: string | null,
  receiptNumber?: string | null,
): Promise<void> {
  const receipt = (receiptNumber ?? "").trim();
  const rows = await repositories.transactions.shopRows(shopId);
  for (const sale of rows) {
    const order = getSupplierOrder(sale);
    if (!order || order.status === "cancelled") continue;
    const d = record(sale.payment_details);
    const byId = !!transactionId && (sale.id === transactionId || d.replaced_sale_id === transactionId);
    const byReceipt = !!receipt && (String(sale.receipt_number ?? "").trim() === receipt || d.replaced_receipt_number === receipt);
    if (byId || byReceipt) await cancelSupplierOrder(shopId, sale.id);
  }
  removeOrderRequest(shopId, requestId);
}

const ledgerMarker = (shopId: string) => `halvorine-cancel-order-ledgers-v401:${shopId}`;

/** Once per shop and device: sales that carry an order ledger have their order cancelled and their till requests removed. */
async function repairCancelledOrderLedgers(shopId: string): Promise<void> {
  if (readStored("local", ledgerMarker(shopId)) === "1") return;
  const rows = await repositories.transactions.shopRows(shopId);
  for (const sale of rows) {
    if (!record(sale.payment_details).order_ledger) continue;
    const order = getSupplierOrder(sale);
    if (order && order.status !== "cancelled") await cancelSupplierOrder(shopId, sale.id);
    removeTillRequestsOfSale(shopId, sale.id, sale.receipt_number as string | null);
  }
  writeStored("local", ledgerMarker(shopId), "1");
}

/**
 * Marks a till order collected (or not), with who collected it, and its request
 * follows: collected, or back to "ordered" (settled) or "to order" (open).
 */
export async function markSupplierOrderCollected(
  shopId: string,
  transactionId: string,
  staff: { id: string | null; name: string | null } | null,
  collected = true,
): Promise<SupplierOrder | null> {
  const sale = await localSale(transactionId);
  const order = sale ? getSupplierOrder(sale) : null;
  if (!sale || !order) return null;
  const next: SupplierOrder = collected
    ? {
        ...order,
        collected_at: new Date().toISOString(),
        collected_by_staff_id: staff?.id ?? null,
        collected_by_staff_name: staff?.name?.trim() || null,
      }
    : { ...order, collected_at: null, collected_by_staff_id: null, collected_by_staff_name: null };
  if (!(await writeOrder(sale, next))) return null;
  const request = findOrderRequestByTransaction(shopId, transactionId);
  if (request) {
    if (collected) markOrderRequestCollected(shopId, request.id, staff);
    else
      updateOrderRequest(shopId, request.id, {
        status: order.status === "settled" ? "ordered" : "to_order",
        collectedAt: undefined,
        collectedByStaffId: undefined,
        collectedByStaffName: undefined,
      });
  }
  notifyLocalDataChanged("transactions", shopId);
  return next;
}

// ---- Loading the till's orders ----------------------------------------------

export interface TillOrders {
  transactions: OrderSale[];
  orderRequests: OrderRequest[];
}

const DAY_MS = 86_400_000;

function localMidnightDaysAgo(days: number, now = new Date()): Date {
  const d = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  return new Date(d.getTime() - days * DAY_MS);
}

export async function loadTillOrdersFromLocal(shopId: string): Promise<TillOrders> {
  const since = localMidnightDaysAgo(119).toISOString();
  const rows = (await repositories.transactions.shopRows(shopId)).filter((t) => String(t.created_at ?? "") >= since) as OrderSale[];
  return { transactions: rows, orderRequests: rebuildOrderRequestsFromTransactions(shopId, rows) };
}

export async function refreshTillOrdersInBackground(shopId: string, options: { recover?: boolean } = {}): Promise<TillOrders> {
  if (isPosSaleBusy()) {
    scheduleTillOrdersCloudRefresh(shopId, 8000);
    return loadTillOrdersFromLocal(shopId);
  }
  if (options.recover) {
    await recoverAndPushTransactions(shopId, { start: localMidnightDaysAgo(13), end: new Date() }).catch(() => undefined);
  }
  await pullRecentTransactions(shopId, 14).catch(() => undefined);
  await repairCancelledOrderLedgers(shopId).catch(() => undefined);
  return loadTillOrdersFromLocal(shopId);
}

const timers = new Map<string, ReturnType<typeof setTimeout>>();

/** One pending cloud refresh per shop; it waits while a till sale is being saved. */
export function scheduleTillOrdersCloudRefresh(shopId: string, delayMs = 12_000): void {
  const existing = timers.get(shopId);
  if (existing) clearTimeout(existing);
  timers.set(
    shopId,
    setTimeout(() => {
      timers.delete(shopId);
      if (isPosSaleBusy()) return scheduleTillOrdersCloudRefresh(shopId, 5000);
      setTimeout(() => {
        void runSerialSyncTask(`till-orders:${shopId}`, async () => {
          if (isPosSaleBusy()) return scheduleTillOrdersCloudRefresh(shopId, 5000);
          await refreshTillOrdersInBackground(shopId, { recover: false });
        });
      }, 500);
    }, delayMs),
  );
}
