/** The version the pages carry, and the running version as the shell reports it. */
import { bridgeGlobal, mobileRuntime } from "./bridgeTypes";
import { isMobileNative } from "./edition";

export const APP_VERSION = "3.11.423";

/** Three dot-separated decimal numbers: "v3.11-beta" reads as "3.11.0". */
export function normalizeVersion(version: string): string {
  let text = version.trim();
  if (text.startsWith("v") || text.startsWith("V")) text = text.slice(1);
  text = text.trim();
  const cut = text.search(/[-+]/);
  if (cut >= 0) text = text.slice(0, cut);
  const parts = text.split(".").map((part) => {
    const n = /^\s*\d+\s*$/.test(part) ? Number.parseInt(part, 10) : 0;
    return Number.isFinite(n) ? n : 0;
  });
  while (parts.length < 3) parts.push(0);
  return parts.slice(0, 3).join(".");
}

function usable(value: unknown): value is string {
  return typeof value === "string" && value.trim() !== "";
}

export async function getAppVersion(): Promise<string> {
  if (isMobileNative()) {
    try {
      const version = await mobileRuntime()?.getAppVersion?.();
      if (usable(version)) return normalizeVersion(version);
    } catch {
      // Fall back on the shell or the built-in version.
    }
  }
  const bridge = bridgeGlobal();
  if (bridge && typeof bridge.invoke === "function") {
    try {
      const version = await bridge.invoke("plugin:app|version");
      if (usable(version)) return normalizeVersion(version);
    } catch {
      // Fall back on the built-in version.
    }
  }
  return normalizeVersion(APP_VERSION);
}
