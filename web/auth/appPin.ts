// The device's app PIN: a SHA-256 hash kept per user behind the install prefix,
// with the PIN's length beside it so that PINs of 4 to 8 digits can be entered.
import { sha256Hex } from "../shared/sha256";
import { readStored, removeStored, writeStored } from "../shared/storage";
import { deviceKey } from "./installPrefix";

/** Build constant mixed into every app PIN hash. */
const APP_PIN_SALT = "hvpos-app-pin-salt-2c7e41";
export const APP_PIN_CHANGED_EVENT = "app-pin-changed";
export const UNLOCK_SESSION_KEY = "halvorine-pos-app-unlock-session";

const hashKey = (userId: string) => deviceKey(`halvorine-pos-app-pin-hash-${userId}`);
const lengthKey = (userId: string) => deviceKey(`halvorine-pos-app-pin-length-${userId}`);
const PIN_USER_KEY = () => deviceKey("halvorine-pos-app-pin-user");
const UNLOCK_UNTIL_KEY = () => deviceKey("halvorine-pos-app-unlock-until");
const promptKey = (userId: string) => deviceKey(`halvorine-pos-pin-prompt-seen-${userId}`);

export function hashAppPin(pin: string): string {
  return sha256Hex(pin + APP_PIN_SALT);
}

export async function setAppPin(pin: string, userId: string): Promise<{ success: boolean; error?: string }> {
  if (!/^\d{4,8}$/.test(pin)) return { success: false, error: "PIN must be 4–8 digits." };
  const ok =
    writeStored("local", hashKey(userId), hashAppPin(pin)) &&
    writeStored("local", lengthKey(userId), String(pin.length)) &&
    writeStored("local", PIN_USER_KEY(), userId);
  removeStored("local", UNLOCK_UNTIL_KEY());
  return ok ? { success: true } : { success: false, error: "Failed to set PIN" };
}

export async function clearAppPin(userId: string): Promise<{ success: boolean; error?: string }> {
  removeStored("local", hashKey(userId), lengthKey(userId), UNLOCK_UNTIL_KEY(), PIN_USER_KEY(), promptKey(userId));
  return readStored("local", hashKey(userId)) === null ? { success: true } : { success: false, error: "Failed to clear PIN" };
}

export async function getAppPinStatus(userId?: string): Promise<{ hasPin: boolean }> {
  const id = userId ?? readStored("local", PIN_USER_KEY());
  return { hasPin: !!id && !!readStored("local", hashKey(id)) };
}

/** The number of digits of the stored PIN, or null when unknown. */
export function getAppPinLength(userId: string): number | null {
  const n = Number(readStored("local", lengthKey(userId)));
  return Number.isInteger(n) && n >= 4 && n <= 8 ? n : null;
}

export async function verifyAppPin(pin: string, userId: string): Promise<{ valid: boolean; error?: string }> {
  try {
    const stored = readStored("local", hashKey(userId));
    if (!stored) return { valid: true };
    return { valid: hashAppPin(pin) === stored };
  } catch {
    return { valid: false, error: "Failed to verify PIN" };
  }
}

export function setAppUnlockUntil(ms: number): void {
  writeStored("local", UNLOCK_UNTIL_KEY(), String(ms));
}

export function isAppUnlockValid(now = Date.now()): boolean {
  const until = Number(readStored("local", UNLOCK_UNTIL_KEY()));
  return Number.isFinite(until) && until > 0 && now < until;
}

export function clearAppUnlockUntil(): void {
  removeStored("local", UNLOCK_UNTIL_KEY());
}

export function hasSeenPinPrompt(userId: string): boolean {
  return readStored("local", promptKey(userId)) === "seen";
}

export function markPinPromptSeen(userId: string): void {
  writeStored("local", promptKey(userId), "seen");
}

let permissionRequestAt = 0;
/** Call before a system permission prompt: the app does not re-lock for 5 s after it. */
export function notifyPermissionRequest(): void {
  permissionRequestAt = Date.now();
}
export function lastPermissionRequestAt(): number {
  return permissionRequestAt;
}
