// How far the first load of a shop onto this device has come: the stores already complete, the one
// under way with its rows stored so far and in all, and those still to come. The sync mark shows it,
// and the till asks the back-end for what is not down yet.
import { useCallback, useEffect, useRef, useSyncExternalStore } from "react";

export interface SeedProgress {
  shopId: string;
  /** The store being read, null between two stores. */
  store: string | null;
  /** Rows of `store` stored so far. */
  done: number;
  /** Rows of `store` the back-end holds for the shop (null when it did not say). */
  total: number | null;
  /** Stores already complete on this device, in the order they came. */
  complete: readonly string[];
  /** Stores still to come, the one under way first. */
  remaining: readonly string[];
}

let state: SeedProgress | null = null;
const listeners = new Set<() => void>();

function publish(next: SeedProgress | null): void {
  state = next;
  for (const listener of listeners) listener();
}

/** A first load of the shop starts, with its stores in the order they are read. */
export function noteSeedStart(shopId: string, stores: readonly string[]): void {
  publish({ shopId, store: null, done: 0, total: null, complete: [], remaining: [...stores] });
}

/** Rows of a store stored so far (and how many the shop holds, when known). */
export function noteSeedRows(shopId: string, store: string, done: number, total: number | null): void {
  if (!state || state.shopId !== shopId) return;
  publish({ ...state, store, done, total });
}

/** A store is complete on this device (or given up: the rest of the load goes on). */
export function noteSeedStoreDone(shopId: string, store: string): void {
  if (!state || state.shopId !== shopId) return;
  publish({
    ...state,
    store: null,
    done: 0,
    total: null,
    complete: [...state.complete, store],
    remaining: state.remaining.filter((s) => s !== store),
  });
}

/** The first load has ended. */
export function noteSeedEnd(shopId: string): void {
  if (state && state.shopId === shopId) publish(null);
}

export function getSeedProgress(): SeedProgress | null {
  return state;
}

/** Whether the shop's rows of a store may not all be on this device yet: its first load is still under way. */
export function isStillArriving(shopId: string, store: string): boolean {
  return !!state && state.shopId === shopId && state.remaining.includes(store);
}

export function subscribeSeedProgress(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The first load's progress for a component (null when none runs); re-renders as it moves. */
export function useSeedProgress(): SeedProgress | null {
  return useSyncExternalStore(subscribeSeedProgress, getSeedProgress, getSeedProgress);
}

/**
 * A page's re-read of rows that are still arriving, put off until they are down: `request` runs
 * `run` at once when none of the shop's `stores` is still arriving, or else once they all are down
 * (one run however often it was asked for meanwhile). `stop` drops what is owed.
 */
export function onceArrived(shopId: string, stores: readonly string[], run: () => void): { request: () => void; stop: () => void } {
  let owed = false;
  let unsubscribe: (() => void) | null = null;
  const arriving = () => stores.some((store) => isStillArriving(shopId, store));
  const stop = () => {
    owed = false;
    unsubscribe?.();
    unsubscribe = null;
  };
  const settle = () => {
    if (arriving()) return;
    const due = owed;
    stop();
    if (due) run();
  };
  return {
    request() {
      if (!arriving()) return run();
      owed = true;
      unsubscribe ??= subscribeSeedProgress(settle);
    },
    stop,
  };
}

/** `onceArrived` for a component: the request it answers stays the same function, and leaving drops what is owed. */
export function useOnceArrived(shopId: string, stores: readonly string[], run: () => void): () => void {
  const latest = useRef(run);
  latest.current = run;
  const request = useRef<() => void>(() => latest.current());
  const storesKey = stores.join(",");
  useEffect(() => {
    const gate = onceArrived(shopId, storesKey.split(","), () => latest.current());
    request.current = gate.request;
    return () => {
      gate.stop();
      request.current = () => latest.current();
    };
  }, [shopId, storesKey]);
  return useCallback(() => request.current(), []);
}
