// The questions the till asks after a sale, in this order: send the new order
// to the parts address, then each paid repair's new status, then whether each
// order paid off today was collected.
import { repositories } from "../data/storage";
import { changeRepairStatus } from "../repairs/repairActions";
import { shortTicket, type Repair } from "../repairs/repairRecord";
import { getRepairStatusLabel, getRepairStatuses, isPartsToOrderStatus } from "../settings/repairStatuses";
import type { ShopSettings } from "../settings/settingsKeys";
import { NO_RECIPIENT, getPartsOrderRecipient, orderEmailSender, sendOrderRequestEmail, sendRepairPartsOrder } from "../orders/orderEmail";
import type { OrderRequest } from "../orders/orderRequests";
import { markSupplierOrderCollected } from "../orders/supplierOrders";
import type { AfterSaleOutcome } from "../sale/afterSaleRecords";
import type { CompletedSale } from "../sale/sale";
import type { PostSalePrompt } from "./useAfterSale";
import type { TillAsk } from "./useTillAsk";
import type { ShowToast } from "./useTillToast";

export interface PromptContext {
  shopId: string;
  settings: ShopSettings | null;
  staff: { id: string | null; name: string | null } | null;
  money: (n: number) => string;
  showToast: ShowToast;
  ask: TillAsk["ask"];
  /** The follow-up records of a sale, by its receipt number. */
  outcomeOf: (sale: CompletedSale) => Promise<AfterSaleOutcome | null>;
}

function text(settings: ShopSettings | null, key: string): string {
  const v = (settings as Record<string, unknown> | null)?.[key];
  return typeof v === "string" ? v.trim() : "";
}

async function sendRequests(ctx: PromptContext, requests: OrderRequest[]): Promise<boolean> {
  const to = getPartsOrderRecipient(ctx.settings);
  if (!to) {
    ctx.showToast(NO_RECIPIENT, "error", 5000);
    return false;
  }
  const result = await sendOrderRequestEmail({
    to,
    shopId: ctx.shopId,
    shopName: text(ctx.settings, "shop_name"),
    sender: orderEmailSender(ctx.settings),
    requests,
  });
  if (result.success) ctx.showToast(`Order email sent to ${to}.`, "info", 4000);
  else ctx.showToast(result.error || "Failed to send email.", "error", 6000);
  return result.success;
}

/** "Send order email?" for the order this sale made. */
export function orderEmailPrompt(ctx: PromptContext): PostSalePrompt {
  return async (sale) => {
    const request = (await ctx.outcomeOf(sale))?.request;
    if (!request) return;
    const to = getPartsOrderRecipient(ctx.settings);
    const answer = await ctx.ask({
      title: "Send order email?",
      testId: "till-order-email",
      body: (
        <>
          <p>
            Send this till order to {to || "the address configured in Settings"}
            {request.receiptNumber ? ` (receipt ${request.receiptNumber})` : ""}?
          </p>
          <ul>
            {request.lines.map((l, i) => (
              <li key={i}>{l}</li>
            ))}
          </ul>
          <dl className="till-ask-money">
            <dt>Order total</dt>
            <dd>{ctx.money(request.orderTotal ?? 0)}</dd>
            <dt>Paid now</dt>
            <dd>{ctx.money(request.paidNow ?? 0)}</dd>
            <dt>To pay on collection</dt>
            <dd>{ctx.money(request.balanceDue ?? 0)}</dd>
          </dl>
        </>
      ),
      buttons: [
        { label: "Not now", value: "no" },
        { label: "Send email", value: "send", primary: true },
      ],
    });
    if (answer === "send") await sendRequests(ctx, [request]);
  };
}

/** Whether the shop asks for a repair's status after it was paid, and which statuses it offers. */
function statusPromptChoices(settings: ShopSettings | null): { enabled: boolean; keys: string[] } {
  const raw = (settings as Record<string, unknown> | null)?.pos_repair_status_prompt as
    { enabled?: unknown; status_keys?: unknown } | undefined;
  const enabled = !(raw && raw.enabled === false);
  const all = getRepairStatuses(settings).map((s) => s.key);
  const chosen = Array.isArray(raw?.status_keys) ? raw.status_keys.filter((k): k is string => typeof k === "string") : [];
  return { enabled, keys: chosen.length ? chosen.filter((k) => all.includes(k)) : all };
}

/** "Update repair status?" for each repair the sale paid towards, one after another. */
export function repairStatusPrompt(ctx: PromptContext): PostSalePrompt {
  return async (sale) => {
    const { enabled, keys } = statusPromptChoices(ctx.settings);
    if (!enabled || !sale.repairIds.length) return;
    // The sale's own update of the repairs comes first, so a status change does not overwrite it.
    await ctx.outcomeOf(sale);
    const n = sale.repairIds.length;
    for (const [i, id] of sale.repairIds.entries()) {
      const repair = (await repositories.repairs.get(id)) as Repair | undefined;
      if (!repair) continue;
      const device = [repair.device_make, repair.device_model].filter(Boolean).join(" ") || "Device";
      const answer = await ctx.ask({
        title: "Update repair status?",
        testId: "till-repair-status",
        body: (
          <>
            <p>
              Payment recorded for {shortTicket(String(repair.ticket_number ?? ""))}
              {n > 1 ? ` (${i + 1} of ${n})` : ""} — {device}
            </p>
            <p>Current status: {getRepairStatusLabel(repair.status, ctx.settings)}</p>
            {!keys.length && <p>No statuses selected for this prompt. Configure them in Settings → Shop → Repair Statuses.</p>}
          </>
        ),
        buttons: [
          ...keys.map((key) => ({
            label: `${getRepairStatusLabel(key, ctx.settings)}${key === repair.status ? " (current)" : ""}`,
            value: `status:${key}`,
            disabled: key === repair.status,
          })),
          { label: "Keep current status", value: "keep" },
        ],
      });
      if (!answer?.startsWith("status:")) continue;
      const status = answer.slice("status:".length);
      const changed = await changeRepairStatus(ctx.shopId, repair, status, ctx.staff ?? { id: null, name: null }, ctx.settings);
      if (!changed.ok) {
        ctx.showToast("Could not update status", "error", 4000);
        continue;
      }
      if (isPartsToOrderStatus(status)) await notifyPartsOrder(ctx, changed.value ?? repair);
    }
  };
}

async function notifyPartsOrder(ctx: PromptContext, repair: Repair): Promise<void> {
  const to = getPartsOrderRecipient(ctx.settings);
  const answer = await ctx.ask({
    title: "Notify parts order?",
    testId: "till-parts-order",
    body: (
      <p>
        Ticket {String(repair.ticket_number ?? "")} is set to Parts to order. Send an email to {to || "the address configured in Settings"}?
      </p>
    ),
    buttons: [
      { label: "Not now", value: "no" },
      { label: "Send email", value: "send", primary: true },
    ],
  });
  if (answer !== "send") return;
  const result = await sendRepairPartsOrder(ctx.shopId, ctx.settings, repair as Record<string, unknown>);
  if (result.success) ctx.showToast(`Order email sent to ${result.to}.`, "info", 4000);
  else ctx.showToast(result.error || "Failed to send email.", "error", result.to ? 6000 : 5000);
}

/** "Collected?" for each order this sale paid off. */
export function collectedPrompt(ctx: PromptContext): PostSalePrompt {
  return async (sale) => {
    const settled = (await ctx.outcomeOf(sale))?.settled ?? [];
    for (const s of settled) {
      const lines = s.order.lines.map((l) => `${l.qty ?? 1}× ${l.name ?? "Item"}`).join(", ") || "Order";
      const answer = await ctx.ask({
        title: "Collected?",
        testId: "till-order-collected",
        body: (
          <p>
            Balance paid for {s.receiptNumber}. Has the customer collected {lines}?
          </p>
        ),
        buttons: [
          { label: "Not yet", value: "no" },
          { label: "Collected", value: "yes", primary: true },
        ],
      });
      if (answer !== "yes") continue;
      const done = await markSupplierOrderCollected(ctx.shopId, s.transactionId, ctx.staff);
      if (done) ctx.showToast(`Marked ${s.receiptNumber} as collected.`, "info", 3000);
    }
  };
}
