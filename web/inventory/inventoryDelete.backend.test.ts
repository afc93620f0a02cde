import "fake-indexeddb/auto";
import bcrypt from "bcryptjs";
import { db, generateUuid, pushSyncQueue, supabase, seedTable } from "../data/testing/storage";
import { backendFixture, seedBackend, signIn, freshDeviceEachTest } from "../data/testing/backendSession";
import type { StockItem } from "../stock/catalogue";
import { deleteInventoryItem, TOO_MANY_PINS } from "./inventoryDelete";

const fixture = backendFixture();
const manager = { id: "st-1", name: "Sam", role: "manager" };

freshDeviceEachTest(() => fixture.owner);

// The shop's staff on the back-end, with PINs hashed as the staff page stores them.
const MANAGER_PIN = "2468";
const TECHNICIAN_PIN = "1357";
let staffSeeded = false;
beforeEach(async () => {
  if (staffSeeded) return;
  staffSeeded = true;
  await seedBackend("staff", [
    {
      id: generateUuid(),
      shop_id: fixture.owner.shopId,
      name: "Morgan",
      role: "manager",
      is_active: true,
      pin_code_hash: bcrypt.hashSync(MANAGER_PIN, 10),
    },
    {
      id: generateUuid(),
      shop_id: fixture.owner.shopId,
      name: "Patel",
      role: "technician",
      is_active: true,
      pin_code_hash: bcrypt.hashSync(TECHNICIAN_PIN, 10),
    },
    // A manager who left keeps a PIN that no longer counts.
    {
      id: generateUuid(),
      shop_id: fixture.owner.shopId,
      name: "Gone",
      role: "manager",
      is_active: false,
      pin_code_hash: bcrypt.hashSync("9999", 10),
    },
  ]);
});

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
  await seedTable("stockBatches").put({ ...batch, ...synced });
  await seedTable("stockAuditLog").put({ ...audit, ...synced });
  await seedTable("inventoryPosServices").put({ ...link, ...synced });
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
const EVERYTHING = { inventory: 1, stock_batches: 1, stock_audit_log: 1, inventory_photos: 1, inventory_pos_services: 1 };

describe("deleting a stock item", () => {
  it.each([
    ["online", false],
    ["offline, then pushed", true],
  ])("%s leaves nothing of it on the back-end or here", async (_label, offline) => {
    const item = await itemWithEverything();
    const onLine = vi.spyOn(navigator, "onLine", "get").mockReturnValue(!offline);
    expect(await deleteInventoryItem(fixture.owner.shopId, manager, item, MANAGER_PIN)).toEqual({ ok: true, value: "Deleted: Screen" });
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
    await deleteInventoryItem(fixture.owner.shopId, manager, item, MANAGER_PIN);
    await signIn(fixture.owner);
    expect(await leftOnBackend(item.id)).toEqual(EVERYTHING);
  });

  it.each([
    ["a technician's PIN", TECHNICIAN_PIN],
    ["a PIN nobody has", "0000"],
    ["the PIN of a manager who left", "9999"],
    ["text that is no PIN", "' or '1'='1"],
  ])("online, the back-end refuses %s and keeps everything", async (_label, pin) => {
    const item = await itemWithEverything();
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(true);
    expect(await deleteInventoryItem(fixture.owner.shopId, manager, item, pin)).toEqual({
      ok: false,
      error: "That PIN does not belong to a manager, administrator or director.",
    });
    expect(await db.inventory.count()).toBe(1);
    expect(await leftOnBackend(item.id)).toEqual(EVERYTHING);
  });

  it("after five wrong PINs from one staff member, the back-end stops checking and the till says to wait", async () => {
    const item = await itemWithEverything();
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(true);
    const guesser = { id: "st-guesser", name: "Lee", role: "manager" };
    for (let i = 0; i < 5; i++) expect((await deleteInventoryItem(fixture.owner.shopId, guesser, item, "0000")).ok).toBe(false);
    expect(await deleteInventoryItem(fixture.owner.shopId, guesser, item, MANAGER_PIN)).toEqual({ ok: false, error: TOO_MANY_PINS });
    expect(await leftOnBackend(item.id)).toEqual(EVERYTHING);
    // The manager at another till still deletes.
    expect((await deleteInventoryItem(fixture.owner.shopId, manager, item, MANAGER_PIN)).ok).toBe(true);
  });
});
