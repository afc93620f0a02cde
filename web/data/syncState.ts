// What the sync engine shows of itself: online or not, how many changes wait to
// be sent, and the last push error. Small on purpose: a mark in the frame reads it.
import { useSyncExternalStore } from "react";
import { BACKEND_ANON_KEY, BACKEND_URL } from "./config";
import { db, isOnline, WAITING_FOR_ACCOUNT } from "./db";
import { backendAnswers, browserOnline, setBackendAnswers } from "./reachability";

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
const listeners = new Set<() => void>();
let recount: ReturnType<typeof setTimeout> | null = null;

function publish(next: Partial<SyncState>): void {
  const merged = { ...state, ...next, online: isOnline() };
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

/** The queue entries kept for another account, found by their error without reading the rest of the queue. */
export function waitingEntries() {
  return db.syncQueue
    .where("error")
    .equals(WAITING_FOR_ACCOUNT)
    .filter((e) => e.waiting === true);
}

let counting = false;
let countAgain = false;

/**
 * Counts the queue by the database's own counts: a shop's day offline can queue many thousands of
 * entries, and reading them all at every burst of changes would hold up the page (and a push run).
 * One count at a time; changes meanwhile count once more after it.
 */
async function countQueue(): Promise<void> {
  if (counting) {
    countAgain = true;
    return;
  }
  counting = true;
  try {
    do {
      countAgain = false;
      try {
        const [queued, waiting] = await Promise.all([db.syncQueue.count(), waitingEntries().count()]);
        publish({ queued, waiting });
      } catch {
        // A closed or cleared database counts again at the next change.
      }
    } while (countAgain);
  } finally {
    counting = false;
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
  noteBackendReply(answered);
  publish({ lastError });
  noteQueueChanged();
}

// Whether the back-end answers. Every request of the back-end client tells (an answer of any status
// counts: it was reached); when none was made for a while, a light probe asks. A refused connection
// counts at once; the probe's own time-out counts from the second in a row, so that one slow answer
// on a busy machine does not flip the mark.
const PROBE_EVERY_MS = 15_000;
export const PROBE_RETRY_MS = 5_000;
const PROBE_TIMEOUT_MS = 4_000;
let lastReplyAt = 0;
let probeTimeouts = 0;
let probeTimer: ReturnType<typeof setTimeout> | null = null;

/** Records whether a request reached the back-end. */
export function noteBackendReply(answered: boolean): void {
  if (answered) {
    lastReplyAt = Date.now();
    probeTimeouts = 0;
  }
  if (!setBackendAnswers(answered)) return;
  publish({});
  scheduleProbe();
}

/** Whether a failed request says the back-end is out of reach (not a page that gave up on its own call). */
export function isUnreachableError(error: unknown): boolean {
  return error instanceof TypeError || (error instanceof Error && error.name === "TimeoutError");
}

/** Asks the back-end's health address once; true when it answered. */
export async function probeBackend(fetcher: typeof fetch = (input, init) => globalThis.fetch(input, init)): Promise<boolean> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), PROBE_TIMEOUT_MS);
  try {
    await fetcher(`${BACKEND_URL}/auth/v1/health`, { headers: { apikey: BACKEND_ANON_KEY }, cache: "no-store", signal: controller.signal });
    noteBackendReply(true);
    return true;
  } catch {
    // A time-out alone may be a slow moment; a refused or dropped connection is not.
    if (!controller.signal.aborted || ++probeTimeouts >= 2) noteBackendReply(false);
    return false;
  } finally {
    clearTimeout(timer);
  }
}

// Unit tests run without the timed probe, which would ask a real address; one that tests it turns it on.
let probing = import.meta.env.MODE !== "test";

/** Turns the timed probe on or off (unit tests keep it off unless they test it); requests still tell. */
export function setReachabilityProbe(on: boolean): void {
  probing = on;
  if (!on && probeTimer) clearTimeout(probeTimer);
  if (!on) probeTimer = null;
}

function scheduleProbe(): void {
  if (probeTimer) clearTimeout(probeTimer);
  probeTimer = null;
  // While the back-end does not answer the probe goes on with no one watching the mark: the writes
  // kept on the device meanwhile wait for it to say the back-end is back.
  if (!probing || (listeners.size === 0 && backendAnswers()) || typeof window === "undefined") return;
  const wait = backendAnswers() ? PROBE_EVERY_MS : PROBE_RETRY_MS;
  probeTimer = setTimeout(() => {
    probeTimer = null;
    // The browser knows when there is no network at all; other requests answering make a probe needless.
    const recent = backendAnswers() && Date.now() - lastReplyAt < PROBE_EVERY_MS;
    if (!browserOnline() || recent) return scheduleProbe();
    void probeBackend().finally(scheduleProbe);
  }, wait);
}

/** Set when a sign-in kept the previous account's unsent work; cleared with null. */
export function noteKeptWork(notice: string | null): void {
  publish({ notice });
}

export function getSyncState(): SyncState {
  return state;
}

function onNetworkChange(): void {
  // Back on the network: taken at its word until a request or the probe, soon after, says otherwise.
  if (browserOnline()) setBackendAnswers(true);
  publish({});
  if (browserOnline() && probing && listeners.size > 0) {
    if (probeTimer) clearTimeout(probeTimer);
    probeTimer = setTimeout(() => {
      probeTimer = null;
      void probeBackend().finally(scheduleProbe);
    }, PROBE_RETRY_MS);
  }
}

export function subscribeSyncState(listener: () => void): () => void {
  if (listeners.size === 0 && typeof window !== "undefined") {
    window.addEventListener("online", onNetworkChange);
    window.addEventListener("offline", onNetworkChange);
  }
  listeners.add(listener);
  void countQueue();
  if (!probeTimer) scheduleProbe();
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0 && typeof window !== "undefined") {
      window.removeEventListener("online", onNetworkChange);
      window.removeEventListener("offline", onNetworkChange);
      if (probeTimer) clearTimeout(probeTimer);
      probeTimer = null;
    }
  };
}

/** The sync state for a component; re-renders when it changes. */
export function useSyncState(): SyncState {
  return useSyncExternalStore(subscribeSyncState, getSyncState, getSyncState);
}
