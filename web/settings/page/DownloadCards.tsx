// System Info's cards for the other editions: the desktop program's downloads in a plain browser,
// and the installed and latest version of the mobile app in a mobile shell or on a phone or tablet.
import { useCallback, useEffect, useState } from "react";
import { isAndroidNative, isIosNative } from "../../bridge/edition";
import { fail, said, type Result } from "../../shared/result";
import {
  checkMobileUpdate,
  desktopCardIntro,
  downloadCardKind,
  loadDesktopEntries,
  mobileCheckMessage,
  offeredDesktopPlatforms,
  type DesktopEntries,
  type MobileCheck,
} from "../downloadCards";

export function DownloadCards() {
  const kind = downloadCardKind();
  if (kind === "desktop") return <DesktopAppCard />;
  if (kind === "mobile") return <MobileAppCard />;
  return null;
}

const withSize = (label: string, size?: string) => (size ? `${label} (${size})` : label);

function DesktopAppCard() {
  const offered = offeredDesktopPlatforms();
  const [entries, setEntries] = useState<DesktopEntries | null>(null);
  useEffect(() => {
    void loadDesktopEntries().then(setEntries);
  }, []);
  const shown = offered.includes("macos") ? entries?.macos : entries?.windows;
  const missing = entries !== null && offered.some((p) => !entries[p]);
  return (
    <div className="panel" data-testid="desktop-app-card">
      <h4>{` Desktop app${shown?.version ? ` v${shown.version}` : ""}`}</h4>
      <p>{desktopCardIntro(offered)}</p>
      {offered.includes("windows") && (
        <p>
          If Windows 11 <strong>Smart App Control</strong> blocks the app after reboot: Windows Security → App &amp; browser control → Smart
          App Control → <strong>Off</strong>, then restart. See <a href="/downloads">Downloads → Troubleshooting</a>
        </p>
      )}
      {entries === null ? (
        <p> Loading download…</p>
      ) : (
        <p>
          {offered.includes("macos") && entries.macos?.url && (
            <a href={entries.macos.url}>{withSize("Download macOS app", entries.macos.sizeFormatted)}</a>
          )}{" "}
          {offered.includes("windows") && entries.windows?.url && (
            <a href={entries.windows.url}>{withSize("Download Windows program", entries.windows.sizeFormatted)}</a>
          )}{" "}
          {missing && <a href="/downloads">Open downloads page</a>}
        </p>
      )}
    </div>
  );
}

function MobileAppCard() {
  const ios = isIosNative() || /iPhone|iPad|iPod/.test(navigator.userAgent);
  const [check, setCheck] = useState<MobileCheck | null>(null);
  const [checking, setChecking] = useState(false);
  const [note, setNote] = useState<Result<string> | null>(null);
  const run = useCallback(
    async (manual: boolean) => {
      setChecking(true);
      try {
        const c = await checkMobileUpdate(ios);
        setCheck(c);
        if (manual) setNote(mobileCheckMessage(c));
      } catch (err) {
        console.warn("[MobileAppUpdatePanel] check failed:", err);
        setNote(fail("Could not check for updates. Check your internet connection."));
      } finally {
        setChecking(false);
      }
    },
    [ios],
  );
  useEffect(() => {
    void run(false);
  }, [run]);
  const newer = check?.newer === true;
  const status = ios
    ? "Updates for iOS are delivered through the App Store."
    : newer
      ? isAndroidNative()
        ? "A newer Android build is available. Download stays in the app, then the system installer opens. You may be asked to allow installs from Halvo POS."
        : "A newer Android build is available. Download and install the APK (allow installs from this source if prompted)."
      : checking
        ? "Checking for updates…"
        : "You are on the latest Android build. No download needed.";
  return (
    <div className="panel" data-testid="mobile-app-card">
      <h4>{ios ? "iOS app" : "Android app"}</h4>
      {check && (
        <p>
          {`Installed v${check.installed}`}
          {check.latest && ` · Latest v${check.latest}`}
          {check.releaseDate && ` · ${check.releaseDate}`}
        </p>
      )}
      <p>{status}</p>
      <button type="button" disabled={checking} onClick={() => void run(true)}>
        {checking ? "Checking…" : "Check for updates"}
      </button>
      {!ios && newer && check?.url && <a href={check.url}>{`Download Android v${check.latest}`}</a>}
      {!ios && newer && !check?.url && <a href="/downloads">Open downloads page</a>}
      {ios && check?.storeUrl && (
        <a href={check.storeUrl} target="_blank" rel="noreferrer">
          Open App Store
        </a>
      )}
      {note && <p role={note.ok ? "status" : "alert"}>{said(note)}</p>}
    </div>
  );
}
