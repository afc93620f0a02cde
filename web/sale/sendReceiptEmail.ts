// A receipt sent by e-mail: the shop's template with the QR as a link, the
// shop's subject and sender, queued when it cannot go now.
import { sendEmailOrQueue, type SendResult } from "../data/emailSend";
import { buildReceiptTemplateHtmlWithQrLink } from "../print/receiptHtml";
import type { ReceiptData } from "../print/receiptTypes";
import { receiptEmailData, receiptEmailSubject, type TillReceiptSettings } from "./receiptData";

export async function sendReceiptEmail(
  to: string,
  data: ReceiptData,
  settings: TillReceiptSettings,
  receiptNumber: string,
  shopId: string | null,
): Promise<SendResult> {
  const s = settings as TillReceiptSettings & Record<string, unknown>;
  const text = (k: string) => (typeof s[k] === "string" ? (s[k] as string).trim() : "");
  return sendEmailOrQueue({
    to,
    subject: receiptEmailSubject(s.receipt_email_subject, { receiptNumber, shopName: s.shop_name }),
    html: buildReceiptTemplateHtmlWithQrLink(receiptEmailData(data, s)),
    shop_id: shopId || null,
    from_name: text("email_sender_name") || text("shop_name") || null,
    from_address: text("email_sender_address") || text("smtp_from_email") || null,
    purpose: "receipt",
  }).catch((err: unknown) => ({ success: false, queued: false, error: err instanceof Error ? err.message : "" }));
}
