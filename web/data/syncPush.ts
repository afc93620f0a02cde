// The push: sends the queued writes to the back-end in queue order, a batch of
// one table at a time (see pushEngine.ts), one run at a time.
import {
  db,
  isOnline,
  localStoreName,
  notifyLocalDataChanged,
  nowIso,
  rowsWhereAnyOf,
  SHOP_STORES,
  type LocalRow,
  type SyncQueueEntry,
} from "./db";
import type { Table } from "dexie";
import { errorMessage } from "./supabase";
import { runSerialSyncTask } from "./syncChain";
import { notePushRun, probeBackend } from "./syncState";
import { browserOnline } from "./reachability";
import { requeuePendingRepairs, requeuePendingTransactions } from "./pushRequeue";
import { changeTimeColumn } from "./tables";
import { SAVED_OFFLINE } from "./syncQueue";
import { readIdRuns } from "./shopReads";
import { effectsAfterTheirRecords, PushRun } from "./pushEngine";
import { failWith, ok as resultOk, type Coded, type Result } from "../shared/result";

export { changeTimeColumn };
export { ID_ALREADY_USED, TOO_LARGE_TO_SEND } from "./pushEngine";

/** The stores the pull reads, in this order (repairs have their own reader). */
export const PULLED_STORES = SHOP_STORES.filter((store) => store !== "repairs");

/** The whole queue in the order it is sent, read a chunk at a time with the page given its turn between chunks. */
async function readQueueInOrder(): Promise<SyncQueueEntry[]> {
  const order = (await db.syncQueue.orderBy("createdAt").primaryKeys()) as string[];
  const byId = await readIdRuns(db.syncQueue, [...order].sort());
  const out: SyncQueueEntry[] = [];
  for (const id of order) {
    const entry = byId.get(id);
    if (entry) out.push(entry);
  }
  return out;
}

function requeueFailed(error: unknown): number {
  console.warn("[Sync] Re-queue before push failed:", errorMessage(error));
  return 0;
}

async function requeuePending(shopId: string): Promise<void> {
  await requeuePendingRepairs(shopId).catch(requeueFailed);
  await requeuePendingTransactions(shopId).catch(requeueFailed);
}

async function pushOnce(shopIds: Set<string>): Promise<void> {
  // No network at all skips the run; while the back-end is known not to answer, one light question
  // first, and the run goes only when it answers again.
  if (!browserOnline() || (!isOnline() && !(await probeBackend()))) return;
  // Queued repair inserts are refreshed from their rows before the queue is read.
  for (const shop of shopIds) if (shop) await requeuePendingRepairs(shop).catch(requeueFailed);
  let all = await readQueueInOrder();
  // Pending sales that lost their entry are queued again, told by the queue just read.
  const queuedRecords = new Set(all.map((e) => e.recordId));
  let added = 0;
  for (const shop of shopIds) {
    if (!shop) continue;
    added += await requeuePendingTransactions(shop, queuedRecords).catch(requeueFailed);
  }
  if (added) all = await readQueueInOrder();
  const queued = all.filter((e) => !e.waiting && !e.final);
  if (queued.length === 0) {
    notePushRun(null, true);
    return;
  }
  console.log(`[Sync] Pushing ${queued.length} queued items...`);
  const entries = effectsAfterTheirRecords(queued);
  const run = new PushRun({ active: [...shopIds].find(Boolean) ?? "" });
  await run.push(entries);
  notePushRun(run.lastError, run.answered > 0 || run.unanswered === 0);
  const now = nowIso();
  const pulled = new Set<string>(PULLED_STORES);
  await db.syncMeta.filter((m) => !!m.store && pulled.has(m.store)).modify({ lastPushedAt: now });
  for (const [store, shops] of run.notify) for (const shop of shops) notifyLocalDataChanged(store, shop);
}

/**
 * Only one push runs at a time: a caller that finds one running waits for it and then for one
 * more run that covers its shop too, so a queued stock change is never applied twice by
 * overlapping runs.
 */
class PushRunner {
  private running: Promise<void> | null = null;
  private followUp: Promise<void> | null = null;
  private followUpShops = new Set<string>();

  push(shopId?: string | null): Promise<void> {
    if (!this.running) {
      this.running = pushOnce(new Set(shopId ? [shopId] : [])).finally(() => {
        this.running = null;
      });
      return this.running;
    }
    if (shopId) this.followUpShops.add(shopId);
    if (!this.followUp) {
      this.followUp = this.running
        .catch(() => undefined)
        .then(() => {
          const shops = this.followUpShops;
          this.followUpShops = new Set();
          this.followUp = null;
          return this.push([...shops][0] ?? null).then(async () => {
            for (const extra of [...shops].slice(1)) await this.push(extra);
          });
        });
    }
    return this.followUp;
  }
}

const runner = new PushRunner();

/** Pushes the whole queue once (see `PushRunner`). */
export function pushSyncQueue(shopId?: string | null): Promise<void> {
  return runner.push(shopId);
}

async function pendingCount(store: "repairs" | "transactions", shopId?: string | null): Promise<number> {
  const table = (store === "repairs" ? db.repairs : db.transactions) as Table<LocalRow, string>;
  const pending = table.where("_syncStatus").equals("pending");
  if (!shopId) return pending.count();
  return pending.filter((r) => r.shop_id === shopId).count();
}

/** Pushes in rounds until nothing is left; false when the rounds run out. */
export async function pushSyncWithRetryNow(rounds = 8, pauseMs = 1500, shopId?: string | null): Promise<boolean> {
  for (let round = 0; round < rounds; round++) {
    if (shopId) await requeuePending(shopId);
    try {
      await pushSyncQueue(shopId ?? null);
    } catch (error) {
      console.warn("[Sync] Push round failed:", errorMessage(error));
    }
    const queued = await db.syncQueue.count();
    const repairs = await pendingCount("repairs", shopId);
    const sales = await pendingCount("transactions", shopId);
    if (queued === 0 && repairs === 0 && sales === 0) return true;
    if (round < rounds - 1) await new Promise((r) => setTimeout(r, pauseMs));
  }
  return false;
}

export async function pushSyncWithRetry(rounds = 8, pauseMs = 1500, shopId?: string | null): Promise<boolean> {
  const result = await runSerialSyncTask(`push-retry:${shopId || "all"}`, () => pushSyncWithRetryNow(rounds, pauseMs, shopId));
  return result === true;
}

/** Why a record's writes were not sent now: `offline`, `no_row` (the back-end lacks the record), or `failed`. */
export type PushFailure = Coded<"offline" | "no_row" | "failed">;

/**
 * Sends the queued writes of records of one store now, outside a push run, in queue order, through
 * the same engine; the first failure stops and comes back (the entry keeps it, as in a run).
 */
async function pushQueuedRecords(
  store: string,
  ids: readonly string[],
  shopId: string,
  options: { stopAtFailure?: boolean } = {},
): Promise<Result<void, PushFailure>> {
  if (!isOnline()) return failWith("offline", SAVED_OFFLINE);
  const name = localStoreName(store);
  const wanted = new Set(ids);
  const entries = (await rowsWhereAnyOf(db.syncQueue, "recordId", [...wanted]))
    .filter((e) => localStoreName(e.table) === name && !e.waiting)
    .sort((a, b) => a.createdAt.localeCompare(b.createdAt) || a.id.localeCompare(b.id));
  if (!entries.length) return resultOk();
  const run = new PushRun({ active: shopId, stopAtFailure: options.stopAtFailure !== false });
  await run.push(entries);
  if (run.notify.size || entries.length) notifyLocalDataChanged(name, shopId);
  const failure = run.firstFailure;
  if (failure) return failWith(failure.noRow ? "no_row" : "failed", failure.message);
  return resultOk();
}

/** The same for one record. */
export function pushQueuedRecord(store: string, id: string, shopId: string): Promise<Result<void, PushFailure>> {
  return pushQueuedRecords(store, [id], shopId);
}

/** Sends these sales' queued writes now, each on its own: one refused does not stop the others. */
export async function pushQueuedSales(ids: readonly string[], shopId: string): Promise<void> {
  await pushQueuedRecords("transactions", ids, shopId, { stopAtFailure: false });
}
