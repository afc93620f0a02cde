// A turn for the page between two slices of long work: input, a frame or another read gets in.

/**
 * Gives the page a turn (input, a frame, another read) before the next slice of work. A message,
 * not `scheduler.yield()`: the browser runs a yielded continuation before it draws, so a long run
 * of slices painted no frame for 100 ms at a time; nor a timer: timers of a page out of view are
 * held back to one a second.
 */
export function yieldToPage(): Promise<void> {
  const channel = turnChannel();
  if (!channel) return new Promise((done) => setTimeout(done, 0));
  return new Promise((done) => {
    waiting.push(done);
    channel.port2.postMessage(0);
  });
}

/**
 * One channel serves every turn, each message handing the next turn in line: a channel a turn
 * leaves thousands of ports for the garbage collector to clear while a big shop arrives.
 */
let channel: MessageChannel | null | undefined;
const waiting: (() => void)[] = [];

function turnChannel(): MessageChannel | null {
  if (channel !== undefined) return channel;
  if (typeof MessageChannel !== "function") return (channel = null);
  channel = new MessageChannel();
  channel.port1.onmessage = () => waiting.shift()?.();
  // Where ports hold a process open (Node), this one must not.
  for (const port of [channel.port1, channel.port2] as unknown as { unref?: () => void }[]) port.unref?.();
  return channel;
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

/**
 * Long work written as steps: a generator that yields wherever it may stop for a moment, and
 * returns its answer. `runSteps` runs it to its end at once; `runStepsInSlices` runs the same steps
 * with the page given its turn whenever a slice has run its time, so both give the same answer.
 */
export type Steps<T> = Generator<void, T, void>;

export function runSteps<T>(steps: Steps<T>): T {
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

/** The steps in slices; null once `wanted` says, at a turn, that the answer is no longer wanted. */
export async function runStepsInSlices<T>(steps: Steps<T>, wanted: () => boolean = () => true, sliceMs = SLICE_MS): Promise<T | null> {
  let started = performance.now();
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
    if (performance.now() - started > sliceMs) {
      await yieldToPage();
      if (!wanted()) return null;
      started = performance.now();
    }
  }
}
