// The one back-end client, typed by the schema.
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import { BACKEND_ANON_KEY, BACKEND_SCHEMA, BACKEND_URL } from "./config";
import type { Database } from "./rows";
import { isUnreachableError, noteBackendReply } from "./syncState";

// The tables are typed as schema "pos"; a blank setting reaches the same tables under "public".
const schema = (BACKEND_SCHEMA.trim() === "" ? "public" : BACKEND_SCHEMA) as "pos";

// Resolve fetch at call time so a test (or the offline switch) sees the current one. Each request
// also says whether the back-end answered, which the sync mark shows.
const lateFetch: typeof fetch = async (input, init) => {
  try {
    const response = await globalThis.fetch(input, init);
    noteBackendReply(true);
    return response;
  } catch (error) {
    if (isUnreachableError(error)) noteBackendReply(false);
    throw error;
  }
};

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
export const recordClient = supabase as SupabaseClient<{ pos: RecordSchema }, "pos">;

export { errorMessage, runInBackground, withNetworkTimeout } from "./network";
