import { useEffect, useState } from "react";
import { getAppVersion } from "../appVersion";

/** The running version once the shell has told it, or null until then. */
export function useRunningVersion(enabled: boolean): string | null {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    if (!enabled) return;
    let live = true;
    void getAppVersion().then((v) => {
      if (live) setVersion(v);
    });
    return () => {
      live = false;
    };
  }, [enabled]);
  return version;
}
