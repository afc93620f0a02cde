// The sign-in flows' calls to the back-end's sign-in service and the few
// account rows they read or write, so that the pages and the provider hold no
// back-end calls of their own.
import {
  backendAuth,
  remoteTable,
  repositories,
  setRealtimeToken,
  type AuthChangeEvent,
  type EmailOtpType,
  type Session,
} from "../data/storage";
import { getSiteUrl } from "../data/backendActions";

export type { AuthChangeEvent, EmailOtpType, Session };

export function getSession() {
  return backendAuth.getSession();
}

export function onAuthStateChange(listener: (event: AuthChangeEvent, session: Session | null) => void) {
  return backendAuth.onAuthStateChange(listener);
}

export function exchangeCodeForSession(code: string) {
  return backendAuth.exchangeCodeForSession(code);
}

export function verifyEmailOtp(tokenHash: string, type: EmailOtpType) {
  return backendAuth.verifyOtp({ token_hash: tokenHash, type });
}

export function signInWithPassword(email: string, password: string) {
  return backendAuth.signInWithPassword({ email, password });
}

export function signUpWithPassword(email: string, password: string, emailRedirectTo: string) {
  return backendAuth.signUp({ email, password, options: { emailRedirectTo } });
}

export function updatePassword(password: string) {
  return backendAuth.updateUser({ password });
}

/** A signed-in user's password change: the back-end checks the current password first. */
export function changePassword(currentPassword: string, password: string) {
  return backendAuth.updateUser({ password, current_password: currentPassword });
}

export function signOutOfBackend() {
  return backendAuth.signOut();
}

/** Drops the client's in-memory session without asking the back-end (offline sign-out). */
// With no session stored, a local sign-out needs no network: the client drops what it holds and tells its listeners.
export async function forgetClientSession(): Promise<void> {
  try {
    await backendAuth.signOut({ scope: "local" });
  } catch {
    // the stored session is gone already
  }
}

export function listTotpFactors() {
  return backendAuth.mfa.listFactors();
}

export function enrolTotpFactor(friendlyName: string) {
  return backendAuth.mfa.enroll({ factorType: "totp", friendlyName });
}

export function unenrolFactor(factorId: string) {
  return backendAuth.mfa.unenroll({ factorId });
}

export function challengeFactor(factorId: string) {
  return backendAuth.mfa.challenge({ factorId });
}

export async function verifyFactor(factorId: string, challengeId: string, code: string) {
  const answer = await backendAuth.mfa.verify({ factorId, challengeId, code });
  if (!answer.error && answer.data?.access_token) setRealtimeToken(answer.data.access_token);
  return answer;
}

/** How many shops the user belongs to (0 when the count cannot be read). */
export async function countShopMemberships(userId: string): Promise<number> {
  const { count } = await remoteTable("shop_members").select("id", { count: "exact", head: true }).eq("user_id", userId);
  return count ?? 0;
}

/** Remembers the shop the user works in on their profile. */
export async function rememberActiveShop(userId: string, shopId: string): Promise<void> {
  await remoteTable("user_profiles").update({ active_shop_id: shopId }).eq("id", userId);
}

export interface NewStaffMember {
  shop_id: string;
  first_name: string;
  last_name: string;
  email: string | null;
  role: string;
  pin_code_hash: string;
}

/** Adds an active staff member to the shop on the back-end; the error's message when refused. */
export async function addStaffMember(member: NewStaffMember): Promise<string | null> {
  const { error } = await repositories.staff.remote().insert({ ...member, is_active: true });
  return error ? error.message || "Failed to invite staff member." : null;
}

/** The names the shops' settings give them, by shop id (shops without a name are left out). */
export async function shopNamesById(shopIds: string[]): Promise<Record<string, string>> {
  const { data } = await repositories.shopSettings.remote().select("shop_id, shop_name").in("shop_id", shopIds);
  const out: Record<string, string> = {};
  for (const row of data ?? []) {
    if (row.shop_name && row.shop_name.trim()) out[row.shop_id] = row.shop_name.trim();
  }
  return out;
}

export type LinkableProvider = "google" | "azure";

/**
 * The provider's address for linking it to the signed-in account. The provider sends the user back
 * to the web site's settings page (getSiteUrl), never to the desktop program's local origin.
 */
export async function providerLinkUrl(provider: LinkableProvider): Promise<{ url?: string; error?: string }> {
  const { data, error } = await backendAuth.linkIdentity({
    provider,
    options: {
      redirectTo: `${getSiteUrl()}/settings`,
      skipBrowserRedirect: true,
      queryParams: { prompt: "select_account" },
      scopes: provider === "azure" ? "openid profile email" : undefined,
    },
  });
  if (error) return { error: error.message };
  return data?.url ? { url: data.url } : { error: "Linking failed." };
}

/** The signed-in user's sign-in identities (provider and e-mail). */
export async function userIdentities(): Promise<{ provider: string; email: string | null }[]> {
  const { data } = await backendAuth.getUser();
  return (data.user?.identities ?? []).map((i) => ({
    provider: i.provider,
    email: typeof i.identity_data?.email === "string" ? i.identity_data.email : null,
  }));
}

/**
 * Removes a sign-in provider from the signed-in account. Refused unless the account keeps an
 * e-mail/password sign-in, so that no one can unlink their way out of their own account.
 */
export async function unlinkProviderIdentity(provider: LinkableProvider): Promise<{ error?: string; notFound?: boolean }> {
  const { data, error } = await backendAuth.getUserIdentities();
  if (error) return { error: error.message };
  const identities = data?.identities ?? [];
  if (!identities.some((i) => i.provider === "email"))
    return { error: "You must have an email/password login before unlinking all OAuth providers." };
  const identity = identities.find((i) => i.provider === provider);
  if (!identity) return { notFound: true };
  const r = await backendAuth.unlinkIdentity(identity);
  return r.error ? { error: r.error.message } : {};
}
