// The e-mail that sends order requests to the shop's parts address: one block
// per request with its lines, its receipt or ticket, its customer and money.
import { sendEmailOrQueue, type SendResult } from "../data/emailSend";
import { formatMoney } from "../print/receiptText";
import type { ShopSettings } from "../settings/settingsKeys";
import { findEmailAddresses, joinEmailAddresses } from "../shared/emailAddresses";
import { markOrderRequestEmailed, recordRepairOrderRequests, type OrderRequest } from "./orderRequests";

export const NO_RECIPIENT = "Set a Parts to order email (or shop email) in Settings first.";

function text(settings: ShopSettings | null | undefined, key: string): string {
  const v = (settings as Record<string, unknown> | null | undefined)?.[key];
  return typeof v === "string" ? v.trim() : "";
}

/** Where order e-mails go: the addresses of the parts-to-order setting, else the shop's. */
export function getPartsOrderRecipient(settings: ShopSettings | null | undefined): string {
  const of = (key: string) => joinEmailAddresses(findEmailAddresses(text(settings, key)));
  return of("parts_to_order_email") || of("shop_email");
}

/** The shop's sender: its own mail server's when that is on, else the sending service's. */
export function orderEmailSender(settings: ShopSettings | null | undefined): { name: string; address: string } {
  const smtp = (settings as Record<string, unknown> | null | undefined)?.smtp_enabled === true;
  return smtp
    ? { name: text(settings, "smtp_from_name"), address: text(settings, "smtp_from_email") }
    : { name: text(settings, "email_sender_name"), address: text(settings, "email_sender_address") };
}

function escapeHtml(value: string): string {
  return value.replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c]!);
}

function block(r: OrderRequest, money: (n: number) => string): string {
  const rows: string[] = [`<h3>${escapeHtml(r.title || (r.source === "pos" ? "Till order" : "Repair part"))}</h3>`];
  const refs = [r.receiptNumber && `Receipt ${r.receiptNumber}`, r.ticketNumber && `Ticket ${r.ticketNumber}`].filter(Boolean) as string[];
  if (refs.length) rows.push(`<p>${escapeHtml(refs.join(" · "))}</p>`);
  rows.push(`<ul>${r.lines.map((l) => `<li>${escapeHtml(l)}</li>`).join("")}</ul>`);
  const customer = [r.customerName, r.email, r.phone, r.address].filter(Boolean) as string[];
  if (customer.length) rows.push(`<p>Customer: ${escapeHtml(customer.join(" · "))}</p>`);
  if (typeof r.orderTotal === "number") {
    rows.push(
      `<p>Order total ${escapeHtml(money(r.orderTotal))} · Paid now ${escapeHtml(money(r.paidNow ?? 0))} · To pay on collection ${escapeHtml(money(r.balanceDue ?? 0))}</p>`,
    );
  }
  return rows.join("\n");
}

export interface OrderEmailInput {
  to: string;
  shopId: string;
  shopName: string;
  sender: { name: string; address: string };
  requests: readonly OrderRequest[];
  symbol?: string;
}

/** Sends the requests in one e-mail (queued when offline); each sent one is marked e-mailed. */
export async function sendOrderRequestEmail(input: OrderEmailInput): Promise<SendResult> {
  if (!input.to) return { success: false, error: NO_RECIPIENT };
  const money = (n: number) => formatMoney(input.symbol ?? "£", n);
  const n = input.requests.length;
  const result = await sendEmailOrQueue({
    to: input.to,
    subject: `${n === 1 ? "Order request" : `${n} order requests`} — ${input.shopName}`,
    html: input.requests.map((r) => block(r, money)).join("\n<hr>\n"),
    from_name: input.sender.name || input.shopName,
    from_address: input.sender.address || null,
    purpose: "parts_order",
    shop_id: input.shopId,
  });
  if (result.success) for (const r of input.requests) markOrderRequestEmailed(input.shopId, r.id);
  return result;
}

/**
 * "Notify parts order?" answered with "Send email": the repair's parts join the order requests and go to the
 * parts address in one e-mail (queued when offline). Answers where it went, or why it did not.
 */
export async function sendRepairPartsOrder(
  shopId: string,
  settings: ShopSettings | null | undefined,
  repair: Record<string, unknown>,
): Promise<SendResult & { to: string }> {
  const to = getPartsOrderRecipient(settings);
  if (!to) return { success: false, error: NO_RECIPIENT, to };
  const requests = recordRepairOrderRequests(shopId, [repair]);
  const result = await sendOrderRequestEmail({
    to,
    shopId,
    shopName: text(settings, "shop_name"),
    sender: orderEmailSender(settings),
    requests,
  });
  return { ...result, to };
}
