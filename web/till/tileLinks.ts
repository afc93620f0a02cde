// Which tiles sell which stock items, and till folders. Links are written here
// first (pending, queued) and pushed; the item's `pos_service_id` keeps its first tile.
import { asSyncedRow, db, generateUuid, isOnline, notifyLocalDataChanged, nowIso, type LocalRow } from "../data/db";
import { errorMessage, supabase, withNetworkTimeout } from "../data/supabase";
import { queueSyncOperation } from "../data/syncQueue";

async function localLinksOfItem(shopId: string, inventoryId: string): Promise<LocalRow[]> {
  return db.inventoryPosServices.where("[shop_id+inventory_id]").equals([shopId, inventoryId]).toArray();
}

/** Makes the item's links exactly these tiles, in this order. */
export async function setInventoryTileLinks(shopId: string, inventoryId: string, tileIds: string[]): Promise<void> {
  const wanted = [...new Set(tileIds.filter(Boolean))];
  const existing = await localLinksOfItem(shopId, inventoryId);
  for (const link of existing) {
    if (wanted.includes(String(link.pos_service_id))) continue;
    await db.inventoryPosServices.delete(link.id);
    await queueSyncOperation("inventoryPosServices", "delete", link.id, { shop_id: shopId, inventory_id: inventoryId, pos_service_id: link.pos_service_id });
  }
  const now = nowIso();
  for (const tileId of wanted) {
    const kept = existing.find((l) => l.pos_service_id === tileId);
    const row = { id: kept?.id ?? generateUuid(), shop_id: shopId, inventory_id: inventoryId, pos_service_id: tileId, created_at: (kept?.created_at as string) ?? now };
    await db.inventoryPosServices.put({ ...row, _syncStatus: "pending", _modifiedAt: now });
    await queueSyncOperation("inventoryPosServices", "insert", row.id, row);
  }
}

/** The item's tiles: local links, the back-end's (when online) and its primary tile. */
export async function getInventoryTileIds(shopId: string, inventoryId: string): Promise<string[]> {
  const out = new Set((await localLinksOfItem(shopId, inventoryId)).map((l) => String(l.pos_service_id)));
  if (isOnline()) {
    try {
      const { data } = await withNetworkTimeout(
        supabase.from("inventory_pos_services").select("pos_service_id").eq("shop_id", shopId).eq("inventory_id", inventoryId),
        4000,
      );
      for (const r of (data ?? []) as { pos_service_id: string }[]) out.add(r.pos_service_id);
    } catch {
      // Local links stand in.
    }
  }
  const item = await db.inventory.get(inventoryId);
  if (item?.pos_service_id) out.add(String(item.pos_service_id));
  return [...out];
}

/** The first stock item linked to a tile: local links, then an item's primary tile, then the back-end. */
export async function findInventoryForTile(shopId: string, tileId: string): Promise<string | null> {
  const [link] = await db.inventoryPosServices.where("[shop_id+pos_service_id]").equals([shopId, tileId]).limit(1).toArray();
  if (link) return String(link.inventory_id);
  const primary = await db.inventory.where("shop_id").equals(shopId).filter((i) => i.pos_service_id === tileId).first();
  if (primary) return primary.id;
  if (!isOnline()) return null;
  try {
    const { data } = await withNetworkTimeout(
      supabase.from("inventory_pos_services").select("inventory_id").eq("shop_id", shopId).eq("pos_service_id", tileId).limit(1),
      4000,
    );
    return ((data ?? []) as { inventory_id: string }[])[0]?.inventory_id ?? null;
  } catch {
    return null;
  }
}

/** Removes every stock link of a tile, here (queued) and on the back-end when online. */
export async function removePosServiceInventoryLinks(shopId: string, tileId: string): Promise<void> {
  const links = await db.inventoryPosServices.where("[shop_id+pos_service_id]").equals([shopId, tileId]).toArray();
  for (const link of links) {
    await db.inventoryPosServices.delete(link.id);
    await queueSyncOperation("inventoryPosServices", "delete", link.id, { shop_id: shopId, inventory_id: link.inventory_id, pos_service_id: tileId });
  }
  if (!isOnline()) return;
  try {
    await withNetworkTimeout(supabase.from("inventory_pos_services").delete().eq("shop_id", shopId).eq("pos_service_id", tileId), 4000);
  } catch {
    // The queued deletes follow.
  }
}

export type FolderResult = { ok: true; folder: LocalRow } | { ok: false; error: string };

/** Creates a folder on the back-end (folders are made online only) and keeps it here as synced. */
export async function createTileFolder(input: { shopId: string; name: string; parentId?: string | null }): Promise<FolderResult> {
  const name = input.name.trim();
  if (!name) return { ok: false, error: "Enter a folder name." };
  if (!input.shopId) return { ok: false, error: "Missing shop." };
  const row = {
    shop_id: input.shopId, name, type: "folder", parent_id: input.parentId ?? null, price: null, cost_price: null, sku: null, barcode: null,
    tax_included: true, staff_commission_rate: 0, commissionable: false, commission_type: "percent", commission_fixed_amount: 0,
    sort_order: 0, is_active: true, is_hidden: false, image_url: null,
  };
  try {
    const { data, error } = await withNetworkTimeout(supabase.from("pos_services").insert(row).select().single(), 20_000);
    if (error || !data) return { ok: false, error: error?.message || "Could not create folder." };
    const folder = asSyncedRow("posServices", data as Record<string, unknown>);
    await db.posServices.put(folder);
    return { ok: true, folder };
  } catch (error) {
    return { ok: false, error: errorMessage(error) || "Could not create folder." };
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
      let query = supabase.from("inventory_pos_services").select("*").eq("shop_id", shopId);
      if (after) query = query.gt("id", after);
      const { data, error } = await withNetworkTimeout(query.order("id", { ascending: true }).limit(LINK_PAGE), 4000);
      if (error || !Array.isArray(data)) break;
      for (const r of data as Record<string, unknown>[]) incoming.push({ ...r, id: r.id ? String(r.id) : pairOf(r) });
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
  await db.transaction("rw", db.inventoryPosServices, async () => {
    const locals = await db.inventoryPosServices.where("shop_id").equals(shopId).toArray();
    const byId = new Map(locals.map((l) => [l.id, l]));
    const writes: LocalRow[] = [];
    for (const r of incoming) {
      const local = byId.get(r.id);
      if (local?._syncStatus === "pending") continue;
      if (local && pairOf(local) === pairOf(r)) continue;
      writes.push(asSyncedRow("inventoryPosServices", r));
    }
    if (writes.length) await db.inventoryPosServices.bulkPut(writes);
    // Synced copies the back-end no longer has, or holds under another id.
    const gone = locals
      .filter((l) => l._syncStatus !== "pending")
      .filter((l) => {
        const id = idOfPair.get(pairOf(l));
        return id === undefined ? complete : id !== l.id;
      })
      .map((l) => l.id);
    if (gone.length) await db.inventoryPosServices.bulkDelete(gone);
    changed = writes.length > 0 || gone.length > 0;
  });
  if (changed) notifyLocalDataChanged("inventoryPosServices", shopId);
}
