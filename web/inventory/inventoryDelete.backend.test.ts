import "fake-indexeddb/auto";
import { db, generateUuid, pushSyncQueue, supabase } from "../data/testing/storage";
import { backendFixture, seedBackend, signIn, freshDeviceEachTest } from "../data/testing/backendSession";
import type { StockItem } from "../till/catalogue";
import { deleteInventoryItem } from "./inventoryDelete";

const fixture = backendFixture();
const manager = { id: "st-1", name: "Sam", role: "manager" };

freshDeviceEachTest(() => fixture.owner);

/** An item with a batch, a stock audit row, a photo row and a till link, on the back-end and here. */
async function itemWithEverything(): Promise<StockItem> {
  const shop = fixture.owner.shopId;
  const item: StockItem = {
    id: generateUuid(),
    shop_id: shop,
    item_name: "Screen",
    barcode: generateUuid(),
    category: "Part",
    cost_price: 5,
    retail_price: 20,
    stock_level: 2,
  };
  const tile = generateUuid();
  await seedBackend("inventory", [item]);
  await seedBackend("pos_services", [{ id: tile, shop_id: shop, name: "Screens", type: "folder" }]);
  const batch = { id: generateUuid(), shop_id: shop, inventory_id: item.id, cost_price: 5, qty_received: 2, qty_remaining: 2 };
  const audit = {
    id: generateUuid(),
    shop_id: shop,
    inventory_id: item.id,
    previous_stock: 0,
    new_stock: 2,
    reason: "Initial stock",
    source: "purchase",
  };
  const link = { id: generateUuid(), shop_id: shop, inventory_id: item.id, pos_service_id: tile };
  await seedBackend("stock_batches", [batch]);
  await seedBackend("stock_audit_log", [audit]);
  await seedBackend("inventory_photos", [
    { id: generateUuid(), shop_id: shop, inventory_id: item.id, storage_path: "p/1.jpg", url: "u", filename: "1.jpg" },
  ]);
  await seedBackend("inventory_pos_services", [link]);
  const synced = { _syncStatus: "synced" as const, _localOnly: false };
  await db.inventory.put({ ...item, ...synced });
  await db.stockBatches.put({ ...batch, ...synced } as never);
  await db.stockAuditLog.put({ ...audit, ...synced } as never);
  await db.inventoryPosServices.put({ ...link, ...synced } as never);
  return item;
}

async function leftOnBackend(itemId: string): Promise<Record<string, number>> {
  const out: Record<string, number> = {};
  for (const [table, column] of [
    ["inventory", "id"],
    ["stock_batches", "inventory_id"],
    ["stock_audit_log", "inventory_id"],
    ["inventory_photos", "inventory_id"],
    ["inventory_pos_services", "inventory_id"],
  ]) {
    const { data, error } = await supabase.from(table).select("id").eq(column, itemId);
    if (error) throw new Error(error.message);
    out[table] = (data ?? []).length;
  }
  return out;
}

const NOTHING = { inventory: 0, stock_batches: 0, stock_audit_log: 0, inventory_photos: 0, inventory_pos_services: 0 };

describe("deleting a stock item", () => {
  it.each([
    ["online", false],
    ["offline, then pushed", true],
  ])("%s leaves nothing of it on the back-end or here", async (_label, offline) => {
    const item = await itemWithEverything();
    const onLine = vi.spyOn(navigator, "onLine", "get").mockReturnValue(!offline);
    expect(await deleteInventoryItem(fixture.owner.shopId, manager, item)).toEqual({ ok: true, value: "Deleted: Screen" });
    for (const table of [db.inventory, db.stockBatches, db.stockAuditLog, db.inventoryPosServices]) expect(await table.count()).toBe(0);
    if (offline) {
      expect((await db.syncQueue.toArray()).map((e) => [e.table, e.operation, e.recordId])).toEqual([["inventory", "delete", item.id]]);
      expect((await leftOnBackend(item.id)).inventory).toBe(1);
      onLine.mockReturnValue(true);
      await pushSyncQueue(fixture.owner.shopId);
    }
    expect(await db.syncQueue.count()).toBe(0);
    expect(await leftOnBackend(item.id)).toEqual(NOTHING);
  });

  it("a member of another shop cannot delete the item on the back-end", async () => {
    const item = await itemWithEverything();
    await signIn(fixture.stranger);
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(true);
    await deleteInventoryItem(fixture.owner.shopId, manager, item);
    await signIn(fixture.owner);
    expect(await leftOnBackend(item.id)).toEqual({
      inventory: 1,
      stock_batches: 1,
      stock_audit_log: 1,
      inventory_photos: 1,
      inventory_pos_services: 1,
    });
  });
});
