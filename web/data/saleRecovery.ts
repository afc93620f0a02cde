// Sale recovery runs that end with a queue push.
import { pushSyncQueue } from "./syncPush";
import { forcePushPendingTransactions, recoverMissingTransactions, throttledTransactionRecovery, type DateRange } from "./saleWrites";
import { runSerialSyncTask } from "./syncChain";

export function recoverTransactionsInBackground(shopId: string, range?: DateRange): Promise<void> {
  return runSerialSyncTask(`tx-recover:${shopId}`, async () => {
    await throttledTransactionRecovery(shopId, range);
    await pushSyncQueue(shopId);
  }).then(() => undefined);
}

export async function recoverAndPushTransactions(shopId: string, range?: DateRange): Promise<void> {
  await recoverMissingTransactions(shopId, range);
  await forcePushPendingTransactions(shopId);
  await pushSyncQueue(shopId);
}
