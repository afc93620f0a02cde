// The one back-end client and the time-out guard that offline-first loaders
// wrap around back-end calls.
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import { BACKEND_ANON_KEY, BACKEND_SCHEMA, BACKEND_URL } from "./config";
import type { Database } from "./backendTypes";

// The tables are typed as schema "pos"; a blank setting reaches the same tables under "public".
const schema = (BACKEND_SCHEMA.trim() === "" ? "public" : BACKEND_SCHEMA) as "pos";

// Resolve fetch at call time so a test (or the offline switch) sees the current one.
const lateFetch: typeof fetch = (input, init) => globalThis.fetch(input, init);

export type BackendClient = SupabaseClient<Database, "pos">;

export const supabase: BackendClient = createClient<Database, "pos">(BACKEND_URL, BACKEND_ANON_KEY, {
  db: { schema },
  auth: {
    persistSession: true,
    autoRefreshToken: true,
    detectSessionInUrl: false,
  },
  global: { fetch: lateFetch },
});

type RecordRow = Record<string, unknown>;
interface RecordSchema {
  Tables: Record<string, { Row: RecordRow; Insert: RecordRow; Update: RecordRow; Relationships: [] }>;
  Views: Record<string, { Row: RecordRow; Relationships: [] }>;
  Functions: Database["pos"]["Functions"];
  Enums: Record<string, never>;
  CompositeTypes: Record<string, never>;
}

/**
 * The same client for code that reaches tables by their registry name and
 * carries rows as records (push, pull, seed, column stripping): the names come
 * from the table registry, the columns are checked by the back-end.
 */
export const recordClient = supabase as unknown as SupabaseClient<{ pos: RecordSchema }, "pos">;

export const DEFAULT_NETWORK_TIMEOUT_MS = 1500;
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
