// One serial chain for all scheduled sync work, so two sync tasks never interleave.
import { errorMessage } from "./supabase";

let chain: Promise<void> = Promise.resolve();

/** Appends a task to the chain; settles once it has run. A failure is logged and the chain goes on. */
export function runSerialSyncTask<T>(label: string, task: () => Promise<T> | T): Promise<T | undefined> {
  const run = chain.then(async () => {
    try {
      return await task();
    } catch (error) {
      console.warn(`[Sync] ${label} failed:`, errorMessage(error));
      return undefined;
    }
  });
  chain = run.then(
    () => undefined,
    () => undefined,
  );
  return run;
}

const waiting = new Map<string, Promise<unknown>>();

/**
 * Runs the task on the chain after `delayMs`. A task whose label is already
 * waiting (not yet started) is not added again: the waiting one stands for both,
 * so a slow network cannot pile up copies of the same periodic work.
 */
export function scheduleSyncTask<T>(label: string, task: () => Promise<T> | T, delayMs = 1500): Promise<T | undefined> {
  const existing = waiting.get(label);
  if (existing) return existing as Promise<T | undefined>;
  const scheduled = new Promise<T | undefined>((resolve) => {
    setTimeout(() => {
      resolve(
        runSerialSyncTask(label, () => {
          waiting.delete(label);
          return task();
        }),
      );
    }, delayMs);
  });
  waiting.set(label, scheduled);
  return scheduled;
}

/** Adds a chain task unless one with the same label is still waiting to start. */
export function runSerialSyncTaskOnce<T>(label: string, task: () => Promise<T> | T): Promise<T | undefined> {
  const existing = waiting.get(label);
  if (existing) return existing as Promise<T | undefined>;
  const run = runSerialSyncTask(label, () => {
    waiting.delete(label);
    return task();
  });
  waiting.set(label, run);
  return run;
}
