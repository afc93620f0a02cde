import { useEffect, useState } from "react";
import { APP_VERSION, getAppVersion } from "./appVersion";

export function AppVersionLabel() {
  const [version, setVersion] = useState(APP_VERSION);
  useEffect(() => {
    let live = true;
    void getAppVersion().then((running) => {
      if (live) setVersion(running);
    });
    return () => {
      live = false;
    };
  }, []);
  return (
    <p className="version-label">
      Version: <code>v{version}</code>
    </p>
  );
}
