// The parts-to-order e-mail from the dashboard: the repairs waiting for parts go to the shop's parts
// address (queued when offline), and once sent their parts join the order requests.
import { sendEmailOrQueue } from "../data/emailSend";
import { findEmailAddresses, joinEmailAddresses } from "../shared/emailAddresses";
import { getPartsOrderRecipient, NO_RECIPIENT, orderEmailSender } from "../orders/orderEmail";
import { recordRepairOrderRequests } from "../orders/orderRequests";
import type { ShopSettings } from "../settings/settingsKeys";
import { partsOrderHtml, partsOrderSubject } from "./dashboardRules";
import { fail, ok, type Result } from "../shared/result";

type Row = Record<string, unknown>;

interface PartsOrderEmail {
  repairs: readonly Row[];
  to: string;
  shopId: string;
  shopName: string;
  from_name: string;
  from_address: string;
}

async function sendPartsOrderEmail(input: PartsOrderEmail): Promise<{ ok: boolean; error?: string; queued?: boolean }> {
  const to = joinEmailAddresses(findEmailAddresses(input.to));
  if (!to) return { ok: false, error: "No recipient email configured. Set it in Settings → Email (Parts to order)." };
  if (input.repairs.length === 0) return { ok: false, error: "No repairs to include." };
  const result = await sendEmailOrQueue({
    to,
    subject: partsOrderSubject(input.repairs, input.shopName),
    html: partsOrderHtml(input.repairs, input.shopName),
    from_name: input.from_name || input.shopName || "Halvorine POS",
    from_address: input.from_address || null,
    purpose: "parts_to_order",
    shop_id: input.shopId,
  });
  return result.success ? { ok: true, queued: result.queued } : { ok: false, error: result.error || "Failed to send email" };
}

/** The dashboard's "Email list" and "Email this ticket": answers the line the panel shows. */
export async function emailPartsToOrder(
  shopId: string,
  settings: ShopSettings | null | undefined,
  repairs: readonly Row[],
): Promise<Result<string>> {
  const to = getPartsOrderRecipient(settings);
  if (!to) return fail(NO_RECIPIENT);
  const sender = orderEmailSender(settings);
  const shopName = typeof settings?.shop_name === "string" ? settings.shop_name : "";
  const result = await sendPartsOrderEmail({ repairs, to, shopId, shopName, from_name: sender.name, from_address: sender.address });
  if (!result.ok) return fail(result.error ?? "Failed to send email");
  recordRepairOrderRequests(shopId, repairs);
  const queued = result.queued ? " It will go out when this device is back online." : "";
  return ok(`Email sent to ${to}. See Inventory → To order.${queued}`);
}
