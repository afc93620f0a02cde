// The page-state store over session storage: pages keep their tab, filters and
// scroll position across leaving and re-entering, until the webview closes.
import { useEffect, useRef } from "react";
import { readStored, readStoredJson, removeStored, writeStored } from "./storage";

export const PAGE_STATE_KEY = "halvorine-pos-page-state";
export const LAST_STAFF_ID_KEY = "halvorine-pos-last-staff-id";
export const BEFORE_LOCK_EVENT = "halvorine-pos-before-lock";
const SAVE_INTERVAL_MS = 2_000;

interface StoredEntry {
  state: unknown;
  savedAt: number;
}

const lastWritten = new Map<string, string>();

function readAll(): Record<string, StoredEntry> {
  const parsed = readStoredJson<unknown>("session", PAGE_STATE_KEY);
  return parsed && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Record<string, StoredEntry>) : {};
}

export function savePageState(key: string, state: unknown): void {
  try {
    const text = JSON.stringify(state);
    if (lastWritten.get(key) === text) return;
    const all = readAll();
    all[key] = { state, savedAt: Date.now() };
    if (writeStored("session", PAGE_STATE_KEY, JSON.stringify(all))) lastWritten.set(key, text);
  } catch {
    // storage full or unavailable: the page simply starts fresh next time
  }
}

export function loadPageState<T = unknown>(key: string): T | null {
  const entry = readAll()[key];
  return entry && "state" in entry ? (entry.state as T) : null;
}

export function clearPageState(key?: string): void {
  if (key === undefined) {
    removeStored("session", PAGE_STATE_KEY);
    lastWritten.clear();
    return;
  }
  const all = readAll();
  delete all[key];
  writeStored("session", PAGE_STATE_KEY, JSON.stringify(all));
  lastWritten.delete(key);
}

export function setLastStaffId(id: string): void {
  writeStored("session", LAST_STAFF_ID_KEY, id);
}

export function getLastStaffId(): string | null {
  return readStored("session", LAST_STAFF_ID_KEY);
}

export function removeLastStaffId(): void {
  removeStored("session", LAST_STAFF_ID_KEY);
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
