// The staff screen lock: who is working, and every moment at which the lock comes
// back. The idle countdown is `useIdleTimer`, the lock at start `useNoStaffLock`.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode, type RefObject } from "react";
import { useLocation, useNavigate } from "react-router-dom";
import { useAuth } from "../auth/AuthContext";
import { useSettings } from "../settings/SettingsProvider";
import { notifyStaffUnlocked } from "../auth/dataLinks";
import { isAppBusy } from "../shared/appBusy";
import { BEFORE_LOCK_EVENT, clearPageState, getLastStaffId, removeLastStaffId, setLastStaffId } from "../shared/pageState";
import { readStored, writeStored } from "../shared/storage";
import { useAppLock } from "./appLockContext";
import { consumeStaffPinRequired, getCurrentStaff, useCurrentStaff } from "../auth/currentStaff";
import {
  DEVICE_SCREEN_LOCK_EVENT,
  getDeviceScreenLockSync,
  isStaffSessionPersistent,
  resolveReturnPage,
  resolveScreenLockConfig,
} from "../settings/deviceScreenLock";
import { keepSignedIn } from "../auth/sessionGate";
import { isLockFreePath } from "./lockPaths";
import { areaOfPath, hasRolePermission } from "../auth/roles";
import { goesToReturnPage, idleTimeoutMs, lockRefusal, type LockSource } from "./screenLockRules";
import { StaffLockScreen } from "./StaffLockScreen";
import { useIdleTimer, type LockTimes } from "./useIdleTimer";
import { useNoStaffLock } from "./useNoStaffLock";
import { useStaffList } from "./useStaffList";
import type { PinStaff } from "./staffPin";

const LAST_PATH_KEY = "halvorine-pos-last-path";
const NO_STAFF_BYPASS_MS = 10_000;

export interface ScreenLockValue {
  locked: boolean;
  /** The staff lock applies to the current page (signed in, not exempt). */
  applies: boolean;
  lock: (source?: LockSource) => void;
  unlock: () => void;
  scheduleLock: (ms: number) => () => void;
  cancelScheduledLock: () => void;
  resetActivity: () => void;
  /** The effective idle timeout in ms (0 = off). */
  idleTimeout: number;
}

const ScreenLockContext = createContext<ScreenLockValue>({
  locked: false,
  applies: false,
  lock: () => undefined,
  unlock: () => undefined,
  scheduleLock: () => () => undefined,
  cancelScheduledLock: () => undefined,
  resetActivity: () => undefined,
  idleTimeout: 0,
});
const IdleRemainingContext = createContext<number | null>(null);

export function useScreenLock(): ScreenLockValue {
  return useContext(ScreenLockContext);
}

/** Milliseconds until the idle lock, or null when no idle lock runs. */
export function useIdleRemaining(): number | null {
  return useContext(IdleRemainingContext);
}

/** The app lock clears the staff member; once it is released the staff lock shows. */
function useAppLockHandover(
  appLocked: boolean,
  live: RefObject<{ path: string }>,
  times: RefObject<LockTimes>,
  clearStaff: () => void,
  setLocked: (locked: boolean) => void,
): void {
  useEffect(() => {
    if (appLocked) {
      writeStored("local", LAST_PATH_KEY, live.current.path);
      clearStaff();
      setLocked(true);
    } else {
      times.current.appUnlock = Date.now();
    }
  }, [appLocked, live, times, clearStaff, setLocked]);
}

/** A lock set to happen a while after a sale or an intake; a new one replaces the last, and leaving cancels it. */
function useScheduledLock(live: RefObject<{ persistent: boolean }>, lock: (source: LockSource) => boolean) {
  const scheduled = useRef<ReturnType<typeof setTimeout> | null>(null);
  const cancelScheduledLock = useCallback(() => {
    if (scheduled.current) clearTimeout(scheduled.current);
    scheduled.current = null;
  }, []);

  const scheduleLock = useCallback(
    (ms: number) => {
      if (live.current.persistent) return () => undefined;
      cancelScheduledLock();
      const timer = setTimeout(() => {
        scheduled.current = null;
        lock("scheduled");
      }, ms);
      scheduled.current = timer;
      return () => {
        clearTimeout(timer);
        if (scheduled.current === timer) scheduled.current = null;
      };
    },
    [cancelScheduledLock, live, lock],
  );

  useEffect(() => cancelScheduledLock, [cancelScheduledLock]);
  return { scheduleLock, cancelScheduledLock };
}

/** This device's own screen-lock setting, followed as it changes. */
function useDeviceScreenLockOverride() {
  const [override, setOverride] = useState(getDeviceScreenLockSync);
  useEffect(() => {
    const onChange = () => setOverride(getDeviceScreenLockSync());
    window.addEventListener(DEVICE_SCREEN_LOCK_EVENT, onChange);
    return () => window.removeEventListener(DEVICE_SCREEN_LOCK_EVENT, onChange);
  }, []);
  return override;
}

export function ScreenLockProvider({ children }: { children: ReactNode }) {
  const { user, loading, isAdmin, isOwner, activeShop, signOut } = useAuth();
  const { settings } = useSettings();
  const appLock = useAppLock();
  const { staff, setStaff, clearStaff } = useCurrentStaff();
  const location = useLocation();
  const navigate = useNavigate();
  const path = location.pathname;

  // The app lock's screen, PIN offer or first check comes first.
  const applies = !isLockFreePath(path) && !!user && !loading && !isAdmin && !isOwner && !appLock.inputBlocked;
  const [locked, setLocked] = useState(false);
  const [choice, setChoice] = useState(false);
  const override = useDeviceScreenLockOverride();
  const config = resolveScreenLockConfig(settings, override);
  const persistent = isStaffSessionPersistent(override);
  const timeout = idleTimeoutMs(keepSignedIn(), config.screen_lock_timeout_minutes);

  const staffList = useStaffList(applies || locked ? (activeShop?.id ?? null) : null, user?.id ?? null);

  // Moments the decisions depend on.
  const times = useRef<LockTimes>({ staffUnlock: 0, pageChange: 0, focus: 0, visible: 0, busyEnd: 0, appUnlock: 0, bypassUntil: 0 });
  const deadline = useRef(0);
  const live = useRef({ applies, persistent, locked, path, settings, override, timeout, staff });
  live.current = { applies, persistent, locked, path, settings, override, timeout, staff };

  const moment = useCallback(
    () => ({
      now: Date.now(),
      applies: live.current.applies,
      persistentSession: live.current.persistent,
      busy: isAppBusy(),
      lastStaffUnlockAt: times.current.staffUnlock,
      lastPageChangeAt: times.current.pageChange,
      lastFocusAt: times.current.focus,
      lastVisibleAt: times.current.visible,
    }),
    [],
  );

  const resetActivity = useCallback(() => {
    deadline.current = live.current.timeout > 0 ? Date.now() + live.current.timeout : 0;
  }, []);

  const engage = useCallback(
    (source: LockSource) => {
      console.log(`[ScreenLock] Locking (source=${source})`);
      window.dispatchEvent(new CustomEvent(BEFORE_LOCK_EVENT));
      const current = live.current.path;
      const target = goesToReturnPage(source) ? resolveReturnPage(live.current.settings, live.current.override, current) : null;
      writeStored("local", LAST_PATH_KEY, target ?? current);
      if (target) navigate(target);
      setLocked(true);
      setChoice(false);
      const who = getCurrentStaff();
      if (who) setLastStaffId(who.id);
      clearStaff();
    },
    [clearStaff, navigate],
  );

  const lock = useCallback(
    (source: LockSource = "manual") => {
      const refusal = lockRefusal(source, moment());
      if (refusal) {
        console.log(`[ScreenLock] Lock blocked: ${refusal} (source=${source})`);
        return false;
      }
      engage(source);
      return true;
    },
    [engage, moment],
  );

  const unlockScreen = useCallback(() => {
    setLocked(false);
    setChoice(false);
  }, []);

  const staffUnlock = useCallback(
    (member: { id: string; first_name: string; last_name: string; role: string }) => {
      consumeStaffPinRequired();
      if (getLastStaffId() !== member.id) {
        clearPageState();
        removeLastStaffId();
      }
      setStaff({ id: member.id, name: `${member.first_name} ${member.last_name}`.trim(), role: member.role || "sales" });
      setLastStaffId(member.id);
      times.current.staffUnlock = Date.now();
      resetActivity();
      const lastPath = readStored("local", LAST_PATH_KEY) ?? live.current.path;
      if (!hasRolePermission(areaOfPath(lastPath), member.role || "sales", live.current.settings?.role_access_config)) {
        setChoice(true);
        return;
      }
      unlockScreen();
      notifyStaffUnlocked();
    },
    [resetActivity, setStaff, unlockScreen],
  );

  const { scheduleLock, cancelScheduledLock } = useScheduledLock(live, lock);

  // Outside the lock's reach, nothing is locked and no PIN request waits.
  useEffect(() => {
    if (!applies && !appLock.inputBlocked) {
      setLocked(false);
      setChoice(false);
      if (!user || isLockFreePath(path) || isAdmin || isOwner) consumeStaffPinRequired();
    }
  }, [applies, appLock.inputBlocked, user, path, isAdmin, isOwner]);

  useAppLockHandover(appLock.isLocked, live, times, clearStaff, setLocked);

  useNoStaffLock({ applies, staff, locked, live, times, lock, engage, setStaff, setLocked });

  // Page changes, focus and visibility.
  useEffect(() => {
    times.current.pageChange = Date.now();
  }, [path]);

  const { running, remaining } = useIdleTimer({
    applies,
    staff: !!staff,
    locked,
    timeout,
    appLocked: appLock.isLocked,
    live,
    times,
    deadline,
    moment,
    resetActivity,
    lock,
    engage,
  });

  const continueWithoutStaff = useCallback(() => {
    times.current.bypassUntil = Date.now() + NO_STAFF_BYPASS_MS;
    unlockScreen();
    navigate("/dashboard");
  }, [navigate, unlockScreen]);

  const chooseAfterUnlock = useCallback(
    (to: string) => {
      unlockScreen();
      navigate(to);
      notifyStaffUnlocked();
    },
    [navigate, unlockScreen],
  );

  const value = useMemo<ScreenLockValue>(
    () => ({
      locked: locked && applies,
      applies,
      lock: (source?: LockSource) => void lock(source ?? "manual"),
      unlock: unlockScreen,
      scheduleLock,
      cancelScheduledLock,
      resetActivity,
      idleTimeout: timeout,
    }),
    [locked, applies, lock, unlockScreen, scheduleLock, cancelScheduledLock, resetActivity, timeout],
  );

  const showScreen = locked && applies;
  return (
    <ScreenLockContext.Provider value={value}>
      <IdleRemainingContext.Provider value={running ? remaining : null}>
        <div aria-hidden={showScreen || undefined} inert={showScreen || undefined}>
          {children}
        </div>
        {showScreen && (
          <StaffLockScreen
            staff={staffList.staff as PinStaff[]}
            loading={staffList.loading}
            shopId={activeShop?.id ?? null}
            roleChoice={choice}
            onUnlock={staffUnlock}
            onChoose={chooseAfterUnlock}
            onRetry={staffList.reload}
            onOpenSettings={() => {
              unlockScreen();
              times.current.bypassUntil = Date.now() + NO_STAFF_BYPASS_MS;
              navigate("/settings?tab=people");
            }}
            onContinue={continueWithoutStaff}
            onSignOut={() => void signOut()}
          />
        )}
      </IdleRemainingContext.Provider>
    </ScreenLockContext.Provider>
  );
}
