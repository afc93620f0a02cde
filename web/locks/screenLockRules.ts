// The staff lock's decisions, as plain functions of the moment: whether a lock of
// a given source may engage, and what the idle timer does when it reaches zero.

export type LockSource =
  "manual" | "idle" | "idle-retry" | "idle-deferred" | "scheduled" | "page-hide" | "startup" | "no-staff" | "resume" | "app-lock";

export interface LockMoment {
  now: number;
  applies: boolean;
  persistentSession: boolean;
  busy: boolean;
  lastStaffUnlockAt: number;
  lastPageChangeAt: number;
  lastFocusAt: number;
  lastVisibleAt: number;
}

const UNLOCK_GRACE_MS = 3_000;
const PAGE_CHANGE_GRACE_MS = 2_000;
const FOCUS_GRACE_MS = 3_000;
const VISIBLE_GRACE_MS = 5_000;
const IDLE_VISIBLE_GRACE_MS = 2_000;
const TIMER_ZERO_GRACE_MS = 4_000;

/**
 * Whether a lock hands over to the shop's after-unlock page. A lock that interrupts work does, so the till
 * is ready once the next person enters their PIN; the lock that opens a session (nobody was working yet)
 * leaves the user where the sign-in sent them, on the dashboard.
 */
export function goesToReturnPage(source: LockSource): boolean {
  return source !== "startup" && source !== "no-staff";
}

/** Why a lock is refused, or null when it may engage. */
export function lockRefusal(source: LockSource, m: LockMoment): string | null {
  if (!m.applies) return "lock does not apply";
  if (source !== "manual" && m.persistentSession) return "persistent staff session";
  if (m.busy) return "app busy";
  if (m.now - m.lastStaffUnlockAt < UNLOCK_GRACE_MS) return "unlock grace period";
  if (m.now - m.lastPageChangeAt < PAGE_CHANGE_GRACE_MS) return "page change grace period";
  if (source !== "resume" && m.now - m.lastFocusAt < FOCUS_GRACE_MS) return "focus grace period";
  if (source !== "resume" && source !== "idle" && source !== "idle-retry" && m.now - m.lastVisibleAt < VISIBLE_GRACE_MS) {
    return "visibility grace period";
  }
  if (source === "idle" && m.now - m.lastVisibleAt < IDLE_VISIBLE_GRACE_MS) return "idle visibility grace period";
  return null;
}

export type TimerZeroAction = "nothing" | "restart-busy" | "restart-page-change" | "skip-unlock-grace" | "force-lock";

export function timerZeroAction(m: LockMoment & { lastBusyEndAt: number }): TimerZeroAction {
  if (m.persistentSession) return "nothing";
  if (m.busy || m.now - m.lastBusyEndAt < TIMER_ZERO_GRACE_MS) return "restart-busy";
  if (m.now - m.lastPageChangeAt < TIMER_ZERO_GRACE_MS) return "restart-page-change";
  if (m.now - m.lastStaffUnlockAt < UNLOCK_GRACE_MS) return "skip-unlock-grace";
  return "force-lock";
}

/** The idle timeout in ms, or 0 when the idle lock is off. */
export function idleTimeoutMs(keepSignedIn: boolean, timeoutMinutes: number): number {
  if (!keepSignedIn) return 60_000;
  return timeoutMinutes > 0 ? timeoutMinutes * 60_000 : 0;
}
