// Reading and writing webview storage without throwing: a store that cannot be
// read counts as empty.

import { localStore, sessionStore } from "./webStorage";

type Area = "local" | "session";

const area = (which: Area): Storage | null => (which === "local" ? localStore() : sessionStore());

export function readStored(which: Area, key: string): string | null {
  try {
    return area(which)?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeStored(which: Area, key: string, value: string): boolean {
  try {
    const store = area(which);
    if (!store) return false;
    store.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function removeStored(which: Area, ...keys: string[]): void {
  for (const key of keys) {
    try {
      area(which)?.removeItem(key);
    } catch {
      // ignored
    }
  }
}

export function readStoredJson<T>(which: Area, key: string): T | null {
  const raw = readStored(which, key);
  if (raw === null) return null;
  try {
    return JSON.parse(raw) as T;
  } catch {
    return null;
  }
}

/** Every key of a store (empty when it cannot be read). */
export function storedKeys(which: Area): string[] {
  const store = area(which);
  const out: string[] = [];
  try {
    if (!store) return out;
    for (let i = 0; i < store.length; i++) {
      const key = store.key(i);
      if (key !== null) out.push(key);
    }
  } catch {
    // ignored
  }
  return out;
}
