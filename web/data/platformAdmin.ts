// The platform administration reads and writes. These tables live only on the back-end (no copy on
// the device, nothing queued): the console works online, and the back-end's row security lets only
// platform administrators read or change them. A write that reaches no row counts as refused.
import { ADMIN_TEST_EMAIL, BACKEND_URL, SUPPORT_EMAIL, WEB_SERVICE_URL } from "./config";
import type { Tables, TablesInsert } from "./rows";
import { queueEmailForSend } from "./emailQueue";
import { supabase } from "./supabase";
import { attempt, fail, ok, type Result } from "../shared/result";

export type ShopRow = Tables<"shops">;
export type AuditRow = Tables<"admin_audit_log">;
export type BrandingRow = Tables<"platform_email_branding">;
export type RoutingRow = Tables<"platform_email_routing">;
export type TemplateRow = Tables<"platform_email_templates">;

export interface AdminShop extends ShopRow {
  display_name: string;
  owner_email: string | null;
  staff_count: number;
}

export interface AdminUser {
  id: string;
  email: string | null;
  full_name: string | null;
  created_at: string;
  is_super_admin: boolean;
  is_platform_owner: boolean;
  shop_count: number;
  last_sign_in_at: string | null;
}

export interface PlatformStats {
  totalShops: number;
  totalUsers: number;
  totalStaff: number;
  newThisMonth: number;
}

export interface RecentUser {
  id: string;
  email: string | null;
  created_at: string;
  last_sign_in_at: string | null;
}

export interface AuditPage {
  logs: AuditRow[];
  count: number;
  recentUsers: RecentUser[];
}

/** The addresses the console shows and builds e-mails with: the back-end, the product and its support. */
export const PLATFORM_ADDRESSES = {
  backend: BACKEND_URL,
  product: WEB_SERVICE_URL,
  support: SUPPORT_EMAIL,
  testRecipient: ADMIN_TEST_EMAIL,
} as const;

function check(error: { message: string } | null): void {
  if (error) throw new Error(error.message);
}

/** A write that the row rules let through touches its row; one that reaches nothing was refused. */
function touched(data: unknown[] | null, refused: string): void {
  if (!data || data.length === 0) throw new Error(refused);
}

/** A map that a platform-administrator procedure answers, keeping the entries of the expected kind. */
async function adminMap<T>(procedure: "admin_staff_counts" | "admin_last_sign_ins", kind: "number" | "string"): Promise<Record<string, T>> {
  const { data, error } = await supabase.rpc(procedure);
  check(error);
  const map: Record<string, T> = {};
  if (data && typeof data === "object" && !Array.isArray(data)) {
    for (const [key, value] of Object.entries(data)) if (typeof value === kind) map[key] = value as T;
  }
  return map;
}

/** Each shop's active staff, by shop id; the back-end answers only platform administrators. */
const staffCounts = () => adminMap<number>("admin_staff_counts", "number");

export function fetchAdminShops(): Promise<Result<AdminShop[]>> {
  return attempt(async () => {
    const { data, error } = await supabase.from("shops").select("*").order("created_at", { ascending: false });
    check(error);
    const shops = data ?? [];
    const staff = await staffCounts();
    const ownerIds = [...new Set(shops.map((s) => s.owner_user_id).filter((id): id is string => !!id))];
    const owners = new Map<string, string | null>();
    if (ownerIds.length) {
      const profiles = await supabase.from("user_profiles").select("id,email").in("id", ownerIds);
      check(profiles.error);
      for (const p of profiles.data ?? []) owners.set(p.id, p.email);
    }
    return shops.map((shop) => ({
      ...shop,
      display_name: shop.name,
      owner_email: shop.owner_user_id ? (owners.get(shop.owner_user_id) ?? null) : null,
      staff_count: staff[shop.id] ?? 0,
    }));
  }, "Failed to load data");
}

async function exactCount(table: "shops" | "user_profiles" | "shop_members", since?: string): Promise<number> {
  let query = supabase.from(table).select("*", { count: "exact", head: true });
  if (since) query = query.gte("created_at", since);
  const { count, error } = await query;
  check(error);
  return count ?? 0;
}

export function fetchPlatformStats(now = new Date()): Promise<Result<PlatformStats>> {
  return attempt(async () => {
    const monthStart = new Date(now.getFullYear(), now.getMonth(), 1).toISOString();
    const [totalShops, totalUsers, staff, newThisMonth] = await Promise.all([
      exactCount("shops"),
      exactCount("user_profiles"),
      staffCounts(),
      exactCount("shops", monthStart),
    ]);
    const totalStaff = Object.values(staff).reduce((sum, n) => sum + n, 0);
    return { totalShops, totalUsers, totalStaff, newThisMonth };
  }, "Failed to load data");
}

/** When each user last signed in, by user id; the back-end answers only platform administrators. */
const lastSignIns = () => adminMap<string>("admin_last_sign_ins", "string");

export function fetchAdminUsers(): Promise<Result<AdminUser[]>> {
  return attempt(async () => {
    const { data, error } = await supabase
      .from("user_profiles")
      .select("id,email,full_name,created_at,is_super_admin,is_platform_owner")
      .order("created_at", { ascending: false });
    check(error);
    const [members, signIns] = await Promise.all([supabase.from("shop_members").select("user_id"), lastSignIns()]);
    check(members.error);
    const shops = new Map<string, number>();
    for (const m of members.data ?? []) shops.set(m.user_id, (shops.get(m.user_id) ?? 0) + 1);
    return (data ?? []).map((u) => ({ ...u, shop_count: shops.get(u.id) ?? 0, last_sign_in_at: signIns[u.id] ?? null }));
  }, "Failed to load users");
}

const LOG_TYPES: Record<string, string> = { admin: "admin", security: "security", users: "user" };

export function fetchAdminAuditLog(offset: number, size: number, type: string, now = Date.now()): Promise<Result<AuditPage>> {
  return attempt(async () => {
    let query = supabase.from("admin_audit_log").select("*", { count: "exact" }).order("created_at", { ascending: false });
    if (LOG_TYPES[type]) query = query.eq("log_type", LOG_TYPES[type]);
    const { data, error, count } = await query.range(offset, offset + size - 1);
    check(error);
    const since = new Date(now - 30 * 86_400_000).toISOString();
    const recent = await supabase
      .from("user_profiles")
      .select("id,email,created_at")
      .gte("created_at", since)
      .order("created_at", { ascending: false })
      .limit(20);
    check(recent.error);
    const signIns = await lastSignIns();
    const recentUsers = (recent.data ?? []).map((u) => ({ ...u, last_sign_in_at: signIns[u.id] ?? null }));
    return { logs: data ?? [], count: count ?? 0, recentUsers };
  });
}

export function fetchEmailBranding(): Promise<Result<BrandingRow | null>> {
  return attempt(async () => {
    const { data, error } = await supabase
      .from("platform_email_branding")
      .select("*")
      .order("created_at", { ascending: false })
      .limit(1)
      .maybeSingle();
    check(error);
    return data ?? null;
  }, "Failed to load branding");
}

export function fetchEmailRouting(): Promise<Result<RoutingRow[]>> {
  return attempt(async () => {
    const { data, error } = await supabase.from("platform_email_routing").select("*").order("purpose");
    check(error);
    return data ?? [];
  }, "Failed to load routing");
}

export function fetchEmailTemplates(): Promise<Result<TemplateRow[]>> {
  return attempt(async () => {
    const { data, error } = await supabase.from("platform_email_templates").select("*").order("purpose");
    check(error);
    return data ?? [];
  }, "Failed to load templates");
}

export function updateShop(id: string, change: { name: string; shop_type: string }): Promise<Result> {
  return attempt(async () => {
    const { data, error } = await supabase
      .from("shops")
      .update({ name: change.name, shop_type: change.shop_type, updated_at: new Date().toISOString() })
      .eq("id", id)
      .select("id");
    check(error);
    touched(data, "Failed to update shop.");
  }, "Failed to update shop.");
}

export function setSuperAdmin(userId: string, value: boolean): Promise<Result> {
  return attempt(async () => {
    const { data, error } = await supabase.from("user_profiles").update({ is_super_admin: value }).eq("id", userId).select("id");
    check(error);
    touched(data, "Failed to update user.");
  }, "Failed to update user.");
}

export type BrandingRecord = Omit<TablesInsert<"platform_email_branding">, "created_at">;

/** Stores the whole branding record: the stored row when there is one, else a new one. */
export function saveEmailBranding(record: BrandingRecord): Promise<Result<BrandingRow>> {
  return attempt(async () => {
    const { data, error } = await supabase
      .from("platform_email_branding")
      .upsert({ ...record, updated_at: new Date().toISOString() })
      .select("*");
    check(error);
    touched(data, "Failed to save.");
    return data![0];
  }, "Failed to save.");
}

export type RouteRecord = Pick<RoutingRow, "purpose" | "email_address" | "is_active" | "label" | "description">;

/** Stores the routes one after another; the first that fails stops the rest and is the answer. */
export async function saveEmailRoutes(routes: RouteRecord[]): Promise<Result> {
  for (const route of routes) {
    const saved = await attempt(async () => {
      const { data, error } = await supabase
        .from("platform_email_routing")
        .upsert({ ...route, updated_at: new Date().toISOString() }, { onConflict: "purpose" })
        .select("purpose");
      check(error);
      touched(data, "Failed to save.");
    }, "Failed to save.");
    if (!saved.ok) return saved;
  }
  return ok();
}

export interface NewTemplate {
  purpose: string;
  label: string;
  subject: string;
  body: string;
  variables: string[];
}

export function createEmailTemplate(t: NewTemplate): Promise<Result> {
  return attempt(async () => {
    const { data, error } = await supabase
      .from("platform_email_templates")
      .insert({ purpose: t.purpose, label: t.label, subject: t.subject, body: t.body, variables: t.variables, is_active: true })
      .select("id");
    check(error);
    touched(data, "Failed to save.");
  }, "Failed to save.");
}

export function updateEmailTemplate(id: string, change: { subject: string; body: string; is_active: boolean }): Promise<Result> {
  return attempt(async () => {
    const { data, error } = await supabase
      .from("platform_email_templates")
      .update({ ...change, updated_at: new Date().toISOString() })
      .eq("id", id)
      .select("id");
    check(error);
    touched(data, "Failed to save.");
  }, "Failed to save.");
}

/** Puts a test e-mail into the device's outgoing queue; it goes out when online. */
export function queueTestEmail(to: string, subject: string, html: string): Promise<Result> {
  if (!to) return Promise.resolve(fail("No test recipient is configured."));
  return attempt(() => queueEmailForSend({ to, subject, html, purpose: "test" }), "Failed to queue the test email.");
}
