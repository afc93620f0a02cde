// When the sync engine runs: realtime sales, the periodic and pending timers,
// the catch-up after coming online, and the light refresh after an unlock.
import { claimTillNumber, claimedTillNumber } from "./tillNumber";
import { asSyncedRow, db, isOnline, notifyLocalDataChanged, SHOP_DATA_REFRESHED_EVENT } from "./db";
import { errorMessage, supabase } from "./supabase";
import { runSerialSyncTaskOnce, scheduleSyncTask } from "./syncChain";
import { pushSyncQueue } from "./syncPush";
import { blockedIds, pullRecentTransactions, pullTablesFromServer, syncRepairsFromServer } from "./syncPull";
import { requeuePendingRepairs } from "./repairWrites";
import { throttledTransactionRecovery } from "./saleWrites";
import { dropDeletedSales } from "./saleTombstones";
import { flushEmailQueue } from "./emailQueue";
import { uploadPendingPhotos } from "./photoQueue";
import { onBackendAnswersAgain } from "./reachability";
import { sendPendingShopSettings } from "./shopSettingsSave";

const PERIODIC_SYNC_MS = 120_000;
const PENDING_FLUSH_MS = 12_000;
const ONLINE_SYNC_DELAY_MS = 3000;

export const APP_UNLOCKED_EVENT = "halvorine-app-unlocked";
export const STAFF_UNLOCKED_EVENT = "halvorine-staff-unlocked";

function startOfDay(daysAgo: number): Date {
  const d = new Date();
  d.setHours(0, 0, 0, 0);
  d.setDate(d.getDate() - daysAgo);
  return d;
}

async function fullShopSync(shopId: string): Promise<void> {
  // A till that signed in offline gets its number in the shop once it can ask.
  if (claimedTillNumber(shopId) === null) await claimTillNumber(shopId);
  await syncRepairsFromServer(shopId);
  await pullTablesFromServer(shopId, null, { incrementalOnly: true, pageLimit: 2000 });
  await throttledTransactionRecovery(shopId, { start: startOfDay(7), end: new Date() });
  await pushSyncQueue(shopId);
  await uploadPendingPhotos(shopId);
}

async function periodicShopSync(shopId: string): Promise<void> {
  await syncRepairsFromServer(shopId);
  await pullTablesFromServer(shopId, null, { incrementalOnly: true });
  await throttledTransactionRecovery(shopId, { start: startOfDay(0), end: new Date() });
  await pullRecentTransactions(shopId, 1);
  await pushSyncQueue(shopId);
  await uploadPendingPhotos(shopId);
  void flushEmailQueue();
}

async function lightShopSync(shopId: string, options: { transactionDays?: number } = {}): Promise<void> {
  await syncRepairsFromServer(shopId);
  await pullTablesFromServer(shopId, null, { incrementalOnly: true });
  await pullRecentTransactions(shopId, options.transactionDays ?? 1);
  await pushSyncQueue(shopId);
}

/** The quick round between full syncs: queued writes, then photos still waiting on this device. */
export async function flushPending(shopId: string): Promise<void> {
  const pendingRepairs = await db.repairs
    .where("_syncStatus")
    .equals("pending")
    .filter((r) => r.shop_id === shopId)
    .count();
  const queued = await db.syncQueue.count();
  if (pendingRepairs > 0 || queued > 0) {
    await requeuePendingRepairs(shopId);
    await pushSyncQueue(shopId);
  }
  await sendPendingShopSettings(shopId);
  // A photo the screen showed as queued goes within seconds even when the catch-up after coming
  // online missed it, rather than at the next full sync minutes later.
  await uploadPendingPhotos(shopId, { quickRetry: true });
}

interface RealtimeMessage {
  eventType?: string;
  new?: Record<string, unknown>;
  old?: Record<string, unknown>;
}

export async function applyTransactionChange(shopId: string, message: RealtimeMessage): Promise<void> {
  try {
    if (message.eventType === "DELETE") {
      const id = message.old?.id;
      // Deleted on the back-end: gone here too, with anything still queued for it, for good.
      if (id !== undefined && id !== null) await dropDeletedSales([{ id: String(id), shop_id: shopId }]);
    } else {
      const row = message.new;
      if (!row || row.id === undefined || row.id === null) return;
      if ((await blockedIds("transactions", [String(row.id)])).size) return;
      const local = await db.transactions.get(String(row.id));
      if (local && local._syncStatus === "pending") return;
      await db.transactions.put(asSyncedRow("transactions", { ...(local ?? {}), ...row }));
    }
    notifyLocalDataChanged("transactions", shopId);
  } catch (error) {
    console.warn("[Sync] transaction realtime apply failed:", errorMessage(error));
  }
}

/** Starts the shop's sync session; returns its stop function. */
export function startShopSync(shopId: string): () => void {
  const channel = supabase
    .channel(`shop-transactions-${shopId}`)
    .on(
      "postgres_changes",
      { event: "*", schema: "pos", table: "transactions", filter: `shop_id=eq.${shopId}` },
      (payload: RealtimeMessage) => void applyTransactionChange(shopId, payload),
    )
    .subscribe();

  // Back on the network, or the back-end answering again after it did not: what waits here goes.
  const onOnline = () => {
    if (!isOnline()) return;
    console.log("[Sync] Back online — scheduling sync...");
    void scheduleSyncTask(`online-full:${shopId}`, () => fullShopSync(shopId), ONLINE_SYNC_DELAY_MS);
    void flushEmailQueue();
    void sendPendingShopSettings(shopId);
  };
  if (typeof window !== "undefined") window.addEventListener("online", onOnline);
  const stopWatchingBackend = onBackendAnswersAgain(onOnline);

  const periodic = setInterval(() => {
    if (isOnline()) void runSerialSyncTaskOnce(`periodic:${shopId}`, () => periodicShopSync(shopId));
  }, PERIODIC_SYNC_MS);
  const pending = setInterval(() => {
    if (isOnline()) void runSerialSyncTaskOnce(`pending-flush:${shopId}`, () => flushPending(shopId));
  }, PENDING_FLUSH_MS);

  return () => {
    if (typeof window !== "undefined") window.removeEventListener("online", onOnline);
    stopWatchingBackend();
    clearInterval(periodic);
    clearInterval(pending);
    void supabase.removeChannel(channel);
  };
}

export function notifyAppUnlocked(): void {
  if (typeof window !== "undefined") window.dispatchEvent(new Event(APP_UNLOCKED_EVENT));
}

export function notifyStaffUnlocked(): void {
  if (typeof window !== "undefined") window.dispatchEvent(new Event(STAFF_UNLOCKED_EVENT));
}

function notifyShopDataRefreshed(shopId: string): void {
  if (typeof window === "undefined") return;
  window.dispatchEvent(new CustomEvent(SHOP_DATA_REFRESHED_EVENT, { detail: { shopId, silent: true } }));
}

export function prefetchShopData(shopId: string): void {
  void scheduleSyncTask(`prefetch:${shopId}`, () => lightShopSync(shopId), 5000);
}

const REFRESH_GAP_MS = 5000;
let runningRefresh: Promise<void> | null = null;
let lastRefreshEnd = 0;

function refreshShopDataNow(shopId: string, options: { notifyPages?: boolean; force?: boolean } = {}): Promise<void> {
  const notifyPages = options.notifyPages ?? true;
  if (!shopId) return Promise.resolve();
  if (runningRefresh) {
    if (notifyPages) return runningRefresh.then(() => notifyShopDataRefreshed(shopId));
    return runningRefresh;
  }
  if (!options.force && Date.now() - lastRefreshEnd < REFRESH_GAP_MS) {
    if (notifyPages) notifyShopDataRefreshed(shopId);
    return Promise.resolve();
  }
  if (notifyPages) notifyShopDataRefreshed(shopId);
  runningRefresh = (async () => {
    try {
      if (isOnline()) {
        await runSerialSyncTaskOnce(`unlock:${shopId}`, async () => {
          try {
            await lightShopSync(shopId, { transactionDays: 1 });
          } catch (error) {
            console.warn("[AppRefresh] lightShopSync failed:", errorMessage(error));
          }
        });
      }
    } finally {
      lastRefreshEnd = Date.now();
      if (notifyPages) notifyShopDataRefreshed(shopId);
      runningRefresh = null;
    }
  })();
  return runningRefresh;
}

let scheduledRefresh: ReturnType<typeof setTimeout> | null = null;

/** A light refresh 2.5 s from now (a later call moves it). */
export function scheduleShopDataRefresh(shopId: string): void {
  if (scheduledRefresh) clearTimeout(scheduledRefresh);
  scheduledRefresh = setTimeout(() => {
    scheduledRefresh = null;
    void refreshShopDataNow(shopId, { notifyPages: true });
  }, 2500);
}
