// Settings → Security: the shop's screen-lock values and role access matrix, each saved on its own,
// and the device's app PIN, whose change and removal both ask for the current PIN.
import { saveShopSettingsColumns } from "../data/shopSettingsSave";
import { repositories } from "../data/storage";
import { APP_PIN_CHANGED_EVENT, clearAppPin, getAppPinStatus, setAppPin, verifyAppPin } from "../auth/appPin";
import { getDeviceScreenLockSync, saveDeviceScreenLock, type DeviceScreenLock } from "./deviceScreenLock";
import { STAFF_ROLES } from "../auth/roles";
import { withTimeout } from "../shared/withTimeout";
import { readCachedSettings, writeCachedSettings } from "./settingsCache";
import { fail, ok, type Result } from "../shared/result";

export const IDLE_CHOICES = [
  [0, "Never (disabled)"],
  [1, "1 minute"],
  [2, "2 minutes"],
  [5, "5 minutes"],
  [10, "10 minutes"],
  [15, "15 minutes"],
  [30, "30 minutes"],
] as const;

export const AFTER_CHOICES = [
  [0, "Never"],
  [5, "5 seconds"],
  [10, "10 seconds"],
  [15, "15 seconds"],
  [30, "30 seconds"],
  [60, "60 seconds"],
] as const;

export const RETURN_PAGE_CHOICES = [
  ["", "Stay on current page"],
  ["/pos", "POS (Till)"],
  ["/dashboard", "Dashboard"],
  ["/repairs", "Repairs"],
  ["/inventory", "Inventory"],
  ["/sales-records", "Sales records"],
  ["/customers", "Customers"],
] as const;

export const ROLE_MATRIX_ROWS = [
  ["dashboard", "Dashboard"],
  ["pos", "POS"],
  ["pos:add_inventory_from_scan", "→ POS: add inventory from unknown barcode"],
  ["repairs", "Repairs"],
  ["customers", "Customers"],
  ["emails", "Emails"],
  ["inventory", "Inventory"],
  ["sales-records", "Sales Records"],
  ["stats", "Stats (live & historical)"],
  ["reports", "Reports"],
  ["search", "Search"],
  ["staff", "Staff"],
  ["select-shop", "Shop Spaces"],
  ["settings", "Settings (page entry)"],
  ["settings:shop", "→ Shop"],
  ["settings:hardware", "→ Hardware"],
  ["settings:documents", "→ Documents"],
  ["settings:commerce", "→ Commerce"],
  ["settings:people", "→ People"],
  ["settings:security", "→ Security"],
  ["settings:account", "→ Account"],
] as const;

export type RoleMatrix = Record<string, string[]>;

const MATRIX_DEFAULTS: Record<string, readonly string[]> = {
  stats: ["admin", "director"],
  "pos:add_inventory_from_scan": ["manager", "admin", "director"],
};

/** The matrix as shown: the stored lists, with the defaults for keys that have none. */
export function roleMatrixFromConfig(config: unknown): RoleMatrix {
  const stored = config && typeof config === "object" ? (config as Record<string, unknown>) : {};
  const out: RoleMatrix = {};
  for (const [key] of ROLE_MATRIX_ROWS) {
    const list = stored[key];
    out[key] = Array.isArray(list) ? list.filter((r): r is string => typeof r === "string") : [...(MATRIX_DEFAULTS[key] ?? STAFF_ROLES)];
  }
  return out;
}

export function toggleRole(matrix: RoleMatrix, key: string, role: string): RoleMatrix {
  const list = matrix[key] ?? [...STAFF_ROLES];
  return { ...matrix, [key]: list.includes(role) ? list.filter((r) => r !== role) : [...list, role] };
}

/** Saves some of the shop's settings columns at once, straight to the back-end. */
/** Saves settings columns; while the back-end does not answer they wait on this device and go when it does. */
export async function saveSettingsColumns(shopId: string, columns: Record<string, unknown>): Promise<Result> {
  const { error } = await saveShopSettingsColumns(shopId, columns);
  return error ? fail(error) : ok();
}

const PIN_TIMEOUT = "Timed out. Try again.";
const validPin = (pin: string) => /^\d{4,8}$/.test(pin);

function announcePinChange(): void {
  window.dispatchEvent(new Event(APP_PIN_CHANGED_EVENT));
}

export async function hasAppPin(userId: string): Promise<boolean> {
  try {
    return (await withTimeout(getAppPinStatus(userId), 5_000, PIN_TIMEOUT)).hasPin;
  } catch {
    return false;
  }
}

async function currentPinMatches(userId: string, current: string): Promise<boolean> {
  const check = await withTimeout(verifyAppPin(current, userId), 5_000, PIN_TIMEOUT);
  return check.valid;
}

/** Sets the app PIN, or changes it when `current` is given (the current PIN is checked first). */
export async function setOrChangeAppPin(userId: string, next: string, confirm: string, current?: string): Promise<Result<string>> {
  if (!validPin(next)) return fail("PIN must be 4–8 digits.");
  if (next !== confirm) return fail("PINs do not match.");
  try {
    if (current !== undefined && !(await currentPinMatches(userId, current))) return fail("Current PIN is incorrect.");
    const result = await withTimeout(setAppPin(next, userId), 8_000, PIN_TIMEOUT);
    if (!result.success) return fail(result.error || "Failed to set PIN.");
    announcePinChange();
    return ok("App PIN updated successfully.");
  } catch (err) {
    return fail(err instanceof Error && err.message === PIN_TIMEOUT ? PIN_TIMEOUT : "Failed to set PIN.");
  }
}

/** Removes the app PIN once the current PIN is confirmed, so that an open device cannot drop it. */
export async function removeAppPin(userId: string, current: string): Promise<Result<string>> {
  try {
    if (!(await currentPinMatches(userId, current))) return fail("Current PIN is incorrect.");
    const result = await withTimeout(clearAppPin(userId), 5_000, PIN_TIMEOUT);
    if (!result.success) return fail("Failed to remove PIN.");
    announcePinChange();
    return ok("App PIN removed.");
  } catch (err) {
    return fail(err instanceof Error && err.message === PIN_TIMEOUT ? PIN_TIMEOUT : "Failed to remove PIN.");
  }
}

/**
 * After the shop's idle timer changes from `previous` to `next`: a device that chose its own timer
 * equal to the shop's old one follows the shop, so that it keeps matching what the shop asks.
 */
export function followShopTimer(previous: number, next: number): void {
  const device = getDeviceScreenLockSync();
  if (device.mode === "custom" && device.screen_lock_timeout_minutes === previous) {
    saveDeviceScreenLock({ ...device, screen_lock_timeout_minutes: next });
  }
}

/** The shop's idle timer written here first (local row and cached settings), so this till locks by it at once. */
export async function keepShopTimerOnDevice(shopId: string, minutes: number): Promise<void> {
  const [local] = await repositories.shopSettings.shopRows(shopId);
  if (local) await repositories.shopSettings.patchLocal(String(local.id), { screen_lock_timeout_minutes: minutes });
  const cached = readCachedSettings(shopId);
  if (cached) writeCachedSettings(shopId, { ...cached, screen_lock_timeout_minutes: minutes });
}

export const FOLLOW_SHOP_PAGE = "__shop__";

/** Saves this device's choice: follow the shop, or its own values (the return page may follow the shop). */
export function saveDevicePreference(choice: DeviceScreenLock): string {
  if (choice.mode === "global") {
    saveDeviceScreenLock({ mode: "global" });
    return "This device will follow shop screen-lock settings.";
  }
  const { savedAt: _savedAt, ...values } = choice;
  saveDeviceScreenLock({
    ...values,
    mode: "custom",
    screen_lock_return_page: values.screen_lock_return_page === FOLLOW_SHOP_PAGE ? null : values.screen_lock_return_page,
  });
  return "Screen-lock settings saved for this device only.";
}

/** The device form: the stored override, each missing value taken from the shop. */
export function devicePreferenceDraft(shop: Record<string, unknown> | null): DeviceScreenLock {
  const d = getDeviceScreenLockSync();
  const num = (v: unknown, fallback: number) => (typeof v === "number" ? v : fallback);
  return {
    mode: d.mode,
    staff_session_persistent: d.staff_session_persistent === true,
    screen_lock_timeout_minutes: num(d.screen_lock_timeout_minutes, num(shop?.screen_lock_timeout_minutes, 5)),
    screen_lock_after_sale_seconds: num(d.screen_lock_after_sale_seconds, num(shop?.screen_lock_after_sale_seconds, 10)),
    screen_lock_after_repair_seconds: num(d.screen_lock_after_repair_seconds, num(shop?.screen_lock_after_repair_seconds, 10)),
    screen_lock_on_page_change: d.screen_lock_on_page_change ?? shop?.screen_lock_on_page_change !== false,
    screen_lock_return_page: d.screen_lock_return_page ?? FOLLOW_SHOP_PAGE,
  };
}
