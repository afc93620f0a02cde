// Settings → Shop: a logo stored by the photo uploader becomes the shop's receipt logo at once.
import { isOnline, repositories } from "../data/storage";
import { saveSettingsColumns } from "./securitySettings";
import { fail, ok, type Result } from "../shared/result";

const LOGO_UPLOADED_MESSAGE = "Logo uploaded. Save shop settings if you change size or position.";
export const LOGO_QUEUED_MESSAGE = "Logo kept on this device. It is uploaded and shown on receipts once you are back online.";

/** Keeps the logo's address in this device's settings row and, online, in the back-end's. */
export async function storeUploadedLogo(shopId: string, url: string): Promise<Result<string>> {
  const [current] = await repositories.shopSettings.shopRows(shopId);
  if (current) await repositories.shopSettings.patchLocal(String(current.id), { logo_url: url });
  if (isOnline()) {
    const saved = await saveSettingsColumns(shopId, { logo_url: url, receipt_show_logo: true });
    if (!saved.ok) return fail(saved.error ?? "The logo was not saved.");
  }
  return ok(LOGO_UPLOADED_MESSAGE);
}
