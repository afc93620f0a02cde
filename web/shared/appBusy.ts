// The app busy tracker: saves and prints raise it so that neither lock nor the
// idle timer interrupts them. One count and one deadline per page load.

export const APP_BUSY_EVENT = "halvorine-pos-busy-change";
const DEFAULT_BUSY_MS = 300_000;
const DEFAULT_EXTEND_MS = 180_000;
const BUSY_TAIL_MS = 2_500;
const SETTLE_DELAY_MS = 40;

let count = 0;
let deadline = 0;
let settleTimer: ReturnType<typeof setTimeout> | null = null;

function notify(): void {
  if (typeof window === "undefined") return;
  window.dispatchEvent(new CustomEvent(APP_BUSY_EVENT, { detail: { busy: isAppBusy() } }));
}

function armSettleTimer(): void {
  if (settleTimer) clearTimeout(settleTimer);
  settleTimer = null;
  if (deadline <= 0) return;
  const wait = Math.max(0, deadline - Date.now()) + SETTLE_DELAY_MS;
  settleTimer = setTimeout(() => {
    settleTimer = null;
    if (deadline > 0 && Date.now() >= deadline) {
      count = 0;
      deadline = 0;
    }
    notify();
  }, wait);
}

export function beginAppBusy(ms: number = DEFAULT_BUSY_MS): void {
  count += 1;
  deadline = Math.max(deadline, Date.now() + ms);
  armSettleTimer();
  notify();
}

export function extendAppBusy(ms: number = DEFAULT_EXTEND_MS): void {
  deadline = Math.max(deadline, Date.now() + ms);
  armSettleTimer();
  notify();
}

export function endAppBusy(): void {
  count = Math.max(0, count - 1);
  if (count === 0) deadline = Date.now() + BUSY_TAIL_MS;
  armSettleTimer();
  notify();
}

export function isAppBusy(): boolean {
  const now = Date.now();
  if (deadline > 0 && now >= deadline) {
    count = 0;
    deadline = 0;
    return false;
  }
  return count > 0 || deadline > now;
}

/** Forgets every raise; for tests and sign-out. */
export function resetAppBusy(): void {
  count = 0;
  deadline = 0;
  if (settleTimer) clearTimeout(settleTimer);
  settleTimer = null;
}
