// The one form record that every settings tab edits, and how a shop's settings row fills it.
import { normalizeCategoryList } from "./categories";
import { getRepairStatuses, type RepairStatus } from "./repairStatuses";
import { SETTING_KEY_NAMES, settingValue, type SettingKey, type ShopSettings } from "./settingsKeys";
import { WRITE_ONLY_SETTINGS, withoutSecrets } from "./writeOnlySettings";

export type SettingsForm = Record<string, unknown>;

/** The keys the form holds: every settings column except the write-only ones. */
const FORM_KEYS: readonly SettingKey[] = SETTING_KEY_NAMES.filter((k) => !WRITE_ONLY_SETTINGS.includes(k));

/**
 * Columns that their own blocks save straight to the back-end (screen lock, access rules, sidebar,
 * staff diary, leaderboard, commission rules, director password). The form's save leaves them out,
 * so that a form loaded before one of those saves can never write the old value back.
 */
const SAVED_ON_THEIR_OWN: readonly string[] = [
  "screen_lock_timeout_minutes",
  "screen_lock_after_sale_seconds",
  "screen_lock_after_repair_seconds",
  "screen_lock_on_page_change",
  "screen_lock_return_page",
  "role_access_config",
  "nav_layout",
  "director_password",
  "diary_manager_roles",
  "holiday_default_days_per_year",
  "holiday_full_time_days_per_week",
  "holiday_pro_rata_enabled",
  "holiday_year_start_month",
  "shop_working_days",
  "leave_type_colors",
  "exclude_bank_holidays_from_leave",
  "show_closed_days_on_calendar",
  "holiday_region",
  "custom_bank_holidays",
  "manual_closed_days",
  "staff_leaderboard_columns",
  "commission_bundle_rules",
];

/** The form's columns that its save sends. */
export function formColumnsToSave(form: SettingsForm): SettingsForm {
  const out: SettingsForm = {};
  for (const [key, value] of Object.entries(form)) if (!SAVED_ON_THEIR_OWN.includes(key)) out[key] = value;
  return out;
}

/** Whether the back-end keeps a write-only secret for the shop, from its companion column. */
export function isSecretSet(row: Record<string, unknown> | null | undefined, companion: "smtp_pass_set"): boolean {
  return row?.[companion] === true;
}

/** The form before the shop's row arrives: the catalogue's defaults. */
export function defaultSettingsForm(): SettingsForm {
  const out: SettingsForm = {};
  for (const key of FORM_KEYS) out[key] = settingValue(null, key);
  out.shop_name = "Halvorine POS";
  out.email_sender_name = "Halvorine POS";
  return out;
}

/** The status prompt kept only with keys that exist among the shop's statuses. */
function normalizeStatusPrompt(value: unknown, statuses: readonly RepairStatus[]): { enabled: boolean; status_keys: string[] } {
  const prompt = value && typeof value === "object" ? (value as Record<string, unknown>) : {};
  const known = statuses.map((s) => s.key);
  const stored = Array.isArray(prompt.status_keys) ? prompt.status_keys.filter((k): k is string => typeof k === "string") : [];
  return { enabled: prompt.enabled !== false, status_keys: (stored.length ? stored : known).filter((k) => known.includes(k)) };
}

/**
 * The form for a shop's settings row: each key from the row when it has the key's type, else its
 * default, then the page's own rules, then the values this device keeps for columns the back-end
 * lacks. Write-only columns never enter the form.
 */
export function settingsFormFromRow(row: ShopSettings | null, deviceKept: Record<string, unknown> = {}): SettingsForm {
  const source = withoutSecrets({ ...(row ?? {}) });
  const form: SettingsForm = {};
  for (const key of FORM_KEYS) form[key] = settingValue(source, key);
  const format = source.product_scan_format;
  form.product_scan_format = format === "qr" || format === "both" ? format : "barcode";
  form.inventory_categories = normalizeCategoryList(form.inventory_categories);
  form.pos_repair_status_prompt = normalizeStatusPrompt(source.pos_repair_status_prompt, getRepairStatuses(source));
  form.imap_secure = source.imap_secure !== false;
  for (const key of ["repair_intake_prompt_ticket", "repair_intake_prompt_label", "repair_intake_label_offer_ticket"]) {
    form[key] = source[key] !== false;
  }
  for (const [key, value] of Object.entries(withoutSecrets(deviceKept))) form[key] = value;
  return form;
}
