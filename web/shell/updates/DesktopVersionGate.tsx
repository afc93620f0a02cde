import { useEffect, useState, type ReactNode } from "react";
import { getAppVersion } from "../../bridge/appVersion";
import { isDesktopShell } from "../../bridge/edition";

/** Renders its content only in the desktop edition, once the shell has told the running version. */
export function DesktopVersionGate({ render }: { render: (runningVersion: string) => ReactNode }) {
  const desktop = isDesktopShell();
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    if (!desktop) return;
    let live = true;
    void getAppVersion().then((v) => {
      if (live) setVersion(v);
    });
    return () => {
      live = false;
    };
  }, [desktop]);
  return desktop && version !== null ? <>{render(version)}</> : null;
}
