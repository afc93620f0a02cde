// Small back-end actions several pages share: deleting a sale, the platform
// administration reads and the account e-mails.
import { db, isOnline } from "./db";
import { addSaleTombstones } from "./saleTombstones";
import { WEB_SERVICE_URL } from "./config";
import { buildStockAuditRow } from "./auditWrites";
import { writeTogether, type NewRow } from "./repository";
import { errorMessage, runInBackground, supabase } from "./supabase";
import { deleteQueueEntriesFor, queueSyncOperation } from "./syncQueue";
import { pushSyncQueue } from "./syncPush";
import { runsInShell } from "./webService";

export interface ActionResult {
  success: boolean;
  error?: string;
  message?: string;
}

interface SaleLine {
  id?: string;
  source?: string;
  qty?: number;
  quantity?: number;
}

/**
 * Deletes a sale and puts its stock back. The stock goes back through queued
 * relative changes (the back-end's stock procedure), so it is restored on the
 * back-end too, also when offline, and never twice: the sale's own queued writes
 * are dropped so a later push cannot insert it again.
 */
export async function deleteSaleTransaction(transactionId: string, shopId: string): Promise<ActionResult> {
  try {
    const local = await db.transactions.get(transactionId);
    let remote: Record<string, unknown> | null = null;
    if (isOnline()) {
      const { data, error } = await supabase.from("transactions").select("*").eq("id", transactionId).eq("shop_id", shopId).limit(1);
      if (error) return { success: false, error: error.message };
      remote = Array.isArray(data) && data.length ? (data[0] as Record<string, unknown>) : null;
    }
    const onBackend = remote !== null;
    const sale: Record<string, unknown> | null = local ?? remote;
    if (!sale || sale.shop_id !== shopId) {
      await db.transactions.delete(transactionId);
      return { success: true, message: "Transaction removed." };
    }
    if (sale.type !== "sale") return { success: false, error: "Only sale transactions can be deleted" };
    const receipt = (sale.receipt_number as string) || transactionId;

    // The back-end checks that this account may delete the shop's sales; a refusal changes nothing here.
    if (onBackend) {
      const { error } = await supabase.rpc("delete_sale_transaction", { p_shop_id: shopId, p_transaction_id: transactionId });
      if (error) return { success: false, error: error.message };
    }
    // From here on no pull, recovery or queued write brings the sale back to this device.
    await addSaleTombstones([{ id: transactionId, shop_id: shopId }]);
    await deleteQueueEntriesFor("transactions", transactionId);
    if (!onBackend && !isOnline()) {
      // Offline, even a sale never confirmed may have reached the back-end (its answer lost): delete it there too.
      await queueSyncOperation("transactions", "delete", transactionId, { id: transactionId, shop_id: shopId });
    }

    const note = `Transaction ${receipt} deleted. Stock restored.`;
    const lines = Array.isArray(sale.items) ? (sale.items as SaleLine[]) : [];
    for (const line of lines) {
      if (line.source !== "inventory" || !line.id) continue;
      const qty = Number(line.qty ?? line.quantity ?? 0);
      if (!Number.isFinite(qty) || qty === 0) continue;
      const itemId = line.id;
      // The level, its queued delta and the audit row are stored together.
      const restored = await writeTogether(
        ["inventory", "stockAuditLog"],
        async (w) => {
          const item = await w.get("inventory", itemId);
          const previous = Number(item?.stock_level ?? 0);
          await w.delta("inventory", itemId, "stock_delta", qty, { orQueue: true, extra: { shop_id: shopId } });
          const audit = buildStockAuditRow({
            shop_id: shopId,
            inventory_id: itemId,
            item_name: (item?.item_name as string) ?? null,
            barcode: (item?.barcode as string) ?? null,
            previous_stock: previous,
            new_stock: previous + qty,
            reason: note,
            source: "sale_deleted",
          });
          await w.insert("stockAuditLog", audit as NewRow<"stockAuditLog">);
        },
        { push: false },
      );
      if (!restored.ok) console.warn("[POS] Stock restore skipped for a line:", restored.error);
    }
    await db.transactions.delete(transactionId);
    if (isOnline()) runInBackground(`sale-delete-push:${shopId}`, () => pushSyncQueue(shopId));
    return { success: true, message: note };
  } catch (error) {
    return { success: false, error: errorMessage(error) || "Unknown error" };
  }
}

export async function checkAdminStatus(): Promise<{ isAdmin: boolean; isOwner: boolean }> {
  try {
    const { data } = await supabase.auth.getSession();
    const user = data.session?.user;
    if (!user) return { isAdmin: false, isOwner: false };
    const { data: profile, error } = await supabase
      .from("user_profiles")
      .select("is_super_admin,is_platform_owner")
      .eq("id", user.id)
      .maybeSingle();
    if (error || !profile) return { isAdmin: false, isOwner: false };
    const p = profile as { is_super_admin?: boolean; is_platform_owner?: boolean };
    return { isAdmin: p.is_super_admin === true, isOwner: p.is_platform_owner === true };
  } catch {
    return { isAdmin: false, isOwner: false };
  }
}

function fail(error: { message: string } | null): void {
  if (error) throw new Error(error.message);
}

export async function fetchAdminShops(): Promise<{ shops: Record<string, unknown>[] }> {
  const { data, error } = await supabase.from("shops").select("*").order("created_at", { ascending: false });
  fail(error);
  const shops: Record<string, unknown>[] = [];
  for (const shop of (data ?? []) as Record<string, unknown>[]) {
    const members = await supabase
      .from("shop_members")
      .select("*", { count: "exact", head: true })
      .eq("shop_id", shop.id as string);
    let ownerEmail: string | null = null;
    if (shop.owner_user_id) {
      const owner = await supabase
        .from("user_profiles")
        .select("email,full_name")
        .eq("id", shop.owner_user_id as string)
        .maybeSingle();
      ownerEmail = ((owner.data as { email?: string } | null)?.email as string) ?? null;
    }
    shops.push({ ...shop, owner_email: ownerEmail, staff_count: members.count ?? 0, display_name: shop.name });
  }
  return { shops };
}

async function exactCount(table: "shops" | "user_profiles" | "shop_members", since?: string): Promise<number> {
  let query = supabase.from(table).select("*", { count: "exact", head: true });
  if (since) query = query.gte("created_at", since);
  const { count, error } = await query;
  fail(error);
  return count ?? 0;
}

export async function fetchPlatformStats(): Promise<{ totalShops: number; totalUsers: number; totalStaff: number; newThisMonth: number }> {
  const monthStart = new Date();
  monthStart.setDate(1);
  monthStart.setHours(0, 0, 0, 0);
  return {
    totalShops: await exactCount("shops"),
    totalUsers: await exactCount("user_profiles"),
    totalStaff: await exactCount("shop_members"),
    newThisMonth: await exactCount("shops", monthStart.toISOString()),
  };
}

export async function fetchAdminUsers(): Promise<{ users: Record<string, unknown>[] }> {
  const { data, error } = await supabase
    .from("user_profiles")
    .select("id,email,full_name,created_at,is_super_admin,avatar_url")
    .order("created_at", { ascending: false });
  fail(error);
  const users: Record<string, unknown>[] = [];
  for (const user of (data ?? []) as Record<string, unknown>[]) {
    const shops = await supabase
      .from("shop_members")
      .select("shop_id,role")
      .eq("user_id", user.id as string);
    users.push({ ...user, shops: shops.data ?? [], last_sign_in_at: null });
  }
  return { users };
}

const LOG_TYPES: Record<string, string> = { admin: "admin", security: "security", users: "user" };

export async function fetchAdminAuditLog(
  offset: number,
  size: number,
  type?: string,
): Promise<{ logs: Record<string, unknown>[]; count: number; recentUsers: Record<string, unknown>[] }> {
  let query = supabase.from("admin_audit_log").select("*", { count: "exact" }).order("created_at", { ascending: false });
  if (type && LOG_TYPES[type]) query = query.eq("log_type", LOG_TYPES[type]);
  const { data, error, count } = await query.range(offset, offset + size - 1);
  fail(error);
  const since = new Date(Date.now() - 30 * 86_400_000).toISOString();
  const recent = await supabase
    .from("user_profiles")
    .select("id,email,created_at")
    .gte("created_at", since)
    .order("created_at", { ascending: false })
    .limit(20);
  return {
    logs: (data ?? []) as Record<string, unknown>[],
    count: count ?? 0,
    recentUsers: (recent.data ?? []) as Record<string, unknown>[],
  };
}

export async function fetchEmailBranding(): Promise<{ branding: Record<string, unknown> | null }> {
  const { data, error } = await supabase
    .from("platform_email_branding")
    .select("*")
    .order("created_at", { ascending: false })
    .limit(1)
    .single();
  if (error && error.code === "PGRST116") return { branding: null };
  fail(error);
  return { branding: (data as Record<string, unknown>) ?? null };
}

export async function fetchEmailRouting(): Promise<{ routes: Record<string, unknown>[] }> {
  const { data, error } = await supabase.from("platform_email_routing").select("*").order("purpose");
  fail(error);
  return { routes: (data ?? []) as Record<string, unknown>[] };
}

export async function fetchEmailTemplates(): Promise<{ templates: Record<string, unknown>[] }> {
  const { data, error } = await supabase.from("platform_email_templates").select("*").order("purpose");
  fail(error);
  return { templates: (data ?? []) as Record<string, unknown>[] };
}

export async function parseJsonResponse(response: Response): Promise<unknown> {
  const text = await response.text();
  try {
    return JSON.parse(text);
  } catch {
    if (!response.ok || text.trimStart().startsWith("<")) {
      throw new Error(`This feature requires the web dashboard. Please visit ${WEB_SERVICE_URL} for full admin access.`);
    }
    throw new Error("Invalid response from server.");
  }
}

/** Where account e-mails send people back to: never the desktop's local origin. */
export function getSiteUrl(): string {
  if (runsInShell() || typeof window === "undefined") return WEB_SERVICE_URL;
  return window.location.origin;
}

async function accountAction(call: () => Promise<{ error: { message?: string } | null }>, fallback: string): Promise<ActionResult> {
  try {
    const { error } = await call();
    if (error) return { success: false, error: error.message || fallback };
    return { success: true };
  } catch (error) {
    return { success: false, error: errorMessage(error) || fallback };
  }
}

export function sendPasswordReset(email: string): Promise<ActionResult> {
  return accountAction(
    () => supabase.auth.resetPasswordForEmail(email.trim(), { redirectTo: `${getSiteUrl()}/auth/verify?type=recovery` }),
    "Failed to send reset email",
  );
}

export function updateAuthEmail(email: string): Promise<ActionResult> {
  return accountAction(() => supabase.auth.updateUser({ email: email.trim() }), "Failed to update email");
}

export function resendSignupEmail(email: string): Promise<ActionResult> {
  return accountAction(() => supabase.auth.resend({ type: "signup", email: email.trim() }), "Failed to resend email");
}

export function sendMagicLink(email: string): Promise<ActionResult> {
  return accountAction(
    () => supabase.auth.signInWithOtp({ email: email.trim(), options: { emailRedirectTo: `${getSiteUrl()}/login` } }),
    "Failed to send magic link",
  );
}
