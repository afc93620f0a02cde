// The active shop's data on this device: its till number, its seeding and its sync (the previous
// shop's sync stops), refreshed when the app or the staff lock opens; the app lock's sign-out.
import { useEffect } from "react";
import {
  APP_UNLOCKED_EVENT,
  STAFF_UNLOCKED_EVENT,
  claimTillNumber,
  prefetchShopData,
  scheduleShopDataRefresh,
  seedShopData,
  startShopSync,
} from "./dataLinks";

export const APP_LOCK_SIGN_OUT_EVENT = "app-lock-sign-out";

export function useShopSync(activeId: string | null, signOut: () => Promise<void>) {
  // Seed and sync the active shop; the previous shop's sync stops.
  useEffect(() => {
    if (!activeId) return;
    let stop: (() => void) | null = null;
    let cancelled = false;
    // The till's number in the shop comes first: every receipt it prints carries it.
    void claimTillNumber(activeId);
    void (async () => {
      try {
        await seedShopData(activeId);
      } catch (error) {
        console.warn("[AuthProvider] seedFromSupabase failed:", error);
      }
      if (!cancelled) stop = startShopSync(activeId);
    })();
    return () => {
      cancelled = true;
      stop?.();
    };
  }, [activeId]);

  // Sign-out from the app lock, and the unlock refreshes.
  useEffect(() => {
    const onSignOut = () => void signOut();
    const onAppUnlocked = () => activeId && prefetchShopData(activeId);
    const onStaffUnlocked = () => activeId && scheduleShopDataRefresh(activeId);
    window.addEventListener(APP_LOCK_SIGN_OUT_EVENT, onSignOut);
    window.addEventListener(APP_UNLOCKED_EVENT, onAppUnlocked);
    window.addEventListener(STAFF_UNLOCKED_EVENT, onStaffUnlocked);
    return () => {
      window.removeEventListener(APP_LOCK_SIGN_OUT_EVENT, onSignOut);
      window.removeEventListener(APP_UNLOCKED_EVENT, onAppUnlocked);
      window.removeEventListener(STAFF_UNLOCKED_EVENT, onStaffUnlocked);
    };
  }, [signOut, activeId]);
}
