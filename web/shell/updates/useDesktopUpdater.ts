/** The desktop edition's update flow: offer, download, verify and install a newer release. */
import { useCallback, useEffect, useRef, useState } from "react";
import { APP_VERSION } from "../../bridge/appVersion";
import { errorText } from "../../bridge/bridgeTypes";
import { isDesktopShell, isWindows } from "../../bridge/edition";
import { openExternalUrl } from "../../bridge/externalUrl";
import {
  checkDesktopUpdate,
  exitProcess,
  listenForUpdateAvailable,
  relaunchProcess,
  type DesktopUpdate,
  type DownloadEvent,
} from "./desktopUpdaterBridge";
import { changesOf, checkUpdatesManifestFallback, isNewerVersion, resolveWindowsInstallerUrl, type UpdateInfo } from "./updateManifest";
import { isWebServiceDownloadUrl, WEB_SERVICE_URL } from "./webService";

export const UPDATE_CHECK_INTERVAL_MS = 14_400_000;
export const DISMISSED_KEY = "tauri-update-dismissed";
const LOG_TAG = "[Updates]";

export type CheckOutcome = "available" | "current" | "error";

export interface DesktopUpdaterState {
  updateInfo: UpdateInfo | null;
  hasUpdate: boolean;
  isUpdating: boolean;
  updateProgress: number;
  checking: boolean;
  statusMessage: string | null;
  checkError: string | null;
  useInstallerFallback: boolean;
  /** The last download did not verify: no download link is offered for it. */
  updateUnverified: boolean;
  dismiss(): void;
  installUpdate(): Promise<void>;
  checkForUpdates(options?: { silent?: boolean }): Promise<CheckOutcome>;
}

function storedDismissedVersion(): string | null {
  try {
    return sessionStorage.getItem(DISMISSED_KEY);
  } catch {
    return null;
  }
}

/** The native updater says so when a download's signature does not hold. */
function isVerificationFailure(detail: string): boolean {
  return /could not be verified|signature/i.test(detail);
}

function collapse(text: string): string {
  return text.replace(/\s+/g, " ").trim();
}

function installFailureText(err: unknown): string {
  const detail = collapse(typeof err === "string" ? err : err instanceof Error ? err.message : "");
  return (
    "In-app update failed" +
    (detail ? ` (${detail})` : "") +
    ". Use Download update or open the installer from Settings, then reopen the app."
  );
}

/** Downloads and installs an update with its percentage done, then starts the new version. */
async function installAndRestart(
  update: DesktopUpdate,
  setUpdateProgress: (percent: number) => void,
  setStatusMessage: (message: string) => void,
): Promise<void> {
  let total = 0;
  let received = 0;
  await update.downloadAndInstall((e: DownloadEvent) => {
    if (e.event === "Started") {
      total = e.data?.contentLength ?? 0;
    } else if (e.event === "Progress") {
      received += e.data?.chunkLength ?? 0;
      if (total > 0) setUpdateProgress(Math.round((received / total) * 100));
    } else if (e.event === "Finished") {
      setUpdateProgress(100);
    }
  });
  if (isWindows()) {
    setStatusMessage("Update installing — the app will close and reopen automatically.");
    await exitProcess(0).catch(() => {});
    return;
  }
  try {
    await relaunchProcess();
  } catch {
    window.location.reload();
  }
}

/** What the updater offers for a release found newer than this one. */
function offerOf(
  found: { version: string; date?: string | null; body?: string | null },
  downloadUrl: string | null,
  currentVersion: string,
): UpdateInfo {
  return {
    version: found.version,
    date: found.date ?? null,
    body: found.body ?? null,
    downloadUrl,
    changelog: changesOf(found.body),
    currentVersion,
  };
}

export function useDesktopUpdater(currentVersion: string = APP_VERSION): DesktopUpdaterState {
  const [updateInfo, setUpdateInfo] = useState<UpdateInfo | null>(null);
  const [dismissed, setDismissed] = useState(false);
  const [isUpdating, setIsUpdating] = useState(false);
  const [updateProgress, setUpdateProgress] = useState(0);
  const [checking, setChecking] = useState(false);
  const [statusMessage, setStatusMessage] = useState<string | null>(null);
  const [checkError, setCheckError] = useState<string | null>(null);
  const [useInstallerFallback, setUseInstallerFallback] = useState(false);
  const [updateUnverified, setUpdateUnverified] = useState(false);
  const updateInfoRef = useRef<UpdateInfo | null>(null);
  updateInfoRef.current = updateInfo;

  const offer = useCallback((info: UpdateInfo | null) => {
    setUpdateInfo(info);
    // A version dismissed in this session stays hidden however often it is found again.
    setDismissed(info !== null && storedDismissedVersion() === info.version);
    setUpdateUnverified(false);
  }, []);

  const checkForUpdates = useCallback(
    async ({ silent = false }: { silent?: boolean } = {}): Promise<CheckOutcome> => {
      if (!isDesktopShell()) return "error";
      setChecking(true);
      if (!silent) {
        setCheckError(null);
        setStatusMessage(null);
        setUseInstallerFallback(false);
      }
      try {
        let update;
        try {
          update = await checkDesktopUpdate();
        } catch (err) {
          console.warn(LOG_TAG, "Updater check failed, trying the update manifest:", err);
          try {
            const fallback = await checkUpdatesManifestFallback(currentVersion);
            if (fallback) {
              offer(fallback);
              setUseInstallerFallback(true);
              if (!silent) setStatusMessage(`Update available: v${fallback.version} (installer download)`);
              return "available";
            }
            offer(null);
            if (!silent) setStatusMessage("You are on the latest version.");
            return "current";
          } catch (fallbackErr) {
            if (!silent) {
              const message = errorText(fallbackErr);
              setCheckError(message || "Could not check for updates. Check your internet connection.");
            }
            return "error";
          }
        }
        if (update) {
          const downloadUrl = isWindows() ? await resolveWindowsInstallerUrl(update.version) : undefined;
          offer(offerOf(update, downloadUrl ?? null, currentVersion));
          if (!silent) setStatusMessage(`Update available: v${update.version}`);
          return "available";
        }
        offer(null);
        if (!silent) setStatusMessage("You are on the latest version.");
        return "current";
      } finally {
        setChecking(false);
      }
    },
    [currentVersion, offer],
  );

  const installUpdate = useCallback(async (): Promise<void> => {
    if (!isDesktopShell()) return;
    const info = updateInfoRef.current;
    if (useInstallerFallback && info?.downloadUrl) {
      const opened = isWebServiceDownloadUrl(info.downloadUrl) && (await openExternalUrl(info.downloadUrl));
      setStatusMessage(
        opened
          ? `Downloading v${info.version}. Run the installer when it finishes, then reopen Halvo POS.`
          : `Could not open the download link. Go to ${WEB_SERVICE_URL}/downloads in your browser.`,
      );
      return;
    }
    setIsUpdating(true);
    setUpdateProgress(0);
    setCheckError(null);
    try {
      const update = await checkDesktopUpdate();
      if (!update) {
        setStatusMessage("No update available.");
        return;
      }
      await installAndRestart(update, setUpdateProgress, setStatusMessage);
    } catch (err) {
      console.error("Update install failed:", err);
      const detail = errorText(err);
      if (isVerificationFailure(detail)) {
        // A download that does not verify must not send the user after an unverified installer.
        setUseInstallerFallback(false);
        setUpdateUnverified(true);
        setCheckError(`Update v${info?.version ?? ""} could not be verified, so it was not installed. Check for updates again later.`);
      } else {
        setUseInstallerFallback(true);
        setCheckError(installFailureText(err));
      }
    } finally {
      setIsUpdating(false);
    }
  }, [useInstallerFallback]);

  const dismiss = useCallback(() => {
    setDismissed(true);
    try {
      sessionStorage.setItem(DISMISSED_KEY, updateInfoRef.current?.version ?? "");
    } catch {
      // Without session storage the dismissal lasts as long as this page.
    }
  }, []);

  // The start-up event from the shell.
  useEffect(() => {
    if (!isDesktopShell()) return;
    let stop: (() => void) | null = null;
    let unmounted = false;
    listenForUpdateAvailable((payload) => {
      if (!isNewerVersion(payload.version, currentVersion)) return;
      offer(offerOf(payload, payload.download_url ?? null, currentVersion));
      setUseInstallerFallback(false);
      setStatusMessage(null);
    })
      .then((unlisten) => {
        if (unmounted) unlisten();
        else stop = unlisten;
      })
      .catch((err) => console.warn(LOG_TAG, "Could not listen for updates:", err));
    return () => {
      unmounted = true;
      stop?.();
    };
  }, [currentVersion, offer]);

  // A check at mount and every four hours.
  useEffect(() => {
    if (!isDesktopShell()) return;
    void checkForUpdates({ silent: true });
    const timer = setInterval(() => void checkForUpdates({ silent: true }), UPDATE_CHECK_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [checkForUpdates]);

  const version = updateInfo?.version;
  useEffect(() => {
    setDismissed(version !== undefined && storedDismissedVersion() === version);
  }, [version]);

  return {
    updateInfo,
    hasUpdate: updateInfo !== null && !dismissed,
    isUpdating,
    updateProgress,
    checking,
    statusMessage,
    checkError,
    useInstallerFallback,
    updateUnverified,
    dismiss,
    installUpdate,
    checkForUpdates,
  };
}
