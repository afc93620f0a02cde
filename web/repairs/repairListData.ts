// What the repair list reads and the two row actions that write straight to
// the back-end. The list reads this device first; online, it pulls the shop's
// repairs and reads again.
import { errorMessage, isOnline, readLocalShopRows, repositories, withNetworkTimeout, type StoreRow } from "../data/storage";
import type { BackendUpdate } from "../data/storage";
import { syncRepairsFromServer } from "../data/syncPull";
import type { ShopSettings } from "../settings/settingsKeys";
import { fail, ok, type Result } from "../shared/result";
import { normalizeShopRepairDevices, repairTicketNumbers } from "./deviceUpkeep";
import { collectedFields, readyFields, warrantyDaysOf, type Repair, type StaffRef } from "./repairRecord";

const byNewest = (a: Repair, b: Repair) => String(b.created_at ?? "").localeCompare(String(a.created_at ?? ""));

async function readLocal(shopId: string): Promise<Repair[]> {
  return ((await readLocalShopRows("repairs", shopId)) as Repair[]).sort(byNewest);
}

const tidiedShops = new Set<string>();

/** The shop's repairs, newest first, and its sales for the payment cells. */
export async function loadRepairList(
  shopId: string,
  options: { fromBackend?: boolean } = {},
): Promise<{ repairs: Repair[]; transactions: StoreRow<"transactions">[] }> {
  let repairs = await readLocal(shopId);
  if (!tidiedShops.has(shopId)) {
    tidiedShops.add(shopId);
    const changed = (await repairTicketNumbers(shopId, repairs)) + (await normalizeShopRepairDevices(shopId));
    if (changed) repairs = await readLocal(shopId);
  }
  if (options.fromBackend !== false && isOnline()) {
    try {
      await syncRepairsFromServer(shopId);
      repairs = await readLocal(shopId);
    } catch (error) {
      console.warn("[Repairs] Cloud sync failed:", errorMessage(error));
    }
  }
  const transactions = await repositories.transactions.shopRows(shopId);
  return { repairs, transactions };
}

const ROW_ACTION_TIMEOUT_MS = 15_000;

/**
 * Writes `fields` to the back-end's repair, then lays them over this device's
 * copy as synced (a copy with changes of its own still waiting keeps them
 * pending). Offline or refused, nothing changes here and the error comes back.
 */
async function writeThrough(shopId: string, id: string, fields: Record<string, unknown>): Promise<Result<void>> {
  if (!isOnline()) return fail("You are offline. Open the repair to change its status on this device, or try again once online.");
  try {
    const { data, error } = await withNetworkTimeout(
      repositories.repairs
        .remote()
        .update(fields as BackendUpdate<"repairs">)
        .eq("id", id)
        .eq("shop_id", shopId)
        .select("id"),
      ROW_ACTION_TIMEOUT_MS,
    );
    if (error) return fail(error.message);
    if (!data?.length) return fail("This repair is not on the server yet. Try again once it has synced.");
  } catch (error) {
    return fail(errorMessage(error) || "Could not reach the server. Check you are online and try again.");
  }
  const local = await repositories.repairs.get(id);
  const waiting = local?._syncStatus === "pending";
  const stored = await repositories.repairs.patchLocal(id, waiting ? fields : { ...fields, _syncStatus: "synced", _localOnly: false });
  return stored.ok ? ok() : fail(stored.error);
}

export function markReadyFromRow(shopId: string, repair: Repair, staff: StaffRef): Promise<Result<void>> {
  return writeThrough(shopId, repair.id, readyFields(staff, new Date()));
}

export function markCollectedFromRow(
  shopId: string,
  repair: Repair,
  staff: StaffRef,
  settings?: ShopSettings | null,
): Promise<Result<void>> {
  return writeThrough(shopId, repair.id, collectedFields(repair, staff, new Date(), warrantyDaysOf(repair, settings)));
}
