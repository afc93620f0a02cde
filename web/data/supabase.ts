// The one back-end client, typed by the schema.
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import { BACKEND_ANON_KEY, BACKEND_SCHEMA, BACKEND_URL } from "./config";
import type { BackendTable } from "./backendTypes";
import type { Database, TablesInsert, TablesUpdate } from "./rows";
import type { BackendName } from "./tables";
import { isUnreachableError, noteBackendReply } from "./syncState";
import { fetchWithSignInDevice } from "./signInDevice";
import { readsTurn } from "./readGate";

// The tables are typed as schema "pos"; a blank setting reaches the same tables under "public".
const schema = (BACKEND_SCHEMA.trim() === "" ? "public" : BACKEND_SCHEMA) as "pos";

// Resolve fetch at call time so a test (or the offline switch) sees the current one. Each request
// also says whether the back-end answered, which the sync mark shows; sign-ins carry this device's token.
// A table read waits while a request someone watches for is out (see readGate.ts).
const lateFetch: typeof fetch = async (input, init) => {
  const turn = readsTurn(input, init);
  if (turn) await turn;
  try {
    const store = typeof localStorage === "undefined" ? null : localStorage;
    const response = await fetchWithSignInDevice((i, n) => globalThis.fetch(i, n), store, input, init);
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
type RecordTable = { Row: RecordRow; Insert: RecordRow; Update: RecordRow; Relationships: [] };
/** The client seen with every table holding records of columns. */
export type RecordsClient = SupabaseClient<{ pos: RecordSchema }, "pos">;

interface RecordSchema {
  // Views are read as tables here (a write to one is refused by the back-end).
  Tables: Record<string, RecordTable>;
  Views: Record<string, { Row: RecordRow; Relationships: [] }>;
  Functions: Database["pos"]["Functions"];
  Enums: Record<string, never>;
  CompositeTypes: Record<string, never>;
}

/**
 * A table reached by a name known only at run time: the push and pull loops, which carry rows as
 * records of columns taken from the local stores, and code that picks one of several tables (a
 * photo's link table, a repository's table, a money effect's table). The name is one of the schema's; the cast stays
 * because over a union of tables the typed rows have no shape in common (an insert would have to
 * fit every table at once), so the loops see each table as one of records and the back-end checks
 * the columns.
 */
export function tableByName(name: BackendName) {
  return (supabase as RecordsClient).from(name);
}

/**
 * A row of local columns as a write of one table. Local rows are records (read back from the
 * device's database, extra local columns stripped but JSON columns unchecked), so they become the
 * table's columns here, by name of that table; the back-end checks each value and refuses a column
 * it lacks, which the writers strip and send again.
 */
export function columnsFor<T extends BackendTable>(_table: T, row: Record<string, unknown>): TablesInsert<T> & TablesUpdate<T> {
  return row as TablesInsert<T> & TablesUpdate<T>;
}

export { errorMessage, runInBackground, withNetworkTimeout } from "./network";
