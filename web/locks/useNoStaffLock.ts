// The lock at start, and on a protected page with nobody working.
import { useEffect, type MutableRefObject } from "react";
import { getCurrentStaff, isStaffPinRequired, type CurrentStaff } from "../auth/currentStaff";
import type { LockSource } from "./screenLockRules";
import type { LockTimes } from "./useIdleTimer";

export function useNoStaffLock({
  applies,
  staff,
  locked,
  live,
  times,
  lock,
  engage,
  setStaff,
  setLocked,
}: {
  applies: boolean;
  staff: CurrentStaff | null;
  locked: boolean;
  live: MutableRefObject<{ staff: unknown }>;
  times: MutableRefObject<LockTimes>;
  lock: (source: LockSource) => boolean;
  engage: (source: LockSource) => void;
  setStaff: (staff: CurrentStaff) => void;
  setLocked: (locked: boolean) => void;
}): void {
  // Start, and a protected page without a staff member.
  useEffect(() => {
    if (!applies) return;
    const t = setTimeout(() => {
      if (live.current.staff || getCurrentStaff()) return;
      const sinceUnlock = Date.now() - times.current.staffUnlock;
      if (isStaffPinRequired() && sinceUnlock >= 3_000) {
        setLocked(true);
        return;
      }
      lock("startup");
    }, 300);
    return () => clearTimeout(t);
  }, [applies, lock, live, times, setLocked]);

  useEffect(() => {
    if (!applies || staff) return;
    const stored = getCurrentStaff();
    if (stored) {
      setStaff(stored);
      return;
    }
    const sinceUnlock = Date.now() - times.current.staffUnlock;
    if (sinceUnlock < 3_000) {
      console.log(`[ScreenLock] Immediate lock skipped: within unlock grace period (${sinceUnlock}ms < 3000ms)`);
      return;
    }
    if (Date.now() < times.current.bypassUntil) {
      console.log("[ScreenLock] Immediate lock skipped: no-staff navigation bypass active");
      return;
    }
    if (!locked) {
      console.log("[ScreenLock] Immediate lock: protected page without staff");
      engage("no-staff");
    }
  }, [applies, staff, locked, engage, setStaff, times]);
}
