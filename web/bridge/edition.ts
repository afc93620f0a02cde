/** Which edition of the web application this page runs in (desktop shell, mobile app, browser). */
import { mobileRuntime } from "./bridgeTypes";

export type DesktopPlatform = "windows" | "macos" | "linux";

let cachedPlatform: DesktopPlatform | null = null;

export function getCachedDesktopPlatform(): DesktopPlatform | null {
  return cachedPlatform;
}

export function setCachedDesktopPlatform(platform: DesktopPlatform | null): void {
  cachedPlatform = platform;
}

function userAgent(): string {
  return typeof navigator === "undefined" ? "" : navigator.userAgent || "";
}

export function isDesktopShell(): boolean {
  if (typeof window === "undefined") return false;
  return window.__HALVORINE__ !== undefined || window.__HALVORINE_INTERNALS__ !== undefined;
}

function mobileRuntimeIsNative(): boolean {
  try {
    return mobileRuntime()?.isNativePlatform() === true;
  } catch {
    return false;
  }
}

export function isNative(): boolean {
  return isDesktopShell() || mobileRuntimeIsNative() || userAgent().includes("Halvorine POS");
}

export function isMobileNative(): boolean {
  return mobileRuntimeIsNative() || /Halvorine POS.*(iPhone|iPad|Android)/i.test(userAgent());
}

export function isIosNative(): boolean {
  return isMobileNative() && /iPhone|iPad|iPod/.test(userAgent());
}

export function isAndroidNative(): boolean {
  return isMobileNative() && /Android/.test(userAgent());
}

export function isWindows(): boolean {
  if (/Windows|Win32|Win64|WOW64/i.test(userAgent())) return true;
  if (typeof navigator !== "undefined") {
    if ((navigator.platform || "").startsWith("Win")) return true;
    const uaData = (navigator as Navigator & { userAgentData?: { platform?: string } }).userAgentData;
    if (uaData?.platform === "Windows") return true;
  }
  return cachedPlatform === "windows";
}
