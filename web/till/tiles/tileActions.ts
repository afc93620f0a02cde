// Changes the till makes to its tiles: their order, taking a tile off the till,
// and linking stock items to tiles. Each is written here first and pushed in
// the background.
import { shownBackendError } from "../../data/backendErrors";
import { errorMessage, isOnline, nowIso, repositories, withNetworkTimeout, writeTogether } from "../../data/storage";
import { fail, ok, type Result } from "../../shared/result";
import type { OrderChange } from "../../shared/tileTree";
import { removeBackendTileLinks, writeInventoryTileLinks, writeTileLinksRemoved } from "../../stock/tileLinks";

const BACKEND_TIMEOUT_MS = 20_000;

/** Writes new `sort_order` values locally (pending) with their queued updates; the push follows. */
export async function saveTileOrder(shopId: string, changes: readonly OrderChange[]): Promise<void> {
  if (!changes.length) return;
  const now = nowIso();
  const written = await writeTogether(["posServices"], async (w) => {
    for (const c of changes) {
      await w.update(
        "posServices",
        c.id,
        { sort_order: c.sort_order, updated_at: now },
        { at: now, queued: { shop_id: shopId, sort_order: c.sort_order, updated_at: now } },
      );
    }
  });
  if (!written.ok) throw new Error(written.error);
}

export type ActionResult = Result;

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
        repositories.posServices.remote().update({ is_active: false, updated_at: now }).eq("id", tileId).eq("shop_id", shopId),
        BACKEND_TIMEOUT_MS,
      );
      if (error) return fail(shownBackendError(error, "Could not remove the tile."));
    } catch (error) {
      return fail(errorMessage(error) || "Could not remove the tile.");
    }
  }
  const written = await writeTogether(["posServices", "inventoryPosServices"], async (w) => {
    await writeTileLinksRemoved(w, shopId, tileId);
    const local = await w.get("posServices", tileId);
    if (online) {
      // A row with other changes still waiting keeps waiting for them.
      const synced = local?._syncStatus !== "pending";
      if (local)
        await w.putLocal("posServices", {
          ...local,
          is_active: false,
          updated_at: now,
          _syncStatus: synced ? "synced" : "pending",
          _modifiedAt: now,
        });
    } else {
      const patch = { is_active: false, updated_at: now };
      await w.update("posServices", tileId, patch, { at: now, orQueue: true, queued: { shop_id: shopId, ...patch } });
    }
  });
  if (!written.ok) return written;
  await removeBackendTileLinks(shopId, tileId);
  return ok();
}

/** Makes each product's tiles exactly these locations, the first being its primary tile. */
export async function linkProductsToTiles(shopId: string, inventoryIds: readonly string[], tileIds: readonly string[]): Promise<void> {
  const locations = [...new Set(tileIds.filter(Boolean))];
  if (!locations.length) return;
  const written = await writeTogether(["inventoryPosServices", "inventory"], async (w) => {
    for (const id of new Set(inventoryIds)) {
      await writeInventoryTileLinks(w, shopId, id, locations);
      const now = nowIso();
      const patch = { pos_service_id: locations[0], updated_at: now };
      await w.update("inventory", id, patch, { at: now, queued: { shop_id: shopId, ...patch } });
    }
  });
  if (!written.ok) throw new Error(written.error);
}
