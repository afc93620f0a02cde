// Applying another till's repair changes to this device. Inserts and updates
// get the same guard: a local copy that is waiting to go up, or is more than
// two seconds newer, stays; so the echo of this device's own insert never
// overwrites an edit made since.
import { isRepairTombstoned, repositories, type TableChange } from "../data/storage";
import type { Repair } from "./repairRecord";

const NEWER_MS = 2000;

const time = (v: unknown) => (typeof v === "string" ? Date.parse(v) : NaN);

/** Whether a row from the back-end may replace this device's copy. */
export function incomingRepairWins(local: Repair | undefined, incoming: Record<string, unknown>): boolean {
  if (!local) return true;
  if (local._syncStatus === "pending" || local._localOnly === true) return false;
  const localTime = time(local.updated_at) || time(local._modifiedAt);
  const incomingTime = time(incoming.updated_at);
  if (!Number.isFinite(localTime) || !Number.isFinite(incomingTime)) return true;
  return localTime - incomingTime <= NEWER_MS;
}

export type AppliedChange = "stored" | "removed" | "ignored";

export async function applyRepairChange(change: TableChange): Promise<AppliedChange> {
  const id = String((change.row ?? change.old)?.id ?? "");
  if (!id || isRepairTombstoned(id)) return "ignored";
  if (change.type === "DELETE") {
    const removed = await repositories.repairs.deleteLocal([id], { notify: true });
    return removed.ok ? "removed" : "ignored";
  }
  if (!change.row) return "ignored";
  const local = await repositories.repairs.get(id);
  if (!incomingRepairWins(local, change.row)) return "ignored";
  const stored = await repositories.repairs.storeSynced([change.row]);
  return stored.ok ? "stored" : "ignored";
}
