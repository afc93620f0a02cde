// The page-state store over session storage: pages keep their tab, filters and
// scroll position across leaving and re-entering, until the webview closes.
import { useEffect, useRef } from "react";

export const PAGE_STATE_KEY = "halvorine-pos-page-state";
export const LAST_STAFF_ID_KEY = "halvorine-pos-last-staff-id";
export const BEFORE_LOCK_EVENT = "halvorine-pos-before-lock";
const SAVE_INTERVAL_MS = 2_000;

interface StoredEntry {
  state: unknown;
  savedAt: number;
}

const lastWritten = new Map<string, string>();

function session(): Storage | null {
  try {
    return typeof sessionStorage === "undefined" ? null : sessionStorage;
  } catch {
    return null;
  }
}

function readAll(): Record<string, StoredEntry> {
  try {
    const raw = session()?.getItem(PAGE_STATE_KEY);
    if (!raw) return {};
    const parsed: unknown = JSON.parse(raw);
    return parsed && typeof parsed === "object" && !Array.isArray(parsed)
      ? (parsed as Record<string, StoredEntry>)
      : {};
  } catch {
    return {};
  }
}

export function savePageState(key: string, state: unknown): void {
  try {
    const text = JSON.stringify(state);
    if (lastWritten.get(key) === text) return;
    const all = readAll();
    all[key] = { state, savedAt: Date.now() };
    session()?.setItem(PAGE_STATE_KEY, JSON.stringify(all));
    lastWritten.set(key, text);
  } catch {
    // storage full or unavailable: the page simply starts fresh next time
  }
}

export function loadPageState<T = unknown>(key: string): T | null {
  const entry = readAll()[key];
  return entry && "state" in entry ? (entry.state as T) : null;
}

export function clearPageState(key?: string): void {
  try {
    if (key === undefined) {
      session()?.removeItem(PAGE_STATE_KEY);
      lastWritten.clear();
      return;
    }
    const all = readAll();
    delete all[key];
    session()?.setItem(PAGE_STATE_KEY, JSON.stringify(all));
    lastWritten.delete(key);
  } catch {
    // ignored
  }
}

export function setLastStaffId(id: string): void {
  try {
    session()?.setItem(LAST_STAFF_ID_KEY, id);
  } catch {
    // ignored
  }
}

export function getLastStaffId(): string | null {
  try {
    return session()?.getItem(LAST_STAFF_ID_KEY) ?? null;
  } catch {
    return null;
  }
}

export function removeLastStaffId(): void {
  try {
    session()?.removeItem(LAST_STAFF_ID_KEY);
  } catch {
    // ignored
  }
}

/**
 * Restores the page's stored state once on mount, then saves `read()` every two
 * seconds, before a lock and when the page unmounts.
 */
export function usePersistedPageState<T>(key: string, read: () => T, restore: (state: T) => void): void {
  const readRef = useRef(read);
  const restoreRef = useRef(restore);
  readRef.current = read;
  restoreRef.current = restore;
  useEffect(() => {
    const stored = loadPageState<T>(key);
    if (stored !== null) restoreRef.current(stored);
    const save = () => savePageState(key, readRef.current());
    const timer = setInterval(save, SAVE_INTERVAL_MS);
    window.addEventListener(BEFORE_LOCK_EVENT, save);
    return () => {
      clearInterval(timer);
      window.removeEventListener(BEFORE_LOCK_EVENT, save);
      save();
    };
  }, [key]);
}
