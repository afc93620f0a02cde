import "fake-indexeddb/auto";
import { inject } from "vitest";
import { asSyncedRow, DB_UPDATED_EVENT, db, generateUuid, supabase, pushSyncQueue } from "../data/testing/storage";
import { pruneDeletedInventory, resetPruneClock } from "../stock/inventoryPrune";
import { pullInventoryTileLinks } from "../stock/tileLinks";
import { removeTileFromTill } from "./tiles/tileActions";

const fixture = inject("tillBackend");
const SHOP = fixture.shopId;
let online = true;

beforeAll(async () => {
  const { error } = await supabase.auth.signInWithPassword({ email: fixture.email, password: fixture.password });
  if (error) throw new Error(error.message);
});
beforeEach(async () => {
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  online = true;
  vi.spyOn(navigator, "onLine", "get").mockImplementation(() => online);
  resetPruneClock();
  await Promise.all(db.tables.map((t) => t.clear()));
});
afterEach(() => vi.restoreAllMocks());

async function backend(table: string, column: string, value: string): Promise<Record<string, unknown>[]> {
  const { data, error } = await supabase.from(table).select("*").eq(column, value);
  if (error) throw new Error(error.message);
  return (data ?? []) as Record<string, unknown>[];
}

async function insert(table: string, row: Record<string, unknown>): Promise<Record<string, unknown> & { id: string }> {
  const { data, error } = await supabase.from(table).insert(row).select().single();
  if (error) throw new Error(error.message);
  return data as Record<string, unknown> & { id: string };
}

/** A tile and a stock item linked to it, on the back-end and copied here as synced. */
async function seedLinkedItem(name: string) {
  const tile = await insert("pos_services", { id: generateUuid(), shop_id: SHOP, type: "item", name: `${name} tile`, price: 5 });
  const item = await insert("inventory", { id: generateUuid(), shop_id: SHOP, item_name: name, pos_service_id: tile.id });
  const link = await insert("inventory_pos_services", {
    id: generateUuid(),
    shop_id: SHOP,
    inventory_id: item.id,
    pos_service_id: tile.id,
  });
  const batch = await insert("stock_batches", {
    id: generateUuid(),
    shop_id: SHOP,
    inventory_id: item.id,
    cost_price: 1,
    qty_received: 2,
    qty_remaining: 2,
  });
  await db.posServices.put(asSyncedRow("posServices", tile));
  await db.inventory.put(asSyncedRow("inventory", item));
  await db.inventoryPosServices.put(asSyncedRow("inventoryPosServices", link));
  await db.stockBatches.put(asSyncedRow("stockBatches", batch));
  return { tile, item, link, batch };
}

/** Answers every inventory read as the given page would, leaving other tables alone. */
function answerInventoryPages(page: (n: number) => { data: unknown; error: { message: string } | null }) {
  const real = supabase.from.bind(supabase);
  let n = 0;
  vi.spyOn(supabase, "from").mockImplementation(((table: string) => {
    if (table !== "inventory") return real(table);
    const answer = page(n++);
    const chain: Record<string, unknown> = {};
    for (const m of ["select", "eq", "gt", "order", "limit", "range"]) chain[m] = () => chain;
    chain.then = (ok: (v: unknown) => unknown, fail: (e: unknown) => unknown) => Promise.resolve(answer).then(ok, fail);
    return chain;
  }) as typeof supabase.from);
}

describe("dropping items deleted on the back-end", () => {
  it("deletes a missing item with its batches and links, keeps the rest, and tells the pages", async () => {
    const kept = await seedLinkedItem("Kept case");
    const gone = await seedLinkedItem("Gone case");
    const waiting = {
      id: generateUuid(),
      shop_id: SHOP,
      item_name: "Not pushed yet",
      _syncStatus: "pending" as const,
      _modifiedAt: new Date().toISOString(),
    };
    await db.inventory.put(waiting);
    expect((await supabase.from("inventory").delete().eq("id", gone.item.id)).error).toBeNull();
    const events: unknown[] = [];
    const listen = (e: Event) => events.push((e as CustomEvent).detail);
    window.addEventListener(DB_UPDATED_EVENT, listen);
    try {
      expect(await pruneDeletedInventory(SHOP)).toBe(1);
    } finally {
      window.removeEventListener(DB_UPDATED_EVENT, listen);
    }
    expect((await db.inventory.toArray()).map((i) => i.item_name).sort()).toEqual(["Kept case", "Not pushed yet"]);
    expect((await db.stockBatches.toArray()).map((b) => b.id)).toEqual([kept.batch.id]);
    expect((await db.inventoryPosServices.toArray()).map((l) => l.id)).toEqual([kept.link.id]);
    expect(events).toContainEqual({ table: "inventory", shopId: SHOP });
  });

  it("checks at most once in two minutes unless forced, and never offline", async () => {
    const gone = await seedLinkedItem("Gone cable");
    expect(await pruneDeletedInventory(SHOP)).toBe(0);
    expect((await supabase.from("inventory").delete().eq("id", gone.item.id)).error).toBeNull();
    expect(await pruneDeletedInventory(SHOP)).toBe(0);
    online = false;
    expect(await pruneDeletedInventory(SHOP, { force: true })).toBe(0);
    expect(await db.inventory.count()).toBe(1);
    online = true;
    expect(await pruneDeletedInventory(SHOP, { force: true })).toBe(1);
  });

  it.each([
    ["a page that fails", () => ({ data: null, error: { message: "canceling statement due to statement timeout" } })],
    [
      "a 50th page that is still full",
      (n: number) => ({ data: Array.from({ length: 1000 }, (_, i) => ({ id: `${String(n).padStart(4, "0")}-${i}` })), error: null }),
    ],
  ])("deletes nothing after %s", async (_, page) => {
    await seedLinkedItem("Unlisted charger");
    answerInventoryPages(page);
    expect(await pruneDeletedInventory(SHOP, { force: true })).toBe(0);
    expect(await db.inventory.count()).toBe(1);
    expect(await db.stockBatches.count()).toBe(1);
    expect(await db.inventoryPosServices.count()).toBe(1);
  });
});

describe("taking a tile off the till", () => {
  it("online: turns it off on the back-end first, drops its links there and here, and keeps it here as inactive", async () => {
    const { tile, item } = await seedLinkedItem("Screen");
    expect(await removeTileFromTill(SHOP, String(tile.id))).toEqual({ ok: true });
    await pushSyncQueue(SHOP);
    expect((await backend("pos_services", "id", String(tile.id)))[0]).toMatchObject({ is_active: false });
    expect(await backend("inventory_pos_services", "inventory_id", String(item.id))).toEqual([]);
    expect(await db.posServices.get(String(tile.id))).toMatchObject({ is_active: false, _syncStatus: "synced" });
    expect(await db.inventoryPosServices.count()).toBe(0);
    expect(await db.syncQueue.count()).toBe(0);
  });

  it("offline: turns it off here and queues the change for the back-end", async () => {
    const { tile } = await seedLinkedItem("Battery");
    online = false;
    expect(await removeTileFromTill(SHOP, String(tile.id))).toEqual({ ok: true });
    expect(await db.posServices.get(String(tile.id))).toMatchObject({ is_active: false, _syncStatus: "pending" });
    expect((await backend("pos_services", "id", String(tile.id)))[0]).toMatchObject({ is_active: true });
    online = true;
    await pushSyncQueue(SHOP);
    expect((await backend("pos_services", "id", String(tile.id)))[0]).toMatchObject({ is_active: false });
    expect(await backend("inventory_pos_services", "pos_service_id", String(tile.id))).toEqual([]);
  });

  it("stops and changes nothing when the back-end refuses", async () => {
    const { tile } = await seedLinkedItem("Refused");
    const real = supabase.from.bind(supabase);
    vi.spyOn(supabase, "from").mockImplementation(((table: string) => {
      if (table !== "pos_services") return real(table);
      const chain: Record<string, unknown> = {};
      for (const m of ["update", "eq"]) chain[m] = () => chain;
      chain.then = (ok: (v: unknown) => unknown) =>
        Promise.resolve({ data: null, error: { message: "permission denied for table pos_services" } }).then(ok);
      return chain;
    }) as typeof supabase.from);
    expect(await removeTileFromTill(SHOP, String(tile.id))).toEqual({ ok: false, error: "permission denied for table pos_services" });
    expect(await db.posServices.get(String(tile.id))).toMatchObject({ is_active: true });
    expect(await db.inventoryPosServices.count()).toBe(1);
    expect(await db.syncQueue.count()).toBe(0);
  });
});

describe("refreshing the tile links", () => {
  it("brings new links, drops links deleted on the back-end, and keeps links not yet pushed", async () => {
    const a = await seedLinkedItem("Link A");
    const b = await seedLinkedItem("Link B");
    await db.inventoryPosServices.clear();
    await db.inventoryPosServices.put(asSyncedRow("inventoryPosServices", a.link));
    const stale = { id: generateUuid(), shop_id: SHOP, inventory_id: a.item.id, pos_service_id: b.tile.id };
    await db.inventoryPosServices.put(asSyncedRow("inventoryPosServices", stale));
    const waiting = {
      id: generateUuid(),
      shop_id: SHOP,
      inventory_id: b.item.id,
      pos_service_id: a.tile.id,
      _syncStatus: "pending" as const,
    };
    await db.inventoryPosServices.put(waiting);
    expect((await supabase.from("inventory_pos_services").delete().eq("id", a.link.id)).error).toBeNull();
    await pullInventoryTileLinks(SHOP);
    const mine = new Set([a.item.id, b.item.id]);
    const ids = (await db.inventoryPosServices.toArray())
      .filter((l) => mine.has(String(l.inventory_id)))
      .map((l) => l.id)
      .sort();
    expect(ids).toEqual([String(b.link.id), waiting.id].sort());
  });
});
