// Signing the data layer's one client in and out as the fixture's users.
import { inject } from "vitest";
import { db } from "../db";
import { supabase } from "./storage";
import type { BackendUser } from "./backendGlobalSetup";

export function backendFixture() {
  return inject("backend");
}

export async function signIn(user: BackendUser): Promise<void> {
  await supabase.auth.signOut().catch(() => undefined);
  const { error } = await supabase.auth.signInWithPassword({ email: user.email, password: user.password });
  if (error) throw new Error(`sign-in failed: ${error.message}`);
}

/** Reads one back-end row as the signed-in user (null when there is none). */
export async function backendRow(table: string, id: string): Promise<Record<string, unknown> | null> {
  const { data, error } = await supabase.from(table).select("*").eq("id", id).limit(1);
  if (error) throw new Error(error.message);
  return (data?.[0] as Record<string, unknown>) ?? null;
}

export async function seedBackend(table: string, rows: Record<string, unknown>[]): Promise<void> {
  const { error } = await supabase.from(table).insert(rows);
  if (error) throw new Error(`seed ${table}: ${error.message}`);
}

/** Deletes rows a test seeded, so tests that read the same shop later see only their own. */
export async function removeFromBackend(table: string, ids: string[]): Promise<void> {
  const { error } = await supabase.from(table).delete().in("id", ids);
  if (error) throw new Error(`remove ${table}: ${error.message}`);
}

/** Each test starts signed in as `user` (or whom the function names once the fixture exists) with an empty local database and quiet sync logs. */
export function freshDeviceEachTest(user: BackendUser | (() => BackendUser)): void {
  beforeEach(async () => {
    vi.spyOn(console, "log").mockImplementation(() => undefined);
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    await Promise.all(db.tables.map((t) => t.clear()));
    await signIn(typeof user === "function" ? user() : user);
  });
  afterEach(() => vi.restoreAllMocks());
}

/** Runs `work` with the browser offline, as a till whose network is gone. */
export async function whileOffline<T>(work: () => Promise<T>): Promise<T> {
  const onLine = vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  try {
    return await work();
  } finally {
    onLine.mockRestore();
  }
}

/** Runs `work` with the network up but the back-end not answering: every request to it fails as a dropped connection. */
export async function whileBackendSilent<T>(work: () => Promise<T>): Promise<T> {
  const real = globalThis.fetch;
  const silent = vi.spyOn(globalThis, "fetch").mockImplementation(() => Promise.reject(new TypeError("Failed to fetch")));
  try {
    return await work();
  } finally {
    silent.mockRestore();
    globalThis.fetch = real;
  }
}
