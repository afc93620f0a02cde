// What sign-in, settings and the locks need from the data layer, gathered in one
// place. The account actions, the web-service calls and the sync entry points
// below are small local versions until the data layer's own ones are merged.
import { supabase, errorMessage } from "../data/supabase";
import { WEB_SERVICE_URL } from "../data/config";
import { isNative } from "../shell/edition";

export interface ActionResult {
  success: boolean;
  error?: string;
  message?: string;
}

export interface AdminStatus {
  isAdmin: boolean;
  isOwner: boolean;
}

/** Platform roles of the signed-in user, as the back-end's profile row says (row rules decide what it shows). */
export async function checkAdminStatus(): Promise<AdminStatus> {
  try {
    const { data } = await supabase.auth.getSession();
    const user = data.session?.user;
    if (!user) return { isAdmin: false, isOwner: false };
    const { data: row, error } = await supabase.from("user_profiles").select("*").eq("id", user.id).maybeSingle();
    if (error || !row) return { isAdmin: false, isOwner: false };
    const profile = row as Record<string, unknown>;
    return { isAdmin: profile.is_super_admin === true, isOwner: profile.is_platform_owner === true };
  } catch {
    return { isAdmin: false, isOwner: false };
  }
}

export function getSiteUrl(): string {
  if (isNative()) return WEB_SERVICE_URL;
  return typeof window === "undefined" ? WEB_SERVICE_URL : window.location.origin;
}

async function action(run: () => Promise<{ error: { message?: string } | null }>, fallback: string): Promise<ActionResult> {
  try {
    const { error } = await run();
    if (error) return { success: false, error: error.message || fallback };
    return { success: true };
  } catch (error) {
    return { success: false, error: errorMessage(error) || fallback };
  }
}

export function sendMagicLink(email: string): Promise<ActionResult> {
  return action(
    () => supabase.auth.signInWithOtp({ email: email.trim(), options: { emailRedirectTo: `${getSiteUrl()}/login` } }),
    "Failed to send magic link",
  );
}

export function resendSignupEmail(email: string): Promise<ActionResult> {
  return action(() => supabase.auth.resend({ type: "signup", email: email.trim() }), "Failed to resend email");
}

export function sendPasswordReset(email: string): Promise<ActionResult> {
  return action(
    () => supabase.auth.resetPasswordForEmail(email.trim(), { redirectTo: `${getSiteUrl()}/auth/verify?type=recovery` }),
    "Failed to send reset email",
  );
}

function apiBaseUrl(): string {
  if (isNative() || typeof window === "undefined") return WEB_SERVICE_URL;
  return window.location.origin;
}

async function apiHeaders(): Promise<Record<string, string>> {
  const headers: Record<string, string> = { "Content-Type": "application/json" };
  try {
    const { data } = await supabase.auth.getSession();
    const token = data.session?.access_token;
    if (token) headers.Authorization = `Bearer ${token}`;
  } catch {
    // without a session the server answers for an anonymous caller
  }
  return headers;
}

export interface CreatedShop {
  id: string;
  name?: string;
  [key: string]: unknown;
}

/**
 * Creates a shop through the web service. The owner is whoever the bearer token
 * names; no user id travels in the body for the server to trust.
 */
export async function postCreateShopApi(
  shopName: string,
  businessType: string,
): Promise<{ ok: boolean; shop?: CreatedShop; error?: string; status?: number }> {
  try {
    const response = await fetch(`${apiBaseUrl()}/api/create-shop`, {
      method: "POST",
      headers: await apiHeaders(),
      body: JSON.stringify({ shopName, businessType }),
    });
    const body = (await response.json().catch(() => null)) as { shop?: CreatedShop; error?: string } | null;
    if (!response.ok) return { ok: false, error: body?.error || `Server error ${response.status}`, status: response.status };
    if (!body?.shop?.id) return { ok: false, error: "Invalid response from server", status: response.status };
    return { ok: true, shop: body.shop, status: response.status };
  } catch (error) {
    return { ok: false, error: errorMessage(error) || "Network error" };
  }
}

export async function getUnreadMailCount(shopId: string): Promise<number> {
  if (!shopId) return 0;
  try {
    const response = await fetch(`${apiBaseUrl()}/api/mailbox`, {
      method: "POST",
      headers: await apiHeaders(),
      body: JSON.stringify({ action: "unreadCount", shopId }),
    });
    if (!response.ok) return 0;
    const body = (await response.json().catch(() => null)) as { count?: unknown } | null;
    return typeof body?.count === "number" ? body.count : 0;
  } catch {
    return 0;
  }
}

// Sync entry points: the first load of a shop's rows and its background sync.
export async function seedShopData(shopId: string): Promise<void> {
  console.log("[AuthProvider] seeding shop", shopId);
}

export function startShopSync(shopId: string): () => void {
  console.log("[AuthProvider] sync started for", shopId);
  return () => undefined;
}

export function prefetchShopData(_shopId: string): void {}

export function scheduleShopDataRefresh(_shopId: string): void {}

export const APP_UNLOCKED_EVENT = "halvorine-app-unlocked";
export const STAFF_UNLOCKED_EVENT = "halvorine-staff-unlocked";

export function notifyAppUnlocked(): void {
  window.dispatchEvent(new CustomEvent(APP_UNLOCKED_EVENT));
}

export function notifyStaffUnlocked(): void {
  window.dispatchEvent(new CustomEvent(STAFF_UNLOCKED_EVENT));
}

export const STRIPPED_SETTING_PREFIX = "halvorine-pos-shop-setting-";

/** Values of the settings columns that the back-end refused, kept on this device for one shop. */
export function readStrippedShopSettings(shopId: string): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  try {
    const prefix = `${STRIPPED_SETTING_PREFIX}${shopId}:`;
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i);
      if (!key || !key.startsWith(prefix)) continue;
      try {
        out[key.slice(prefix.length)] = JSON.parse(localStorage.getItem(key) ?? "null");
      } catch {
        // unreadable entry: skipped
      }
    }
  } catch {
    // no storage
  }
  return out;
}
