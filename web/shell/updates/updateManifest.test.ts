import { afterEach, describe, expect, it, vi } from "vitest";
import {
  checkUpdatesManifestFallback,
  isNewerVersion,
  normalizeVersion,
  resolveWindowsInstallerUrl,
  windowsInstallerAddress,
} from "./updateManifest";
import { WEB_SERVICE_URL } from "./webService";
import { setCachedDesktopPlatform } from "../../bridge/edition";

// The released build talks to the web service over https; pin it so the download rules are tested as shipped.
vi.mock("../../data/config", async (original) => ({
  ...(await original<typeof import("../../data/config")>()),
  WEB_SERVICE_URL: "https://halvorinepos.co",
}));

type Route = { status?: number; body?: unknown; fail?: Error; hang?: boolean };

/** A fetch that answers by path (query ignored) and honours the abort signal. */
function stubFetch(routes: Record<string, Route>) {
  const fetchMock = vi.fn((input: string, init?: RequestInit) => {
    const path = new URL(input, "http://page.local").pathname;
    const route = routes[path] ?? { status: 404, body: {} };
    if (route.fail) return Promise.reject(route.fail);
    if (route.hang) {
      return new Promise<Response>((_, reject) => {
        init?.signal?.addEventListener("abort", () => reject(new Error("The operation was aborted.")));
      });
    }
    return Promise.resolve(new Response(JSON.stringify(route.body), { status: route.status ?? 200 }));
  });
  vi.stubGlobal("fetch", fetchMock);
  return fetchMock;
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
  setCachedDesktopPlatform(null);
  delete window.__HALVORINE__;
});

describe("version rules", () => {
  it.each([
    ["3.11.423", "3.11.423"],
    ["v3.11.423", "3.11.423"],
    ["V3.12.0", "3.12.0"],
    ["3.11", "3.11.0"],
    ["3", "3.0.0"],
    ["3.12.0-beta.2", "3.12.0"],
    ["3.12.0+build.9", "3.12.0"],
    [" v3.12.1 ", "3.12.1"],
    ["3.x.7", "3.0.7"],
    ["3.11.423.9", "3.11.423"],
    ["", "0.0.0"],
  ])("normalizeVersion(%j) is %j", (text, normalised) => {
    expect(normalizeVersion(text)).toBe(normalised);
  });

  it.each([
    ["3.12.0", "3.11.423", true],
    ["3.11.423", "3.11.423", false],
    ["v3.11.423", "3.11.423", false],
    ["3.9.999", "3.11.423", false],
    ["3.11.1000", "3.11.423", true],
    ["4.0.0", "3.99.99", true],
    ["3.12.0-beta", "3.12.0", false],
  ])("isNewerVersion(%j, %j) is %s", (candidate, current, newer) => {
    expect(isNewerVersion(candidate, current)).toBe(newer);
  });
});

describe("resolveWindowsInstallerUrl", () => {
  const manifestUrl = "/updates.json";
  const named = (v: string) => `${WEB_SERVICE_URL}/downloads/windows/Halvo-POS-v${v}-Windows-x64-setup.exe`;

  it.each<[string, Route, string | undefined]>([
    [
      "the manifest's address when it names the Windows version",
      { body: { version: "3.12.1", platforms: { windows: { version: "3.12.0", url: named("3.12.0") } } } },
      named("3.12.0"),
    ],
    [
      "the address rule when the address names an older version",
      { body: { version: "3.12.0", platforms: { windows: { version: "3.12.0", url: named("3.11.423") } } } },
      named("3.12.0"),
    ],
    [
      "the manifest's version when the Windows entry has none",
      { body: { version: "v3.12", platforms: { windows: { url: named("3.11.0") } } } },
      named("3.12.0"),
    ],
    [
      "an address without a version as it is",
      { body: { version: "3.12.0", platforms: { windows: { url: `${WEB_SERVICE_URL}/downloads/setup.exe` } } } },
      `${WEB_SERVICE_URL}/downloads/setup.exe`,
    ],
    ["the address rule when there is no Windows entry", { body: { version: "3.12.2" } }, named("3.12.2")],
    ["the given version when the manifest has none", { body: {} }, named("3.12.0")],
    ["nothing when the manifest answers an HTTP error", { status: 503, body: {} }, undefined],
    ["the given version when the network fails", { fail: new TypeError("Failed to fetch") }, named("3.12.0")],
  ])("gives %s", async (_name, route, expected) => {
    stubFetch({ [manifestUrl]: route });
    expect(await resolveWindowsInstallerUrl("v3.12.0-rc.1")).toBe(expected);
  });

  it("builds the installer address from the normalised version", () => {
    expect(windowsInstallerAddress("v3.12")).toBe(named("3.12.0"));
  });
});

describe("checkUpdatesManifestFallback", () => {
  it("offers the newer Windows release with its installer and changes", async () => {
    window.__HALVORINE__ = { invoke: vi.fn() };
    setCachedDesktopPlatform("windows");
    stubFetch({
      "/updates.json": {
        body: {
          version: "3.12.0",
          releaseDate: "2026-11-10",
          releasePublishedAt: "2026-11-10T17:40:00.199Z",
          changelog: ["Faster receipts", "Fixed label margins"],
          platforms: {
            windows: { version: "3.12.0", url: `${WEB_SERVICE_URL}/downloads/windows/Halvo-POS-v3.11.423-Windows-x64-setup.exe` },
          },
        },
      },
      "/downloads/windows/latest.json": { status: 404, body: {} },
    });
    expect(await checkUpdatesManifestFallback("3.11.423")).toEqual({
      version: "3.12.0",
      date: "2026-11-10",
      publishedAt: "2026-11-10T17:40:00.199Z",
      body: "Faster receipts\nFixed label margins",
      downloadUrl: `${WEB_SERVICE_URL}/downloads/windows/Halvo-POS-v3.12.0-Windows-x64-setup.exe`,
      storeUrl: null,
      changelog: ["Faster receipts", "Fixed label margins"],
      currentVersion: "3.11.423",
    });
  });

  it("prefers latest.json and answers null when nothing is newer", async () => {
    window.__HALVORINE__ = { invoke: vi.fn() };
    setCachedDesktopPlatform("windows");
    stubFetch({
      "/updates.json": { body: { version: "3.12.0", platforms: { windows: { version: "3.12.0" } } } },
      "/downloads/windows/latest.json": { body: { version: "3.11.423", url: "x", updatedAt: "t" } },
    });
    expect(await checkUpdatesManifestFallback("3.11.423")).toBeNull();
  });

  it("gives up on a manifest that never answers after ten seconds", async () => {
    vi.useFakeTimers();
    stubFetch({ "/updates.json": { hang: true } });
    const result = checkUpdatesManifestFallback("3.11.423");
    const settled = expect(result).rejects.toThrow(/abort/i);
    await vi.advanceTimersByTimeAsync(10_000);
    await settled;
  });
});
