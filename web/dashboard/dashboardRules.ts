// What the dashboard shows, worked out from the shop's local rows: the counters, the repairs waiting
// for parts, the newest repairs and the low-stock list, and the parts-to-order e-mail built from them.
import { escapeHtml } from "../print/receiptHtml";
import { isLowStock, type StockItem } from "../stock/catalogue";

type Row = Record<string, unknown>;

export interface DashboardCounters {
  activeRepairs: number;
  readyToCollect: number;
  partsToOrder: number;
  lowStock: number;
  todayTransactions: number;
}

const str = (v: unknown) => (typeof v === "string" ? v : "");
const CLOSED = new Set(["collected", "warranty_return"]);
const READY = new Set(["ready", "called"]);

const isWaitingForParts = (r: Row) => r.status === "parts_to_order";

/** The repair statuses the counters need no count of: the closed ones. */
export const CLOSED_STATUSES = [...CLOSED];

/** Of the shop's stock, those to read for the low-stock list: below the usual threshold, or with a higher one. */
export const USUAL_LOW_STOCK_THRESHOLD = 5;

function lowStockOf(stock: readonly Row[]): Row[] {
  return stock.filter((i) => isLowStock(i as StockItem));
}

/** Midnight of `now`'s day on this device. */
const startOfDay = (now: Date) => new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();

/**
 * The counters from the shop's repair counts by status (the closed ones may be left out), the
 * low-stock items and the sales since yesterday.
 */
export function dashboardCounters(
  repairsByStatus: Record<string, number>,
  lowStock: readonly LowStockLine[],
  transactions: readonly Row[],
  now: Date,
): DashboardCounters {
  const today = startOfDay(now);
  const at = (statuses: Iterable<string>) => [...statuses].reduce((n, s) => n + (repairsByStatus[s] ?? 0), 0);
  return {
    activeRepairs: at(Object.keys(repairsByStatus).filter((s) => !CLOSED.has(s))),
    readyToCollect: at(READY),
    partsToOrder: at(["parts_to_order"]),
    lowStock: lowStock.length,
    todayTransactions: transactions.filter((t) => {
      const at = Date.parse(str(t.created_at));
      return Number.isFinite(at) && at >= today;
    }).length,
  };
}

const time = (v: unknown) => {
  const t = Date.parse(str(v));
  return Number.isFinite(t) ? t : 0;
};

/** Repairs waiting for parts, the last changed first. */
export function partsToOrderList<T extends Row>(repairs: readonly T[]): T[] {
  const changed = (r: Row) => time(r.updated_at) || time(r.created_at);
  return repairs.filter(isWaitingForParts).sort((a, b) => changed(b) - changed(a));
}

/** The `n` most recently booked repairs. */
export function newestRepairs<T extends Row>(repairs: readonly T[], n = 5): T[] {
  return [...repairs].sort((a, b) => time(b.created_at) - time(a.created_at)).slice(0, n);
}

export interface LowStockLine {
  id: string;
  barcode: string;
  name: string;
  category: string;
  stockLevel: number;
  threshold: number;
}

/** The low-stock items among `stock` (in id order; an item read twice counts once). */
export function lowStockList(stock: readonly Row[]): LowStockLine[] {
  const byId = new Map(lowStockOf(stock).map((i) => [String(i.id), i]));
  return [...byId.values()]
    .sort((a, b) => (String(a.id) < String(b.id) ? -1 : 1))
    .map((i) => ({
      id: String(i.id),
      barcode: str(i.barcode),
      name: str(i.item_name),
      category: str(i.category),
      stockLevel: Number(i.stock_level) || 0,
      threshold: typeof i.low_stock_threshold === "number" ? i.low_stock_threshold : 5,
    }));
}

export const shortTicketNumber = (v: unknown) => str(v).replace(/^TKT-/i, "");
export const customerName = (r: Row) => [str(r.customer_first_name), str(r.customer_last_name)].filter((s) => s.trim()).join(" ");
export const deviceName = (r: Row) => [str(r.device_make), str(r.device_model)].filter((s) => s.trim()).join(" ");

/** The reported issue without its bracketed tags, cut to `max` characters ("…" when longer). */
export function issueText(r: Row, max: number): string {
  const issue = str(r.customer_reported_issue)
    .replace(/\[[^\]]*\]/g, "")
    .replace(/\s+/g, " ")
    .trim();
  return issue.length > max ? `${issue.slice(0, max)}…` : issue;
}

/** The parts a repair needs: its items that are not accessories, as "<qty>× <name>". */
export function partLines(r: Row, limit = Infinity): string[] {
  const items = Array.isArray(r.repair_items) ? (r.repair_items as Row[]) : [];
  return items
    .filter((i) => i && typeof i === "object" && i.item_kind !== "accessory")
    .slice(0, limit)
    .map((i) => `${typeof i.qty === "number" ? i.qty : Number(i.qty) || 1}× ${str(i.name).trim() || "Part"}`);
}

export function partsOrderSubject(repairs: readonly Row[], shopName: string): string {
  if (repairs.length === 1) return `Parts to order — ${shortTicketNumber(repairs[0].ticket_number)}`;
  return `Parts to order — ${repairs.length} repairs${shopName.trim() ? ` (${shopName.trim()})` : ""}`;
}

/** The e-mail body: every text taken from the repairs or the settings is escaped. */
export function partsOrderHtml(repairs: readonly Row[], shopName: string): string {
  const cell = "padding:6px 8px;border:1px solid #d9dee4;vertical-align:top;text-align:left";
  const rows = repairs.map((r) => {
    const parts = partLines(r);
    const issue = str(r.customer_reported_issue).trim().slice(0, 200);
    return [
      "<tr>",
      `<td style="${cell}"><strong>${escapeHtml(shortTicketNumber(r.ticket_number))}</strong><br>${escapeHtml(customerName(r) || "Customer")}</td>`,
      `<td style="${cell}">${escapeHtml(deviceName(r) || "—")}${issue ? `<br>${escapeHtml(issue)}` : ""}</td>`,
      `<td style="${cell}">${parts.length ? parts.map(escapeHtml).join("<br>") : "No parts listed"}</td>`,
      "</tr>",
    ].join("");
  });
  return [
    "<h2>Parts to order</h2>",
    `<p>Please place supplier orders for the following repair${repairs.length === 1 ? "" : "s"}.</p>`,
    "<p>After ordering, set each ticket to <strong>Awaiting parts</strong>.</p>",
    `<table style="border-collapse:collapse"><thead><tr><th style="${cell}">Ticket</th><th style="${cell}">Device / issue</th><th style="${cell}">Parts</th></tr></thead><tbody>${rows.join("")}</tbody></table>`,
    `<p>Sent from ${escapeHtml(shopName.trim() || "Halvorine POS")}</p>`,
  ].join("\n");
}
