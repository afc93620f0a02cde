// Changes the till makes to its tiles: their order, taking a tile off the till,
// and linking stock items to tiles. Each is written here first and pushed in
// the background.
import { db, isOnline, notifyLocalDataChanged, nowIso } from "../../data/db";
import { errorMessage, runInBackground, supabase, withNetworkTimeout } from "../../data/supabase";
import { queueSyncOperation } from "../../data/syncQueue";
import { pushSyncQueue } from "../../data/syncPush";
import type { OrderChange } from "../../shared/tileTree";
import { removePosServiceInventoryLinks, setInventoryTileLinks } from "../tileLinks";

const BACKEND_TIMEOUT_MS = 20_000;

function pushSoon(shopId: string): void {
  if (isOnline()) runInBackground("tiles-push", () => pushSyncQueue(shopId));
}

/** Writes new `sort_order` values locally (pending), queues them and pushes in the background. */
export async function saveTileOrder(shopId: string, changes: readonly OrderChange[]): Promise<void> {
  if (!changes.length) return;
  const now = nowIso();
  for (const c of changes) {
    const updated = await db.posServices.update(c.id, { sort_order: c.sort_order, updated_at: now, _syncStatus: "pending", _modifiedAt: now });
    if (!updated) continue;
    await queueSyncOperation("posServices", "update", c.id, { shop_id: shopId, sort_order: c.sort_order, updated_at: now });
  }
  notifyLocalDataChanged("posServices", shopId);
  pushSoon(shopId);
}

export type ActionResult = { ok: true } | { ok: false; error: string };

/**
 * Takes a tile off the till. Online the back-end is changed first and its
 * refusal stops here; then the tile's stock links go and the local row turns
 * inactive (queued when the back-end was not reached).
 */
export async function removeTileFromTill(shopId: string, tileId: string): Promise<ActionResult> {
  const online = isOnline();
  const now = nowIso();
  if (online) {
    try {
      const { error } = await withNetworkTimeout(
        supabase.from("pos_services").update({ is_active: false, updated_at: now }).eq("id", tileId).eq("shop_id", shopId),
        BACKEND_TIMEOUT_MS,
      );
      if (error) return { ok: false, error: error.message || "Could not remove the tile." };
    } catch (error) {
      return { ok: false, error: errorMessage(error) || "Could not remove the tile." };
    }
  }
  await removePosServiceInventoryLinks(shopId, tileId);
  const local = await db.posServices.get(tileId);
  if (local) {
    // A row with other changes still waiting keeps waiting for them.
    const synced = online && local._syncStatus !== "pending";
    await db.posServices.put({ ...local, is_active: false, updated_at: now, _syncStatus: synced ? "synced" : "pending", _modifiedAt: now });
  }
  if (!online) await queueSyncOperation("posServices", "update", tileId, { shop_id: shopId, is_active: false, updated_at: now });
  notifyLocalDataChanged("posServices", shopId);
  notifyLocalDataChanged("inventoryPosServices", shopId);
  pushSoon(shopId);
  return { ok: true };
}

async function setPrimaryTile(shopId: string, inventoryId: string, tileId: string): Promise<void> {
  const now = nowIso();
  const updated = await db.inventory.update(inventoryId, { pos_service_id: tileId, updated_at: now, _syncStatus: "pending", _modifiedAt: now });
  if (!updated) return;
  await queueSyncOperation("inventory", "update", inventoryId, { shop_id: shopId, pos_service_id: tileId, updated_at: now });
}

/** Makes each product's tiles exactly these locations, the first being its primary tile. */
export async function linkProductsToTiles(shopId: string, inventoryIds: readonly string[], tileIds: readonly string[]): Promise<void> {
  const locations = [...new Set(tileIds.filter(Boolean))];
  if (!locations.length) return;
  for (const id of new Set(inventoryIds)) {
    await setInventoryTileLinks(shopId, id, locations);
    await setPrimaryTile(shopId, id, locations[0]);
  }
  notifyLocalDataChanged("inventoryPosServices", shopId);
  notifyLocalDataChanged("inventory", shopId);
  pushSoon(shopId);
}
