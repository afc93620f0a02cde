import { SETTINGS_KEYS, SETTING_KEY_NAMES, isValidSettingValue, settingValue, type SettingSpec } from "./settingsKeys";
import { mergeShopSettings } from "./mergeSettings";
import { readStrippedShopSettings, STRIPPED_SETTING_PREFIX } from "../auth/dataLinks";
import { readCachedSettings, writeCachedSettings } from "./settingsCache";

describe("shop settings keys", () => {
  it("gives every key a type and a default of that type", () => {
    for (const key of SETTING_KEY_NAMES) {
      const spec = SETTINGS_KEYS[key] as SettingSpec;
      expect(spec.type, key).toBeTruthy();
      if (spec.default === null) continue; // absent by design (templates, hashes, layouts)
      expect(isValidSettingValue(key, spec.default), `${key} default has its own type`).toBe(true);
      expect(isValidSettingValue(key, settingValue({}, key)), `${key} reads back typed`).toBe(true);
    }
  });

  it.each<[string, Record<string, unknown>, unknown]>([
    ["vat_rate", {}, 20],
    ["vat_rate", { vat_rate: "twenty" }, 20],
    ["vat_rate", { vat_rate: 5 }, 5],
    ["screen_lock_return_page", { screen_lock_return_page: "" }, ""],
    ["screen_lock_return_page", { screen_lock_return_page: "/nowhere" }, "/pos"],
    ["thermal_printer_width", { thermal_printer_width: "58mm" }, "58mm"],
    ["smtp_port", {}, 587],
    ["low_stock_email_time", {}, "08:00"],
    ["repair_ticket_font_size_body", { receipt_font_size_body: 13 }, 13],
    ["smtp_from_name", { email_sender_name: "Fix It" }, "Fix It"],
    ["holiday_full_time_days_per_week", { shop_working_days: [1, 2, 3] }, 3],
    ["holiday_full_time_days_per_week", { shop_working_days: [] }, 5],
    ["sale_staff_reassign_roles", {}, ["director"]],
  ])("reads %s from %j as %j", (key, row, expected) => {
    expect(settingValue(row, key as keyof typeof SETTINGS_KEYS)).toEqual(expected);
  });

  it("fills the provider defaults and the business type's lists when there is no row", () => {
    const merged = mergeShopSettings("phone_repair", null);
    expect(merged.inventory_categories).toEqual(["Screen", "Battery", "Charging Port", "Back Glass", "Camera", "Other"]);
    expect(merged.vat_rate).toBe(20);
    expect(merged.screen_lock_timeout_minutes).toBe(5);
    expect(merged.receipt_show_logo).toBe(false);
    expect(mergeShopSettings("retail", null).inventory_categories).toContain("Accessories");
  });

  it("keeps a column the back-end lacks from this device, for that shop only", () => {
    localStorage.setItem(`${STRIPPED_SETTING_PREFIX}shop-a:receipt_show_logo`, "true");
    const row = { shop_id: "shop-a", vat_rate: 17.5 };
    expect(mergeShopSettings("general", row, readStrippedShopSettings("shop-a")).receipt_show_logo).toBe(true);
    expect(mergeShopSettings("general", { shop_id: "shop-b" }, readStrippedShopSettings("shop-b")).receipt_show_logo).toBe(false);
    localStorage.clear();
  });

  it("never hands one shop's cached settings to another", () => {
    writeCachedSettings("shop-a", { shop_name: "A" });
    expect(readCachedSettings("shop-a")?.shop_name).toBe("A");
    expect(readCachedSettings("shop-b")).toBeNull();
    localStorage.clear();
  });
});
