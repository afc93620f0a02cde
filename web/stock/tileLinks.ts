// Which tiles sell which stock items, and till folders. Links are written here
// first (pending, queued) and pushed; the item's `pos_service_id` keeps its first tile.
import {
  generateUuid,
  isOnline,
  notifyLocalDataChanged,
  nowIso,
  repositories,
  withNetworkTimeout,
  writeTogether,
  type StoreRow,
  type Writes,
} from "../data/storage";
import { shownBackendError } from "../data/backendErrors";

type TileRecord = StoreRow<"posServices">;

async function localLinksOfItem(shopId: string, inventoryId: string, w?: Writes): Promise<StoreRow<"inventoryPosServices">[]> {
  const key = "[shop_id+inventory_id]";
  return w
    ? w.where("inventoryPosServices", key, [shopId, inventoryId])
    : repositories.inventoryPosServices.where(key, [shopId, inventoryId]);
}

/** Inside a write: makes the item's links exactly these tiles, in this order, each change queued with it. */
export async function writeInventoryTileLinks(w: Writes, shopId: string, inventoryId: string, tileIds: readonly string[]): Promise<void> {
  const wanted = [...new Set(tileIds.filter(Boolean))];
  const existing = await localLinksOfItem(shopId, inventoryId, w);
  for (const link of existing) {
    if (wanted.includes(String(link.pos_service_id))) continue;
    await w.remove("inventoryPosServices", link.id, { shop_id: shopId, inventory_id: inventoryId, pos_service_id: link.pos_service_id });
  }
  const now = nowIso();
  for (const tileId of wanted) {
    const kept = existing.find((l) => l.pos_service_id === tileId);
    const row = {
      id: kept?.id ?? generateUuid(),
      shop_id: shopId,
      inventory_id: inventoryId,
      pos_service_id: tileId,
      created_at: kept?.created_at ?? now,
    };
    // A kept link is written again as it stands; its queued insert meets the back-end's row as an update.
    await w.insert("inventoryPosServices", row, now, !kept);
  }
}

/** Makes the item's links exactly these tiles, in this order. */
export async function setInventoryTileLinks(shopId: string, inventoryId: string, tileIds: string[]): Promise<void> {
  const written = await writeTogether(["inventoryPosServices"], (w) => writeInventoryTileLinks(w, shopId, inventoryId, tileIds), {
    notify: false,
  });
  if (!written.ok) throw new Error(written.error);
}

/** The item's tiles: local links, the back-end's (when online) and its primary tile. */
export async function getInventoryTileIds(shopId: string, inventoryId: string): Promise<string[]> {
  const out = new Set((await localLinksOfItem(shopId, inventoryId)).map((l) => String(l.pos_service_id)));
  if (isOnline()) {
    try {
      const { data } = await withNetworkTimeout(
        repositories.inventoryPosServices.remote().select("pos_service_id").eq("shop_id", shopId).eq("inventory_id", inventoryId),
        4000,
      );
      for (const r of (data ?? []) as { pos_service_id: string }[]) out.add(r.pos_service_id);
    } catch {
      // Local links stand in.
    }
  }
  const item = await repositories.inventory.get(inventoryId);
  if (item?.pos_service_id) out.add(String(item.pos_service_id));
  return [...out];
}

/** The first stock item linked to a tile: local links, then an item's primary tile, then the back-end. */
export async function findInventoryForTile(shopId: string, tileId: string): Promise<string | null> {
  const [link] = await repositories.inventoryPosServices.where("[shop_id+pos_service_id]", [shopId, tileId]);
  if (link) return String(link.inventory_id);
  const primary = (await repositories.inventory.shopRows(shopId)).find((i) => i.pos_service_id === tileId);
  if (primary) return primary.id;
  if (!isOnline()) return null;
  try {
    const { data } = await withNetworkTimeout(
      repositories.inventoryPosServices.remote().select("inventory_id").eq("shop_id", shopId).eq("pos_service_id", tileId).limit(1),
      4000,
    );
    return ((data ?? []) as { inventory_id: string }[])[0]?.inventory_id ?? null;
  } catch {
    return null;
  }
}

/** Inside a write: removes every local stock link of a tile, each delete queued with it. */
export async function writeTileLinksRemoved(w: Writes, shopId: string, tileId: string): Promise<void> {
  for (const link of await w.where("inventoryPosServices", "[shop_id+pos_service_id]", [shopId, tileId])) {
    await w.remove("inventoryPosServices", link.id, { shop_id: shopId, inventory_id: link.inventory_id, pos_service_id: tileId });
  }
}

/** Removes every stock link of a tile, here (queued) and on the back-end when online. */
export async function removePosServiceInventoryLinks(shopId: string, tileId: string): Promise<void> {
  const written = await writeTogether(["inventoryPosServices"], (w) => writeTileLinksRemoved(w, shopId, tileId), { notify: false });
  if (!written.ok) throw new Error(written.error);
  await removeBackendTileLinks(shopId, tileId);
}

/** Removes every stock link of a tile on the back-end when online; the queued deletes follow otherwise. */
export async function removeBackendTileLinks(shopId: string, tileId: string): Promise<void> {
  if (!isOnline()) return;
  try {
    await withNetworkTimeout(repositories.inventoryPosServices.remote().delete().eq("shop_id", shopId).eq("pos_service_id", tileId), 4000);
  } catch {
    // The queued deletes follow.
  }
}

export type FolderResult = { ok: true; folder: TileRecord } | { ok: false; error: string };

/** Creates a folder on the back-end (folders are made online only) and keeps it here as synced. */
export async function createTileFolder(input: { shopId: string; name: string; parentId?: string | null }): Promise<FolderResult> {
  const name = input.name.trim();
  if (!name) return { ok: false, error: "Enter a folder name." };
  if (!input.shopId) return { ok: false, error: "Missing shop." };
  const row = {
    shop_id: input.shopId,
    name,
    type: "folder",
    parent_id: input.parentId ?? null,
    price: null,
    cost_price: null,
    sku: null,
    barcode: null,
    tax_included: true,
    staff_commission_rate: 0,
    commissionable: false,
    commission_type: "percent",
    commission_fixed_amount: 0,
    sort_order: 0,
    is_active: true,
    is_hidden: false,
    image_url: null,
  };
  try {
    const { data, error } = await withNetworkTimeout(repositories.posServices.remote().insert(row).select().single(), 20_000);
    if (error || !data) return { ok: false, error: shownBackendError(error, "Could not create folder.") };
    const stored = await repositories.posServices.storeSynced([data], { notify: false });
    if (!stored.ok) return { ok: false, error: stored.error };
    return { ok: true, folder: stored.value[0] };
  } catch (error) {
    return { ok: false, error: shownBackendError(error, "Could not create folder.") };
  }
}

const LINK_PAGE = 1000;
const LINK_PAGES = 50;

type LinkRow = Record<string, unknown> & { id: string; inventory_id?: unknown; pos_service_id?: unknown };
const pairOf = (r: Record<string, unknown>) => `${String(r.inventory_id)}:${String(r.pos_service_id)}`;

/**
 * Reads the shop's links from the back-end and makes the local copy match:
 * new and changed links are stored as synced, and once the whole list has been
 * read, synced local links that the back-end no longer has are dropped
 * (links still waiting to be pushed stay).
 */
export async function pullInventoryTileLinks(shopId: string): Promise<void> {
  if (!shopId || !isOnline()) return;
  const incoming: LinkRow[] = [];
  let complete = false;
  let after: string | null = null;
  for (let page = 0; page < LINK_PAGES; page++) {
    try {
      let query = repositories.inventoryPosServices.remote().select("*").eq("shop_id", shopId);
      if (after) query = query.gt("id", after);
      const { data, error } = await withNetworkTimeout(query.order("id", { ascending: true }).limit(LINK_PAGE), 4000);
      if (error || !Array.isArray(data)) break;
      for (const r of data) incoming.push({ ...r, id: r.id ? String(r.id) : pairOf(r) });
      if (data.length < LINK_PAGE) {
        complete = true;
        break;
      }
      after = incoming[incoming.length - 1].id;
    } catch {
      break;
    }
  }
  const idOfPair = new Map(incoming.map((r) => [pairOf(r), r.id]));
  let changed = false;
  await writeTogether(
    ["inventoryPosServices"],
    async (w) => {
      const locals = await w.where("inventoryPosServices", "shop_id", shopId);
      const byId = new Map(locals.map((l) => [l.id, l]));
      const writes: LinkRow[] = [];
      for (const r of incoming) {
        const local = byId.get(r.id);
        if (local?._syncStatus === "pending") continue;
        if (local && pairOf(local) === pairOf(r)) continue;
        writes.push(r);
      }
      await w.storeSynced("inventoryPosServices", writes);
      // Synced copies the back-end no longer has, or holds under another id.
      const gone = locals
        .filter((l) => l._syncStatus !== "pending")
        .filter((l) => {
          const id = idOfPair.get(pairOf(l));
          return id === undefined ? complete : id !== l.id;
        })
        .map((l) => l.id);
      await w.deleteLocal("inventoryPosServices", gone, shopId);
      changed = writes.length > 0 || gone.length > 0;
    },
    { notify: false, push: false },
  );
  if (changed) notifyLocalDataChanged("inventoryPosServices", shopId);
}
