// The repairs page's "Retry sync now": every road a waiting repair or sale can
// take to the back-end, tried in turn, then what is still waiting.
import { forcePushPendingTransactions } from "./saleWrites";
import { countPendingRepairs, getPendingRepairSyncErrors, pushPendingRepairs, reconcilePendingRepairs } from "./repairWrites";
import { pushSyncQueue, pushSyncWithRetry } from "./syncPush";
import { errorMessage } from "./network";
import { isOnline } from "./db";

export interface RepairSyncOutcome {
  /** Repairs still waiting. */
  waiting: number;
  /** The first error a push or the queue gave. */
  firstError: string | null;
  /** Whether the queue push finished with nothing left. */
  pushed: boolean;
}

export async function retryPendingRepairSync(shopId: string, pauseMs = 1200): Promise<RepairSyncOutcome> {
  const errors: string[] = [];
  let pushed = false;
  try {
    await reconcilePendingRepairs(shopId);
    errors.push(...(await pushPendingRepairs(shopId)).errors);
    errors.push(...(await forcePushPendingTransactions(shopId)).errors);
    pushed = isOnline() ? await pushSyncWithRetry(8, pauseMs, shopId) : false;
  } catch (error) {
    errors.push(errorMessage(error));
  }
  const waiting = await countPendingRepairs(shopId);
  if (waiting && !errors.length) errors.push(...(await getPendingRepairSyncErrors(shopId)));
  return { waiting, firstError: errors[0] ?? null, pushed };
}

/** The quiet push the page runs while repairs wait and the window is online; the number still waiting. */
export async function pushWaitingRepairs(shopId: string): Promise<number> {
  try {
    await pushPendingRepairs(shopId);
    await pushSyncQueue(shopId);
    await reconcilePendingRepairs(shopId);
  } catch (error) {
    console.warn("[Repairs] Background repair push failed:", errorMessage(error));
  }
  return countPendingRepairs(shopId);
}

export { countPendingRepairs };
