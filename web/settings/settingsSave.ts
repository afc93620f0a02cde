// The settings page's one save: check the mail server fields, test the connection, build the row,
// keep it on this device, and send it now or when the device is back online.
import {
  keepShopSettingsOnDevice,
  changedShopSettings,
  storePendingShopSettings,
  upsertShopSettingsResilient,
} from "../data/shopSettingsSave";
import { isOnline, remoteTable } from "../data/storage";
import { sendEmailOrQueue } from "../data/emailSend";
import { postTestSmtpApi } from "../data/webService";
import { escapeHtml } from "../print/receiptHtml";
import { normalizeCategoryList } from "./categories";
import { hashRefundPin, hasRefundPin } from "./refundPin";
import { formColumnsToSave, type SettingsForm } from "./settingsForm";
import { withoutSecrets } from "./writeOnlySettings";
import { fail, ok, type Result } from "../shared/result";
import { shownBackendError } from "../data/backendErrors";

export type SmtpField = "smtp_host" | "smtp_port" | "smtp_user" | "smtp_pass" | "smtp_from_email";

/** What the user typed that the form does not keep: secrets and the PIN are write-only. */
export interface TypedSecrets {
  smtpPass?: string;
  refundPin?: string;
}

export interface SaveInput {
  shopId: string;
  form: SettingsForm;
  /** The port field's text. */
  smtpPortText: string;
  typed: TypedSecrets;
  /** Whether the back-end already keeps a mail server password for the shop. */
  smtpPassSet: boolean;
}

/** A save that went through: what to show, and what it settled. */
export interface SettingsSaved {
  message: string;
  /** Form values that the save settled (port, verification time, the refund PIN's hash). */
  formPatch: SettingsForm;
  /** True when the row waits on this device for the network. */
  queued: boolean;
}

/** A save or a connection test that stopped: what to show, and the fields to mark. */
export interface SettingsRefused {
  message: string;
  fieldErrors?: Partial<Record<SmtpField, string>>;
}

const SMTP_FIX_MESSAGE = "Could not save — fix the highlighted SMTP fields first.";
export const SMTP_TEST_FAILED_MESSAGE =
  "Could not save — SMTP connection test failed. Fix your settings or use Test Connection for details.";
const SMTP_TEST_UNANSWERED_MESSAGE = "Could not reach the server to test the connection. Check the connection and try again.";
export const OFFLINE_SAVED_MESSAGE = "Settings saved locally. Will sync when you are back online.";
const OFFLINE_SECRET_NOTE = " The mail server password is not kept on this device: enter it again once you are online.";

const text = (v: unknown) => (typeof v === "string" ? v : "");

/**
 * Whether the kept mail password serves the form's server: only the server and user name it was
 * saved with (the web service holds the same rule), so another server needs the password typed.
 */
export function keptSmtpPasswordApplies(form: SettingsForm, saved: Record<string, unknown> | null | undefined): boolean {
  const host = (v: unknown) => text(v).trim().toLowerCase();
  return !!saved && host(form.smtp_host) === host(saved.smtp_host) && text(form.smtp_user).trim() === text(saved.smtp_user).trim();
}

/** The mail server fields' errors, when sending through the shop's own server is on. */
export function checkSmtpFields(form: SettingsForm, portText: string, hasPassword: boolean): Partial<Record<SmtpField, string>> {
  const errors: Partial<Record<SmtpField, string>> = {};
  if (form.smtp_enabled !== true) return errors;
  if (!text(form.smtp_host).trim()) errors.smtp_host = "SMTP host is required";
  const port = portText.trim();
  if (!port) errors.smtp_port = "Port is required (e.g. 465 or 587)";
  else if (!/^\d+$/.test(port) || Number(port) < 1 || Number(port) > 65535) errors.smtp_port = "Enter a valid port between 1 and 65535";
  if (!text(form.smtp_user).trim()) errors.smtp_user = "Username is required (full email address)";
  if (!hasPassword) errors.smtp_pass = "Password is required to save or test SMTP";
  if (!text(form.smtp_from_email).trim()) errors.smtp_from_email = "From email is required and should match your username";
  return errors;
}

function storedPort(form: SettingsForm): number {
  const p = Number(form.smtp_port);
  return Number.isInteger(p) && p >= 1 && p <= 65535 ? p : 587;
}

function savedMessage(stripped: string[]): string {
  if (stripped.length === 0) return "Shop settings saved.";
  if (stripped.length === 1) return "Shop settings saved. One newer option is stored on this device until the database is updated.";
  return "Shop settings saved. Some newer options are stored on this device until the database is updated.";
}

/** Renames the shop itself after its settings name; a failure leaves the settings saved. */
async function renameShop(shopId: string, name: string): Promise<void> {
  const { error } = await remoteTable("shops").update({ name }).eq("id", shopId);
  if (error) console.warn("[Settings] Shop rename failed:", error.message);
}

/** The web service's check of the mail server; an empty password asks it to use the one it keeps. */
function askSmtpCheck(shopId: string, form: SettingsForm, port: number, typedPass: string) {
  return postTestSmtpApi({
    shop_id: shopId,
    host: text(form.smtp_host).trim(),
    port,
    user: text(form.smtp_user).trim(),
    pass: typedPass,
    secure: form.smtp_secure === true,
  });
}

/** "Test Connection": the field checks, then the web service's check. */
export async function testSmtpConnection(input: SaveInput): Promise<Result<{ message: string; verifiedAt: string }, SettingsRefused>> {
  const typedPass = input.typed.smtpPass ?? "";
  const fieldErrors = checkSmtpFields({ ...input.form, smtp_enabled: true }, input.smtpPortText, typedPass !== "" || input.smtpPassSet);
  if (Object.keys(fieldErrors).length > 0) {
    return fail({ message: "Fix the highlighted SMTP fields before testing the connection.", fieldErrors });
  }
  const result = await askSmtpCheck(input.shopId, input.form, Number(input.smtpPortText.trim()), typedPass);
  if (result.unanswered) return fail({ message: SMTP_TEST_UNANSWERED_MESSAGE });
  if (!result.ok) return fail({ message: `SMTP verification failed: ${result.error ?? "unknown error"}` });
  return ok({ message: "SMTP connection verified.", verifiedAt: new Date().toISOString() });
}

export async function saveShopSettings(input: SaveInput): Promise<Result<SettingsSaved, SettingsRefused>> {
  const { shopId, form, typed } = input;
  const smtpOn = form.smtp_enabled === true;
  const typedPass = typed.smtpPass ?? "";
  const errors = checkSmtpFields(form, input.smtpPortText, typedPass !== "" || input.smtpPassSet);
  if (Object.keys(errors).length > 0) return fail({ message: SMTP_FIX_MESSAGE, fieldErrors: errors });

  const port = smtpOn ? Number(input.smtpPortText.trim()) : storedPort(form);
  let verifiedAt: string | null = null;
  // The mail server cannot be asked while the service does not answer: the save waits on the device,
  // and the last verification stands (changing the server's fields has already cleared it).
  const lastVerified = typeof form.smtp_verified_at === "string" && form.smtp_verified_at ? form.smtp_verified_at : null;
  if (smtpOn && !isOnline()) {
    verifiedAt = lastVerified;
  } else if (smtpOn) {
    const check = await askSmtpCheck(shopId, form, port, typedPass);
    if (check.unanswered) verifiedAt = lastVerified;
    else if (!check.ok) return fail({ message: SMTP_TEST_FAILED_MESSAGE });
    else verifiedAt = new Date().toISOString();
  }

  const requirePin = form.refund_require_auth_pin === true;
  const pin = typed.refundPin ?? "";
  if (requirePin && !hasRefundPin(form.refund_auth_pin) && pin.length < 4) {
    return fail({ message: "Refund authorisation PIN must be at least 4 digits when the requirement is enabled." });
  }
  const refundPin = pin.length >= 4 ? await hashRefundPin(pin) : hasRefundPin(form.refund_auth_pin) ? form.refund_auth_pin : null;
  const roles =
    Array.isArray(form.sale_staff_reassign_roles) && form.sale_staff_reassign_roles.length ? form.sale_staff_reassign_roles : ["director"];

  const row: Record<string, unknown> = {
    ...withoutSecrets(formColumnsToSave(form)),
    shop_id: shopId,
    smtp_port: port,
    smtp_verified_at: verifiedAt,
    inventory_categories: normalizeCategoryList(form.inventory_categories),
    refund_require_auth_pin: requirePin,
    refund_auth_pin: refundPin,
    sale_staff_reassign_roles: roles,
  };
  // Only what this save changes goes, so another till's settings changed since stay as they are.
  const changes = await changedShopSettings(shopId, row);
  // The password goes to the back-end only when one was typed; it is never read back.
  const sent = typedPass ? { ...changes, smtp_pass: typedPass } : changes;
  const formPatch: SettingsForm = {
    smtp_port: port,
    smtp_verified_at: verifiedAt,
    refund_auth_pin: refundPin,
    sale_staff_reassign_roles: roles,
  };

  const kept = await keepShopSettingsOnDevice(row, "pending");
  if (!kept.ok) console.warn("[Settings] IndexedDB save failed:", kept.error);

  const keepForLater = () => {
    storePendingShopSettings(shopId, changes);
    return ok({ queued: true, message: OFFLINE_SAVED_MESSAGE + (typedPass ? OFFLINE_SECRET_NOTE : ""), formPatch });
  };
  if (!isOnline()) return keepForLater();
  const nothingChanged = Object.keys(sent).length === 1;
  const saved = nothingChanged ? { error: null, strippedColumns: [], unanswered: false } : await upsertShopSettingsResilient(sent);
  // No answer from the back-end: the change waits on this device and goes when it answers again.
  if (saved.error && saved.unanswered) return keepForLater();
  if (saved.error) return fail({ message: saved.error });
  await keepShopSettingsOnDevice(row, "synced");
  const name = text(form.shop_name).trim();
  if (name) await renameShop(shopId, name);
  return ok({ queued: false, message: savedMessage(saved.strippedColumns.filter((c) => c !== "smtp_pass")), formPatch });
}

/** "Send Test Email": a short message to the shop's address through the shop's sending path. */
export async function sendSettingsTestEmail(shopId: string, form: SettingsForm): Promise<Result<string>> {
  const to = text(form.shop_email).trim() || text(form.email_sender_address).trim();
  if (!to) return fail("Enter a Shop Email or Sender Email to send a test.");
  const smtpOn = form.smtp_enabled === true;
  const fromName = text(smtpOn ? form.smtp_from_name : form.email_sender_name);
  const fromAddress = text(smtpOn ? form.smtp_from_email : form.email_sender_address);
  const html = [
    "<h2>Test Email</h2>",
    "<p>This is a test email from your Halvorine POS settings.</p>",
    `<p>Sender name: ${escapeHtml(fromName)}</p>`,
    `<p>From address: ${escapeHtml(fromAddress || "Resend default")}</p>`,
    "<p>If you received this, your email configuration is working correctly.</p>",
  ].join("");
  try {
    const result = await sendEmailOrQueue({
      to,
      subject: `Test Email from ${text(form.shop_name) || "Halvorine POS"}`,
      html,
      purpose: "test",
      shop_id: shopId,
      from_name: fromName || null,
      from_address: fromAddress || null,
    });
    if (!result.success) return fail(result.error || "Test email failed");
    if (result.queued) return ok("Test email queued. Will send when online.");
    return ok(`Test email sent to ${to}`);
  } catch (err) {
    return fail(shownBackendError(err, String(err)));
  }
}
