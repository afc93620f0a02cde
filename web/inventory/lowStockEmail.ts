// The low-stock list by e-mail: every counted item below its warning level
// (dropped ones too), those still to order first, then by supplier and name.
import { postSendEmailApi } from "../data/webService";
import { escapeHtml } from "../print/receiptHtml";
import { fail, ok, type Result } from "../shared/result";
import { isLowStock, type StockItem } from "../stock/catalogue";
import { isOnOrder, reorderOf, stockDeficit } from "./reorder";

const NO_RECIPIENT = "Set a low-stock recipient in Settings → Email → Low stock reminders (separate from parts-to-order).";

/** The e-mail addresses found in the setting, each once whatever its case. */
export function lowStockRecipients(setting: unknown): string {
  const found = String(setting ?? "").match(/[^\s,;<>"]+@[^\s,;<>"]+\.[^\s,;<>"]+/g) ?? [];
  const seen = new Set<string>();
  return found.filter((a) => !seen.has(a.toLowerCase()) && seen.add(a.toLowerCase())).join(", ");
}

export interface LowStockLine {
  name: string;
  supplier: string;
  stock: number;
  min: number;
  deficit: number;
  onOrder: boolean;
  orderedQty: number | null;
}

export function lowStockLines(items: readonly (StockItem & { shownSupplier?: string })[]): LowStockLine[] {
  return items
    .filter((i) => isLowStock(i))
    .map((i) => ({
      name: String(i.item_name ?? ""),
      supplier: String(i.shownSupplier ?? i.supplier_name ?? "").trim(),
      stock: Number(i.stock_level) || 0,
      min: Number(i.low_stock_threshold ?? 5) || 0,
      deficit: stockDeficit(i),
      onOrder: isOnOrder(i),
      orderedQty: Number(reorderOf(i)?.ordered_qty) || null,
    }))
    .sort((a, b) => Number(a.onOrder) - Number(b.onOrder) || a.supplier.localeCompare(b.supplier) || a.name.localeCompare(b.name));
}

const plural = (n: number) => (n === 1 ? "" : "s");

export function lowStockEmail(lines: readonly LowStockLine[], shopName: string): { subject: string; html: string } {
  const toOrder = lines.filter((l) => !l.onOrder);
  const ordered = lines.filter((l) => l.onOrder);
  const shop = shopName.trim() ? ` (${shopName.trim()})` : "";
  const subject =
    toOrder.length === 0
      ? `Low stock update — ${ordered.length} on order${shop}`
      : `Low stock — ${toOrder.length} item${plural(toOrder.length)} to order${shop}`;
  const action = (l: LowStockLine) =>
    l.onOrder && l.orderedQty
      ? `<span style="color:#b45309">${l.orderedQty} on order</span>`
      : `<span style="color:#b91c1c">Need ${l.deficit || 1}</span>`;
  const table = (title: string, rows: readonly LowStockLine[]) =>
    rows.length === 0
      ? ""
      : `<h3>${title}</h3><table><tr><th>Item</th><th>Supplier</th><th>Stock</th><th>Min</th><th>Action</th></tr>${rows
          .map(
            (l) =>
              `<tr><td>${escapeHtml(l.name)}</td><td>${escapeHtml(l.supplier || "—")}</td><td>${l.stock}</td><td>${l.min}</td><td>${action(l)}</td></tr>`,
          )
          .join("")}</table>`;
  const html =
    `<h2>Low stock reminder</h2><p>These items are below their warning level in ${escapeHtml(shopName.trim() || "your shop")}. ` +
    `After placing supplier orders, mark them as <b>On order</b> in Inventory.</p>` +
    table("Needs ordering", toOrder) +
    table("Already on order", ordered) +
    `<p>Sent from Halvorine POS</p>`;
  return { subject, html };
}

export interface LowStockSettings {
  low_stock_email?: unknown;
  shop_name?: unknown;
  email_sender_name?: unknown;
  email_sender_address?: unknown;
}

export async function sendLowStockEmail(shopId: string, settings: LowStockSettings, items: readonly StockItem[]): Promise<Result<string>> {
  const to = lowStockRecipients(settings.low_stock_email);
  if (!to) return fail(NO_RECIPIENT);
  const lines = lowStockLines(items);
  if (!lines.length) return fail("No low-stock items to include.");
  const { subject, html } = lowStockEmail(lines, String(settings.shop_name ?? ""));
  const sent = await postSendEmailApi({
    to,
    subject,
    html,
    shop_id: shopId,
    purpose: "low_stock_reminder",
    from_name: (settings.email_sender_name as string) || null,
    from_address: (settings.email_sender_address as string) || null,
  });
  return sent.ok ? ok(`Low-stock list emailed to ${to}.`) : fail(("error" in sent && sent.error) || "Failed to send email");
}
