// Settings → Account: the signed-in user's password change (which names the current password)
// and the shop's director password, kept as a bcrypt hash in the settings row.
import bcrypt from "bcryptjs";
import { changePassword, signInWithPassword } from "../auth/authService";
import { updateAuthEmail } from "../data/backendActions";
import { shownBackendError } from "../data/backendErrors";
import { nowIso, remoteTable } from "../data/storage";
import { fail, ok, type Result } from "../shared/result";
import { saveSettingsColumns } from "./securitySettings";

/** A sentence either way: what was done, or what to do. */
export type Outcome = Result<string>;

export async function changeAccountPassword(current: string, next: string, confirm: string): Promise<Outcome> {
  if (!current) return fail("Enter your current password.");
  if (next.length < 6) return fail("Password must be at least 6 characters.");
  if (next !== confirm) return fail("Passwords do not match.");
  try {
    const { error } = await changePassword(current, next);
    if (!error) return ok("Password updated successfully.");
    const code = (error as { code?: string }).code;
    if (code === "current_password_mismatch") return fail("Current password is incorrect.");
    return fail(shownBackendError(error, "Password update failed."));
  } catch (err) {
    return fail(shownBackendError(err, "Password update failed."));
  }
}

const DIRECTOR_COST = 10;

export function isDirectorPasswordSet(stored: unknown): boolean {
  return typeof stored === "string" && /^\$2[aby]\$/.test(stored);
}

/** Checks an entered director password against the shop's stored hash (Reports, deletions). */
export async function verifyDirectorPassword(entered: string, stored: unknown): Promise<boolean> {
  return isDirectorPasswordSet(stored) && (await bcrypt.compare(entered, stored as string));
}

/** Sets the director password, or changes it when one is stored (the current one is checked first). */
export async function saveDirectorPassword(
  shopId: string,
  stored: unknown,
  next: string,
  confirm: string,
  current?: string,
): Promise<Outcome> {
  const changing = isDirectorPasswordSet(stored);
  if (changing && !(await verifyDirectorPassword(current ?? "", stored))) return fail("Current password is incorrect.");
  if (next.length < 4) return fail(changing ? "New password must be at least 4 characters." : "Password must be at least 4 characters.");
  if (next !== confirm) return fail("Passwords do not match.");
  const hash = await bcrypt.hash(next, DIRECTOR_COST);
  const saved = await saveSettingsColumns(shopId, { director_password: hash });
  if (!saved.ok) return fail(saved.error ?? "Could not save the director password.");
  return ok(changing ? "Director password updated." : "Director password set.");
}

const RESET_ALPHABET = "0123456789abcdefghijklmnopqrstuvwxyz";

/** Eight characters of 0–9 and a–z from the secure random source, without modulo bias. */
export function randomDirectorPassword(random: (into: Uint8Array<ArrayBuffer>) => Uint8Array = (b) => crypto.getRandomValues(b)): string {
  const limit = 256 - (256 % RESET_ALPHABET.length);
  let out = "";
  while (out.length < 8) {
    for (const byte of random(new Uint8Array(16))) {
      if (byte < limit && out.length < 8) out += RESET_ALPHABET[byte % RESET_ALPHABET.length];
    }
  }
  return out;
}

/**
 * "Forgot password?": the account's own login password proves who asks; then a new director
 * password is drawn, stored as a hash, and shown once.
 */
export async function resetDirectorPassword(shopId: string, email: string | null | undefined, mainPassword: string): Promise<Outcome> {
  if (!mainPassword) return fail("Enter your main login password to confirm identity.");
  const denied: Outcome = fail("Main password incorrect. Cannot reset director password.");
  if (!email) return denied;
  try {
    const { error } = await signInWithPassword(email, mainPassword);
    if (error) return denied;
  } catch {
    return denied;
  }
  const fresh = randomDirectorPassword();
  const saved = await saveSettingsColumns(shopId, { director_password: await bcrypt.hash(fresh, DIRECTOR_COST) });
  if (!saved.ok) return fail(saved.error ?? "Could not save the director password.");
  return ok(`Director password has been reset to: ${fresh} — please change it immediately.`);
}

/** Starts a change of the login e-mail; both addresses receive a confirmation link. */
export async function changeAccountEmail(user: { id: string; email?: string | null } | null, next: string): Promise<Outcome> {
  const email = next.trim();
  if (!email.includes("@")) return fail("Please enter a valid email address.");
  if (email.toLowerCase() === (user?.email ?? "").toLowerCase()) return fail("New email is the same as current email.");
  if (!user) return fail("Not authenticated.");
  try {
    const r = await updateAuthEmail(email);
    if (!r.success) return fail(shownBackendError(r.error, "Failed to update email."));
    await remoteTable("user_profiles").update({ email, updated_at: nowIso() }).eq("id", user.id);
    return ok(`Confirmation emails sent. Check both ${user.email ?? ""} and ${email} for the confirmation links.`);
  } catch (err) {
    return fail(shownBackendError(err, "Failed to send confirmation email."));
  }
}
