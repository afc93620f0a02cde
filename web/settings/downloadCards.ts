// System Info's download cards for the editions other than the desktop one: which card a browser
// or mobile shell sees, which desktop downloads it is offered, and the mobile update check.
import { getAppVersion } from "../bridge/appVersion";
import { fail, ok, type Result } from "../shared/result";
import { isDesktopShell, isIosNative, isMobileNative } from "../bridge/edition";
import {
  fetchLatestDownloadInfo,
  fetchUpdatesManifest,
  isNewerVersion,
  resolveLatestVersion,
  type UpdatesManifest,
  type UpdatesManifestPlatform,
} from "../shell/updates/updateManifest";

export interface Agent {
  userAgent: string;
  platform: string;
}

const currentAgent = (): Agent => ({
  userAgent: typeof navigator === "undefined" ? "" : navigator.userAgent || "",
  platform: typeof navigator === "undefined" ? "" : navigator.platform || "",
});

const MOBILE_AGENT = /Android|iPhone|iPad|iPod/;

/** Which card System Info shows: none in the desktop edition. */
export function downloadCardKind(agent: Agent = currentAgent(), shell = { desktop: isDesktopShell(), mobile: isMobileNative() }) {
  if (shell.desktop) return "none" as const;
  if (shell.mobile || MOBILE_AGENT.test(agent.userAgent)) return "mobile" as const;
  return "desktop" as const;
}

export type DesktopDownload = "macos" | "windows";

/** The desktop platforms a browser is offered: its own, or both when it names neither (or both). */
export function offeredDesktopPlatforms(agent: Agent = currentAgent()): DesktopDownload[] {
  const text = `${agent.userAgent} ${agent.platform}`;
  const mac = /Mac/.test(text);
  const windows = /Win/.test(text) && !/Windows Phone/.test(text);
  if (mac && !windows) return ["macos"];
  if (windows && !mac) return ["windows"];
  return ["macos", "windows"];
}

export type DesktopEntries = Partial<Record<DesktopDownload, UpdatesManifestPlatform>>;

/** The manifest's Windows and macOS entries that carry an address. */
export function desktopEntries(manifest: UpdatesManifest | null): DesktopEntries {
  const out: DesktopEntries = {};
  for (const p of ["windows", "macos"] as const) {
    const entry = manifest?.platforms?.[p];
    if (entry?.url) out[p] = entry;
  }
  return out;
}

export async function loadDesktopEntries(): Promise<DesktopEntries> {
  try {
    return desktopEntries(await fetchUpdatesManifest());
  } catch {
    return {};
  }
}

export function desktopCardIntro(offered: readonly DesktopDownload[]): string {
  if (offered.length === 1 && offered[0] === "macos")
    return "Install Halvorine POS on this Mac for offline till use, USB printers, and automatic updates.";
  if (offered.length === 1) return "Install Halvorine POS on a Windows PC for offline till use, USB printers, and automatic updates.";
  return "Install Halvorine POS on a desktop PC for offline till use, USB printers, and automatic updates. Choose your operating system below.";
}

export interface MobileCheck {
  installed: string;
  latest?: string;
  url?: string;
  storeUrl?: string;
  releaseDate?: string;
  newer: boolean;
}

/** en-GB medium date; a bare YYYY-MM-DD is read at 12:00 local, a full time adds the short time. */
export function formatReleaseDate(text: string | undefined): string | undefined {
  if (!text) return undefined;
  const bare = /^\d{4}-\d{2}-\d{2}$/.test(text);
  const date = new Date(bare ? `${text}T12:00:00` : text);
  if (Number.isNaN(date.getTime())) return text;
  return bare
    ? date.toLocaleDateString("en-GB", { dateStyle: "medium" })
    : date.toLocaleString("en-GB", { dateStyle: "medium", timeStyle: "short" });
}

export async function checkMobileUpdate(ios = isIosNative() || /iPhone|iPad|iPod/.test(currentAgent().userAgent)): Promise<MobileCheck> {
  const platform = ios ? "ios" : "android";
  const installed = await getAppVersion();
  const manifest = await fetchUpdatesManifest();
  const info = platform === "android" ? await fetchLatestDownloadInfo("android") : null;
  const entry = manifest.platforms?.[platform];
  const latest = info?.version || (await resolveLatestVersion(manifest, platform, info)) || entry?.version || manifest.version;
  return {
    installed,
    latest,
    url: info?.url || entry?.url || manifest.platforms?.android?.url,
    storeUrl: entry?.storeUrl ?? undefined,
    releaseDate: formatReleaseDate(info?.publishedAt || manifest.releasePublishedAt || manifest.releaseDate),
    newer: latest ? isNewerVersion(latest, installed) : false,
  };
}

/** The manual check's report. */
export function mobileCheckMessage(c: MobileCheck): Result<string> {
  if (c.latest && c.newer) return ok(`Update available: v${c.latest} (installed v${c.installed})`);
  if (c.latest) return ok(`You are on the latest version (v${c.installed}).`);
  return fail("Could not determine the latest version. Try again.");
}
