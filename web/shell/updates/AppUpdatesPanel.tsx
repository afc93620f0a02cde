/** The "App Updates" panel of the settings page's account section (desktop edition only). */
import { useDesktopUpdater } from "./useDesktopUpdater";
import { DesktopVersionGate } from "./DesktopVersionGate";
import { isWebServiceDownloadUrl, WEB_SERVICE_URL } from "./webService";
import "./updates.css";

const SHOWN_CHANGES = 4;

export function AppUpdatesPanel() {
  return <DesktopVersionGate render={(version) => <DesktopUpdatesPanel currentVersion={version} />} />;
}

function DesktopUpdatesPanel({ currentVersion }: { currentVersion: string }) {
  const u = useDesktopUpdater(currentVersion);
  const info = u.updateInfo;
  const manualLink =
    info?.downloadUrl && !u.isUpdating && !u.updateUnverified && isWebServiceDownloadUrl(info.downloadUrl) ? info.downloadUrl : null;

  return (
    <section className="app-updates" data-testid="app-updates-panel">
      <h3>
        App Updates <span className="update-chip">v{currentVersion}</span>
      </h3>
      <p>Check for updates on launch and every 4 hours. Install directly — no uninstall needed.</p>
      <p className="app-updates__notice">
        <strong>Windows blocked the app after reboot?</strong> Open Windows Security → App &amp; browser control → Smart App Control
        settings → <strong>Off</strong>, then restart. Reinstalling only works until the next day. You can also use{" "}
        <a href={WEB_SERVICE_URL} target="_blank" rel="noopener noreferrer">
          {WEB_SERVICE_URL.replace(/^https:\/\//, "")}
        </a>{" "}
        in your browser.
      </p>

      {u.hasUpdate && info && (
        <div>
          <strong>
            v{info.version} is available{u.useInstallerFallback ? " (download installer)" : ""}
          </strong>
          {info.changelog.slice(0, SHOWN_CHANGES).map((change, i) => (
            <div key={i}>• {change}</div>
          ))}
        </div>
      )}

      {u.isUpdating && (
        <div>
          <span className="update-spinner" aria-hidden="true" /> Downloading update… {u.updateProgress}%
          <div className="update-progress">
            <div className="update-progress__bar" style={{ width: `${u.updateProgress}%` }} />
          </div>
        </div>
      )}
      {!u.isUpdating && u.statusMessage && (
        <div className="app-updates__status">
          <span aria-hidden="true">ℹ</span> {u.statusMessage}
        </div>
      )}
      {u.checkError && <div className="app-updates__error">{u.checkError}</div>}

      <div className="app-updates__buttons">
        <button type="button" disabled={u.checking || u.isUpdating} onClick={() => void u.checkForUpdates({ silent: false })}>
          {u.checking ? (
            <>
              <span className="update-spinner" aria-hidden="true" /> Checking…
            </>
          ) : (
            "Check for updates"
          )}
        </button>
        {u.hasUpdate && !u.isUpdating && (
          <button type="button" onClick={() => void u.installUpdate()}>
            {u.useInstallerFallback ? "Download update" : "Install update"}
          </button>
        )}
        {manualLink && (
          <a href={manualLink} target="_blank" rel="noopener noreferrer">
            Open installer manually
          </a>
        )}
      </div>
      {!u.hasUpdate && !u.statusMessage && !u.checking && <p>Click Check for updates to look for a new version.</p>}
    </section>
  );
}
