// Every column of a shop's settings row with its type and default: the one place
// that other modules read keys, types and defaults from.
//
// `provider: true` marks a default that the settings provider fills in whenever the
// row lacks the key; the others are what reading code (and the settings page) assume
// for a missing key — read them with `settingValue`.

import { DEFAULT_READY_EMAIL_TEMPLATES, DEFAULT_REPAIR_INTAKE_EMAIL, DEFAULT_REPAIR_WELCOME_EMAIL } from "./defaultEmailTemplates";

export type SettingType = "string" | "number" | "boolean" | "list" | "object" | "time" | "enum";

export interface SettingSpec {
  type: SettingType;
  /** The default, or null where a missing key means "absent" (a template, a hash). */
  default: unknown;
  provider?: boolean;
  /** Allowed values of an enum setting. */
  values?: readonly string[];
  /** The default comes from the shop's business type rather than `default`. */
  byBusinessType?: boolean;
  /** The default is the current value of another key. */
  sameAs?: string;
}

const s = (def: string, provider = false): SettingSpec => ({ type: "string", default: def, provider });
const n = (def: number, provider = false): SettingSpec => ({ type: "number", default: def, provider });
const b = (def: boolean, provider = false): SettingSpec => ({ type: "boolean", default: def, provider });
const l = (def: unknown[], provider = false): SettingSpec => ({ type: "list", default: def, provider });
const o = (def: unknown, provider = false): SettingSpec => ({ type: "object", default: def, provider });
const e = (values: readonly string[], def: string, provider = false): SettingSpec => ({
  type: "enum",
  values,
  default: def,
  provider,
});

export const DEFAULT_ENABLED_PAYMENT_METHODS: Record<string, boolean> = {
  card: true,
  cash: true,
  mixed: true,
  transfer: true,
  invoice: true,
};

export const DEFAULT_OPEN_DRAWER_METHODS: Record<string, boolean> = {
  cash: true,
  mixed: true,
  card: false,
  transfer: false,
  invoice: false,
  terminal: false,
};

const DEFAULT_RETURN_REASONS = [
  "Customer changed mind",
  "Faulty - DOA",
  "Faulty - developed fault",
  "Wrong item ordered",
  "Not as described",
];

export const SETTINGS_PAGE_DEFAULT_CATEGORIES = ["Accessories", "Part", "Service", "Bundle", "Phone"];

const DEFAULT_LEAVE_TYPE_COLORS: Record<string, string> = {
  holiday: "#10b981",
  sick: "#f59e0b",
  unpaid: "#6b7280",
  other: "#8b5cf6",
  overtime: "#3b82f6",
  rest: "#64748b",
};

const ALIGN = ["left", "center", "right"] as const;

export const SETTINGS_KEYS = {
  // Shop identity and tax
  shop_name: s("Halvorine POS"),
  shop_address: s(""),
  shop_phone: s(""),
  shop_email: s(""),
  website: s(""),
  logo_url: s(""),
  logo_position: e(ALIGN, "center"),
  logo_size: n(64),
  vat_rate: n(20, true),
  vat_number: s(""),
  vat_registered: b(true, true),
  currency_code: s("GBP", true),
  // Devices and scanning
  thermal_printer_width: e(["58mm", "80mm"], "80mm", true),
  printer_enabled: b(true, true),
  barcode_scanner_enabled: b(true, true),
  camera_scanner_enabled: b(true, true),
  product_scan_format: e(["barcode", "qr", "both"], "barcode", true),
  // Receipts
  receipt_footer: s("Thank you for your business!", true),
  receipt_show_shop_name: b(true, true),
  receipt_show_shop_address: b(true, true),
  receipt_show_shop_phone: b(true, true),
  receipt_show_shop_email: b(false, true),
  receipt_show_vat_number: b(false, true),
  receipt_show_staff_name: b(true, true),
  receipt_staff_name_format: e(["full", "first"], "full", true),
  receipt_show_payment_method: b(true, true),
  receipt_show_change_due: b(true, true),
  receipt_show_custom_header: b(false, true),
  receipt_show_custom_footer: b(false, true),
  receipt_custom_header: s("", true),
  receipt_custom_footer: s("", true),
  receipt_show_qr_code: b(false, true),
  receipt_qr_url: s(""),
  receipt_qr_message: s(""),
  receipt_show_logo: b(false, true),
  receipt_header_alignment: e(ALIGN, "center", true),
  receipt_items_show_cost: b(false, true),
  receipt_template: o(null, true),
  receipt_font_family: s("Courier New", true),
  receipt_font_size_header: n(15, true),
  receipt_font_size_title: n(14, true),
  receipt_font_size_body: n(12, true),
  receipt_font_size_footer: n(11, true),
  receipt_custom_lines: l([], true),
  receipt_date_time_same_line: b(false, true),
  receipt_show_date_time_labels: b(true, true),
  receipt_items_wrap_names: b(false, true),
  receipt_show_item_barcode: b(false, true),
  receipt_barcode_image: b(true, true),
  receipt_show_ticket_label: b(false, true),
  receipt_repair_display: s("grouped_breakdown"),
  receipt_padding_top: n(4),
  receipt_padding_bottom: n(4),
  receipt_padding_left: n(4),
  receipt_padding_right: n(4),
  receipt_email_subject: s("Receipt of purchase — {{receipt_number}}"),
  receipt_promo_default_message: s("Thank you! Scan for 10% off your next visit.", true),
  receipt_promo_default_position: e(["before_items", "after_items", "after_totals", "after_footer"], "after_totals", true),
  // Till, payments and refunds
  pos_enabled_payment_methods: o(DEFAULT_ENABLED_PAYMENT_METHODS, true),
  open_drawer_on_payment_methods: o(DEFAULT_OPEN_DRAWER_METHODS, true),
  default_pos_payment_method: s("card"),
  promo_checkout_presets: l([], true),
  promo_auto_rules: l([], true),
  return_reasons: l(DEFAULT_RETURN_REASONS),
  refund_require_auth_pin: b(false),
  refund_auth_pin: s(""),
  sale_staff_reassign_roles: l(["director"]),
  pos_repair_status_prompt: o({ enabled: true, status_keys: [] }),
  inventory_categories: { type: "list", default: SETTINGS_PAGE_DEFAULT_CATEGORIES, provider: true, byBusinessType: true },
  inventory_conditions: l(["New", "Refurbished", "Used", "Open Box"], true),
  // Repairs and repair documents
  repair_statuses: { type: "list", default: null },
  repair_extras: { type: "list", default: [], provider: true, byBusinessType: true },
  repair_picker_categories: o({
    repair: ["Repair", "Repairs", "Part", "Parts", "Service", "Labour", "Labor"],
    accessory: ["Accessories", "Case", "Cases", "Tempered Glass", "Screen Protector"],
  }),
  default_repair_warranty_days: n(90),
  repair_delete_roles: l(["admin", "director"]),
  repair_ticket_template: o(null),
  repair_ticket_items_qty_position: s("left"),
  repair_ticket_items_show_headers: b(false),
  repair_ticket_custom_lines: l([]),
  repair_ticket_font_family: { type: "string", default: "Courier New", sameAs: "receipt_font_family" },
  repair_ticket_font_size_header: { type: "number", default: 15, sameAs: "receipt_font_size_header" },
  repair_ticket_font_size_title: { type: "number", default: 14, sameAs: "receipt_font_size_title" },
  repair_ticket_font_size_body: { type: "number", default: 12, sameAs: "receipt_font_size_body" },
  repair_ticket_font_size_footer: { type: "number", default: 11, sameAs: "receipt_font_size_footer" },
  repair_ticket_terms: s(
    "90-Day Warranty from collection date. Warranty covers parts and labour only. Physical or liquid damage is not covered. Keep this ticket for warranty claims.",
  ),
  repair_print_destination: e(["thermal", "document", "prompt"], "thermal", true),
  repair_preview_layout: e(["thermal", "document"], "thermal", true),
  repair_document_paper_size: e(["A4", "Letter"], "A4", true),
  repair_intake_prompt_ticket: b(true),
  repair_intake_prompt_label: b(true),
  repair_intake_label_offer_ticket: b(true),
  repair_email_default_mode: e(["inline_ticket", "welcome_pdf", "ask_each_time"], "inline_ticket", true),
  repair_welcome_email_template: o(DEFAULT_REPAIR_WELCOME_EMAIL, true),
  repair_intake_email_template: o(DEFAULT_REPAIR_INTAKE_EMAIL, true),
  ready_email_templates: l(DEFAULT_READY_EMAIL_TEMPLATES, true),
  // E-mail and mailbox
  email_sender_name: s("Halvorine POS"),
  email_sender_address: s(""),
  smtp_enabled: b(false),
  smtp_host: s(""),
  smtp_user: s(""),
  smtp_from_name: { type: "string", default: "", sameAs: "email_sender_name" },
  smtp_from_email: { type: "string", default: "", sameAs: "email_sender_address" },
  smtp_port: n(587),
  smtp_pass: s(""),
  // Whether the back-end keeps a mail server password (the password itself is never read back).
  smtp_pass_set: b(false),
  smtp_secure: b(false),
  smtp_verified_at: { type: "time", default: null },
  imap_host: s(""),
  imap_port: n(993),
  imap_secure: b(true),
  mail_history_days: n(30),
  parts_to_order_email: { type: "string", default: "", sameAs: "shop_email" },
  low_stock_email: s(""),
  low_stock_email_enabled: b(false),
  low_stock_email_time: s("08:00"),
  // Locks and access
  screen_lock_timeout_minutes: n(5, true),
  screen_lock_after_sale_seconds: n(10, true),
  screen_lock_after_repair_seconds: n(10, true),
  screen_lock_on_page_change: b(true, true),
  screen_lock_return_page: e(["", "/pos", "/repairs", "/dashboard", "/customers", "/inventory", "/sales-records"], "/pos", true),
  role_access_config: o({}),
  director_password: { type: "string", default: null },
  nav_layout: o(null),
  // Staff, leave and commission
  staff_leaderboard_columns: o(null),
  commission_bundle_rules: { type: "list", default: null },
  diary_manager_roles: l(["director", "admin"]),
  shop_working_days: l([1, 2, 3, 4, 5, 6]),
  holiday_region: e(["uk-ew", "uk-scotland", "uk-ni", "none"], "uk-ew"),
  holiday_default_days_per_year: n(28),
  holiday_full_time_days_per_week: { type: "number", default: 5, sameAs: "shop_working_days" },
  holiday_pro_rata_enabled: b(true),
  holiday_year_start_month: n(1),
  leave_type_colors: o(DEFAULT_LEAVE_TYPE_COLORS),
  exclude_bank_holidays_from_leave: b(true),
  custom_bank_holidays: l([]),
  manual_closed_days: l([]),
  show_closed_days_on_calendar: b(true),
  daily_summary_show_staff_breakdown: b(false),
} satisfies Record<string, SettingSpec>;

export type SettingKey = keyof typeof SETTINGS_KEYS;

export const SETTING_KEY_NAMES = Object.keys(SETTINGS_KEYS) as SettingKey[];

export type ShopSettings = Record<string, unknown> & { shop_id?: string };

function clone<T>(value: T): T {
  return value === null || typeof value !== "object" ? value : (JSON.parse(JSON.stringify(value)) as T);
}

function hasType(spec: SettingSpec, value: unknown): boolean {
  switch (spec.type) {
    case "string":
      return typeof value === "string";
    case "number":
      return typeof value === "number" && Number.isFinite(value);
    case "boolean":
      return typeof value === "boolean";
    case "list":
      return Array.isArray(value);
    case "object":
      return value !== null && typeof value === "object" && !Array.isArray(value);
    case "time":
      return typeof value === "string";
    case "enum":
      return typeof value === "string" && (spec.values ?? []).includes(value);
  }
}

/** Whether a stored value has the key's type (enums: one of its values). */
export function isValidSettingValue(key: SettingKey, value: unknown): boolean {
  return hasType(SETTINGS_KEYS[key] as SettingSpec, value);
}

/**
 * The value a reader should use: the stored value when it has the key's type,
 * else the key's default (derived from another key where the catalogue says so).
 */
export function settingValue<T = unknown>(settings: ShopSettings | null | undefined, key: SettingKey): T {
  const spec = SETTINGS_KEYS[key] as SettingSpec;
  const stored = settings?.[key];
  if (stored !== undefined && stored !== null && hasType(spec, stored)) return stored as T;
  if (spec.sameAs) {
    const other = settings?.[spec.sameAs];
    if (key === "holiday_full_time_days_per_week") {
      return (Array.isArray(other) && other.length > 0 ? other.length : 5) as T;
    }
    if (other !== undefined && other !== null && other !== "") return other as T;
  }
  return clone(spec.default) as T;
}

/** Defaults the provider fills in for missing keys (business-type keys excluded). */
export function providerDefaults(): ShopSettings {
  const out: ShopSettings = {};
  for (const key of SETTING_KEY_NAMES) {
    const spec = SETTINGS_KEYS[key] as SettingSpec;
    if (spec.provider && !spec.byBusinessType) out[key] = clone(spec.default);
  }
  return out;
}
