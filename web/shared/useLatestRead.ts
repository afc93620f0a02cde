// A read that only its latest start may finish: starting one gives the one before up, and so does
// leaving the page, so that a big shop's long read does not run on beside the next page's.
import { useCallback, useEffect, useRef } from "react";

/**
 * Runs `read` with a fresh abort signal, aborting the signal of the read started before it; the
 * signal of the last one is aborted when the component goes. A read given up ends quietly (its
 * error is dropped); any other error is thrown on to the caller.
 */
export function useLatestRead(): (read: (signal: AbortSignal) => Promise<void>) => Promise<void> {
  const reading = useRef<AbortController | null>(null);
  useEffect(() => () => reading.current?.abort(), []);
  return useCallback(async (read) => {
    reading.current?.abort();
    const reader = new AbortController();
    reading.current = reader;
    try {
      await read(reader.signal);
    } catch (error) {
      if (!reader.signal.aborted) throw error;
    }
  }, []);
}
