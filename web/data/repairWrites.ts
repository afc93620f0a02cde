// Repairs: written locally first, then pushed straight away with a read-back check.
import { addRepairTombstone, db, generateUuid, isOnline, makeTicketNumber, nowIso, type LocalRow } from "./db";
import { backendMessage, isIdUniqueViolation, isUniqueViolation, strippableColumn } from "./backendErrors";
import { columnsFor, errorMessage, runInBackground, supabase } from "./supabase";
import { SAVED_OFFLINE, queueEntriesFor } from "./syncQueue";
import { changedRepairColumns, toRepairCloudPayload } from "./pushRules";
import { markRepairSynced, pendingRepairs, refreshQueuedRepairPayloads, removeContactFields, storeCloudRow } from "./pushRequeue";
import { pushNow, writeTogether } from "./repository";
import type { PushFailure } from "./syncPush";
import { failWith, ok, type Result } from "../shared/result";

export { toRepairCloudPayload } from "./pushRules";
export { reconcilePendingRepairs, requeuePendingRepairs } from "./pushRequeue";

const MAX_STRIP_ROUNDS = 6;

export type RepairFields = Record<string, unknown>;

/** A repair sent to the back-end: the row it answered with, when it sent one back. */
type CloudResult = Result<Record<string, unknown> | undefined, PushFailure>;

/** Inserts a repair (an existing id becomes an update) and reads its id back. */
async function insertRepairInCloud(id: string, payload: Record<string, unknown>): Promise<CloudResult> {
  try {
    const row: Record<string, unknown> = { ...payload, id };
    const res = await supabase.from("repairs").insert(columnsFor("repairs", row)).select();
    let stored: Record<string, unknown> | null = null;
    if (res.error && isUniqueViolation(res.error)) {
      if (!isIdUniqueViolation(res.error)) return failWith("failed", backendMessage(res.error));
      const columns: Record<string, unknown> = { ...row };
      delete columns.id;
      let update = supabase.from("repairs").update(columnsFor("repairs", columns)).eq("id", id);
      if (typeof row.shop_id === "string") update = update.eq("shop_id", row.shop_id);
      const up = await update.select();
      if (up.error) return failWith("failed", backendMessage(up.error));
      if (!Array.isArray(up.data) || up.data.length === 0) return failWith("failed", "Update returned no data");
      return ok(up.data[0] as Record<string, unknown>);
    }
    if (res.error) return failWith("failed", backendMessage(res.error));
    if (!Array.isArray(res.data) || res.data.length === 0) return failWith("failed", "Insert returned no data");
    stored = res.data[0] as Record<string, unknown>;
    const check = await supabase.from("repairs").select("id").eq("id", id).limit(1);
    if (check.error) return failWith("failed", backendMessage(check.error));
    if (!Array.isArray(check.data) || check.data.length === 0) {
      return failWith("failed", "Cloud verification failed — row not found after save");
    }
    return ok(stored);
  } catch (error) {
    return failWith("failed", errorMessage(error) || "Network error");
  }
}

/** Updates a repair within its shop, stripping columns the back-end lacks. */
async function updateRepairInCloud(shopId: string, id: string, payload: Record<string, unknown>): Promise<CloudResult> {
  try {
    const row: Record<string, unknown> = { ...payload };
    delete row.id;
    for (let round = 0; round < MAX_STRIP_ROUNDS; round++) {
      const res = await supabase.from("repairs").update(columnsFor("repairs", row)).eq("id", id).eq("shop_id", shopId).select("id");
      if (!res.error) {
        if (Array.isArray(res.data) && res.data.length > 0) return ok(undefined);
        return failWith("no_row", "Cloud update matched no row");
      }
      const column = strippableColumn(res.error, row);
      if (!column) return failWith("failed", backendMessage(res.error));
      delete row[column];
      if (Object.keys(row).length === 0) return failWith("failed", "No valid columns left to update");
    }
    return failWith("failed", "Cloud update failed after stripping columns");
  } catch (error) {
    return failWith("failed", errorMessage(error) || "Network error");
  }
}

/** The repair row and its queued write in one local transaction; `before` is the row as it stood. */
async function storeWithQueued(
  row: LocalRow,
  operation: "insert" | "update",
  payload: Record<string, unknown>,
  before?: Record<string, unknown>,
): Promise<void> {
  const written = await writeTogether(["repairs"], (w) => w.write("repairs", row, operation, payload, before), { push: false });
  if (!written.ok) throw new Error(written.error);
}

/** Sends a repair's queued changes now (only the columns they set, joined with the back-end's row). */
async function pushQueuedRepair(shopId: string, id: string): Promise<CloudResult> {
  const { pushQueuedRecord } = await import("./syncPush");
  const result = await pushQueuedRecord("repairs", id, shopId);
  return result.ok ? ok(undefined) : result;
}

export interface RepairWriteResult {
  repair?: LocalRow;
  cloudSynced: boolean;
  error?: string;
}

export async function createRepairLocal(
  shopId: string,
  fields: RepairFields,
  id?: string,
  options: { awaitCloud?: boolean } = {},
): Promise<RepairWriteResult> {
  const repairId = id || generateUuid();
  const now = nowIso();
  const row: LocalRow = {
    ...fields,
    id: repairId,
    shop_id: shopId,
    ticket_number: makeTicketNumber(repairId),
    created_at: now,
    updated_at: now,
    _syncStatus: "pending",
    _localOnly: true,
    _modifiedAt: now,
  };
  delete row.repair_contacts;
  delete row.repair_contact;
  await storeWithQueued(row, "insert", toRepairCloudPayload(row));
  // The queued insert goes now, through the push: the back-end's row comes back and is kept here.
  const send = (): Promise<CloudResult> =>
    isOnline() ? pushQueuedRepair(shopId, repairId) : Promise.resolve(failWith("offline", SAVED_OFFLINE));
  if (options.awaitCloud === false) {
    runInBackground(`repair-insert:${repairId}`, send);
    return { repair: row, cloudSynced: false };
  }
  const result = await send();
  if (result.ok) return { repair: (await db.repairs.get(repairId)) ?? row, cloudSynced: true };
  return { repair: row, cloudSynced: false, error: result.error.message };
}

export async function updateRepairLocal(
  shopId: string,
  id: string,
  changes: RepairFields,
  options: { awaitCloud?: boolean } = {},
): Promise<RepairWriteResult> {
  const existing = await db.repairs.get(id);
  const now = nowIso();
  const base: Record<string, unknown> = existing ?? {
    created_at: typeof changes.created_at === "string" ? changes.created_at : now,
    status: typeof changes.status === "string" ? changes.status : "intake",
  };
  const localOnly = !existing || existing._localOnly === true;
  const row: LocalRow = {
    ...base,
    ...changes,
    id,
    shop_id: shopId,
    updated_at: now,
    _syncStatus: "pending",
    _localOnly: localOnly,
    _modifiedAt: now,
  } as LocalRow;
  delete row.repair_contacts;
  delete row.repair_contact;
  const payload = { ...changedRepairColumns(changes), updated_at: now, id, shop_id: shopId };
  await storeWithQueued(row, localOnly ? "insert" : "update", payload, existing);
  // The queued change goes now, through the push: an insert of a repair the back-end lacks, else
  // the columns it sets, joined with the back-end's row.
  const send = (): Promise<CloudResult> =>
    isOnline() ? pushQueuedRepair(shopId, id) : Promise.resolve(failWith("offline", SAVED_OFFLINE));
  if (options.awaitCloud === false) {
    runInBackground(`repair-update:${id}`, send);
    return { cloudSynced: false };
  }
  try {
    const result = await send();
    return result.ok ? { cloudSynced: true } : { cloudSynced: false, error: result.error.message };
  } catch (error) {
    return { cloudSynced: false, error: errorMessage(error) || "Network error" };
  }
}

/**
 * Deletes a repair here: the tombstone, the local row and the queued delete
 * (in place of any queued write of it) are stored before the back-end is
 * tried, so a page that goes away cannot leave the back-end's copy behind.
 */
export async function deleteRepairLocal(shopId: string, id: string): Promise<void> {
  addRepairTombstone(id);
  const written = await writeTogether(
    ["repairs"],
    async (w) => {
      await w.dropQueued("repairs", id);
      await w.remove("repairs", id, { id, shop_id: shopId });
    },
    { push: false },
  );
  if (!written.ok) throw new Error(written.error);
  if (isOnline()) runInBackground(`repair-delete:${id}`, () => pushNow(shopId));
}

export async function countPendingRepairs(shopId: string): Promise<number> {
  return (await pendingRepairs(shopId)).length;
}

export async function getPendingRepairSyncErrors(shopId: string): Promise<string[]> {
  const errors = new Set<string>();
  for (const repair of await pendingRepairs(shopId)) {
    for (const entry of await queueEntriesFor("repairs", repair.id)) if (entry.error) errors.add(entry.error);
  }
  return [...errors];
}

export async function pushPendingRepairs(shopId: string): Promise<{ synced: number; errors: string[] }> {
  await removeContactFields(shopId);
  await refreshQueuedRepairPayloads();
  const errors = new Set<string>();
  let synced = 0;
  if (!isOnline()) return { synced, errors: [] };
  for (const repair of await pendingRepairs(shopId)) {
    const payload = toRepairCloudPayload(repair);
    // Queued changes go through the push (an insert, or the columns they set); a pending repair
    // with nothing queued goes whole.
    const hasQueued = (await queueEntriesFor("repairs", repair.id)).length > 0;
    let failed: PushFailure | null = null;
    if (hasQueued) {
      const pushed = await pushQueuedRepair(shopId, repair.id);
      if (pushed.ok) {
        synced++;
        continue;
      }
      failed = pushed.error;
    } else if (!repair._localOnly) {
      const updated = await updateRepairInCloud(shopId, repair.id, payload);
      if (updated.ok) {
        await markRepairSynced(repair.id, repair._modifiedAt);
        synced++;
        continue;
      }
      failed = updated.error;
    }
    // Only a repair the back-end lacks is sent whole: any other failure keeps its changes queued.
    if (failed && (failed.code !== "no_row" || repair._localOnly)) {
      errors.add(failed.message);
      continue;
    }
    const inserted = await insertRepairInCloud(repair.id, payload);
    if (inserted.ok) {
      if (inserted.value) await storeCloudRow(inserted.value, repair._modifiedAt);
      else await markRepairSynced(repair.id, repair._modifiedAt);
      synced++;
    } else errors.add(inserted.error.message || failed?.message || "Update failed");
  }
  return { synced, errors: [...errors] };
}
