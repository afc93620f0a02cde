// Counts the shop's repairs that wait to reach the back-end, pushes them
// quietly while the window is online, and guards leaving the page while they
// wait offline.
import { useCallback, useEffect, useState } from "react";
import { isOnline } from "../data/storage";
import { useOnline } from "../data/useOnline";
import { countPendingRepairs, pushWaitingRepairs, retryPendingRepairSync } from "../data/repairSyncRetry";
import { countInterval, retryMessage } from "./pendingRepairs";

export function usePendingRepairs(shopId: string | null) {
  const [waiting, setWaiting] = useState(0);
  const online = useOnline();
  const [retrying, setRetrying] = useState(false);

  useEffect(() => {
    if (!shopId) return;
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const tick = async () => {
      let n = await countPendingRepairs(shopId).catch(() => 0);
      if (n > 0 && isOnline()) n = await pushWaitingRepairs(shopId);
      if (stopped) return;
      setWaiting(n);
      timer = setTimeout(() => void tick(), countInterval(n, isOnline()));
    };
    void tick();
    return () => {
      stopped = true;
      if (timer) clearTimeout(timer);
    };
  }, [shopId, online]);

  useEffect(() => {
    if (!(waiting > 0 && !online)) return;
    const guard = (e: BeforeUnloadEvent) => {
      e.preventDefault();
      e.returnValue = "";
    };
    window.addEventListener("beforeunload", guard);
    return () => window.removeEventListener("beforeunload", guard);
  }, [waiting, online]);

  /** Tries every road now; answers the message for the page. */
  const retry = useCallback(async (): Promise<string> => {
    if (!shopId) return "";
    setRetrying(true);
    try {
      const outcome = await retryPendingRepairSync(shopId);
      setWaiting(outcome.waiting);
      return retryMessage(outcome);
    } finally {
      setRetrying(false);
    }
  }, [shopId]);

  return { waiting, online, retrying, retry };
}
