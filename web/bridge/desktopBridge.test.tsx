import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, render, screen } from "@testing-library/react";
import {
  ensureDesktopWindowForeground,
  getDesktopPlatform,
  getTauriUsbPrintingStatus,
  installDesktopUsbPrintingSupport,
  listTauriPrinters,
  removeDesktopStarQueue,
  resetDesktopBridgeCache,
  tauriResetNativePrintSession,
} from "./desktopBridge";
import { isDesktopShell, isMobileNative, isNative, isWindows } from "./edition";
import { openExternalUrl, openSignInLink } from "./externalUrl";
import { getAppVersion, normalizeVersion } from "./appVersion";
import { AppVersionLabel } from "./AppVersionLabel";
import { BridgeError } from "./nativeCommands";
import { installBridge, shellFailure, type BridgeAnswer } from "./testing/fakeBridge";

type Answer = BridgeAnswer;

function refuse(cmd: string): Answer {
  return () => {
    throw shellFailure(`Command ${cmd} not allowed by ACL`);
  };
}

function setUserAgent(ua: string) {
  vi.spyOn(navigator, "userAgent", "get").mockReturnValue(ua);
}

const LINUX_UA = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15";
const WINDOWS_UA = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36";

beforeEach(() => {
  resetDesktopBridgeCache();
  setUserAgent(LINUX_UA);
});

afterEach(() => {
  delete window.__HALVORINE__;
  delete window.__HALVORINE_INTERNALS__;
  delete window.__HALVORINE_MOBILE__;
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("edition tests", () => {
  it("tells the desktop shell by either of its globals, with the mobile tests false", () => {
    expect(isDesktopShell()).toBe(false);
    expect(isNative()).toBe(false);
    window.__HALVORINE_INTERNALS__ = {};
    expect([isDesktopShell(), isNative(), isMobileNative()]).toEqual([true, true, false]);
    delete window.__HALVORINE_INTERNALS__;
    installBridge({});
    expect(isDesktopShell()).toBe(true);
  });
});

describe("getDesktopPlatform", () => {
  it("asks the shell once per page and answers from the cache afterwards", async () => {
    const invoke = installBridge({ cmd_get_platform: () => "windows" });
    expect(await getDesktopPlatform()).toBe("windows");
    expect(await getDesktopPlatform()).toBe("windows");
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(isWindows()).toBe(true);
  });

  it("answers unknown outside the shell even with a Windows user agent", async () => {
    setUserAgent(WINDOWS_UA);
    expect(await getDesktopPlatform()).toBe("unknown");
    expect(isWindows()).toBe(true);
  });

  it.each([
    ["a failing call on Linux", refuse("cmd_get_platform"), LINUX_UA, "linux"],
    ["an odd answer on a Mac", () => "plan9", "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", "macos"],
    ["a failing call on Windows", refuse("cmd_get_platform"), WINDOWS_UA, "windows"],
    ["no hint at all", () => null, "Halvorine POS", "windows"],
  ])("falls back on the browser after %s, and caches it", async (_name, answer, ua, expected) => {
    setUserAgent(ua);
    const invoke = installBridge({ cmd_get_platform: answer });
    expect(await getDesktopPlatform()).toBe(expected);
    expect(await getDesktopPlatform()).toBe(expected);
    expect(invoke).toHaveBeenCalledTimes(1);
  });
});

describe("command wrappers", () => {
  const wrappers: [string, () => Promise<unknown>][] = [
    ["listTauriPrinters", listTauriPrinters],
    ["getTauriUsbPrintingStatus", getTauriUsbPrintingStatus],
    ["installDesktopUsbPrintingSupport", installDesktopUsbPrintingSupport],
    ["removeDesktopStarQueue", removeDesktopStarQueue],
  ];

  it.each(wrappers)("%s fails outside the desktop shell", async (_name, call) => {
    await expect(call()).rejects.toThrow("Not running in Tauri desktop app");
  });

  it.each(wrappers)("%s fails when the shell has no invoke function", async (_name, call) => {
    window.__HALVORINE_INTERNALS__ = {};
    await expect(call()).rejects.toThrow("Tauri API not available");
  });

  it("passes the shell's answers through", async () => {
    installBridge({
      cmd_list_printers: () => [{ name: "Star TSP (USB 0003)", status: "ready", kind: "usb" }],
      cmd_usb_printing_status: () => ({ usbdk_installed: false, installer_available: true }),
      cmd_install_usb_printing_support: () => "USB support installed. Restart your PC.",
    });
    expect(await listTauriPrinters()).toEqual([{ name: "Star TSP (USB 0003)", status: "ready", kind: "usb" }]);
    expect(await getTauriUsbPrintingStatus()).toEqual({
      usbdk_installed: false,
      installer_available: true,
    });
    expect(await installDesktopUsbPrintingSupport()).toBe("USB support installed. Restart your PC.");
  });

  it.each([
    ["a native failure keeps its code", shellFailure("Spooler failed: 5.", "remove_failed"), "remove_failed"],
    ["a message written for the user keeps its code", shellFailure("USB open failed (busy).", "usb_direct_failed"), "usb_direct_failed"],
    ["a refusal without a code", shellFailure("Command cmd_remove_halvorine_star_queue not allowed by ACL"), "refused"],
    ["a bare string from an older shell", "Command cmd_remove_halvorine_star_queue not found", "refused"],
  ])("passes the shell's message and code on: %s", async (_name, rejection, code) => {
    installBridge({
      cmd_remove_halvorine_star_queue: () => {
        throw rejection;
      },
    });
    const failure = await removeDesktopStarQueue().then(
      () => null,
      (err: unknown) => err,
    );
    expect(failure).toBeInstanceOf(BridgeError);
    expect(failure).toMatchObject({ message: typeof rejection === "string" ? rejection : rejection.message, code });
  });

  it.each([
    ["outside the desktop shell", () => {}, "not_desktop"],
    ["without an invoke function", () => (window.__HALVORINE_INTERNALS__ = {}), "bridge_missing"],
  ])("fails with a code %s", async (_name, arrange, code) => {
    arrange();
    await expect(removeDesktopStarQueue()).rejects.toMatchObject({ code });
  });

  it("stops waiting for the printer list after 12 s and ignores the late answer", async () => {
    vi.useFakeTimers();
    let answerLate: (v: unknown) => void = () => {};
    installBridge({ cmd_list_printers: () => new Promise((resolve) => (answerLate = resolve)) });
    const listing = listTauriPrinters();
    const settled = vi.fn();
    listing.then(settled, settled);
    await vi.advanceTimersByTimeAsync(11_999);
    expect(settled).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    await expect(listing).rejects.toMatchObject({
      message: "Listing printers timed out. Check USB cables, then try again in Settings → Hardware.",
      code: "timed_out",
    });
    answerLate([{ name: "late", status: "", kind: "usb" }]);
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toHaveBeenCalledTimes(1);
  });

  it("resets the native session without ever rejecting", async () => {
    await expect(tauriResetNativePrintSession()).resolves.toBeUndefined();
    const invoke = installBridge({ cmd_reset_native_print: refuse("cmd_reset_native_print") });
    await expect(tauriResetNativePrintSession()).resolves.toBeUndefined();
    expect(invoke).toHaveBeenCalledWith("cmd_reset_native_print", undefined);
  });

  it("asks for the window to come forward and swallows every refusal", async () => {
    await expect(ensureDesktopWindowForeground()).resolves.toBeUndefined();
    const invoke = installBridge({});
    await expect(ensureDesktopWindowForeground()).resolves.toBeUndefined();
    expect(invoke.mock.calls.map((c) => c[0])).toEqual([
      "plugin:window|show",
      "plugin:window|unminimize",
      "plugin:window|maximize",
      "plugin:window|set_focus",
    ]);
  });
});

describe("external links", () => {
  it("hands a link to the system in the shell and never opens a refused one in the window", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    const invoke = installBridge({ "plugin:shell|open": () => null });
    expect(await openExternalUrl("https://example.com/help")).toBe(true);
    expect(invoke).toHaveBeenCalledWith("plugin:shell|open", { path: "https://example.com/help" });
    installBridge({ "plugin:shell|open": refuse("plugin:shell|open") });
    expect(await openExternalUrl("file:///etc/passwd")).toBe(false);
    expect(open).not.toHaveBeenCalled();
  });

  it("opens a new window without opener in a plain browser", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue({} as Window);
    expect(await openSignInLink("https://example.com/api/auth/verify-magic-link?token=abc")).toBe(true);
    expect(open).toHaveBeenCalledWith("https://example.com/api/auth/verify-magic-link?token=abc", "_blank", "noopener,noreferrer");
  });

  it("uses the in-app browser on a phone when the app link does not take the page away", async () => {
    vi.useFakeTimers();
    const openInAppBrowser = vi.fn(async () => {});
    window.__HALVORINE_MOBILE__ = { isNativePlatform: () => true, openInAppBrowser };
    const hrefSet = vi.fn();
    vi.spyOn(window, "location", "get").mockReturnValue({
      set href(v: string) {
        hrefSet(v);
      },
    } as Location);
    const opening = openSignInLink("https://example.com/api/auth/magic-link/open?token=a b");
    await vi.advanceTimersByTimeAsync(1_600);
    expect(await opening).toBe(true);
    expect(hrefSet).toHaveBeenCalledWith("diduri://magic-link?token=a%20b");
    expect(openInAppBrowser).toHaveBeenCalledWith("https://example.com/api/auth/magic-link/open?token=a b");
  });
});

describe("version", () => {
  it.each([
    ["3.11.423", "3.11.423"],
    ["v3.11", "3.11.0"],
    ["V4.0.1-beta.2", "4.0.1"],
    ["3.x.7+build", "3.0.7"],
    ["1.2.3.4", "1.2.3"],
  ])("normalises %s to %s", (input, expected) => {
    expect(normalizeVersion(input)).toBe(expected);
  });

  it("asks the shell, and falls back on the built-in version", async () => {
    expect(await getAppVersion()).toBe("3.11.423");
    installBridge({ "plugin:app|version": () => "v3.12.0-rc1" });
    expect(await getAppVersion()).toBe("3.12.0");
    installBridge({ "plugin:app|version": refuse("plugin:app|version") });
    expect(await getAppVersion()).toBe("3.11.423");
  });

  it("shows the built-in version first, then what the shell reports", async () => {
    let answer: (v: unknown) => void = () => {};
    installBridge({ "plugin:app|version": () => new Promise((resolve) => (answer = resolve)) });
    render(<AppVersionLabel />);
    expect(screen.getByText("v3.11.423")).toBeInTheDocument();
    await act(async () => answer("3.12.1"));
    expect(screen.getByText("v3.12.1")).toBeInTheDocument();
    expect(screen.getByText(/Version:/)).toBeInTheDocument();
  });
});
