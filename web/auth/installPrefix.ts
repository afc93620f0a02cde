// A per-install prefix for device-lock keys, created once on this device.
import { readStored, writeStored } from "../shared/storage";

const INSTALL_PREFIX_KEY = "halvorine-pos-install-prefix";
let cached: string | null = null;

export function getInstallPrefix(): string {
  if (cached) return cached;
  const stored = readStored("local", INSTALL_PREFIX_KEY);
  if (stored) return (cached = stored);
  let random = "";
  while (random.length < 8) random += Math.random().toString(36).slice(2);
  const prefix = `i_${Date.now()}_${random.slice(0, 8)}`;
  writeStored("local", INSTALL_PREFIX_KEY, prefix);
  return (cached = prefix);
}

export function deviceKey(key: string): string {
  return `${getInstallPrefix()}:${key}`;
}

/** Forgets the in-memory copy (tests). */
export function resetInstallPrefixCache(): void {
  cached = null;
}
