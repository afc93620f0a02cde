// Whether a session may open the application: a user with a verified second
// factor must have completed it (assurance level "aal2") first. Works on the
// stored record alone, so a session restored offline is held to the same rule.
import { readStored } from "../shared/storage";

/** Whether the session outlives the browser ("Keep me signed in"); on unless turned off. */
export const KEEP_SIGNED_IN_KEY = "halvorine-pos-keep-signed-in";

export function keepSignedIn(): boolean {
  return readStored("local", KEEP_SIGNED_IN_KEY) !== "false";
}

export interface SessionUser {
  id: string;
  email?: string | null;
  factors?: { factor_type?: string; status?: string }[] | null;
  user_metadata?: Record<string, unknown>;
}

export interface SessionLike {
  access_token?: string | null;
  user?: SessionUser | null;
}

function base64UrlDecode(part: string): string {
  const b64 = part.replace(/-/g, "+").replace(/_/g, "/");
  const padded = b64 + "=".repeat((4 - (b64.length % 4)) % 4);
  const binary = atob(padded);
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  return new TextDecoder().decode(bytes);
}

/** The `aal` claim of an access token, or null when it cannot be read. */
function tokenAssuranceLevel(token: string | null | undefined): string | null {
  if (!token) return null;
  const parts = token.split(".");
  if (parts.length < 2) return null;
  try {
    const claims = JSON.parse(base64UrlDecode(parts[1])) as { aal?: unknown };
    return typeof claims.aal === "string" ? claims.aal : null;
  } catch {
    return null;
  }
}

export function hasVerifiedTotp(user: SessionUser | null | undefined): boolean {
  return (user?.factors ?? []).some((f) => f?.factor_type === "totp" && f?.status === "verified");
}

/** True when the session belongs to a user who still owes the second factor. */
export function needsSecondFactor(session: SessionLike | null | undefined): boolean {
  if (!session?.user) return false;
  if (!hasVerifiedTotp(session.user)) return false;
  return tokenAssuranceLevel(session.access_token) !== "aal2";
}

/** The stored session record of the back-end client (a key "sb-…-auth-token"), if any. */
export function findStoredSession(keys: string[], read: (key: string) => string | null): SessionLike | null {
  for (const key of keys) {
    if (!key.startsWith("sb-") || !key.endsWith("-auth-token")) continue;
    try {
      const parsed = JSON.parse(read(key) ?? "null") as (SessionLike & { session?: SessionLike }) | null;
      if (!parsed) continue;
      if (parsed.user?.id) return parsed;
      if (parsed.session?.user?.id) return parsed.session;
    } catch {
      // unreadable: try the next key
    }
  }
  return null;
}
