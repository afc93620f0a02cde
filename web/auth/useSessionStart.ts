// How a session starts: the stored session read at start (with a time limit, then the copy kept on
// this device), and the back-end's sign-in, second-factor, refresh and sign-out events after it.
import { useEffect, type RefObject } from "react";
import { withNetworkTimeout } from "../data/storage";
import { removeStored } from "../shared/storage";
import { getSession, onAuthStateChange, type Session } from "./authService";
import { clearStaffTraces, forgetPreviousUser, storedSession } from "./authSteps";
import { needsSecondFactor, type SessionLike, type SessionUser } from "./sessionGate";
import { LAST_USER_KEY, SHOPS_CACHE_KEY } from "./shops";

const SAFETY_TIMEOUT_MS = 12_000;
const SESSION_TIMEOUT_MS = 5_000;

interface SessionStartInput {
  setUser: (user: SessionUser | null) => void;
  setLoading: (loading: boolean) => void;
  setShopsReady: (ready: boolean) => void;
  setSecondFactorPending: (pending: boolean) => void;
  /** The user whose sign-in was handled, so an event repeating it is not handled twice. */
  handledUser: RefObject<string | null>;
  loadForUser: (user: SessionUser) => Promise<void>;
  applyShopList: (userId: string) => Promise<void>;
  signedOutState: () => void;
}

export function useSessionStart({
  setUser,
  setLoading,
  setShopsReady,
  setSecondFactorPending,
  handledUser,
  loadForUser,
  applyShopList,
  signedOutState,
}: SessionStartInput) {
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
        session = result.data.session ?? null;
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
      const u = session?.user ?? null;
      if (!u) {
        signedOutState();
        setSecondFactorPending(false);
        setShopsReady(true);
        setLoading(false);
        removeStored("local", SHOPS_CACHE_KEY, LAST_USER_KEY);
        clearStaffTraces();
        return;
      }
      if (needsSecondFactor(session)) {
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
  }, [applyShopList, loadForUser, signedOutState, setUser, setLoading, setShopsReady, setSecondFactorPending, handledUser]);
}
