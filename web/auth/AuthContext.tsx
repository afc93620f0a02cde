// The authentication context: the restored session, the user's shops, the active
// shop and its sync, the platform roles, and sign-out.
import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from "react";
import { removeStored } from "../shared/storage";
import { signOutOfBackend } from "./authService";
import { clearStaffTraces, forgetStoredSession } from "./authSteps";
import { KeptWorkNotice } from "./KeptWorkNotice";
import type { SessionUser } from "./sessionGate";
import { SHOPS_CACHE_KEY, forgetActiveShop, type ShopSummary } from "./shops";
import { useSessionStart } from "./useSessionStart";
import { useShopList } from "./useShopList";
import { useShopSync } from "./useShopSync";

export { APP_LOCK_SIGN_OUT_EVENT } from "./useShopSync";

export interface AuthContextValue {
  user: SessionUser | null;
  shop: ShopSummary | null;
  activeShop: ShopSummary | null;
  shops: ShopSummary[];
  setActiveShop: (shopId: string) => Promise<void>;
  refreshShops: () => Promise<void>;
  loading: boolean;
  shopsReady: boolean;
  isAdmin: boolean;
  isOwner: boolean;
  signOut: () => Promise<void>;
  /** A session exists but its user has not yet given the second factor. */
  secondFactorPending: boolean;
}

const AuthContext = createContext<AuthContextValue | null>(null);

export function AuthProvider({ children, navigate }: { children: ReactNode; navigate?: (to: string) => void }) {
  const [user, setUser] = useState<SessionUser | null>(null);
  const [loading, setLoading] = useState(true);
  const [shopsReady, setShopsReady] = useState(false);
  const [secondFactorPending, setSecondFactorPending] = useState(false);
  const handledUser = useRef<string | null>(null);

  const { shops, activeShop, roles, applyShopList, loadForUser, setActiveShop, refreshShops, clearShops } = useShopList(user);

  const signedOutState = useCallback(() => {
    setUser(null);
    clearShops();
    handledUser.current = null;
  }, [clearShops]);

  useSessionStart({ setUser, setLoading, setShopsReady, setSecondFactorPending, handledUser, loadForUser, applyShopList, signedOutState });

  const signOut = useCallback(async () => {
    let failed: unknown = null;
    try {
      const { error } = await signOutOfBackend();
      failed = error;
    } catch (error) {
      failed = error;
    }
    if (failed) {
      // Offline: the back-end did not hear it, but this device forgets the session all the same.
      console.warn("[AuthProvider] signOut failed:", failed);
      await forgetStoredSession();
    }
    signedOutState();
    setSecondFactorPending(false);
    removeStored("local", SHOPS_CACHE_KEY);
    clearStaffTraces();
    forgetActiveShop();
    if (navigate) navigate("/login");
    else if (typeof window !== "undefined" && window.location.pathname !== "/login") window.history.replaceState(null, "", "/login");
  }, [navigate, signedOutState]);

  useShopSync(activeShop?.id ?? null, signOut);

  const value = useMemo<AuthContextValue>(
    () => ({
      user,
      shop: activeShop,
      activeShop,
      shops,
      setActiveShop,
      refreshShops,
      loading,
      shopsReady,
      isAdmin: roles.isAdmin,
      isOwner: roles.isOwner,
      signOut,
      secondFactorPending,
    }),
    [user, activeShop, shops, setActiveShop, refreshShops, loading, shopsReady, roles, signOut, secondFactorPending],
  );
  return (
    <AuthContext.Provider value={value}>
      {children}
      <KeptWorkNotice />
    </AuthContext.Provider>
  );
}

export function useAuth(): AuthContextValue {
  const ctx = useContext(AuthContext);
  if (!ctx) throw new Error("useAuth must be used inside AuthProvider");
  return ctx;
}

/** For components that may render outside the provider (error pages, tests). */
export function useOptionalAuth(): AuthContextValue | null {
  return useContext(AuthContext);
}
