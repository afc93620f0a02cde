// Drops local stock items that were deleted on the back-end (by another till or
// the web), with their stock batches and tile links. The back-end's whole id
// list is read first; anything short of a complete list deletes nothing. While
// the shop's stock is still arriving on this device nothing is listed: the first
// load drops the items gone from the back-end itself once the stock is down.
import { isStillArriving } from "../data/seedProgress";
import { isOnline, notifyLocalDataChanged, repositories, withNetworkTimeout, writeTogether } from "../data/storage";

const PRUNE_INTERVAL_MS = 120_000;
const PRUNE_PAGE_SIZE = 1000;
const PRUNE_PAGE_TIMEOUT_MS = 6000;
const PRUNE_MAX_PAGES = 50;

const lastRun = new Map<string, number>();

/**
 * The shop's item ids on the back-end, read page by page after the last id
 * seen (so a row deleted meanwhile cannot shift a page past a live one), or
 * null when any page fails or the list is longer than the pages allowed.
 */
async function listBackendItemIds(shopId: string): Promise<Set<string> | null> {
  const ids = new Set<string>();
  let after: string | null = null;
  for (let page = 0; page < PRUNE_MAX_PAGES; page++) {
    let query = repositories.inventory.remote().select("id").eq("shop_id", shopId);
    if (after) query = query.gt("id", after);
    let rows: { id: string }[];
    try {
      const { data, error } = await withNetworkTimeout(
        query.order("id", { ascending: true }).limit(PRUNE_PAGE_SIZE),
        PRUNE_PAGE_TIMEOUT_MS,
      );
      if (error || !Array.isArray(data)) return null;
      rows = data;
    } catch {
      return null;
    }
    for (const r of rows) ids.add(String(r.id));
    if (rows.length < PRUNE_PAGE_SIZE) return ids;
    after = String(rows[rows.length - 1].id);
  }
  return null;
}

/** Removes local synced items that the back-end no longer has; returns how many went. */
export async function pruneDeletedInventory(shopId: string, options: { force?: boolean } = {}): Promise<number> {
  if (!shopId || !isOnline()) return 0;
  // Not counted as a run: the next refresh after the first load lists again.
  if (isStillArriving(shopId, "inventory")) return 0;
  const now = Date.now();
  const last = lastRun.get(shopId);
  if (!options.force && last !== undefined && now - last < PRUNE_INTERVAL_MS) return 0;
  lastRun.set(shopId, now);
  // Items read before the list is asked for: anything pulled later is on the list anyway.
  const local = (await repositories.inventory.shopRows(shopId)).filter((i) => i._syncStatus === "synced").map((i) => i.id);
  if (!local.length) return 0;
  const onBackend = await listBackendItemIds(shopId);
  if (!onBackend) return 0;
  const missing = local.filter((id) => !onBackend.has(id));
  if (!missing.length) return 0;
  const written = await writeTogether(
    ["inventory", "stockBatches", "inventoryPosServices"],
    async (w) => {
      // An item changed here while the list was read stays.
      const still = (await w.getMany("inventory", missing))
        .filter((i) => i.shop_id === shopId && i._syncStatus === "synced")
        .map((i) => i.id);
      if (!still.length) return 0;
      await w.deleteLocal("inventory", still, shopId);
      await w.deleteLocal(
        "stockBatches",
        (await w.whereAnyOf("stockBatches", "inventory_id", still)).map((b) => b.id),
      );
      await w.deleteLocal(
        "inventoryPosServices",
        (await w.whereAnyOf("inventoryPosServices", "inventory_id", still)).map((l) => l.id),
      );
      return still.length;
    },
    { notify: false, push: false },
  );
  const removed = written.ok ? written.value : 0;
  if (removed) {
    console.log(`[Inventory] Removed ${removed} item(s) deleted on the server`);
    notifyLocalDataChanged("inventory", shopId);
  }
  return removed;
}

/** Forgets when each shop was last checked (a new sign-in or a test starts afresh). */
export function resetPruneClock(): void {
  lastRun.clear();
}
