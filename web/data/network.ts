// The time-out guard that offline-first loaders wrap around back-end calls, and
// the background runner for work whose failure only logs.

const DEFAULT_NETWORK_TIMEOUT_MS = 1500;
export const SLOW_NETWORK_TIMEOUT_MS = 4000;

/**
 * Settles with the call's result, or fails with `message` when `ms` pass first.
 * The call itself keeps running; only the wait ends.
 */
export function withNetworkTimeout<T>(
  call: PromiseLike<T>,
  ms: number = DEFAULT_NETWORK_TIMEOUT_MS,
  message: string = "network_timeout",
): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(message)), ms);
    Promise.resolve(call).then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error: unknown) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}

export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (error && typeof error === "object" && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return String(error);
}

/** Starts a task without waiting; a failure is logged and goes no further. */
export function runInBackground(label: string, task: () => PromiseLike<unknown> | unknown): void {
  void (async () => {
    try {
      await task();
    } catch (error) {
      console.warn(`[Offline] ${label} skipped:`, errorMessage(error));
    }
  })();
}
