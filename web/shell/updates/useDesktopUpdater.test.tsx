import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setCachedDesktopPlatform } from "../../bridge/edition";
import type { DownloadEvent } from "./desktopUpdaterBridge";
import { DISMISSED_KEY, UPDATE_CHECK_INTERVAL_MS, useDesktopUpdater } from "./useDesktopUpdater";
import { serveManifest, settle, type Routes } from "./testSupport";
import { WEB_SERVICE_URL } from "./webService";

// The released build talks to the web service over https; pin it so the download rules are tested as shipped.
vi.mock("../../data/config", async (original) => ({
  ...(await original<typeof import("../../data/config")>()),
  WEB_SERVICE_URL: "https://halvorinepos.co",
}));

type Listener = (e: { event: string; payload: unknown }) => void;

/** The shell's script bridge as the pages see it, with the updater driven by each test. */
function fakeBridge() {
  const listeners: Listener[] = [];
  const bridge = {
    check: vi.fn<() => Promise<unknown>>(async () => null),
    downloadAndInstall: vi.fn<(onEvent: (e: DownloadEvent) => void) => Promise<void>>(async () => {}),
    invoke: vi.fn(async (cmd: string) => {
      if (cmd === "plugin:updater|check") return bridge.check();
      if (cmd === "plugin:process|exit") throw `Command ${cmd} not allowed by ACL`;
      if (cmd === "plugin:process|restart" || cmd === "plugin:shell|open") return null;
      throw `Command ${cmd} not found`;
    }),
    emitToPage(payload: unknown) {
      for (const l of listeners) l({ event: "update-available", payload });
    },
  };
  window.__HALVORINE__ = Object.assign(
    {
      invoke: bridge.invoke,
      event: {
        listen: async (_name: string, handler: Listener) => {
          listeners.push(handler);
          return () => listeners.splice(listeners.indexOf(handler), 1);
        },
        emit: async () => {},
      },
    },
    { updater: { downloadAndInstall: (onEvent: (e: DownloadEvent) => void) => bridge.downloadAndInstall(onEvent) } },
  );
  return bridge;
}

beforeEach(() => {
  vi.useFakeTimers();
  sessionStorage.clear();
  serveManifest({});
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  setCachedDesktopPlatform(null);
  delete window.__HALVORINE__;
});

const NEWER = { version: "3.12.0", date: "2026-11-10T17:40:00.199Z", body: "Faster receipts\n\nFixed label margins\n" };

describe("useDesktopUpdater checks", () => {
  it("offers a newer release found at mount, with its changes and the Windows installer address", async () => {
    const bridge = fakeBridge();
    setCachedDesktopPlatform("windows");
    bridge.check.mockResolvedValue(NEWER);
    serveManifest({ "/updates.json": { body: { version: "3.12.0", platforms: { windows: { version: "3.12.0" } } } } });
    const { result } = renderHook(() => useDesktopUpdater("3.11.423"));
    await settle();
    expect(result.current.hasUpdate).toBe(true);
    expect(result.current.updateInfo).toMatchObject({
      version: "3.12.0",
      changelog: ["Faster receipts", "Fixed label margins"],
      currentVersion: "3.11.423",
      downloadUrl: `${WEB_SERVICE_URL}/downloads/windows/Halvo-POS-v3.12.0-Windows-x64-setup.exe`,
    });
    expect(result.current.statusMessage).toBeNull(); // the mount check is silent
    let outcome;
    await act(async () => {
      outcome = await result.current.checkForUpdates({ silent: false });
    });
    expect(outcome).toBe("available");
    expect(result.current.statusMessage).toBe("Update available: v3.12.0");
  });

  interface CheckCase {
    name: string;
    check: () => Promise<unknown>;
    manifest: Routes;
    outcome: string;
    status: string | null;
    error: string | null;
    fallback: boolean;
  }
  it.each<CheckCase>([
    {
      name: "current",
      check: async () => null,
      manifest: {},
      outcome: "current",
      status: "You are on the latest version.",
      error: null,
      fallback: false,
    },
    {
      name: "updater fails, manifest offers an installer",
      check: async () => Promise.reject("error sending request"),
      manifest: {
        "/updates.json": { body: { version: "3.12.0", platforms: { linux: { version: "3.12.0", url: `${WEB_SERVICE_URL}/x` } } } },
      },
      outcome: "available",
      status: "Update available: v3.12.0 (installer download)",
      error: null,
      fallback: true,
    },
    {
      name: "updater fails, manifest has nothing newer",
      check: async () => Promise.reject("error sending request"),
      manifest: { "/updates.json": { status: 404 } },
      outcome: "current",
      status: "You are on the latest version.",
      error: null,
      fallback: false,
    },
    {
      name: "both fail",
      check: async () => Promise.reject("error sending request"),
      manifest: {},
      outcome: "error",
      status: null,
      error: "Failed to fetch",
      fallback: false,
    },
  ])("answers a manual check: $name", async ({ check, manifest, outcome, status, error, fallback }) => {
    const bridge = fakeBridge();
    vi.spyOn(console, "warn").mockImplementation(() => {});
    bridge.check.mockImplementation(check);
    serveManifest(manifest);
    const { result } = renderHook(() => useDesktopUpdater("3.11.423"));
    await settle();
    let answer;
    await act(async () => {
      answer = await result.current.checkForUpdates({ silent: false });
    });
    expect(answer).toBe(outcome);
    expect(result.current.statusMessage).toBe(status);
    expect(result.current.checkError).toBe(error);
    expect(result.current.useInstallerFallback).toBe(fallback);
    expect(result.current.hasUpdate).toBe(outcome === "available");
    expect(result.current.checking).toBe(false);
  });

  it("checks again every four hours, and not outside the desktop shell", async () => {
    const bridge = fakeBridge();
    const { unmount } = renderHook(() => useDesktopUpdater());
    await settle();
    expect(bridge.check).toHaveBeenCalledTimes(1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(UPDATE_CHECK_INTERVAL_MS - 1);
    });
    expect(bridge.check).toHaveBeenCalledTimes(1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(bridge.check).toHaveBeenCalledTimes(2);
    unmount();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(UPDATE_CHECK_INTERVAL_MS);
    });
    expect(bridge.check).toHaveBeenCalledTimes(2);

    delete window.__HALVORINE__;
    const outside = renderHook(() => useDesktopUpdater());
    let answer;
    await act(async () => {
      answer = await outside.result.current.checkForUpdates();
    });
    expect(answer).toBe("error");
  });

  it("takes the start-up event only for a newer version than the running one", async () => {
    const bridge = fakeBridge();
    const { result } = renderHook(() => useDesktopUpdater("3.11.423"));
    await settle();
    act(() => bridge.emitToPage({ version: "3.11.423", date: null, body: null, download_url: "https://x/y" }));
    expect(result.current.hasUpdate).toBe(false);
    act(() =>
      bridge.emitToPage({ version: "3.12.0", date: "2026-11-10 17:40:00.199 +00:00:00", body: "A\nB", download_url: "https://x/y" }),
    );
    expect(result.current.hasUpdate).toBe(true);
    expect(result.current.updateInfo).toMatchObject({ version: "3.12.0", changelog: ["A", "B"], downloadUrl: "https://x/y" });
  });
});

describe("useDesktopUpdater dismissal", () => {
  it("hides a dismissed version for the session and shows a newer one again", async () => {
    const bridge = fakeBridge();
    bridge.check.mockResolvedValue(NEWER);
    const { result, unmount } = renderHook(() => useDesktopUpdater("3.11.423"));
    await settle();
    expect(result.current.hasUpdate).toBe(true);
    act(() => result.current.dismiss());
    expect(result.current.hasUpdate).toBe(false);
    expect(sessionStorage.getItem(DISMISSED_KEY)).toBe("3.12.0");

    await act(async () => {
      await vi.advanceTimersByTimeAsync(UPDATE_CHECK_INTERVAL_MS); // finds the same version again
    });
    expect(result.current.hasUpdate).toBe(false);
    unmount();

    const again = renderHook(() => useDesktopUpdater("3.11.423")); // another page of the same session
    await settle();
    expect(again.result.current.updateInfo?.version).toBe("3.12.0");
    expect(again.result.current.hasUpdate).toBe(false);

    bridge.check.mockResolvedValue({ ...NEWER, version: "3.13.0" });
    await act(async () => {
      await again.result.current.checkForUpdates({ silent: true });
    });
    expect(again.result.current.hasUpdate).toBe(true);
  });
});

describe("useDesktopUpdater install", () => {
  function deferred() {
    let resolve!: () => void;
    let reject!: (e: unknown) => void;
    const promise = new Promise<void>((res, rej) => {
      resolve = res;
      reject = rej;
    });
    return { promise, resolve, reject };
  }

  it.each([
    { name: "without a content length", contentLength: null, midway: 0 },
    { name: "with a content length", contentLength: 400, midway: 75 },
  ])("reports progress $name, then closes the program on Windows", async ({ contentLength, midway }) => {
    const bridge = fakeBridge();
    setCachedDesktopPlatform("windows");
    bridge.check.mockResolvedValue(NEWER);
    const rest = deferred();
    let send!: (e: DownloadEvent) => void;
    bridge.downloadAndInstall.mockImplementation(async (onEvent) => {
      send = onEvent;
      onEvent({ event: "Started", data: { contentLength } });
      onEvent({ event: "Progress", data: { chunkLength: 100 } });
      onEvent({ event: "Progress", data: { chunkLength: 200 } });
      await rest.promise;
      onEvent({ event: "Finished", data: {} });
    });
    const { result } = renderHook(() => useDesktopUpdater("3.11.423"));
    await settle();

    let installing!: Promise<void>;
    act(() => {
      installing = result.current.installUpdate();
    });
    await settle();
    expect(send).toBeDefined();
    expect(result.current.isUpdating).toBe(true);
    expect(result.current.updateProgress).toBe(midway);

    await act(async () => {
      rest.resolve();
      await installing;
    });
    expect(result.current.updateProgress).toBe(100);
    expect(result.current.isUpdating).toBe(false);
    expect(result.current.statusMessage).toBe("Update installing — the app will close and reopen automatically.");
    expect(result.current.checkError).toBeNull();
    expect(bridge.invoke).toHaveBeenCalledWith("plugin:process|exit", { code: 0 });
  });

  it.each([
    {
      name: "an interrupted download offers the installer, with the detail on one line",
      failure: "error decoding response body:\n   connection reset\tby peer  ",
      error:
        "In-app update failed (error decoding response body: connection reset by peer). Use Download update or open the installer from Settings, then reopen the app.",
      fallback: true,
      unverified: false,
    },
    {
      name: "a failure without detail",
      failure: new Error(""),
      error: "In-app update failed. Use Download update or open the installer from Settings, then reopen the app.",
      fallback: true,
      unverified: false,
    },
    {
      name: "a download that does not verify offers no installer",
      failure: "The update could not be verified: the update's signature does not match the downloaded file",
      error: "Update v3.12.0 could not be verified, so it was not installed. Check for updates again later.",
      fallback: false,
      unverified: true,
    },
  ])("on failure: $name", async ({ failure, error, fallback, unverified }) => {
    const bridge = fakeBridge();
    vi.spyOn(console, "error").mockImplementation(() => {});
    bridge.check.mockResolvedValue(NEWER);
    bridge.downloadAndInstall.mockRejectedValue(failure);
    const { result } = renderHook(() => useDesktopUpdater("3.11.423"));
    await settle();
    await act(async () => {
      await result.current.installUpdate();
    });
    expect(result.current.checkError).toBe(error);
    expect(result.current.useInstallerFallback).toBe(fallback);
    expect(result.current.updateUnverified).toBe(unverified);
    expect(result.current.isUpdating).toBe(false);
    expect(result.current.hasUpdate).toBe(true);
  });

  it("opens the installer in the browser in fallback mode, only from the web service's host", async () => {
    const bridge = fakeBridge();
    vi.spyOn(console, "warn").mockImplementation(() => {});
    bridge.check.mockRejectedValue("error sending request");
    const installer = `${WEB_SERVICE_URL}/downloads/windows/Halvo-POS-v3.12.0-Windows-x64-setup.exe`;
    for (const [url, status] of [
      [installer, "Downloading v3.12.0. Run the installer when it finishes, then reopen Halvo POS."],
      ["https://elsewhere.example/setup.exe", `Could not open the download link. Go to ${WEB_SERVICE_URL}/downloads in your browser.`],
      [installer.replace("https:", "http:"), `Could not open the download link. Go to ${WEB_SERVICE_URL}/downloads in your browser.`],
    ]) {
      bridge.invoke.mockClear();
      serveManifest({ "/updates.json": { body: { version: "3.12.0", platforms: { linux: { url } } } } });
      const { result, unmount } = renderHook(() => useDesktopUpdater("3.11.423"));
      await settle();
      expect(result.current.useInstallerFallback).toBe(true);
      await act(async () => {
        await result.current.installUpdate();
      });
      expect(result.current.statusMessage).toBe(status);
      const opened = bridge.invoke.mock.calls.filter(([cmd]) => cmd === "plugin:shell|open");
      expect(opened).toEqual(url === installer ? [["plugin:shell|open", { path: installer }]] : []);
      unmount();
    }
  });
});
