import "fake-indexeddb/auto";
import { afterEach, describe, expect, it, vi } from "vitest";
import bcrypt from "bcryptjs";
import { useFakeBackend } from "../data/testing/fakeBackend";
import { sendPendingShopSettings } from "../data/shopSettingsSave";
import { probeBackend } from "../data/syncState";
import { saveSettingsColumns } from "./securitySettings";
import { db } from "../data/testing/storage";
import { verifyRefundPin } from "./refundPin";
import { defaultSettingsForm, settingsFormFromRow, type SettingsForm } from "./settingsForm";
import {
  checkSmtpFields,
  keptSmtpPasswordApplies,
  OFFLINE_SAVED_MESSAGE,
  saveShopSettings,
  sendSettingsTestEmail,
  SMTP_TEST_FAILED_MESSAGE,
} from "./settingsSave";

const smtpTest = vi.hoisted(() => vi.fn(async () => ({ ok: true })));
vi.mock("../data/webService", async (original) => ({ ...(await original<object>()), postTestSmtpApi: smtpTest }));

const SHOP = "shop-1";
const SETTINGS_COLUMNS = [
  "id",
  "shop_id",
  "shop_name",
  "shop_address",
  "shop_phone",
  "vat_rate",
  "smtp_enabled",
  "smtp_host",
  "smtp_port",
  "smtp_user",
  "smtp_pass",
  "smtp_from_email",
  "smtp_verified_at",
  "refund_require_auth_pin",
  "refund_auth_pin",
  "sale_staff_reassign_roles",
  "inventory_categories",
  "thermal_printer_width",
  "printer_enabled",
  "barcode_scanner_enabled",
  "camera_scanner_enabled",
  "product_scan_format",
];

const state = useFakeBackend((fake) => {
  fake.table("shops").seed("shops", [{ id: SHOP, name: "Old name" }]);
});

function withColumns(columns: string[]) {
  state.fake.table("shop_settings", { columns, unique: [["shop_id"]] });
}

/** Only the keys the fake back-end knows, so that a save is not stripped of anything. */
function formWith(patch: SettingsForm, columns = SETTINGS_COLUMNS): SettingsForm {
  const base = defaultSettingsForm();
  const form: SettingsForm = {};
  for (const key of columns) if (key in base) form[key] = base[key];
  return { ...form, ...patch };
}

const save = (form: SettingsForm, extra: Partial<Parameters<typeof saveShopSettings>[0]> = {}) =>
  saveShopSettings({ shopId: SHOP, form, smtpPortText: String(form.smtp_port ?? 587), typed: {}, smtpPassSet: false, ...extra });

async function reload(): Promise<SettingsForm> {
  const [row] = state.fake.rows("shop_settings").filter((r) => r.shop_id === SHOP);
  return settingsFormFromRow(row ?? null);
}

afterEach(() => smtpTest.mockClear());

describe("saving the settings form", () => {
  it.each([
    ["shop", { shop_name: "Fix It Ltd", shop_address: "1 High St\nTown", shop_phone: "0123", vat_rate: 17.5 }],
    [
      "hardware",
      {
        thermal_printer_width: "58mm",
        printer_enabled: false,
        barcode_scanner_enabled: false,
        camera_scanner_enabled: true,
        product_scan_format: "both",
      },
    ],
  ])("the %s tab's keys come back after a reload", async (_tab, values) => {
    withColumns(SETTINGS_COLUMNS);
    const outcome = await save(formWith(values));
    expect(outcome).toMatchObject({ ok: true, value: { message: "Shop settings saved." } });
    const back = await reload();
    for (const [key, value] of Object.entries(values)) expect([key, back[key]]).toEqual([key, value]);
    expect(state.fake.row("shops", SHOP)?.name).toBe((values as SettingsForm).shop_name ?? defaultSettingsForm().shop_name);
    const [local] = await db.shopSettings.where("shop_id").equals(SHOP).toArray();
    expect(local).toMatchObject({ ...values, _syncStatus: "synced" });
  });

  it("keeps a column the back-end lacks on this device and says so once", async () => {
    withColumns(SETTINGS_COLUMNS.filter((c) => c !== "shop_phone"));
    const outcome = await save(formWith({ shop_phone: "0999" }));
    expect(outcome).toMatchObject({
      ok: true,
      value: { message: "Shop settings saved. One newer option is stored on this device until the database is updated." },
    });
    const kept = localStorage.getItem(`halvorine-pos-shop-setting-${SHOP}:shop_phone`);
    expect(kept).toBe(JSON.stringify("0999"));
  });

  it("offline, waits per shop and is sent once when the device is back online", async () => {
    withColumns(SETTINGS_COLUMNS);
    const onLine = vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    const outcome = await save(formWith({ shop_name: "Offline Name" }), { typed: { smtpPass: "typed-secret" } });
    expect(outcome).toMatchObject({ ok: true, value: { queued: true } });
    expect(outcome.ok && outcome.value.message.startsWith(OFFLINE_SAVED_MESSAGE)).toBe(true);
    const pendingKey = `halvorine-pos-pending-settings:${SHOP}`;
    expect(localStorage.getItem(pendingKey)).toContain("Offline Name");
    expect(localStorage.getItem(pendingKey)).not.toContain("typed-secret");
    expect(state.fake.rows("shop_settings")).toEqual([]);

    onLine.mockReturnValue(true);
    const writesBefore = state.fake.requests.filter((r) => r.table === "shop_settings" && r.method === "POST").length;
    expect(await sendPendingShopSettings(SHOP)).toBe(true);
    expect(await sendPendingShopSettings(SHOP)).toBe(false);
    expect(state.fake.requests.filter((r) => r.table === "shop_settings" && r.method === "POST").length - writesBefore).toBe(1);
    expect(localStorage.getItem(pendingKey)).toBeNull();
    expect((await reload()).shop_name).toBe("Offline Name");
    onLine.mockRestore();
  });
});

describe("a save while the back-end refuses connections and the browser says it is online", () => {
  const smtp = { smtp_enabled: true, smtp_host: "mail.test", smtp_port: 587, smtp_user: "me@shop.test", smtp_from_email: "me@shop.test" };
  // The mail server check goes to the web service, which does not answer either.
  it.each([
    ["without custom mail", {}],
    ["with custom mail on", smtp],
  ])("%s: keeps the change here, shows no raw error, and sends it once the back-end answers", async (_name, patch) => {
    withColumns(SETTINGS_COLUMNS);
    smtpTest.mockResolvedValueOnce({
      ok: false,
      error: "Network error — could not reach server (Failed to fetch)",
      unanswered: true,
      // The answer of an unanswered call carries fields that the mocked function's type leaves out.
    } as never);
    state.fake.offline = true;
    const verified = "2026-03-01T10:00:00.000Z";
    const outcome = await save(formWith({ ...patch, shop_name: "Kept Name", smtp_verified_at: verified }), { smtpPassSet: true });
    expect(navigator.onLine).toBe(true);
    expect(outcome).toMatchObject({ ok: true, value: { queued: true, message: OFFLINE_SAVED_MESSAGE } });
    const pendingKey = `halvorine-pos-pending-settings:${SHOP}`;
    expect(localStorage.getItem(pendingKey)).toContain("Kept Name");
    const [local] = await db.shopSettings.where("shop_id").equals(SHOP).toArray();
    expect(local).toMatchObject({ shop_name: "Kept Name", _syncStatus: "pending" });

    state.fake.offline = false;
    expect(await probeBackend()).toBe(true);
    expect(await sendPendingShopSettings(SHOP)).toBe(true);
    expect(await reload()).toMatchObject({ shop_name: "Kept Name" });
    expect(localStorage.getItem(pendingKey)).toBeNull();
  });

  it("keeps a settings block saved alone (a tab's own save) and sends it once the back-end answers", async () => {
    withColumns(SETTINGS_COLUMNS);
    state.fake.offline = true;
    expect(await saveSettingsColumns(SHOP, { barcode_scanner_enabled: false })).toEqual({ ok: true, value: undefined });
    expect(localStorage.getItem(`halvorine-pos-pending-settings:${SHOP}`)).toContain("barcode_scanner_enabled");
    state.fake.offline = false;
    expect(await probeBackend()).toBe(true);
    expect(await sendPendingShopSettings(SHOP)).toBe(true);
    expect(await reload()).toMatchObject({ barcode_scanner_enabled: false });
  });
});

describe("write-only secrets and hashed PINs", () => {
  const smtp = { smtp_enabled: true, smtp_host: "mail.test", smtp_port: 587, smtp_user: "me@shop.test", smtp_from_email: "me@shop.test" };

  it("sends the mail password only when typed, and keeps it nowhere on the device", async () => {
    withColumns(SETTINGS_COLUMNS);
    await save(formWith(smtp), { typed: { smtpPass: "s3cret" } });
    expect(smtpTest).toHaveBeenCalledWith(expect.objectContaining({ pass: "s3cret" }));
    const posted = state.fake.requests.filter((r) => r.table === "shop_settings" && r.method === "POST");
    expect(posted.at(-1)?.body).toMatchObject({ smtp_pass: "s3cret" });

    await save(formWith(smtp), { smtpPassSet: true });
    expect(smtpTest).toHaveBeenLastCalledWith(expect.objectContaining({ pass: "" }));
    expect(state.fake.requests.filter((r) => r.table === "shop_settings" && r.method === "POST").at(-1)?.body).not.toHaveProperty(
      "smtp_pass",
    );

    const local = await db.shopSettings.toArray();
    expect(JSON.stringify(local)).not.toContain("s3cret");
    expect(JSON.stringify({ ...localStorage })).not.toContain("s3cret");
    expect(settingsFormFromRow({ shop_id: SHOP, smtp_pass: "s3cret" })).not.toHaveProperty("smtp_pass");
  });

  it.each([
    ["no password typed or kept", {}, false, { smtp_pass: "Password is required to save or test SMTP" }],
    ["a kept password", {}, true, {}],
    ["a port out of range", { smtp_port: 70000 }, true, { smtp_port: "Enter a valid port between 1 and 65535" }],
    ["no host", { smtp_host: " " }, true, { smtp_host: "SMTP host is required" }],
  ])("checks the mail fields: %s", (_name, patch, kept, errors) => {
    const form = { ...smtp, ...patch };
    expect(checkSmtpFields(form, String(form.smtp_port), kept)).toEqual(errors);
  });

  it.each([
    ["the saved server and user", {}, true],
    ["the saved server written otherwise", { smtp_host: " MAIL.test " }, true],
    ["another server", { smtp_host: "smtp.elsewhere.test" }, false],
    ["another user name", { smtp_user: "someone@shop.test" }, false],
  ])("lets the kept mail password serve %s", (_name, patch, applies) => {
    expect(keptSmtpPasswordApplies({ ...smtp, ...patch }, smtp)).toBe(applies);
  });

  it("refuses to save when the connection test fails", async () => {
    withColumns(SETTINGS_COLUMNS);
    smtpTest.mockResolvedValueOnce({ ok: false });
    expect(await save(formWith(smtp), { smtpPassSet: true })).toMatchObject({ ok: false, error: { message: SMTP_TEST_FAILED_MESSAGE } });
    expect(state.fake.rows("shop_settings")).toEqual([]);
  });

  it("offline with custom mail on, saves on the device without a connection test and keeps the last verification", async () => {
    withColumns(SETTINGS_COLUMNS);
    const onLine = vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    // What the web service would say without a network: the test cannot run.
    smtpTest.mockResolvedValue({ ok: false });
    const verified = "2026-03-01T10:00:00.000Z";
    const outcome = await save(formWith({ ...smtp, shop_phone: "0111", smtp_verified_at: verified }), { smtpPassSet: true });
    expect(outcome).toMatchObject({ ok: true, value: { queued: true, formPatch: { smtp_verified_at: verified } } });
    expect(smtpTest).not.toHaveBeenCalled();
    expect(localStorage.getItem(`halvorine-pos-pending-settings:${SHOP}`)).toContain("0111");
    smtpTest.mockReset();
    smtpTest.mockResolvedValue({ ok: true });
    onLine.mockRestore();
  });

  it("stores the refund PIN as a slow salted hash with its length, and keeps it when left empty", async () => {
    withColumns(SETTINGS_COLUMNS);
    expect(await save(formWith({ refund_require_auth_pin: true }), { typed: { refundPin: "123" } })).toMatchObject({
      ok: false,
      error: { message: "Refund authorisation PIN must be at least 4 digits when the requirement is enabled." },
    });
    await save(formWith({ refund_require_auth_pin: true }), { typed: { refundPin: "482913" } });
    const stored = (await reload()).refund_auth_pin as string;
    expect(stored).not.toContain("482913");
    expect(bcrypt.getRounds(stored.split(":")[1])).toBeGreaterThanOrEqual(10);
    expect(stored.startsWith("6:")).toBe(true);
    expect(await verifyRefundPin("482913", stored)).toBe(true);
    expect(await verifyRefundPin("482914", stored)).toBe(false);

    await save(formWith({ refund_require_auth_pin: true, refund_auth_pin: stored }));
    expect((await reload()).refund_auth_pin).toBe(stored);
  });
});

describe("Send Test Email", () => {
  it("needs an address, and waits in the e-mail queue when the service cannot send", async () => {
    expect(await sendSettingsTestEmail(SHOP, {})).toEqual({ ok: false, error: "Enter a Shop Email or Sender Email to send a test." });
    const r = await sendSettingsTestEmail(SHOP, { email_sender_address: "me@shop.test", shop_name: "Fix <It>" });
    expect(r).toEqual({ ok: true, value: "Test email queued. Will send when online." });
    const [queued] = await db.emailQueue.toArray();
    expect(queued).toMatchObject({ to: "me@shop.test", subject: "Test Email from Fix <It>", purpose: "test", shop_id: SHOP });
    expect(String(queued.html)).toContain("From address: me@shop.test");
  });
});
