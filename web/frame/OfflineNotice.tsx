// "You are offline": shown only when the browser has reported offline for three
// seconds and the page's own origin does not answer either.
import { useCallback, useEffect, useRef, useState } from "react";
import { readStored, removeStored, writeStored } from "../shared/storage";

export const OFFLINE_DISMISSED_KEY = "halvorine-pos-offline-dismissed";
const WAIT_MS = 3_000;

/** HEAD of the page's own manifest, uncached, aborted after three seconds. */
async function probeOwnOrigin(): Promise<boolean> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), WAIT_MS);
  try {
    // The page's own origin, also under the desktop's custom scheme (whose origin reads "null").
    const response = await fetch(new URL("/manifest.json", window.location.href).href, {
      method: "HEAD",
      cache: "no-store",
      signal: controller.signal,
    });
    return response.ok;
  } catch {
    return false;
  } finally {
    clearTimeout(timer);
  }
}

function useOfflineNotice(probe: () => Promise<boolean> = probeOwnOrigin) {
  const [shown, setShown] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const cancel = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
  };
  const dismissed = () => readStored("session", OFFLINE_DISMISSED_KEY) === "1";

  const showUnlessDismissed = useCallback(() => {
    if (!dismissed()) setShown(true);
  }, []);

  const probeAndShow = useCallback(async () => {
    if (await probe()) {
      setShown(false);
      return true;
    }
    if (!navigator.onLine) showUnlessDismissed();
    return false;
  }, [probe, showUnlessDismissed]);

  useEffect(() => {
    const onOnline = () => {
      cancel();
      setShown(false);
      removeStored("session", OFFLINE_DISMISSED_KEY);
    };
    const onOffline = () => {
      cancel();
      timer.current = setTimeout(() => {
        timer.current = null;
        if (navigator.onLine) setShown(false);
        else void probeAndShow();
      }, WAIT_MS);
    };
    window.addEventListener("online", onOnline);
    window.addEventListener("offline", onOffline);
    if (!navigator.onLine) onOffline();
    return () => {
      cancel();
      window.removeEventListener("online", onOnline);
      window.removeEventListener("offline", onOffline);
    };
  }, [probeAndShow]);

  const checkConnection = useCallback(async () => {
    cancel();
    setShown(false);
    removeStored("session", OFFLINE_DISMISSED_KEY);
    if (navigator.onLine) return;
    if (await probe()) return;
    timer.current = setTimeout(() => {
      timer.current = null;
      if (!navigator.onLine) showUnlessDismissed();
    }, WAIT_MS);
  }, [probe, showUnlessDismissed]);

  const dismiss = useCallback(() => {
    setShown(false);
    writeStored("session", OFFLINE_DISMISSED_KEY, "1");
  }, []);

  return { shown, checkConnection, dismiss };
}

export function OfflineNotice({ probe }: { probe?: () => Promise<boolean> }) {
  const { shown, checkConnection, dismiss } = useOfflineNotice(probe);
  if (!shown) return null;
  return (
    <div className="offline-notice" role="status" data-testid="offline-notice">
      <span>You are offline</span>
      <span aria-hidden="true">·</span>
      <span>Changes saved locally</span>
      <button title="Check connection" aria-label="Check connection" onClick={() => void checkConnection()}>
        ↻
      </button>
      <button title="Dismiss" aria-label="Dismiss" onClick={dismiss}>
        ✕
      </button>
    </div>
  );
}
