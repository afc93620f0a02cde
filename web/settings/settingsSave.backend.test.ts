// Each tab's keys saved through the page's save paths and read back from the local back-end.
import "fake-indexeddb/auto";
import { backendFixture, signIn, whileOffline } from "../data/testing/backendSession";
import { supabase } from "../data/testing/storage";
import { changeAccountPassword, saveDirectorPassword, verifyDirectorPassword } from "./accountSecurity";
import bcrypt from "bcryptjs";
import { diaryDraftFromForm, loadStaff, saveDiarySettings, saveStaffMember } from "./peopleSettings";
import { emptyPromoDraft, loadPromoCodes, savePromoCode } from "./promoCodes";
import { roleMatrixFromConfig, saveSettingsColumns } from "./securitySettings";
import { settingsFormFromRow, type SettingsForm } from "./settingsForm";
import { saveShopSettings } from "./settingsSave";
import { sendPendingShopSettings } from "../data/shopSettingsSave";
import { addCustomLine, moveSection, receiptEditorSections, templateSetting, ticketEditorSections, updateSection } from "./templateEditing";
import { fetchShopSettingsRow } from "./shopSettingsRead";
import { confirmEnrolment, readTwoFactor, removeFactor, startEnrolment } from "./twoFactor";
import { createHmac } from "node:crypto";

const fixture = backendFixture();
const shopId = fixture.owner.shopId;

beforeAll(async () => {
  await signIn(fixture.owner);
});
beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

/** The shop's settings row as the back-end holds it now (empty before the first save). */
async function reload(): Promise<Record<string, unknown>> {
  const row = await fetchShopSettingsRow(shopId);
  if (!row.ok) throw new Error(row.error);
  return row.value ?? {};
}

describe("settings saved and reloaded against the local back-end", () => {
  it.each<[string, SettingsForm]>([
    [
      "Shop",
      {
        shop_name: "Corner Fix",
        shop_address: "1 High St\nTown\nAB1 2CD",
        shop_phone: "01234 567890",
        shop_email: "shop@example.test",
        vat_rate: 17.5,
        currency_code: "EUR",
        receipt_footer: "See you soon",
        return_reasons: ["Faulty", "Changed mind"],
        inventory_categories: ["Accessories", "Parts"],
        default_repair_warranty_days: 30,
      },
    ],
    [
      "Documents",
      {
        repair_print_destination: "prompt",
        repair_document_paper_size: "Letter",
        repair_intake_prompt_label: false,
        repair_email_default_mode: "ask_each_time",
        repair_intake_email_template: { subject: "Got it — {{ticket_number}}", body: "<p>Thanks</p>" },
        ready_email_templates: [{ id: "r1", name: "Ready", subject: "Ready", body: "<p>Come in</p>" }],
        mail_history_days: 90,
        receipt_show_qr_code: true,
        receipt_email_subject: "Your receipt {{receipt_number}}",
        receipt_repair_display: "itemized",
      },
    ],
    [
      "Documents tab's template editors",
      {
        receipt_template: templateSetting(moveSection(receiptEditorSections(null), "sec-title", "sec-logo")),
        repair_ticket_template: templateSetting(
          updateSection(ticketEditorSections(null), "sec-device_imei", { rowSlot: "right", bold: true }),
        ),
        receipt_custom_lines: addCustomLine([]).map((l) => ({ ...l, content: "Wi-Fi: {{shop_name}}-guest" })),
        repair_ticket_custom_lines: addCustomLine([]),
        receipt_font_family: "'Verdana', sans-serif",
        receipt_font_size_body: 13,
        repair_ticket_font_size_header: 20,
        receipt_padding_left: 9,
        receipt_promo_default_message: "Come back soon",
        receipt_promo_default_position: "after_footer",
        repair_ticket_items_qty_position: "right",
        repair_ticket_items_show_headers: true,
        repair_ticket_terms: "Unclaimed devices are recycled after 90 days.",
      },
    ],
    [
      "Commerce",
      {
        pos_enabled_payment_methods: { card: true, cash: true, mixed: false, transfer: true, invoice: false },
        open_drawer_on_payment_methods: { card: false, cash: true, mixed: true, transfer: false, invoice: false, terminal: false },
        default_pos_payment_method: "cash",
      },
    ],
    [
      "Hardware",
      {
        barcode_scanner_enabled: false,
        printer_enabled: true,
        camera_scanner_enabled: false,
        product_scan_format: "qr",
        thermal_printer_width: "58mm",
      },
    ],
  ])("the %s tab's keys", async (_tab, values) => {
    const form = { ...settingsFormFromRow(await reload()), ...values };
    const outcome = await saveShopSettings({ shopId, form, smtpPortText: "587", typed: {}, smtpPassSet: false });
    expect(outcome).toMatchObject({ ok: true, value: { message: expect.stringMatching(/^Shop settings saved\./) } });
    const back = settingsFormFromRow(await reload());
    expect(Object.fromEntries(Object.keys(values).map((k) => [k, back[k]]))).toEqual(values);
  });

  it("the Security tab's screen lock values and role access matrix", async () => {
    const matrix = { ...roleMatrixFromConfig({}), stats: ["director"] };
    const values = {
      screen_lock_timeout_minutes: 10,
      screen_lock_after_sale_seconds: 0,
      screen_lock_return_page: "",
      role_access_config: matrix,
    };
    expect(await saveSettingsColumns(shopId, values)).toEqual({ ok: true });
    const back = await reload();
    expect(Object.fromEntries(Object.keys(values).map((k) => [k, back[k]]))).toEqual(values);
  });

  it("the People tab's staff members and diary settings", async () => {
    const added = await saveStaffMember(shopId, {
      first_name: " Sam ",
      last_name: "Lee",
      email: "",
      role: "manager",
      is_active: true,
      pin: "4821",
    });
    expect(added).toMatchObject({ ok: true, value: { message: "Staff member added." } });
    const addedId = added.ok ? added.value.id : undefined;
    const find = async () => (await loadStaff(shopId)).find((m) => m.id === addedId)!;
    const first = await find();
    expect(first).toMatchObject({ name: "Sam Lee", role: "manager", email: null });
    expect(await bcrypt.compare("4821", first.pin_code_hash!)).toBe(true);
    expect(
      await saveStaffMember(shopId, {
        id: addedId,
        first_name: "Sam",
        last_name: "Lee",
        email: "sam@shop.test",
        role: "admin",
        is_active: true,
        pin: "",
      }),
    ).toMatchObject({ ok: true, value: { message: "Staff member updated." } });
    expect(await find()).toMatchObject({ role: "admin", email: "sam@shop.test", pin_code_hash: first.pin_code_hash });

    const draft = {
      ...diaryDraftFromForm(settingsFormFromRow(await reload())),
      managerRoles: [],
      defaultDays: "25",
      startMonth: "4",
      extraHolidays: "2026-12-24, 2026-12-31\n24/12/2026",
    };
    expect(await saveDiarySettings(shopId, draft)).toEqual({ ok: true, value: "Staff diary settings saved." });
    expect(await reload()).toMatchObject({
      diary_manager_roles: ["director"],
      holiday_default_days_per_year: 25,
      holiday_year_start_month: 4,
      custom_bank_holidays: ["2026-12-24", "2026-12-31"],
    });
  });

  it("the Commerce tab's promo codes", async () => {
    const draft = { ...emptyPromoDraft(), code: "autumn10", type: "percent" as const, value: "10", maxUses: "5", validUntil: "2030-10-31" };
    expect(await savePromoCode(shopId, draft)).toEqual({ ok: true, value: "Promo code created." });
    const saved = (await loadPromoCodes(shopId)).find((c) => c.code === "AUTUMN10")!;
    expect(saved).toMatchObject({ type: "percent", value: 10, max_uses: 5, enabled: true });
    expect(new Date(saved.valid_until!).toISOString()).toBe("2030-10-31T00:00:00.000Z");
  });

  it("a form loaded before a block's own save never writes the old value back", async () => {
    const stale = settingsFormFromRow(await reload());
    const hash = await bcrypt.hash("own-save-1", 4);
    await saveSettingsColumns(shopId, {
      director_password: hash,
      role_access_config: { ...roleMatrixFromConfig({}), reports: ["director"] },
    });
    const kept = await reload();
    await saveShopSettings({ shopId, form: { ...stale, shop_phone: "0800" }, smtpPortText: "587", typed: {}, smtpPassSet: false });
    const after = await reload();
    expect(after).toMatchObject({
      shop_phone: "0800",
      director_password: kept.director_password,
      role_access_config: kept.role_access_config,
    });
  });

  it("two tills: a save made offline sends only what it changed, keeping what the other till saved since", async () => {
    const save = (form: SettingsForm) => saveShopSettings({ shopId, form, smtpPortText: "587", typed: {}, smtpPassSet: false });
    const form = { ...settingsFormFromRow(await reload()), vat_rate: 20, receipt_footer: "Thanks" };
    expect((await save(form)).ok).toBe(true);
    const offline = await whileOffline(() => save({ ...form, receipt_footer: "Till A footer" }));
    expect(offline).toMatchObject({ ok: true, value: { queued: true } });
    const tillB = await supabase.from("shop_settings").update({ vat_rate: 5 }).eq("shop_id", shopId);
    expect(tillB.error).toBeNull();
    expect(await sendPendingShopSettings(shopId)).toBe(true);
    expect(await reload()).toMatchObject({ vat_rate: 5, receipt_footer: "Till A footer" });
  });

  it("the Account tab's director password, stored as a hash and changed only with the current one", async () => {
    expect(await saveDirectorPassword(shopId, null, "abc", "abc")).toEqual({ ok: false, error: "Password must be at least 4 characters." });
    expect(await saveDirectorPassword(shopId, null, "first-pass", "first-pass")).toEqual({ ok: true, value: "Director password set." });
    const stored = (await reload()).director_password;
    expect(stored).not.toContain("first-pass");
    expect(await verifyDirectorPassword("first-pass", stored)).toBe(true);
    expect(await saveDirectorPassword(shopId, stored, "second-pass", "second-pass", "wrong")).toEqual({
      ok: false,
      error: "Current password is incorrect.",
    });
    expect(await saveDirectorPassword(shopId, stored, "second-pass", "second-pass", "first-pass")).toEqual({
      ok: true,
      value: "Director password updated.",
    });
    expect(await verifyDirectorPassword("second-pass", (await reload()).director_password)).toBe(true);
  });

  it("changes the account password only with the current one", async () => {
    const original = fixture.owner.password;
    expect(await changeAccountPassword("not-it", "brand-new-1", "brand-new-1")).toEqual({
      ok: false,
      error: "Current password is incorrect.",
    });
    expect(await changeAccountPassword(original, "brand-new-1", "brand-new-1")).toEqual({
      ok: true,
      value: "Password updated successfully.",
    });
    // Put the fixture's password back for the other files.
    expect((await changeAccountPassword("brand-new-1", original, original)).ok).toBe(true);
  });

  it("the Account tab's two-factor sign-in: enrol with a code from the secret, then remove", async () => {
    const { enrolment } = await startEnrolment();
    expect(enrolment?.uri).toMatch(/^otpauth:\/\/totp\//);
    try {
      expect(await confirmEnrolment(enrolment!.factorId, "12345")).toEqual({
        ok: false,
        error: "Please enter the 6-digit code from your authenticator app.",
      });
      expect((await confirmEnrolment(enrolment!.factorId, totp(enrolment!.secret))).ok).toBe(true);
      expect(await readTwoFactor()).toEqual({ kind: "enabled", factorId: enrolment!.factorId });
    } finally {
      await removeFactor(enrolment!.factorId, "removed", "failed");
    }
    expect(await readTwoFactor()).toEqual({ kind: "off" });
  });
});

/** The current six-digit code of a base-32 TOTP secret (30 s steps, SHA-1). */
function totp(secret: string, now = Date.now()): string {
  const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  let bits = "";
  for (const c of secret.replace(/=+$/, "").toUpperCase()) bits += alphabet.indexOf(c).toString(2).padStart(5, "0");
  const key = Buffer.from(bits.match(/.{8}/g)!.map((b) => parseInt(b, 2)));
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(Math.floor(now / 30_000)));
  const mac = createHmac("sha1", key).update(counter).digest();
  const at = mac[mac.length - 1] & 0xf;
  return String((mac.readUInt32BE(at) & 0x7fffffff) % 1_000_000).padStart(6, "0");
}
