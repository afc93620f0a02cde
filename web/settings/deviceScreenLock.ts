// This device's own override of the shop's staff-lock settings, and the settings
// that are in force once the override is applied.
import { readStored, readStoredJson, writeStored } from "../shared/storage";
import { settingValue, type ShopSettings } from "./settingsKeys";
import { deviceKey } from "../auth/installPrefix";

const DEVICE_SCREEN_LOCK_KEY = "halvorine-pos-device-screen-lock";
export const DEVICE_SCREEN_LOCK_EVENT = "halvorine-pos-device-screen-lock-changed";
const LEAVE_APP_SWITCH_KEY = "halvorine-pos-screen-lock-on-page-change";

export interface DeviceScreenLock {
  mode: "global" | "custom";
  staff_session_persistent?: boolean;
  screen_lock_timeout_minutes?: number;
  screen_lock_after_sale_seconds?: number;
  screen_lock_after_repair_seconds?: number;
  screen_lock_on_page_change?: boolean;
  screen_lock_return_page?: string | null;
  savedAt?: number;
}

export interface ScreenLockConfig {
  mode: "global" | "custom";
  screen_lock_timeout_minutes: number;
  screen_lock_after_sale_seconds: number;
  screen_lock_after_repair_seconds: number;
  screen_lock_on_page_change: boolean;
}

const GLOBAL: DeviceScreenLock = { mode: "global" };

function valid(v: unknown): v is DeviceScreenLock {
  return !!v && typeof v === "object" && ((v as DeviceScreenLock).mode === "global" || (v as DeviceScreenLock).mode === "custom");
}

/** The override with the latest `savedAt` among the stored copies, else global mode. */
export function getDeviceScreenLockSync(): DeviceScreenLock {
  const copies = [
    readStoredJson<unknown>("local", deviceKey(DEVICE_SCREEN_LOCK_KEY)),
    readStoredJson<unknown>("local", DEVICE_SCREEN_LOCK_KEY),
  ]
    .filter(valid)
    .sort((a, b) => (b.savedAt ?? 0) - (a.savedAt ?? 0));
  return copies[0] ?? GLOBAL;
}

export function saveDeviceScreenLock(override: DeviceScreenLock): DeviceScreenLock {
  const stamped = { ...override, savedAt: Date.now() };
  const text = JSON.stringify(stamped);
  writeStored("local", deviceKey(DEVICE_SCREEN_LOCK_KEY), text);
  writeStored("local", DEVICE_SCREEN_LOCK_KEY, text);
  window.dispatchEvent(new CustomEvent(DEVICE_SCREEN_LOCK_EVENT));
  return stamped;
}

export function isStaffSessionPersistent(override: DeviceScreenLock = getDeviceScreenLockSync()): boolean {
  return override.mode === "custom" && override.staff_session_persistent === true;
}

export function resolveScreenLockConfig(settings: ShopSettings | null | undefined, override: DeviceScreenLock = GLOBAL): ScreenLockConfig {
  const config: ScreenLockConfig = {
    mode: override.mode === "custom" ? "custom" : "global",
    screen_lock_timeout_minutes: settingValue<number>(settings, "screen_lock_timeout_minutes"),
    screen_lock_after_sale_seconds: settingValue<number>(settings, "screen_lock_after_sale_seconds"),
    screen_lock_after_repair_seconds: settingValue<number>(settings, "screen_lock_after_repair_seconds"),
    screen_lock_on_page_change: settings?.screen_lock_on_page_change !== false,
  };
  if (config.mode === "custom") {
    for (const key of ["screen_lock_timeout_minutes", "screen_lock_after_sale_seconds", "screen_lock_after_repair_seconds"] as const) {
      const v = override[key];
      if (typeof v === "number" && Number.isFinite(v)) config[key] = v;
    }
    if (typeof override.screen_lock_on_page_change === "boolean") config.screen_lock_on_page_change = override.screen_lock_on_page_change;
  }
  return config;
}

const trimSlash = (p: string) => (p.length > 1 ? p.replace(/\/+$/, "") : p);

/** The page to show after locking, or null to stay where the user is. */
export function resolveReturnPage(
  settings: ShopSettings | null | undefined,
  override: DeviceScreenLock,
  currentPath: string,
): string | null {
  const shop = settings?.screen_lock_return_page;
  let target: string | null = typeof shop === "string" ? shop : "/pos";
  if (override.mode === "custom" && override.screen_lock_return_page !== "__shop__" && override.screen_lock_return_page != null) {
    target = override.screen_lock_return_page;
  }
  if (!target || target.trim() === "") return null;
  return trimSlash(target) === trimSlash(currentPath) ? null : target;
}

/** Whether leaving the app locks the staff screen (only used with "Keep me signed in" off). */
export function leaveAppLocks(config: ScreenLockConfig, override: DeviceScreenLock): boolean {
  if (override.mode === "custom" && typeof override.screen_lock_on_page_change === "boolean") return override.screen_lock_on_page_change;
  const device = readStored("local", LEAVE_APP_SWITCH_KEY);
  if (device === "true" || device === "false") return device === "true";
  return config.screen_lock_on_page_change;
}

export function writeLeaveAppSwitch(on: boolean): void {
  writeStored("local", LEAVE_APP_SWITCH_KEY, on ? "true" : "false");
}
