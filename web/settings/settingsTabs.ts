// The settings page's tabs, who may open them, the address parameters that choose one, and the
// search over every section of every tab.
import { canManageDiary } from "./diaryAccess";

export type SettingsTabKey = "shop" | "hardware" | "documents" | "commerce" | "people" | "security" | "integrations" | "account";

export interface SettingsTab {
  key: SettingsTabKey;
  label: string;
  /** Access keys of the role-access configuration; the tab shows when any of them is allowed. */
  access: readonly string[];
}

const SETTINGS_TABS: readonly SettingsTab[] = [
  { key: "shop", label: "Shop", access: ["general", "inventory", "shop"] },
  { key: "hardware", label: "Hardware", access: ["hardware"] },
  { key: "documents", label: "Documents", access: ["templates", "receipt", "documents"] },
  { key: "commerce", label: "Commerce", access: ["payments", "promo", "commerce"] },
  { key: "people", label: "People", access: ["staff", "metrics", "people"] },
  { key: "security", label: "Security", access: ["security"] },
  { key: "integrations", label: "Integrations", access: ["integrations", "account"] },
  { key: "account", label: "Account", access: ["account"] },
];

export type RoleAccessConfig = Record<string, unknown> | null | undefined;

/**
 * Whether a role may open a section of an area: the list under "area:section" decides when there is
 * one, else the list under the area; no list, no role or no configuration allows it.
 */
export function canAccessSettingsSection(
  area: string,
  section: string,
  role: string | null | undefined,
  config: RoleAccessConfig,
): boolean {
  if (!role || !config || typeof config !== "object") return true;
  const specific = config[`${area}:${section}`];
  if (Array.isArray(specific)) return specific.includes(role);
  const general = config[area];
  if (Array.isArray(general)) return general.includes(role);
  return true;
}

/** The tabs a staff member sees; the platform owner's account sees only Account. */
export function visibleSettingsTabs(role: string | null | undefined, config: RoleAccessConfig, isOwner: boolean): SettingsTab[] {
  if (isOwner) return SETTINGS_TABS.filter((t) => t.key === "account");
  return SETTINGS_TABS.filter((t) => t.access.some((key) => canAccessSettingsSection("settings", key, role, config)));
}

const TAB_ALIASES: Record<string, SettingsTabKey> = {
  general: "shop",
  inventory: "shop",
  shop: "shop",
  templates: "documents",
  receipt: "documents",
  documents: "documents",
  promo: "commerce",
  payments: "commerce",
  commerce: "commerce",
  staff: "people",
  metrics: "people",
  people: "people",
  hardware: "hardware",
  security: "security",
  integrations: "integrations",
  account: "account",
};

/** The tab a `tab` address parameter names (any case), or null. */
export function tabFromParam(value: string | null | undefined): SettingsTabKey | null {
  if (!value) return null;
  return TAB_ALIASES[value.trim().toLowerCase()] ?? null;
}

/** The tab to show: the one asked for when it is visible, else the first visible one. */
export function chooseSettingsTab(wanted: SettingsTabKey | null, visible: readonly SettingsTab[]): SettingsTabKey | null {
  if (wanted && visible.some((t) => t.key === wanted)) return wanted;
  return visible[0]?.key ?? null;
}

export interface SettingsSearchEntry {
  id: string;
  tab: SettingsTabKey;
  section: string;
  label: string;
  category: string;
  keywords: readonly string[];
}

const entry = (
  id: string,
  tab: SettingsTabKey,
  section: string,
  label: string,
  category: string,
  keywords: string,
): SettingsSearchEntry => ({
  id,
  tab,
  section,
  label,
  category,
  keywords: keywords.split(", "),
});

const SETTINGS_SEARCH_INDEX: readonly SettingsSearchEntry[] = [
  entry("shop-info", "shop", "settings-shop-info", "Shop name & contact", "Shop", "shop, name, phone, address, website, logo"),
  entry("shop-vat", "shop", "settings-shop-vat", "VAT / tax & currency", "Shop", "vat, tax, currency, gbp"),
  entry(
    "shop-receipt-footer",
    "shop",
    "settings-shop-receipt-footer",
    "Receipt footer & daily summary",
    "Shop",
    "footer, daily, summary, z-report",
  ),
  entry("shop-repair-statuses", "shop", "settings-shop-repair-statuses", "Repair statuses", "Shop", "repair, status, workflow"),
  entry("shop-email-sender", "shop", "settings-shop-email-sender", "Email sender name", "Shop", "email, sender, from"),
  entry("shop-returns", "shop", "settings-shop-returns", "Return reasons & refund PIN", "Shop", "return, refund, pin, auth"),
  entry(
    "shop-inventory",
    "shop",
    "settings-shop-inventory",
    "Inventory categories & conditions",
    "Shop",
    "inventory, category, condition, extras",
  ),
  entry(
    "shop-repair-pickers",
    "shop",
    "settings-shop-repair-pickers",
    "Repair picker folders",
    "Shop",
    "repair, picker, folder, parts, accessory",
  ),
  entry(
    "shop-pos-catalog",
    "shop",
    "settings-shop-pos-catalog",
    "POS catalogue / services",
    "Shop",
    "pos, catalogue, catalog, services, tiles",
  ),
  entry(
    "hw-toggles",
    "hardware",
    "settings-hw-toggles",
    "Scanner / printer / camera toggles",
    "Hardware",
    "barcode, scanner, printer, camera, qr, promo",
  ),
  entry("hw-usb", "hardware", "settings-hw-usb", "USB / thermal receipt printer", "Hardware", "usb, thermal, star, tsp"),
  entry("hw-label", "hardware", "settings-hw-label", "Label printer", "Hardware", "label, dp30, niimbot, bluetooth"),
  entry(
    "doc-repair-print",
    "documents",
    "settings-doc-repair-print",
    "Repair ticket print defaults",
    "Repairs",
    "repair, ticket, print, a4, thermal, preview, intake, label, prompt",
  ),
  entry(
    "doc-repair-template",
    "documents",
    "settings-doc-repair-template",
    "Repair ticket template",
    "Repairs",
    "repair, template, sections, font, qty",
  ),
  entry(
    "doc-repair-emails",
    "documents",
    "settings-doc-repair-emails",
    "Repair emails (intake / ready)",
    "Emails",
    "email, intake, ready, collection, smtp",
  ),
  entry("doc-receipt-qr", "documents", "settings-doc-receipt-qr", "Receipt QR code", "Receipts", "qr, review, receipt"),
  entry("doc-receipt-email", "documents", "settings-doc-receipt-email", "Email receipt subject", "Receipts", "email, receipt, subject"),
  entry(
    "doc-receipt-layout",
    "documents",
    "settings-doc-receipt-layout",
    "Receipt layout options",
    "Receipts",
    "receipt, layout, date, staff, repairdisplay",
  ),
  entry(
    "doc-receipt-template",
    "documents",
    "settings-doc-receipt-template",
    "Receipt template editor",
    "Receipts",
    "receipt, template, sections, thermal",
  ),
  entry(
    "com-checkout",
    "commerce",
    "settings-com-checkout",
    "POS payment methods & drawer",
    "Commerce",
    "card, cash, mixed, drawer, till, payment",
  ),
  entry("com-gateways", "commerce", "settings-com-gateways", "Payment gateways", "Commerce", "gateway, terminal, stripe, sumup"),
  entry("com-promo", "commerce", "settings-com-promo", "Promo codes", "Commerce", "promo, discount, voucher"),
  entry("people-staff", "people", "settings-people-staff", "Staff members & PINs", "People", "staff, pin, role, employee"),
  entry(
    "people-metrics",
    "people",
    "settings-people-metrics",
    "Staff performance metrics",
    "People",
    "metrics, commission, kpi, performance",
  ),
  entry(
    "people-repair-commission",
    "people",
    "settings-people-metrics",
    "Repair accessory commission",
    "People",
    "commission, temperedglass, case, repair, bundle, accessory",
  ),
  entry(
    "people-diary",
    "people",
    "settings-people-diary",
    "Staff diary & holiday entitlements",
    "People",
    "diary, holiday, entitlement, bankholiday, rest, schedule",
  ),
  entry(
    "sec-lock",
    "security",
    "settings-sec-lock",
    "Screen lock & device lock",
    "Security",
    "lock, timeout, pin, screen, pos, afterunlock, returnpage",
  ),
  entry("sec-roles", "security", "settings-sec-roles", "Role access matrix", "Security", "role, access, permissions"),
  entry("sec-app-pin", "security", "settings-sec-app-pin", "App PIN & biometrics", "Security", "app, pin, biometric, fingerprint"),
  entry(
    "int-crm",
    "integrations",
    "settings-integrations-crm",
    "Halvorine CRM link",
    "Integrations",
    "crm, workspace, link, integration, customers",
  ),
  entry("acc-security", "account", "settings-acc-security", "Account login & password", "Account", "password, email, oauth, google"),
  entry(
    "acc-updates",
    "account",
    "settings-acc-updates",
    "App updates & downloads",
    "Account",
    "update, download, version, windows, android",
  ),
];

const MAX_SEARCH_MATCHES = 12;

/** Entries in which every word of the query occurs in the label, category or keywords; at most 12. */
export function searchSettings(
  query: string,
  index: readonly SettingsSearchEntry[] = SETTINGS_SEARCH_INDEX,
  hidden: readonly string[] = [],
): SettingsSearchEntry[] {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  if (words.length === 0) return [];
  return index
    .filter((e) => {
      if (hidden.includes(e.section)) return false;
      const text = [e.label, e.category, ...e.keywords].join(" ").toLowerCase();
      return words.every((w) => text.includes(w));
    })
    .slice(0, MAX_SEARCH_MATCHES);
}

/** The printer panels: only the desktop program can reach this computer's printers, so only it shows them. */
const DESKTOP_SECTIONS = ["settings-hw-usb", "settings-hw-label"];

/**
 * The sections not shown: the repair statuses are a director's, the diary its
 * managers', and the printer panels the desktop program's.
 */
export function sectionsHiddenFrom(
  role: string | null | undefined,
  settings: Record<string, unknown> | null | undefined,
  desktop: boolean,
): string[] {
  const hidden: string[] = desktop ? [] : [...DESKTOP_SECTIONS];
  if (role !== "director") hidden.push("settings-shop-repair-statuses");
  if (!canManageDiary(role, settings)) hidden.push("settings-people-diary");
  return hidden;
}

/** The sections of one tab, in index order and once each, for the page's side list, less the hidden ones. */
export function sectionsOfTab(tab: SettingsTabKey, hidden: readonly string[] = []): SettingsSearchEntry[] {
  const seen = new Set<string>();
  return SETTINGS_SEARCH_INDEX.filter((e) => e.tab === tab && !hidden.includes(e.section) && !seen.has(e.section) && seen.add(e.section));
}
