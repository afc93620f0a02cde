// Small back-end actions several pages share: deleting a sale, the platform
// roles of the signed-in user and the account e-mails.
import { db, isOnline } from "./db";
import { addSaleTombstones } from "./saleTombstones";
import { WEB_SERVICE_URL } from "./config";
import { buildStockAuditRow } from "./auditWrites";
import { writeTogether, type NewRow } from "./repository";
import { errorMessage, runInBackground, supabase } from "./supabase";
import { deleteQueueEntriesFor, queueSyncOperation } from "./syncQueue";
import { pushSyncQueue } from "./syncPush";
import { runsInShell } from "./webService";
import { stockItemIdOfLine } from "../shared/stockLines";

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
      // Back to the item the sale took it from, whatever the line's own id added to it.
      const itemId = stockItemIdOfLine(line);
      if (!itemId) continue;
      const qty = Number(line.qty ?? line.quantity ?? 0);
      if (!Number.isFinite(qty) || qty === 0) continue;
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

/** The reset link leads to the account pages' recovery step unless the caller names another address. */
export function sendPasswordReset(email: string, redirectTo = `${getSiteUrl()}/auth/verify?type=recovery`): Promise<ActionResult> {
  return accountAction(() => supabase.auth.resetPasswordForEmail(email.trim(), { redirectTo }), "Failed to send reset email");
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
