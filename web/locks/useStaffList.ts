// The shop's active staff for the PIN pad: the local store first, then the
// back-end (stored locally), retrying while nothing is known.
import { useCallback, useEffect, useRef, useState } from "react";
import { readBackendActiveStaff, readLocalActiveStaff, storeFetchedStaff, type PinStaff } from "./staffPin";

const BACKEND_TIMEOUT_MS = 2_000;
const MAX_ATTEMPTS = 4;

export function useStaffList(shopId: string | null, userId: string | null) {
  const [staff, setStaff] = useState<PinStaff[]>([]);
  const [loading, setLoading] = useState(true);
  const [round, setRound] = useState(0);
  const gen = useRef(0);

  useEffect(() => {
    if (!shopId) {
      setStaff([]);
      setLoading(false);
      return;
    }
    const run = ++gen.current;
    const alive = () => run === gen.current;
    let retry: ReturnType<typeof setTimeout> | null = null;
    setLoading(true);
    const attempt = async (n: number) => {
      let local: PinStaff[] = [];
      try {
        local = await readLocalActiveStaff(shopId);
      } catch {
        local = [];
      }
      if (!alive()) return;
      if (local.length > 0) {
        setStaff(local);
        setLoading(false);
      }
      try {
        const fetched = await readBackendActiveStaff(shopId, BACKEND_TIMEOUT_MS);
        if (!alive()) return;
        if (fetched.length > 0) {
          setStaff(fetched);
          setLoading(false);
          await storeFetchedStaff(fetched, shopId).catch(() => undefined);
          return;
        }
      } catch (error) {
        console.warn(`[ScreenLock] staff query error (attempt ${n}):`, error);
      }
      if (!alive()) return;
      if (local.length > 0) return;
      if (n < MAX_ATTEMPTS) {
        retry = setTimeout(() => void attempt(n + 1), 1_000 * 2 ** (n - 1));
      } else {
        setLoading(false);
      }
    };
    void attempt(1).catch((error) => {
      console.warn("[ScreenLock] staff query failed (attempt 1):", error);
      setLoading(false);
    });
    return () => {
      if (retry) clearTimeout(retry);
    };
  }, [shopId, userId, round]);

  const reload = useCallback(() => setRound((r) => r + 1), []);
  return { staff, loading, reload };
}
