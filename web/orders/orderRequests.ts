// The shop's order requests on this device: parts a repair needs and goods a
// customer ordered at the till, each moving from "to order" through "ordered"
// to "collected". Kept as one list per shop in local storage, newest first.
import { readStored, writeStored } from "../shared/storage";

export type OrderRequestStatus = "to_order" | "ordered" | "collected";
export type OrderRequestSource = "repair" | "pos";

export interface OrderRequest {
  id: string;
  createdAt: string;
  status: OrderRequestStatus;
  source: OrderRequestSource;
  title: string;
  lines: string[];
  customerName?: string;
  email?: string;
  phone?: string;
  address?: string;
  ticketNumber?: string;
  transactionId?: string;
  receiptNumber?: string;
  orderTotal?: number;
  paidNow?: number;
  balanceDue?: number;
  emailSentAt?: string;
  orderedAt?: string;
  collectedAt?: string;
  collectedByStaffId?: string;
  collectedByStaffName?: string;
}

export type OrderRequestInput = Partial<Omit<OrderRequest, "id" | "createdAt">> & { title: string };

const ORDER_REQUESTS_KEY_PREFIX = "halvorine-order-requests:";
export const ORDER_REQUESTS_CHANGED_EVENT = "halvorine-order-requests-changed";
const MAX_ORDER_REQUESTS = 200;

const keyOf = (shopId: string) => `${ORDER_REQUESTS_KEY_PREFIX}${shopId}`;

const TEXT_FIELDS = [
  "customerName",
  "email",
  "phone",
  "address",
  "ticketNumber",
  "transactionId",
  "receiptNumber",
  "emailSentAt",
  "orderedAt",
  "collectedAt",
  "collectedByStaffId",
  "collectedByStaffName",
] as const;
const MONEY_FIELDS = ["orderTotal", "paidNow", "balanceDue"] as const;

/** A stored entry as a request: unknown statuses read as "to_order", blank texts are dropped. */
function normalise(raw: unknown): OrderRequest | null {
  if (!raw || typeof raw !== "object") return null;
  const r = raw as Record<string, unknown>;
  if (typeof r.id !== "string" || !r.id) return null;
  const status = r.status === "ordered" || r.status === "collected" ? r.status : "to_order";
  const out: OrderRequest = {
    id: r.id,
    createdAt: typeof r.createdAt === "string" ? r.createdAt : new Date(0).toISOString(),
    status,
    source: r.source === "pos" ? "pos" : "repair",
    title: typeof r.title === "string" ? r.title : "",
    lines: Array.isArray(r.lines) ? r.lines.filter((l): l is string => typeof l === "string" && l.trim() !== "") : [],
  };
  for (const key of TEXT_FIELDS) {
    const v = typeof r[key] === "string" ? (r[key] as string).trim() : "";
    if (v) out[key] = v;
  }
  for (const key of MONEY_FIELDS) if (typeof r[key] === "number" && Number.isFinite(r[key])) out[key] = r[key] as number;
  return out;
}

export function getOrderRequests(shopId: string | null | undefined): OrderRequest[] {
  if (!shopId) return [];
  try {
    const parsed: unknown = JSON.parse(readStored("local", keyOf(shopId)) ?? "[]");
    return Array.isArray(parsed) ? parsed.map(normalise).filter((r): r is OrderRequest => r !== null) : [];
  } catch {
    return [];
  }
}

/** Stores the list (newest 200) when it differs from what is stored, and tells the pages. */
export function saveOrderRequests(shopId: string, list: readonly OrderRequest[]): OrderRequest[] {
  const kept = list.slice(0, MAX_ORDER_REQUESTS);
  const json = JSON.stringify(kept);
  if (readStored("local", keyOf(shopId)) !== json && writeStored("local", keyOf(shopId), json)) {
    window.dispatchEvent(new CustomEvent(ORDER_REQUESTS_CHANGED_EVENT, { detail: { shopId } }));
  }
  return kept;
}

function newOrderRequestId(now: number = Date.now()): string {
  return `ord_${now.toString(36)}_${Math.random().toString(36).slice(2, 7).padEnd(5, "0")}`;
}

export function createOrderRequest(shopId: string, input: OrderRequestInput): OrderRequest {
  const request = normalise({
    status: "to_order",
    source: "repair",
    lines: [],
    ...input,
    id: newOrderRequestId(),
    createdAt: new Date().toISOString(),
  })!;
  saveOrderRequests(shopId, [request, ...getOrderRequests(shopId)]);
  return request;
}

export function updateOrderRequest(shopId: string, id: string, patch: Partial<OrderRequest>): OrderRequest | null {
  const list = getOrderRequests(shopId);
  const i = list.findIndex((r) => r.id === id);
  if (i < 0) return null;
  // A cleared field is left out rather than kept as undefined.
  const merged: Record<string, unknown> = { ...list[i], ...patch, id };
  for (const [key, value] of Object.entries(patch)) if (value === undefined || value === null) delete merged[key];
  const next = normalise(merged);
  if (!next) return null;
  list[i] = next;
  saveOrderRequests(shopId, list);
  return next;
}

export function setOrderRequestStatus(shopId: string, id: string, status: OrderRequestStatus): OrderRequest | null {
  const now = new Date().toISOString();
  if (status === "ordered") return updateOrderRequest(shopId, id, { status, orderedAt: now });
  if (status === "collected") return updateOrderRequest(shopId, id, { status, collectedAt: now });
  return updateOrderRequest(shopId, id, {
    status,
    orderedAt: undefined,
    collectedAt: undefined,
    collectedByStaffId: undefined,
    collectedByStaffName: undefined,
  });
}

export function markOrderRequestCollected(
  shopId: string,
  id: string,
  staff: { id: string | null; name: string | null } | null,
): OrderRequest | null {
  return updateOrderRequest(shopId, id, {
    status: "collected",
    collectedAt: new Date().toISOString(),
    collectedByStaffId: staff?.id ?? undefined,
    collectedByStaffName: staff?.name?.trim() || undefined,
  });
}

export function markOrderRequestEmailed(shopId: string, id: string): OrderRequest | null {
  return updateOrderRequest(shopId, id, { emailSentAt: new Date().toISOString() });
}

export function findOrderRequestByTransaction(shopId: string, transactionId: string): OrderRequest | null {
  return getOrderRequests(shopId).find((r) => r.transactionId === transactionId) ?? null;
}

export function removeOrderRequest(shopId: string, id: string): void {
  const list = getOrderRequests(shopId);
  const next = list.filter((r) => r.id !== id);
  if (next.length !== list.length) saveOrderRequests(shopId, next);
}

/** Removes the till requests of a sale, by its id and by its receipt number. */
export function removeTillRequestsOfSale(shopId: string, transactionId: string, receiptNumber?: string | null): void {
  const receipt = (receiptNumber ?? "").trim();
  const list = getOrderRequests(shopId);
  const next = list.filter((r) => !(r.source === "pos" && (r.transactionId === transactionId || (receipt && r.receiptNumber === receipt))));
  if (next.length !== list.length) saveOrderRequests(shopId, next);
}

export function filterOrderRequestsByStatus(list: readonly OrderRequest[], status: OrderRequestStatus | "all"): OrderRequest[] {
  return status === "all" ? [...list] : list.filter((r) => r.status === status);
}

/** Runs the callback when this tab or another one changes the requests. */
export function subscribeOrderRequests(callback: () => void): () => void {
  const onStorage = (e: StorageEvent) => {
    if (!e.key || e.key.startsWith(ORDER_REQUESTS_KEY_PREFIX)) callback();
  };
  window.addEventListener(ORDER_REQUESTS_CHANGED_EVENT, callback);
  window.addEventListener("storage", onStorage);
  return () => {
    window.removeEventListener(ORDER_REQUESTS_CHANGED_EVENT, callback);
    window.removeEventListener("storage", onStorage);
  };
}

const stripTicket = (t: unknown) =>
  String(t ?? "")
    .replace(/^TKT-/i, "")
    .trim();

/** One "to order" request per repair, from its parts, else its issue, else "Parts to order". */
export function recordRepairOrderRequests(shopId: string, repairs: readonly Record<string, unknown>[]): OrderRequest[] {
  return repairs.map((repair) => {
    const items = Array.isArray(repair.repair_items) ? (repair.repair_items as Record<string, unknown>[]) : [];
    const parts = items
      .filter((i) => i && typeof i === "object" && i.item_kind !== "accessory")
      .map((i) => `${typeof i.qty === "number" ? i.qty : 1}× ${typeof i.name === "string" && i.name ? i.name : "Part"}`);
    const issue = String(repair.customer_reported_issue ?? "")
      .replace(/\[[^\]]*\]\s*/g, "")
      .trim()
      .slice(0, 160);
    const device = [repair.device_make, repair.device_model].filter((s) => typeof s === "string" && s.trim()).join(" ");
    const name = [repair.customer_first_name, repair.customer_last_name].filter((s) => typeof s === "string" && s.trim()).join(" ");
    return createOrderRequest(shopId, {
      source: "repair",
      title: device || `Repair ${stripTicket(repair.ticket_number)}`,
      lines: parts.length ? parts : [issue || "Parts to order"],
      customerName: name || undefined,
      ticketNumber: stripTicket(repair.ticket_number) || undefined,
    });
  });
}
