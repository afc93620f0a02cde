import "fake-indexeddb/auto";
import { inject } from "vitest";
import { db, generateUuid, supabase, pushSyncQueue } from "../data/testing/storage";
import { createTileFolder, removePosServiceInventoryLinks, setInventoryTileLinks } from "./tileLinks";

const fixture = inject("tillBackend");
const SHOP = fixture.shopId;

beforeAll(async () => {
  const { error } = await supabase.auth.signInWithPassword({ email: fixture.email, password: fixture.password });
  if (error) throw new Error(error.message);
});
beforeEach(async () => {
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  await Promise.all(db.tables.map((t) => t.clear()));
});
afterEach(() => vi.restoreAllMocks());

async function backendTiles(inventoryId: string): Promise<string[]> {
  const { data, error } = await supabase.from("inventory_pos_services").select("pos_service_id").eq("inventory_id", inventoryId);
  if (error) throw new Error(error.message);
  return (data as { pos_service_id: string }[]).map((r) => r.pos_service_id).sort();
}

describe("tile links and folders against the local back-end", () => {
  it("keeps an item's links exactly as set, and removes a tile's links", async () => {
    const folder = await createTileFolder({ shopId: SHOP, name: "  Cases  " });
    if (!folder.ok) throw new Error(folder.error);
    expect(folder.folder).toMatchObject({ name: "Cases", type: "folder", _syncStatus: "synced" });
    const tiles = [generateUuid(), generateUuid(), generateUuid()].sort();
    const { error } = await supabase
      .from("pos_services")
      .insert(tiles.map((id, i) => ({ id, shop_id: SHOP, parent_id: folder.folder.id, type: "item", name: `Tile ${i}` })));
    expect(error).toBeNull();
    const item = generateUuid();
    expect((await supabase.from("inventory").insert({ id: item, shop_id: SHOP, item_name: "Case" })).error).toBeNull();

    await setInventoryTileLinks(SHOP, item, [tiles[0], tiles[1]]);
    await pushSyncQueue(SHOP);
    await setInventoryTileLinks(SHOP, item, [tiles[1], tiles[2]]);
    await pushSyncQueue(SHOP);
    expect(await backendTiles(item)).toEqual([tiles[1], tiles[2]]);

    await removePosServiceInventoryLinks(SHOP, tiles[2]);
    await pushSyncQueue(SHOP);
    expect(await backendTiles(item)).toEqual([tiles[1]]);
    expect((await db.inventoryPosServices.toArray()).map((l) => l.pos_service_id)).toEqual([tiles[1]]);
    expect(await db.syncQueue.count()).toBe(0);
  });

  it("refuses a blank folder name", async () => {
    expect(await createTileFolder({ shopId: SHOP, name: "  " })).toEqual({ ok: false, error: "Enter a folder name." });
  });
});
