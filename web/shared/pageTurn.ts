// A turn for the page between two slices of long work: input, a frame or another read gets in.

/** Gives the page a turn (input, a frame, another read) before the next slice of work. */
export function yieldToPage(): Promise<void> {
  const s = (globalThis as { scheduler?: { yield?: () => Promise<void> } }).scheduler;
  if (typeof s?.yield === "function") return s.yield();
  // A message, not a timer: timers of a page out of view are held back to one a second.
  if (typeof MessageChannel === "function") {
    return new Promise((done) => {
      const c = new MessageChannel();
      c.port1.onmessage = () => {
        c.port1.close();
        done();
      };
      c.port2.postMessage(0);
    });
  }
  return new Promise((done) => setTimeout(done, 0));
}

/** Slice length in milliseconds: a good part of a frame, so the slices cost few turns. */
const SLICE_MS = 8;

/**
 * A clock for sliced work: `due()` says whether the slice has run its time, checked cheaply every
 * few calls; `turn()` gives the page its turn and starts the next slice.
 */
export function sliceClock(sliceMs = SLICE_MS) {
  let started = performance.now();
  let calls = 0;
  return {
    due: () => (++calls & 255) === 0 && performance.now() - started > sliceMs,
    turn: async () => {
      await yieldToPage();
      started = performance.now();
    },
  };
}

/**
 * `items` mapped through `rowOf` in slices, the page given its turn between them: a big shop's rows
 * would hold it up. Null once `wanted` says, at a turn, that the rows are no longer wanted.
 */
export async function mapInSlices<T, U>(
  items: readonly T[],
  rowOf: (item: T) => U,
  wanted: () => boolean = () => true,
): Promise<U[] | null> {
  const rows: U[] = [];
  const clock = sliceClock();
  for (const item of items) {
    rows.push(rowOf(item));
    if (clock.due()) {
      await clock.turn();
      if (!wanted()) return null;
    }
  }
  return rows;
}
