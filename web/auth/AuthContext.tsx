// The authentication context: the restored session, the user's shops, the active
// shop and its sync, the platform roles, and sign-out.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { withNetworkTimeout } from "../data/storage";
import { forgetClientSession, getSession, onAuthStateChange, rememberActiveShop, signOutOfBackend, type Session } from "./authService";
import { readStored, removeStored, storedKeys, writeStored } from "../shared/storage";
import { LAST_STAFF_ID_KEY, PAGE_STATE_KEY } from "../shared/pageState";
import { storeCurrentStaff } from "./currentStaff";
import { KeptWorkNotice } from "./KeptWorkNotice";
import {
  APP_UNLOCKED_EVENT,
  STAFF_UNLOCKED_EVENT,
  checkAdminStatus,
  claimTillNumber,
  clearLocalDatabaseForNewUser,
  prefetchShopData,
  scheduleShopDataRefresh,
  seedShopData,
  startShopSync,
  type AdminStatus,
} from "./dataLinks";
import { findStoredSession, needsSecondFactor, type SessionLike, type SessionUser } from "./sessionGate";
import {
  LAST_USER_KEY,
  SHOPS_CACHE_KEY,
  forgetActiveShop,
  loadUserShops,
  pickRememberedShop,
  readShopById,
  readShopsCache,
  storeActiveShopId,
  writeShopsCache,
  type ShopSummary,
} from "./shops";

export const APP_LOCK_SIGN_OUT_EVENT = "app-lock-sign-out";
const SAFETY_TIMEOUT_MS = 12_000;
const SESSION_TIMEOUT_MS = 5_000;
const ADMIN_TIMEOUT_MS = 4_000;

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

/** Ends the staff session: the stored staff member and the one the pages hold in memory. */
function clearStaffTraces(): void {
  storeCurrentStaff(null);
  removeStored("session", PAGE_STATE_KEY, LAST_STAFF_ID_KEY);
}

async function forgetPreviousUser(userId: string): Promise<void> {
  const last = readStored("local", LAST_USER_KEY);
  if (last && last !== userId) {
    await clearLocalDatabaseForNewUser();
    forgetActiveShop();
    removeStored("local", SHOPS_CACHE_KEY);
  }
  writeStored("local", LAST_USER_KEY, userId);
}

async function readRoles(): Promise<AdminStatus> {
  try {
    return await withNetworkTimeout(checkAdminStatus(), ADMIN_TIMEOUT_MS, "checkAdminNative_timeout");
  } catch (error) {
    console.warn("[AuthProvider] Admin check failed:", error);
    return { isAdmin: false, isOwner: false };
  }
}

/** Drops the client's stored session from this device without asking the back-end. */
async function forgetStoredSession(): Promise<void> {
  for (const key of storedKeys("local")) {
    if (key.startsWith("sb-") && key.includes("-auth-token")) removeStored("local", key);
  }
  await forgetClientSession();
}

function storedSession(): SessionLike | null {
  return findStoredSession(storedKeys("local"), (k) => readStored("local", k));
}

export function AuthProvider({ children, navigate }: { children: ReactNode; navigate?: (to: string) => void }) {
  const [user, setUser] = useState<SessionUser | null>(null);
  const [shops, setShops] = useState<ShopSummary[]>([]);
  const [activeShop, setActive] = useState<ShopSummary | null>(null);
  const [loading, setLoading] = useState(true);
  const [shopsReady, setShopsReady] = useState(false);
  const [roles, setRoles] = useState<AdminStatus>({ isAdmin: false, isOwner: false });
  const [secondFactorPending, setSecondFactorPending] = useState(false);
  const handledUser = useRef<string | null>(null);
  const userRef = useRef<SessionUser | null>(null);
  const shopsRef = useRef<ShopSummary[]>([]);
  userRef.current = user;
  shopsRef.current = shops;

  const applyShopList = useCallback(async (userId: string) => {
    const outcome = await loadUserShops(userId);
    if (!outcome.settled) return;
    setShops(outcome.shops);
    setActive(outcome.active);
  }, []);

  /** Role check, cached shops at once, then the back-end's list. */
  const loadForUser = useCallback(
    async (u: SessionUser) => {
      setRoles(await readRoles());
      const cached = readShopsCache(u.id);
      if (cached.length > 0) {
        setShops(cached);
        const pick = pickRememberedShop(cached);
        if (pick) {
          storeActiveShopId(pick.id);
          setActive(pick);
        }
      }
      await applyShopList(u.id);
    },
    [applyShopList],
  );

  const signedOutState = useCallback(() => {
    setUser(null);
    setShops([]);
    setActive(null);
    setRoles({ isAdmin: false, isOwner: false });
    handledUser.current = null;
  }, []);

  // Start sequence and auth events.
  useEffect(() => {
    let cancelled = false;
    const safety = setTimeout(() => {
      console.warn("[AuthProvider] Absolute safety timeout fired — forcing loading=false");
      setLoading(false);
    }, SAFETY_TIMEOUT_MS);

    const finish = () => {
      if (cancelled) return;
      setShopsReady(true);
      setLoading(false);
      clearTimeout(safety);
    };

    void (async () => {
      let session: SessionLike | null = null;
      try {
        const result = await withNetworkTimeout(getSession(), SESSION_TIMEOUT_MS, "getSession_timeout");
        session = (result.data.session as SessionLike | null) ?? null;
      } catch (error) {
        if (error instanceof Error && error.message === "getSession_timeout") {
          console.warn("[AuthProvider] getSession timed out — using cached session");
        } else {
          console.warn("[AuthProvider] getSession failed:", error);
        }
        session = storedSession();
      }
      if (cancelled) return;
      const u = session?.user ?? null;
      if (!u?.id || needsSecondFactor(session)) {
        setSecondFactorPending(!!u?.id);
        finish();
        return;
      }
      await forgetPreviousUser(u.id);
      handledUser.current = u.id;
      setUser(u);
      await loadForUser(u);
      finish();
    })();

    const { data } = onAuthStateChange((event, session: Session | null) => {
      const u = (session?.user as SessionUser | undefined) ?? null;
      if (!u) {
        signedOutState();
        setSecondFactorPending(false);
        setShopsReady(true);
        setLoading(false);
        removeStored("local", SHOPS_CACHE_KEY, LAST_USER_KEY);
        clearStaffTraces();
        return;
      }
      // The client's session carries the token and user the gate reads, typed by the client's own classes.
      if (needsSecondFactor(session as unknown as SessionLike)) {
        // The password step alone opens nothing.
        setSecondFactorPending(true);
        return;
      }
      setSecondFactorPending(false);
      if (handledUser.current !== u.id && (event === "SIGNED_IN" || event === "MFA_CHALLENGE_VERIFIED" || event === "INITIAL_SESSION")) {
        if (event === "INITIAL_SESSION") return; // the start sequence handles it
        handledUser.current = u.id;
        void (async () => {
          await forgetPreviousUser(u.id);
          clearStaffTraces();
          setLoading(true);
          setShopsReady(false);
          setUser(u);
          await loadForUser(u);
          setShopsReady(true);
          setLoading(false);
        })();
        return;
      }
      if (handledUser.current === u.id && event !== "SIGNED_IN" && event !== "INITIAL_SESSION") {
        setUser(u);
        void applyShopList(u.id).catch(() => undefined);
      }
    });

    return () => {
      cancelled = true;
      clearTimeout(safety);
      data.subscription.unsubscribe();
    };
  }, [applyShopList, loadForUser, signedOutState]);

  // Seed and sync the active shop; the previous shop's sync stops.
  const activeId = activeShop?.id ?? null;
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

  const setActiveShop = useCallback(async (shopId: string) => {
    const u = userRef.current;
    if (!u) return;
    const cached = readShopsCache(u.id);
    const found = shopsRef.current.find((s) => s.id === shopId) ?? cached.find((s) => s.id === shopId);
    if (found) {
      storeActiveShopId(found.id);
      setActive(found);
      if (!cached.some((s) => s.id === found.id)) writeShopsCache(u.id, [...cached, found]);
      if (shopsRef.current.length === 0 && cached.length > 0) setShops(cached);
    }
    void (async () => {
      let shop = found ?? null;
      if (!shop) {
        shop = await readShopById(shopId);
        if (!shop) return;
        const known = shop;
        setShops((list) => (list.some((s) => s.id === known.id) ? list : [...list, known]));
        setActive(known);
        storeActiveShopId(known.id);
      }
      try {
        await rememberActiveShop(u.id, shop.id);
      } catch {
        // the device remembers the shop anyway
      }
      try {
        await seedShopData(shop.id);
      } catch (error) {
        console.warn("[AuthProvider] seedFromSupabase failed:", error);
      }
    })();
  }, []);

  const refreshShops = useCallback(async () => {
    const u = userRef.current;
    if (u) await applyShopList(u.id);
  }, [applyShopList]);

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
