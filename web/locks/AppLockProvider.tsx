// The app lock: a device PIN asked for when the app opens or comes back after
// being left, in the desktop and mobile shells.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode, type RefObject } from "react";
import { useLocation } from "react-router-dom";
import { useAuth, APP_LOCK_SIGN_OUT_EVENT } from "../auth/AuthContext";
import { notifyAppUnlocked } from "../auth/dataLinks";
import { isAppBusy } from "../shared/appBusy";
import { readStored, removeStored, writeStored } from "../shared/storage";
import { ensureDesktopWindowForeground } from "../bridge/desktopBridge";
import { isDesktopShell, isNative } from "../bridge/edition";
import { AppLockContext, type AppLockValue } from "./appLockContext";
import {
  APP_PIN_CHANGED_EVENT,
  UNLOCK_SESSION_KEY,
  clearAppUnlockUntil,
  getAppPinLength,
  getAppPinStatus,
  hasSeenPinPrompt,
  isAppUnlockValid,
  lastPermissionRequestAt,
  verifyAppPin,
} from "../auth/appPin";
import { RECENT_UNLOCK_CHECK_MS, VERIFY_IN_FLIGHT_MS, WAIT_UNLOCK_MS, relockSkipReason } from "./appLockRules";
import { AppLockScreen } from "./AppLockScreen";
import { PinOffer } from "./PinOffer";
import { isStaffPinRequired, markStaffPinRequired, storeCurrentStaff } from "../auth/currentStaff";
import { isLockFreePath } from "./lockPaths";
import { deviceKey } from "../auth/installPrefix";

const WAIT_UNTIL_KEY = () => deviceKey("halvorine-pos-app-unlock-wait-until");
const SEEN_CHECK_BOUND_MS = 3_000;

function readWaitUntil(): number {
  const n = Number(readStored("local", WAIT_UNTIL_KEY()));
  return Number.isFinite(n) ? n : 0;
}

function signOutFromLock(): void {
  clearAppUnlockUntil();
  removeStored("local", WAIT_UNTIL_KEY());
  window.dispatchEvent(new CustomEvent(APP_LOCK_SIGN_OUT_EVENT));
}

function startWait(): number {
  const until = Date.now() + WAIT_UNLOCK_MS;
  writeStored("local", WAIT_UNTIL_KEY(), String(until));
  return until;
}

/** Brings the desktop window forward when the pages mount. */
function useDesktopForeground(): void {
  useEffect(() => {
    if (!isDesktopShell()) return;
    void ensureDesktopWindowForeground().catch(() => undefined);
    const t = setTimeout(() => void ensureDesktopWindowForeground().catch(() => undefined), 400);
    return () => clearTimeout(t);
  }, []);
}

interface LockTimes {
  verifyStart: number;
  unlock: number;
  lockShown: number;
  hidden: number;
}

/** Coming back to the app locks it again, unless a reason to hold off applies. */
function useRelockOnReturn(
  live: RefObject<{ applies: boolean; isLocked: boolean; hasPin: boolean }>,
  times: RefObject<LockTimes>,
  lockNow: () => void,
): void {
  useEffect(() => {
    const onVisibility = () => {
      if (document.visibilityState === "hidden") {
        times.current.hidden = Date.now();
        return;
      }
      if (!live.current.applies) return;
      const now = Date.now();
      const reason = relockSkipReason({
        now,
        hasPin: live.current.hasPin,
        verifyStartedAt: times.current.verifyStart,
        lastUnlockAt: times.current.unlock,
        staffPinPending: isStaffPinRequired(),
        permissionRequestAt: lastPermissionRequestAt(),
        busy: isAppBusy(),
        keyboardOpen: document.body.classList.contains("keyboard-open"),
        isLocked: live.current.isLocked,
        lockShownAt: times.current.lockShown,
        hiddenAt: times.current.hidden,
      });
      if (reason) {
        if (live.current.hasPin) console.log(`[AppLock] Skipping visibility re-lock — ${reason}`);
        return;
      }
      const away = now - times.current.hidden;
      setTimeout(() => {
        if (away >= 3_000) removeStored("session", UNLOCK_SESSION_KEY);
        if (!isAppUnlockValid() && readStored("session", UNLOCK_SESSION_KEY) !== "1") lockNow();
      }, 300);
    };
    document.addEventListener("visibilitychange", onVisibility);
    return () => document.removeEventListener("visibilitychange", onVisibility);
  }, [live, times, lockNow]);
}

export function AppLockProvider({ children }: { children: ReactNode }) {
  const { user, loading, isAdmin, isOwner, shopsReady } = useAuth();
  const path = useLocation().pathname;
  const userId = user?.id ?? null;
  // The device PIN guards a shop's data; the people who run the platform are offered none over the console.
  const offerApplies = shopsReady && !isAdmin && !isOwner;
  const applies = isNative() && !!userId && !loading && !isLockFreePath(path);

  const [isLocked, setLocked] = useState(false);
  const [checking, setChecking] = useState(false);
  const [checkedOnce, setCheckedOnce] = useState(false);
  const [hasPin, setHasPin] = useState(false);
  const [offerOpen, setOfferOpen] = useState(false);
  const [lockKey, setLockKey] = useState(0);
  const times = useRef<LockTimes>({ verifyStart: 0, unlock: 0, lockShown: 0, hidden: 0 });
  const live = useRef({ applies, isLocked, hasPin, userId });
  live.current = { applies, isLocked, hasPin, userId };

  const lockNow = useCallback(() => {
    times.current.lockShown = Date.now();
    setLocked(true);
    setLockKey((k) => k + 1); // a fresh lock starts with an empty entry and no attempts
    storeCurrentStaff(null);
    markStaffPinRequired();
  }, []);

  const unlockNow = useCallback(() => {
    times.current.unlock = Date.now();
    writeStored("session", UNLOCK_SESSION_KEY, "1");
    removeStored("local", WAIT_UNTIL_KEY());
    storeCurrentStaff(null);
    markStaffPinRequired();
    setLocked(false);
    notifyAppUnlocked();
  }, []);

  useDesktopForeground();

  const checkPinStatus = useCallback(
    async (reason: "status" | "pin-changed") => {
      const now = Date.now();
      if (now - times.current.verifyStart < VERIFY_IN_FLIGHT_MS) {
        console.log(
          reason === "status"
            ? "[AppLock] Skipping checkPinStatus — verify in flight"
            : "[AppLock] Skipping pin-changed re-check — verify in flight",
        );
        return;
      }
      if (now - times.current.unlock < RECENT_UNLOCK_CHECK_MS) {
        console.log(
          reason === "status"
            ? "[AppLock] Skipping checkPinStatus — recently unlocked"
            : "[AppLock] Skipping pin-changed re-check — recently unlocked",
        );
        setCheckedOnce(true);
        return;
      }
      setChecking(true);
      try {
        const id = live.current.userId;
        if (!id) {
          setHasPin(false);
          setLocked(false);
          return;
        }
        const { hasPin: pin } = await getAppPinStatus(id);
        setHasPin(pin);
        if (isAppUnlockValid()) setLocked(false);
        else if (pin) {
          if (readStored("session", UNLOCK_SESSION_KEY) === "1") setLocked(false);
          else if (!live.current.isLocked) lockNow();
        } else setLocked(false);
      } catch (error) {
        console.warn("[AppLockProvider] checkPinStatus failed:", error);
        setLocked(false);
      } finally {
        setChecking(false);
        setCheckedOnce(true);
      }
    },
    [lockNow],
  );

  useEffect(() => {
    if (!applies) {
      setLocked(false);
      setOfferOpen(false);
      return;
    }
    void checkPinStatus("status");
  }, [applies, userId, path, checkPinStatus]);

  useEffect(() => {
    const onChanged = () => {
      if (live.current.applies) void checkPinStatus("pin-changed");
    };
    window.addEventListener(APP_PIN_CHANGED_EVENT, onChanged);
    return () => window.removeEventListener(APP_PIN_CHANGED_EVENT, onChanged);
  }, [checkPinStatus]);

  // The PIN offer after sign-in, once per user on this device.
  useEffect(() => {
    if (!applies || !offerApplies || !checkedOnce || checking || hasPin || !userId) return;
    let cancelled = false;
    void (async () => {
      let seen = false;
      try {
        seen = await Promise.race([
          Promise.resolve(hasSeenPinPrompt(userId)),
          new Promise<boolean>((_, reject) => setTimeout(() => reject(new Error("timeout")), SEEN_CHECK_BOUND_MS)),
        ]);
      } catch {
        seen = false;
      }
      if (!cancelled && !seen) setOfferOpen(true);
    })();
    return () => {
      cancelled = true;
    };
  }, [applies, offerApplies, checkedOnce, checking, hasPin, userId]);

  useRelockOnReturn(live, times, lockNow);

  const verify = useCallback(async (pin: string) => {
    const id = live.current.userId;
    if (!id) return { valid: false, error: "Not logged in" };
    times.current.verifyStart = Date.now();
    try {
      return await verifyAppPin(pin, id);
    } finally {
      times.current.verifyStart = 0;
    }
  }, []);

  const showLock = applies && isLocked;
  const firstCheck = applies && !checkedOnce;
  const inputBlocked = showLock || (applies && offerApplies && offerOpen) || firstCheck;

  const value = useMemo<AppLockValue>(
    () => ({
      isLocked: showLock,
      inputBlocked,
      lock: () => {
        if (live.current.hasPin) lockNow();
      },
      unlock: unlockNow,
      hasPin,
      hasBiometric: false,
      biometricEnabled: false,
    }),
    [showLock, inputBlocked, lockNow, unlockNow, hasPin],
  );

  return (
    <AppLockContext.Provider value={value}>
      <div aria-hidden={inputBlocked || undefined} inert={inputBlocked || undefined} className="app-lock-content">
        {children}
      </div>
      {firstCheck && (
        <div className="lock-screen" data-testid="app-lock-connecting">
          <div className="lock-card lock-progress" role="status">
            <span className="spinner" aria-hidden="true" />
            Connecting…
          </div>
        </div>
      )}
      {showLock && !firstCheck && (
        <AppLockScreen
          key={lockKey}
          pinLength={userId ? getAppPinLength(userId) : null}
          verify={verify}
          onUnlock={unlockNow}
          onSignOut={signOutFromLock}
          waitUntil={readWaitUntil()}
          onStartWait={startWait}
        />
      )}
      {applies && offerApplies && offerOpen && !showLock && userId && (
        <PinOffer
          userId={userId}
          onDone={() => setOfferOpen(false)}
          onPinSet={() => {
            times.current.unlock = Date.now();
            writeStored("session", UNLOCK_SESSION_KEY, "1");
            setHasPin(true);
          }}
        />
      )}
    </AppLockContext.Provider>
  );
}
