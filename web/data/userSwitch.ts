// Handing the device to a different user without destroying unsent work.
import { clearLocalDatabase, db, isOnline, SHOP_STORES, SYNCED_STORES } from "./db";
import { errorMessage } from "./supabase";
import { pushSyncWithRetryNow } from "./syncPush";
import { keepWorkOf } from "./keptWork";
import { forgetTillNumbers } from "./tillNumber";

export const KEPT_UNSENT_MESSAGE =
  "Unsent changes of the previous account are kept on this device until they are sent. Sign in with that account again to send them.";

export interface UserSwitchResult {
  /** True when nothing was unsent and the whole database was cleared. */
  cleared: boolean;
  /** Shops whose rows were kept because they hold unsent work. */
  keptShops: string[];
  /** What to tell the user, when something was kept. */
  message?: string;
}

async function shopsWithUnsentWork(): Promise<{ shops: Set<string>; any: boolean }> {
  const shops = new Set<string>();
  let any = false;
  for (const entry of await db.syncQueue.toArray()) {
    any = true;
    const shop = entry.shop_id || (typeof entry.payload?.shop_id === "string" ? (entry.payload.shop_id as string) : "");
    if (shop) shops.add(shop);
  }
  for (const store of SYNCED_STORES) {
    if (store === "repairDrafts") continue;
    const table = db.table(store);
    const pending = table.schema.idxByName._syncStatus
      ? await table.where("_syncStatus").equals("pending").toArray()
      : await table.filter((r: { _syncStatus?: string }) => r._syncStatus === "pending").toArray();
    for (const row of pending) {
      any = true;
      if (typeof row.shop_id === "string") shops.add(row.shop_id);
    }
  }
  for (const photo of await db.pendingPhotos.toArray()) {
    any = true;
    shops.add(photo.shop_id);
  }
  for (const mail of await db.emailQueue.toArray()) {
    if (mail.sent_at || mail.attempts >= 5) continue;
    any = true;
    if (mail.shop_id) shops.add(mail.shop_id);
  }
  return { shops, any };
}

/**
 * Called when a different user signs in on this device. Pushes what it can;
 * when unsent work remains, the shops holding it keep their rows (and the queue
 * stays) until they are pushed, and the rest is cleared.
 */
export async function clearLocalDatabaseForNewUser(): Promise<UserSwitchResult> {
  try {
    // Work kept for an account earlier gets one try under the account now signed in.
    await keepWorkOf([], null);
    if (isOnline()) await pushSyncWithRetryNow(2, 500);
    const { shops, any } = await shopsWithUnsentWork();
    if (!any) {
      await clearLocalDatabase();
      forgetTillNumbers();
      return { cleared: true, keptShops: [] };
    }
    for (const store of SHOP_STORES) {
      await db
        .table(store)
        .filter((row: { shop_id?: unknown }) => typeof row.shop_id !== "string" || !shops.has(row.shop_id))
        .delete();
    }
    await db.syncMeta.clear();
    forgetTillNumbers([...shops]);
    await db.emailQueue.filter((m) => !!m.sent_at || m.attempts >= 5).delete();
    console.log(`[DB] Kept unsent changes of the previous account for ${shops.size} shop(s)`);
    await keepWorkOf([...shops], KEPT_UNSENT_MESSAGE);
    return { cleared: false, keptShops: [...shops], message: KEPT_UNSENT_MESSAGE };
  } catch (error) {
    console.error("[DB] Failed to clear local database:", errorMessage(error));
    return { cleared: false, keptShops: [], message: KEPT_UNSENT_MESSAGE };
  }
}
