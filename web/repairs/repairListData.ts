// What the repair list reads and the two row actions that write straight to
// the back-end. The list reads this device first, a screenful before the
// rest; online, it pulls the shop's repairs and reads again.
import { errorMessage, isOnline, readShopRepairsNewestFirst, repositories, withNetworkTimeout, type StoreRow } from "../data/storage";
import type { TablesUpdate } from "../data/storage";
import { syncRepairsFromServer } from "../data/syncPull";
import { isUnanswered } from "../data/backendErrors";
import type { ShopSettings } from "../settings/settingsKeys";
import { sliceClock } from "../shared/pageTurn";
import { fail, ok, type Result } from "../shared/result";
import { canonicalDevice, normalizeShopRepairDevices, repairTicketNumbers } from "./deviceUpkeep";
import { primeSearchKeys } from "./repairList";
import { collectedFields, readyFields, warrantyDaysOf, type Repair, type StaffRef } from "./repairRecord";

/**
 * Reads the shop's repairs on this device, newest first: the first screenful
 * as soon as it is read, then the whole list. The search keys are worked out
 * a slice at a time after that, so the first keystroke does not pay for all
 * of them at once and no slice holds the page up.
 */
export async function readRepairsInChunks(shopId: string, onRepairs: (repairs: Repair[], complete: boolean) => void): Promise<Repair[]> {
  let all: Repair[] = [];
  await readShopRepairsNewestFirst(shopId, (rows, done) => {
    all = rows as Repair[];
    onRepairs(all, done);
  });
  void primeInSlices(all);
  return all;
}

/** Works the search keys out a slice of time at a time, the page given its turn between slices. */
async function primeInSlices(repairs: readonly Repair[]): Promise<void> {
  const clock = sliceClock();
  await clock.turn();
  for (const r of repairs) {
    primeSearchKeys(r);
    if (clock.due()) await clock.turn();
  }
}

const tidiedShops = new Set<string>();

/** Whether any repair passes the test, looked at a slice of time at a time so that a long list never holds the page up. */
async function someInSlices(repairs: readonly Repair[], test: (r: Repair) => boolean): Promise<boolean> {
  const clock = sliceClock();
  for (const r of repairs) {
    if (test(r)) return true;
    if (clock.due()) await clock.turn();
  }
  return false;
}

/**
 * Once per shop in a page's life, after the list is shown: malformed ticket
 * numbers and device names are put right. True when a stored repair changed
 * (the list then reads again).
 */
export async function tidyShopRepairs(shopId: string, repairs: readonly Repair[]): Promise<boolean> {
  if (tidiedShops.has(shopId)) return false;
  tidiedShops.add(shopId);
  let changed = await repairTicketNumbers(shopId, repairs);
  // The stored rows are read and rewritten only when the list shows some device name to put right.
  if (await someInSlices(repairs, (r) => canonicalDevice(r, shopId) !== null)) changed += await normalizeShopRepairDevices(shopId);
  return changed > 0;
}

/** Online, pulls the shop's repairs from the back-end into this device; true when the pull ran. */
export async function pullShopRepairs(shopId: string): Promise<boolean> {
  if (!isOnline()) return false;
  try {
    await syncRepairsFromServer(shopId);
    return true;
  } catch (error) {
    console.warn("[Repairs] Cloud sync failed:", errorMessage(error));
    return false;
  }
}

/** The shop's sales on this device, for the payment cells. */
export function shopTransactions(shopId: string): Promise<StoreRow<"transactions">[]> {
  return repositories.transactions.shopRows(shopId);
}

const ROW_ACTION_TIMEOUT_MS = 15_000;

/**
 * Writes `fields` to the back-end's repair, then lays them over this device's
 * copy as synced (a copy with changes of its own still waiting keeps them
 * pending). Offline or refused, nothing changes here and the error comes back.
 */
const ROW_ACTION_OFFLINE = "You are offline. Open the repair to change its status on this device, or try again once online.";
const ROW_ACTION_UNANSWERED = "The server did not answer. Open the repair to change its status on this device, or try again in a moment.";

async function writeThrough(shopId: string, id: string, fields: Record<string, unknown>): Promise<Result<void>> {
  if (!isOnline()) return fail(ROW_ACTION_OFFLINE);
  try {
    const { data, error } = await withNetworkTimeout(
      repositories.repairs
        .remote()
        .update(fields as TablesUpdate<"repairs">)
        .eq("id", id)
        .eq("shop_id", shopId)
        .select("id"),
      ROW_ACTION_TIMEOUT_MS,
    );
    // No answer at all is no refusal: nothing changed, and the page says what to do rather than the request's error.
    if (error) return fail(isUnanswered(error) ? ROW_ACTION_UNANSWERED : error.message);
    if (!data?.length) return fail("This repair is not on the server yet. Try again once it has synced.");
  } catch {
    return fail(ROW_ACTION_UNANSWERED);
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
