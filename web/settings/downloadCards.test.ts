import { describe, expect, it } from "vitest";
import { said } from "../shared/result";
import { desktopEntries, downloadCardKind, formatReleaseDate, mobileCheckMessage, offeredDesktopPlatforms } from "./downloadCards";

const WIN = { userAgent: "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/120", platform: "Win32" };
const MAC = { userAgent: "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_2) AppleWebKit/605.1.15 Safari/605", platform: "MacIntel" };
const LINUX = { userAgent: "Mozilla/5.0 (X11; Linux x86_64) Firefox/121", platform: "Linux x86_64" };
const IPHONE = { userAgent: "Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X) Mobile/15E148", platform: "iPhone" };
const PHONE_WIN = { userAgent: "Mozilla/5.0 (Windows Phone 10.0; Android 6.0.1) Edge/15", platform: "" };
const plain = { desktop: false, mobile: false };

describe("System Info's download cards", () => {
  it.each([
    ["the desktop edition shows neither card", WIN, { desktop: true, mobile: false }, "none"],
    ["a Windows browser gets the desktop card", WIN, plain, "desktop"],
    ["an iPhone browser gets the mobile card", IPHONE, plain, "mobile"],
    ["the mobile shell gets the mobile card", LINUX, { desktop: false, mobile: true }, "mobile"],
  ])("%s", (_, agent, shell, kind) => {
    expect(downloadCardKind(agent, shell)).toBe(kind);
  });

  it.each([
    ["Windows", WIN, ["windows"]],
    ["a Mac", MAC, ["macos"]],
    ["Linux", LINUX, ["macos", "windows"]],
    ["Windows Phone", PHONE_WIN, ["macos", "windows"]],
  ])("a browser on %s is offered %j", (_, agent, offered) => {
    expect(offeredDesktopPlatforms(agent)).toEqual(offered);
  });

  it("keeps only the desktop entries that carry an address", () => {
    const manifest = {
      platforms: { windows: { version: "3.12.0", url: "https://x/setup.exe" }, macos: { version: "3.12.0" }, android: { url: "a" } },
    };
    expect(desktopEntries(manifest)).toEqual({ windows: { version: "3.12.0", url: "https://x/setup.exe" } });
    expect(desktopEntries(null)).toEqual({});
  });

  it.each([
    [{ installed: "3.11.0", latest: "3.12.0", newer: true }, "Update available: v3.12.0 (installed v3.11.0)"],
    [{ installed: "3.12.0", latest: "3.12.0", newer: false }, "You are on the latest version (v3.12.0)."],
    [{ installed: "3.12.0", newer: false }, "Could not determine the latest version. Try again."],
  ])("a manual check of %j reports %j", (check, text) => {
    expect(said(mobileCheckMessage(check))).toBe(text);
  });

  it.each([
    ["2026-05-22", "22 May 2026"],
    ["not a date", "not a date"],
    [undefined, undefined],
  ])("the release date %j shows as %j", (text, shown) => {
    expect(formatReleaseDate(text)).toBe(shown);
  });
});
