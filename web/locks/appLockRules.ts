// The app lock's decisions: whether a return to the app re-locks, and what one PIN
// entry does.

export const VERIFY_IN_FLIGHT_MS = 15_000;
const RECENT_UNLOCK_RELOCK_MS = 60_000;
export const RECENT_UNLOCK_CHECK_MS = 15_000;
const PERMISSION_GRACE_MS = 5_000;
const LOCK_SHOWN_RECENTLY_MS = 5_000;
const BRIEF_BACKGROUND_MS = 3_000;
export const MAX_ATTEMPTS = 5;
export const WAIT_UNLOCK_MS = 5 * 60_000;

export interface ReturnMoment {
  now: number;
  hasPin: boolean;
  verifyStartedAt: number;
  lastUnlockAt: number;
  staffPinPending: boolean;
  permissionRequestAt: number;
  busy: boolean;
  keyboardOpen: boolean;
  isLocked: boolean;
  lockShownAt: number;
  hiddenAt: number;
}

/** Why coming back to the app does not re-lock it, or null when it does go on to lock. */
export function relockSkipReason(m: ReturnMoment): string | null {
  if (!m.hasPin) return "no PIN";
  if (m.now - m.verifyStartedAt < VERIFY_IN_FLIGHT_MS) return "verify in flight";
  if (m.now - m.lastUnlockAt < RECENT_UNLOCK_RELOCK_MS) return "recently unlocked";
  if (m.staffPinPending) return "staff PIN pending";
  if (m.now - m.permissionRequestAt < PERMISSION_GRACE_MS) return "permission dialog grace period";
  if (m.busy) return "in-app busy activity";
  if (m.keyboardOpen) return "soft keyboard open";
  if (m.isLocked) return "already locked";
  if (m.now - m.lockShownAt < LOCK_SHOWN_RECENTLY_MS) return "lock screen recently shown";
  const away = m.now - m.hiddenAt;
  if (away < BRIEF_BACKGROUND_MS) return `brief background (${away}ms)`;
  return null;
}

/**
 * When a PIN entry is checked: on ✓/Enter always; by itself once the entry has as
 * many digits as the stored PIN (4 when the length is unknown). A mismatch found
 * by the automatic check is a failed attempt only when the entry is as long as
 * the PIN, so longer PINs can be typed out in full.
 */
export function autoCheckAt(pinLength: number | null): number {
  return pinLength ?? 4;
}

export type EntryOutcome = { kind: "too-short" } | { kind: "unlock" } | { kind: "wrong"; attempts: number; fiveFailures: boolean };

export function entryOutcome(valid: boolean, entryLength: number, attempts: number): EntryOutcome {
  if (entryLength < 4) return { kind: "too-short" };
  if (valid) return { kind: "unlock" };
  const next = attempts + 1;
  return { kind: "wrong", attempts: next, fiveFailures: next >= MAX_ATTEMPTS };
}

/** "m:ss" of the time left of the five-minute wait. */
export function waitCountdownText(msLeft: number): string {
  const total = Math.max(0, Math.ceil(msLeft / 1000));
  return `${Math.floor(total / 60)}:${String(total % 60).padStart(2, "0")}`;
}
