// What the sync engine shows of itself: online or not, how many changes wait to
// be sent, and the last push error. Small on purpose: a mark in the frame reads it.
import { useSyncExternalStore } from "react";
import { db, isOnline } from "./db";

export interface SyncState {
  /** The browser is online and the back-end answered the last push. */
  online: boolean;
  /** Queue entries not yet on the back-end (the waiting ones included). */
  queued: number;
  /** Entries kept for an account that is not signed in. */
  waiting: number;
  /** The last push error, until a push run ends without one. */
  lastError: string | null;
  /** What to tell staff about work kept for another account (null when none). */
  notice: string | null;
}

let state: SyncState = { online: isOnline(), queued: 0, waiting: 0, lastError: null, notice: null };
let reachable = true;
const listeners = new Set<() => void>();
let recount: ReturnType<typeof setTimeout> | null = null;

function publish(next: Partial<SyncState>): void {
  const merged = { ...state, ...next, online: isOnline() && reachable };
  if (
    merged.online === state.online &&
    merged.queued === state.queued &&
    merged.waiting === state.waiting &&
    merged.lastError === state.lastError &&
    merged.notice === state.notice
  ) {
    return;
  }
  state = merged;
  for (const listener of listeners) listener();
}

async function countQueue(): Promise<void> {
  try {
    const entries = await db.syncQueue.toCollection().keys();
    const waiting = await db.syncQueue.filter((e) => e.waiting === true).count();
    publish({ queued: entries.length, waiting });
  } catch {
    // A closed or cleared database counts again at the next change.
  }
}

/** Called after queue writes: recounts soon, once per burst, while anyone is listening. */
export function noteQueueChanged(): void {
  if (listeners.size === 0 || recount) return;
  recount = setTimeout(() => {
    recount = null;
    void countQueue();
  }, 50);
}

/** Called at the end of a push run with its last error (null when none) and whether the back-end answered. */
export function notePushRun(lastError: string | null, answered: boolean): void {
  reachable = answered;
  publish({ lastError });
  noteQueueChanged();
}

/** Set when a sign-in kept the previous account's unsent work; cleared with null. */
export function noteKeptWork(notice: string | null): void {
  publish({ notice });
}

export function getSyncState(): SyncState {
  return state;
}

function onNetworkChange(): void {
  if (isOnline()) reachable = true;
  publish({});
}

export function subscribeSyncState(listener: () => void): () => void {
  if (listeners.size === 0 && typeof window !== "undefined") {
    window.addEventListener("online", onNetworkChange);
    window.addEventListener("offline", onNetworkChange);
  }
  listeners.add(listener);
  void countQueue();
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0 && typeof window !== "undefined") {
      window.removeEventListener("online", onNetworkChange);
      window.removeEventListener("offline", onNetworkChange);
    }
  };
}

/** The sync state for a component; re-renders when it changes. */
export function useSyncState(): SyncState {
  return useSyncExternalStore(subscribeSyncState, getSyncState, getSyncState);
}
