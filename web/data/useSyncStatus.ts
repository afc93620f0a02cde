// What the frame's sync mark shows: whether the browser is online, how many writes wait in the
// queue, and the last error a push left on one of them.
import { liveQuery } from "dexie";
import { useEffect, useState } from "react";
import { db, type SyncQueueEntry } from "./db";
import { useOnline } from "./useOnline";

export interface SyncStatus {
  online: boolean;
  /** Queued writes not yet on the back-end. */
  waiting: number;
  /** The error of the most recently queued entry that failed to push, while any wait. */
  lastError: string | null;
}

/** Errors are read at most this often; the count follows every change of the queue. */
const SYNC_ERROR_READ_MS = 1_000;

function errorText(error: unknown): string | null {
  if (error === undefined || error === null || error === "") return null;
  if (typeof error === "string") return error;
  if (typeof error === "object" && typeof (error as { message?: unknown }).message === "string")
    return (error as { message: string }).message;
  return String(error);
}

async function readLastSyncError(): Promise<string | null> {
  const failed = await db.syncQueue.filter((e: SyncQueueEntry) => errorText(e.error) !== null).toArray();
  if (failed.length === 0) return null;
  failed.sort((a, b) => a.createdAt.localeCompare(b.createdAt));
  return errorText(failed[failed.length - 1].error);
}

export function useSyncStatus(): SyncStatus {
  const online = useOnline();
  const [waiting, setWaiting] = useState(0);
  const [lastError, setLastError] = useState<string | null>(null);

  useEffect(() => {
    let alive = true;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const readErrors = () => {
      if (timer) return;
      timer = setTimeout(() => {
        timer = null;
        void readLastSyncError()
          .then((e) => alive && setLastError(e))
          .catch(() => undefined);
      }, SYNC_ERROR_READ_MS);
    };
    const subscription = liveQuery(() => db.syncQueue.count()).subscribe({
      next: (n) => {
        if (!alive) return;
        setWaiting(n);
        if (n === 0) setLastError(null);
        else readErrors();
      },
      error: () => undefined,
    });
    return () => {
      alive = false;
      subscription.unsubscribe();
      if (timer) clearTimeout(timer);
    };
  }, []);

  return { online, waiting, lastError: waiting > 0 ? lastError : null };
}
