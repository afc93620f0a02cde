// The idle lock: activity and the end of a save or print restart the countdown, a hidden
// tab may lock on leaving the app, and at zero the lock comes unless a rule holds it off.
import { useEffect, useRef, useState, type MutableRefObject } from "react";
import { keepSignedIn } from "../auth/sessionGate";
import type { ShopSettings } from "../settings/settingsKeys";
import { leaveAppLocks, resolveScreenLockConfig, type DeviceScreenLock } from "../settings/deviceScreenLock";
import { APP_BUSY_EVENT, isAppBusy } from "../shared/appBusy";
import { timerZeroAction, type LockMoment, type LockSource } from "./screenLockRules";

/** The moments the lock's decisions depend on, in ms since the epoch (0 = not yet). */
export interface LockTimes {
  staffUnlock: number;
  pageChange: number;
  focus: number;
  visible: number;
  busyEnd: number;
  appUnlock: number;
  bypassUntil: number;
}

function isHidden(): boolean {
  return typeof document !== "undefined" && document.visibilityState === "hidden";
}

export interface IdleTimerOptions {
  applies: boolean;
  staff: boolean;
  locked: boolean;
  timeout: number;
  appLocked: boolean;
  live: MutableRefObject<{ settings: ShopSettings | null; override: DeviceScreenLock; timeout: number }>;
  times: MutableRefObject<LockTimes>;
  deadline: MutableRefObject<number>;
  moment: () => LockMoment;
  resetActivity: () => void;
  lock: (source: LockSource) => boolean;
  engage: (source: LockSource) => void;
}

/** Runs the idle countdown; `remaining` is the ms left while it runs. */
export function useIdleTimer({
  applies,
  staff: hasStaff,
  locked,
  timeout,
  appLocked,
  live,
  times,
  deadline,
  moment,
  resetActivity,
  lock,
  engage,
}: IdleTimerOptions): { running: boolean; remaining: number | null } {
  const [remaining, setRemaining] = useState<number | null>(null);
  const deferredIdle = useRef(false);
  useEffect(() => {
    const onFocus = () => {
      times.current.focus = Date.now();
      console.log(`[IdleTimer] Window focus — ${Math.max(0, Math.round((deadline.current - Date.now()) / 1000))}s remaining`);
    };
    const onBlur = () => console.log("[IdleTimer] Window blur — timer continues in background");
    let hideTimer: ReturnType<typeof setTimeout> | null = null;
    const onVisibility = () => {
      if (isHidden()) {
        console.log("[IdleTimer] Tab hidden — timer continues in background");
        const leave =
          !keepSignedIn() && leaveAppLocks(resolveScreenLockConfig(live.current.settings, live.current.override), live.current.override);
        if (leave) {
          hideTimer = setTimeout(() => {
            if (isHidden() && !isAppBusy() && Date.now() - times.current.pageChange >= 4_000) lock("page-hide");
          }, 1_500);
        }
        return;
      }
      if (hideTimer) clearTimeout(hideTimer);
      times.current.visible = Date.now();
      console.log(`[IdleTimer] Tab visible — ${Math.max(0, Math.round((deadline.current - Date.now()) / 1000))}s remaining`);
      if (deferredIdle.current) {
        deferredIdle.current = false;
        console.log("[ScreenLock] Executing deferred idle lock — tab now visible");
        engage("idle-deferred");
      }
    };
    window.addEventListener("focus", onFocus);
    window.addEventListener("blur", onBlur);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      if (hideTimer) clearTimeout(hideTimer);
      window.removeEventListener("focus", onFocus);
      window.removeEventListener("blur", onBlur);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, [engage, lock, live, times, deadline]);

  // Activity restarts the idle timer (at most once per 100 ms).
  useEffect(() => {
    let last = 0;
    const onActivity = (e: Event) => {
      if (!e.isTrusted) return;
      const now = Date.now();
      if (now - last < 100) return;
      last = now;
      resetActivity();
    };
    const kinds = ["pointerdown", "keydown", "touchstart", "touchmove", "wheel"];
    for (const k of kinds) window.addEventListener(k, onActivity, { passive: true, capture: true });
    return () => {
      for (const k of kinds) window.removeEventListener(k, onActivity, { capture: true });
    };
  }, [resetActivity]);

  // Busy end restarts the countdown.
  useEffect(() => {
    let wasBusy = isAppBusy();
    const onBusy = () => {
      const busy = isAppBusy();
      if (wasBusy && !busy) {
        times.current.busyEnd = Date.now();
        resetActivity();
      }
      wasBusy = busy;
    };
    window.addEventListener(APP_BUSY_EVENT, onBusy);
    return () => window.removeEventListener(APP_BUSY_EVENT, onBusy);
  }, [resetActivity, times]);

  // The idle countdown.
  const running = applies && hasStaff && !locked && timeout > 0;
  useEffect(() => {
    if (!running) {
      setRemaining(null);
      return;
    }
    resetActivity();
    const tick = () => {
      if (isAppBusy() || appLocked) {
        deadline.current = Date.now() + live.current.timeout;
        setRemaining(live.current.timeout);
        return;
      }
      const left = deadline.current - Date.now();
      if (left > 0) {
        setRemaining(left);
        return;
      }
      setRemaining(0);
      const action = timerZeroAction({ ...moment(), lastBusyEndAt: times.current.busyEnd });
      if (action === "nothing") return;
      if (action === "restart-busy") {
        console.log("[ScreenLock] Timer reached 0 during save/print — restarting countdown");
        resetActivity();
      } else if (action === "restart-page-change") {
        console.log("[ScreenLock] Timer reached 0 during a page change — restarting countdown");
        resetActivity();
      } else if (action === "skip-unlock-grace") {
        const since = Date.now() - times.current.staffUnlock;
        console.log(`[ScreenLock] Timer reached 0 but within unlock grace period (${since}ms < 3000ms) — skipping forced lock`);
      } else if (isHidden()) {
        console.log("[ScreenLock] Idle lock deferred — tab is hidden");
        deferredIdle.current = true;
      } else {
        console.log("[ScreenLock] Timer reached 0 — forcing lock");
        engage("idle");
      }
    };
    tick();
    const interval = setInterval(tick, 1_000);
    return () => clearInterval(interval);
  }, [running, timeout, resetActivity, moment, engage, appLocked, live, times, deadline]);

  return { running, remaining };
}
