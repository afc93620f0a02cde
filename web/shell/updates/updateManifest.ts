/** The web service's update manifests, version rules and the manual installer download. */
import { normalizeVersion } from "../../bridge/appVersion";
import { isDesktopShell, isAndroidNative, isIosNative, isMobileNative, isNative, isWindows } from "../../bridge/edition";
import { WEB_SERVICE_URL } from "./webService";

export { normalizeVersion };

export type UpdatePlatform = "windows" | "macos" | "linux" | "android" | "ios";

export interface UpdatesManifestPlatform {
  version?: string;
  url?: string;
  storeUrl?: string | null;
  signature?: string | null;
  size?: number | null;
  sizeFormatted?: string;
  minimumVersion?: string;
}

export interface UpdatesManifest {
  version?: string;
  releaseDate?: string;
  releasePublishedAt?: string;
  changelog?: string[] | string;
  platforms?: Partial<Record<UpdatePlatform, UpdatesManifestPlatform>>;
  notes?: string;
}

export interface LatestDownloadInfo {
  version: string;
  publishedAt?: string;
  url?: string;
}

/** What the update flow shows. */
export interface UpdateInfo {
  version: string;
  date?: string | null;
  publishedAt?: string | null;
  body?: string | null;
  downloadUrl?: string | null;
  storeUrl?: string | null;
  changelog: string[];
  currentVersion: string;
}

const MANIFEST_TIMEOUT_MS = 10_000;
const NO_CACHE_HEADERS = { "Cache-Control": "no-cache", Pragma: "no-cache" };
const VERSION_IN_ADDRESS = /v(\d+\.\d+\.\d+)/i;

function parts(version: string): number[] {
  return normalizeVersion(version).split(".").map(Number);
}

export function isNewerVersion(candidate: string, current: string): boolean {
  const a = parts(candidate);
  const b = parts(current);
  for (let i = 0; i < 3; i++) {
    if (a[i] > b[i]) return true;
    if (a[i] < b[i]) return false;
  }
  return false;
}

function detectUpdatePlatform(): UpdatePlatform {
  const ua = typeof navigator === "undefined" ? "" : navigator.userAgent || "";
  if (isMobileNative()) {
    if (isIosNative()) return "ios";
    if (isAndroidNative()) return "android";
    return /iPhone|iPad|iPod/.test(ua) ? "ios" : "android";
  }
  const byUserAgent = (otherwise: UpdatePlatform): UpdatePlatform => {
    if (/Android/i.test(ua)) return "android";
    if (/iPhone|iPad|iPod/i.test(ua)) return "ios";
    if (/Mac/i.test(ua)) return "macos";
    if (/Linux/i.test(ua)) return "linux";
    return otherwise;
  };
  if (isDesktopShell()) return isWindows() ? "windows" : byUserAgent("windows");
  return isWindows() ? "windows" : byUserAgent("android");
}

/** A GET without caching that gives up after the manifest time-out. */
async function getFresh(url: string): Promise<Response> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), MANIFEST_TIMEOUT_MS);
  try {
    return await fetch(url, { cache: "no-store", headers: NO_CACHE_HEADERS, signal: controller.signal });
  } finally {
    clearTimeout(timer);
  }
}

function stamped(path: string): string {
  return `${path}?t=${Date.now()}`;
}

/** The Windows installer's address on the web service for a version. */
export function windowsInstallerAddress(version: string): string {
  return `${WEB_SERVICE_URL}/downloads/windows/Halvo-POS-v${normalizeVersion(version)}-Windows-x64-setup.exe`;
}

function namesOtherVersion(address: string, version: string): boolean {
  const match = VERSION_IN_ADDRESS.exec(address);
  return match !== null && normalizeVersion(match[1]) !== normalizeVersion(version);
}

export async function fetchLatestDownloadInfo(platform: UpdatePlatform): Promise<LatestDownloadInfo | null> {
  if (platform !== "android" && platform !== "windows" && platform !== "macos") return null;
  try {
    const res = await getFresh(stamped(`${WEB_SERVICE_URL}/downloads/${platform}/latest.json`));
    if (!res.ok) return null;
    const data = (await res.json()) as { version?: unknown; updatedAt?: string; url?: string };
    if (typeof data?.version !== "string" || data.version === "") return null;
    return { version: normalizeVersion(data.version), publishedAt: data.updatedAt, url: data.url };
  } catch {
    return null;
  }
}

export async function fetchUpdatesManifest(): Promise<UpdatesManifest> {
  const addresses = isNative()
    ? [stamped(`${WEB_SERVICE_URL}/updates.json`)]
    : [stamped("/updates.json"), stamped(`${WEB_SERVICE_URL}/updates.json`)];
  let lastError: unknown = null;
  for (const address of addresses) {
    try {
      const res = await getFresh(address);
      if (!res.ok) throw new Error(`HTTP ${res.status}`);
      return (await res.json()) as UpdatesManifest;
    } catch (err) {
      lastError = err;
    }
  }
  throw lastError instanceof Error ? lastError : new Error("Could not load updates.json");
}

/** The newest version for a platform: its latest.json, else its manifest entry, else the manifest. */
export async function resolveLatestVersion(
  manifest: UpdatesManifest,
  platform: UpdatePlatform,
  latest?: LatestDownloadInfo | null,
): Promise<string | undefined> {
  const info = latest === undefined ? await fetchLatestDownloadInfo(platform) : latest;
  if (info?.version) return info.version;
  const version = manifest.platforms?.[platform]?.version || manifest.version;
  return version ? normalizeVersion(version) : undefined;
}

export async function resolveWindowsInstallerUrl(version: string): Promise<string | undefined> {
  try {
    const res = await getFresh(`${WEB_SERVICE_URL}/updates.json`);
    if (!res.ok) return undefined;
    const manifest = (await res.json()) as UpdatesManifest;
    const entry = manifest.platforms?.windows;
    const address = entry?.url;
    const expected = normalizeVersion(entry?.version || manifest.version || version);
    if (!address || namesOtherVersion(address, expected)) return windowsInstallerAddress(expected);
    return address;
  } catch {
    return windowsInstallerAddress(version);
  }
}

/** Splits release notes into changes, one a line, without empty lines. */
export function changesOf(body: string | null | undefined): string[] {
  return (body ?? "")
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line !== "");
}

/** The update offered by the web service's manifests, or null when there is nothing newer. */
export async function checkUpdatesManifestFallback(currentVersion: string): Promise<UpdateInfo | null> {
  const res = await getFresh(`${WEB_SERVICE_URL}/updates.json`);
  if (!res.ok) return null;
  const manifest = (await res.json()) as UpdatesManifest;
  const platform = detectUpdatePlatform();
  const entry: UpdatesManifestPlatform = manifest.platforms?.[platform] ?? {};
  const latest = await fetchLatestDownloadInfo(platform);

  const found = latest?.version || entry.version || manifest.version;
  if (!found || !isNewerVersion(found, currentVersion)) return null;
  const version = normalizeVersion(found);

  let address = latest?.url || entry.url;
  if (platform === "windows" && address && namesOtherVersion(address, version)) {
    address = windowsInstallerAddress(version);
  }
  const changelog = manifest.changelog;
  return {
    version,
    date: manifest.releaseDate ?? null,
    publishedAt: latest?.publishedAt ?? manifest.releasePublishedAt ?? null,
    body: Array.isArray(changelog) ? changelog.join("\n") : (changelog ?? null),
    downloadUrl: latest?.url || address || null,
    storeUrl: entry.storeUrl ?? null,
    changelog: Array.isArray(changelog) ? changelog : [],
    currentVersion,
  };
}
