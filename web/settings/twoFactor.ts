// The Account tab's two-factor sign-in: the user's TOTP factor, its enrolment and removal.
// No recovery codes are offered: no sign-in path accepts them.
import { challengeFactor, enrolTotpFactor, listTotpFactors, unenrolFactor, verifyFactor } from "../auth/authService";
import { NO_ANSWER_READ_MESSAGE, shownBackendError } from "../data/backendErrors";
import { fail, ok, type Result } from "../shared/result";

export type TwoFactorState = { kind: "enabled"; factorId: string } | { kind: "incomplete"; factorId: string } | { kind: "off" };

export async function readTwoFactor(): Promise<TwoFactorState> {
  const { data, error } = await listTotpFactors();
  if (error) throw new Error(shownBackendError(error, "Could not read the two-factor settings.", NO_ANSWER_READ_MESSAGE));
  const totp = data?.all.filter((f) => f.factor_type === "totp") ?? [];
  const verified = totp.find((f) => f.status === "verified");
  if (verified) return { kind: "enabled", factorId: verified.id };
  const pending = totp.find((f) => f.status === "unverified");
  return pending ? { kind: "incomplete", factorId: pending.id } : { kind: "off" };
}

export interface Enrolment {
  factorId: string;
  uri: string;
  secret: string;
}

export async function startEnrolment(): Promise<{ enrolment?: Enrolment; error?: string }> {
  const { data, error } = await enrolTotpFactor("Halvorine POS Authenticator");
  if (error || !data) return { error: shownBackendError(error, "Failed to start 2FA enrollment.") };
  return { enrolment: { factorId: data.id, uri: data.totp.uri, secret: data.totp.secret } };
}

export async function confirmEnrolment(factorId: string, code: string): Promise<Result<string>> {
  if (!/^\d{6}$/.test(code)) return fail("Please enter the 6-digit code from your authenticator app.");
  const challenge = await challengeFactor(factorId);
  if (challenge.error || !challenge.data) return fail(shownBackendError(challenge.error, "Invalid code. Please try again."));
  const verified = await verifyFactor(factorId, challenge.data.id, code);
  if (verified.error) return fail(shownBackendError(verified.error, "Invalid code. Please try again."));
  return ok("Two-factor authentication enabled successfully!");
}

export async function removeFactor(factorId: string | null, success: string, failure: string): Promise<Result<string>> {
  if (!factorId) return fail("No 2FA factor found.");
  const { error } = await unenrolFactor(factorId);
  return error ? fail(shownBackendError(error, failure)) : ok(success);
}
