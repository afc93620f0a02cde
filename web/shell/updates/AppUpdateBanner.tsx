/** The bar at the top of the frame that offers a newer release of the desktop program. */
import { useState } from "react";
import { useDesktopUpdater } from "./useDesktopUpdater";
import { DesktopVersionGate } from "./DesktopVersionGate";
import "./updates.css";

const SHOWN_CHANGES = 6;

export function AppUpdateBanner() {
  return <DesktopVersionGate render={(version) => <DesktopUpdateBanner currentVersion={version} />} />;
}

function DesktopUpdateBanner({ currentVersion }: { currentVersion: string }) {
  const updater = useDesktopUpdater(currentVersion);
  const [expanded, setExpanded] = useState(false);
  const { updateInfo, hasUpdate, isUpdating, updateProgress, useInstallerFallback } = updater;
  if (!hasUpdate || !updateInfo) return null;
  const changes = updateInfo.changelog;

  return (
    <div className="update-banner" role="status" data-testid="app-update-banner">
      <span aria-hidden="true">⬆</span>
      <div className="update-banner__main">
        <div className="update-banner__title">
          <span>A new version is ready to install</span>
          <span className="update-chip">v{updateInfo.version}</span>
        </div>
        {expanded && changes.length > 0 && (
          <div>
            <strong>What's new:</strong>
            <ul className="update-banner__changes">
              {changes.slice(0, SHOWN_CHANGES).map((change, i) => (
                <li key={i}>{change}</li>
              ))}
            </ul>
            {changes.length > SHOWN_CHANGES && <div>+ {changes.length - SHOWN_CHANGES} more changes</div>}
          </div>
        )}
        {isUpdating ? (
          <div>
            <span className="update-spinner" aria-hidden="true" /> Downloading update… {updateProgress}%
            <div className="update-progress">
              <div className="update-progress__bar" style={{ width: `${updateProgress}%` }} />
            </div>
          </div>
        ) : (
          <div className="update-banner__actions">
            <button type="button" onClick={() => void updater.installUpdate()}>
              {useInstallerFallback ? "Download Update" : "Update Now"}
            </button>
            <button type="button" onClick={() => setExpanded((v) => !v)}>
              {expanded ? "Less" : "Changelog"}
            </button>
            <span className="update-banner__hint">
              {useInstallerFallback ? "Opens the installer in your browser" : "App will restart automatically"}
            </span>
          </div>
        )}
        {updater.checkError && !isUpdating && <div className="app-updates__error">{updater.checkError}</div>}
      </div>
      {!isUpdating && (
        <button type="button" className="update-banner__close" title="Dismiss" onClick={updater.dismiss}>
          ×
        </button>
      )}
    </div>
  );
}
