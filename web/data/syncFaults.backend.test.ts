// What the sync engine must survive against the real local back-end: deleted
// sales, lost answers, long runs of one change time, several shops, writes made
// while a push is on its way, and sales or stock changes that reach the back-end late.
import "fake-indexeddb/auto";
import { db, generateUuid, nowIso, type LocalRow } from "./db";
import { deleteSaleTransaction } from "./backendActions";
import { pullTablesFromServer } from "./syncPull";
import { pushSyncQueue } from "./syncPush";
import { queueSyncOperation } from "./syncQueue";
import { recoverMissingTransactions } from "./saleWrites";
import { updateRepairLocal } from "./repairWrites";
import { supabase } from "./supabase";
import { backendFixture, backendRow, freshDeviceEachTest, seedBackend } from "./testing/backendSession";

const fixture = backendFixture();
const shop = fixture.owner.shopId;
const otherShop = fixture.owner.otherShopId;

freshDeviceEachTest(fixture.owner);

function urlOf(input: RequestInfo | URL): string {
  return input instanceof Request ? input.url : String(input);
}

/**
 * Lets requests matching `match` reach the back-end and then throws instead of
 * handing back the answer, `times` times: the change is made, the till never hears of it.
 */
function loseAnswers(match: (url: string, init?: RequestInit) => boolean, times = 1): void {
  const real = globalThis.fetch;
  let left = times;
  vi.spyOn(globalThis, "fetch").mockImplementation(async (input, init) => {
    const res = await real(input, init);
    if (left > 0 && match(urlOf(input), init)) {
      left--;
      await res.text();
      throw new TypeError("Failed to fetch");
    }
    return res;
  });
}

function offline(): () => void {
  const spy = vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  return () => spy.mockRestore();
}

async function backendSale(receipt: string, extra: Record<string, unknown> = {}): Promise<Record<string, unknown>> {
  const sale = { id: generateUuid(), shop_id: shop, type: "sale", receipt_number: receipt, total_amount: 10, items: [], ...extra };
  await seedBackend("transactions", [sale]);
  return (await backendRow("transactions", sale.id as string))!;
}

async function storeSynced(store: string, row: Record<string, unknown>): Promise<void> {
  await db.table(store).put({ ...row, _syncStatus: "synced", _localOnly: false, _modifiedAt: nowIso() });
}

describe("a deleted sale stays deleted", () => {
  it("on the device that deleted it, through a pull while the delete is queued, the push and a recovery", async () => {
    const sale = await backendSale("RCP-DEL-A");
    await storeSynced("transactions", sale);
    const online = offline();
    expect(await deleteSaleTransaction(String(sale.id), shop)).toMatchObject({ success: true });
    online();
    expect(await db.syncQueue.where("recordId").equals(String(sale.id)).count()).toBe(1);

    await pullTablesFromServer(shop, "transactions");
    expect(await db.transactions.get(String(sale.id))).toBeUndefined();
    await pushSyncQueue(shop);
    expect(await backendRow("transactions", String(sale.id))).toBeNull();
    await recoverMissingTransactions(shop);
    await pushSyncQueue(shop);
    expect(await db.transactions.get(String(sale.id))).toBeUndefined();
    expect(await backendRow("transactions", String(sale.id))).toBeNull();
  });

  it("on a device that was offline while another deleted it, while a sale that never arrived is still sent", async () => {
    const deleted = await backendSale("RCP-DEL-B");
    await storeSynced("transactions", deleted);
    // Deleted by another till: this device still holds it as synced.
    expect((await supabase.from("transactions").delete().eq("id", String(deleted.id))).error).toBeNull();
    const lost = {
      id: generateUuid(),
      shop_id: shop,
      type: "sale",
      receipt_number: "RCP-LOST",
      total_amount: 4,
      items: [],
      created_at: nowIso(),
    };
    await storeSynced("transactions", lost);

    expect(await recoverMissingTransactions(shop)).toBe(1);
    await pushSyncQueue(shop);
    expect(await backendRow("transactions", String(deleted.id))).toBeNull();
    expect(await db.transactions.get(String(deleted.id))).toBeUndefined();
    expect(await backendRow("transactions", lost.id)).toMatchObject({ receipt_number: "RCP-LOST" });
  });

  it("leaves the other devices by the next pull", async () => {
    const sale = await backendSale("RCP-DEL-C");
    await pullTablesFromServer(shop, "transactions");
    expect(await db.transactions.get(String(sale.id))).toBeDefined();
    await supabase.from("transactions").delete().eq("id", String(sale.id));
    await pullTablesFromServer(shop, "transactions");
    expect(await db.transactions.get(String(sale.id))).toBeUndefined();
  });
});

describe("a queued stock change is applied once when its answer is lost", () => {
  it.each([
    ["stock level", "inventory", "stock_level"],
    ["batch remaining", "stockBatches", "qty_remaining"],
  ])("%s", async (_label, store, moved) => {
    const item = generateUuid();
    await seedBackend("inventory", [{ id: item, shop_id: shop, item_name: "Cable", stock_level: 10 }]);
    const batch = generateUuid();
    await seedBackend("stock_batches", [{ id: batch, shop_id: shop, inventory_id: item, qty_received: 10, qty_remaining: 10 }]);
    const id = store === "inventory" ? item : batch;
    const delta = store === "inventory" ? "stock_delta" : "qty_delta";
    const column = store === "inventory" ? "stock_level" : "qty_remaining";
    await db.table(store).put({ id, shop_id: shop, inventory_id: item, [column]: 7, _syncStatus: "pending", _modifiedAt: nowIso() });
    await queueSyncOperation(store, "update", id, { [delta]: -2, shop_id: shop });
    // The batch carrying the relative change reaches the back-end; its answer is lost.
    loseAnswers((url, init) => url.includes("/rpc/push_changes") && String(init?.body).includes(`"column":"${moved}"`));
    await pushSyncQueue(shop);
    expect(await db.syncQueue.count()).toBe(1);
    // Another sale while the first change waits for its answer: it is its own change.
    await queueSyncOperation(store, "update", id, { [delta]: -1, shop_id: shop });
    expect(await db.syncQueue.count()).toBe(2);
    await pushSyncQueue(shop);
    await pushSyncQueue(shop);
    expect(await db.syncQueue.count()).toBe(0);
    const level =
      store === "inventory"
        ? (await backendRow("inventory", item))!.stock_level
        : (await backendRow("stock_batches", batch))!.qty_remaining;
    expect(level).toBe(7);
    expect(await db.table(store).get(id)).toMatchObject({ _syncStatus: "synced" });
    if (store === "inventory") expect((await db.inventory.get(id))?.stock_level).toBe(7);
  });

  it("and the item's other columns still reach the back-end without moving its change time back", async () => {
    const item = generateUuid();
    await seedBackend("inventory", [{ id: item, shop_id: shop, item_name: "Cable", stock_level: 10, cost_price: 1 }]);
    const pulledAt = (await backendRow("inventory", item))!.updated_at as string;
    await queueSyncOperation("inventory", "update", item, {
      stock_delta: -1,
      cost_price: 2,
      shop_id: shop,
      updated_at: "2020-01-01T00:00:00.000Z",
    });
    loseAnswers((url) => url.includes("/rpc/adjust_inventory_stock"));
    await pushSyncQueue(shop);
    await pushSyncQueue(shop);
    const row = (await backendRow("inventory", item))!;
    expect(row).toMatchObject({ stock_level: 9, cost_price: 2 });
    expect(Date.parse(row.updated_at as string)).toBeGreaterThanOrEqual(Date.parse(pulledAt));
  });
});

describe("incremental pull", () => {
  it("goes through more rows of one change time than its page cap holds, then on to later changes", async () => {
    // One statement: every row gets the same change time from the back-end's clock.
    const rows = Array.from({ length: 5200 }, (_, i) => ({
      id: generateUuid(),
      shop_id: otherShop,
      item_name: `Bulk ${i}`,
      stock_level: 1,
    }));
    await seedBackend("inventory", rows);
    await pullTablesFromServer(otherShop, "inventory");
    expect(await db.inventory.where("shop_id").equals(otherShop).count()).toBe(5000);
    const later = generateUuid();
    await seedBackend("inventory", [{ id: later, shop_id: otherShop, item_name: "Later", stock_level: 3 }]);
    await pullTablesFromServer(otherShop, "inventory");
    expect(await db.inventory.where("shop_id").equals(otherShop).count()).toBe(5201);
    expect(await db.inventory.get(later)).toMatchObject({ item_name: "Later" });
  });

  it("keeps a cursor per shop, so one shop's pull never skips another's changes", async () => {
    await seedBackend("customers", [{ id: generateUuid(), shop_id: shop, name: "A1" }]);
    await pullTablesFromServer(shop, "customers");
    const a2 = generateUuid();
    await seedBackend("customers", [{ id: a2, shop_id: shop, name: "A2" }]);
    await seedBackend("customers", [{ id: generateUuid(), shop_id: otherShop, name: "B1" }]);
    await pullTablesFromServer(otherShop, "customers");
    await pullTablesFromServer(shop, "customers");
    expect(await db.customers.get(a2)).toMatchObject({ name: "A2" });
  });

  it("brings a sale made yesterday and pushed today by another till", async () => {
    await backendSale("RCP-EARLIER");
    await pullTablesFromServer(shop, "transactions");
    const yesterday = new Date(Date.now() - 86_400_000).toISOString();
    const late = await backendSale("RCP-YESTERDAY", { created_at: yesterday });
    await pullTablesFromServer(shop, "transactions");
    expect(await db.transactions.get(String(late.id))).toMatchObject({ receipt_number: "RCP-YESTERDAY", created_at: late.created_at });
  });

  it("sees a stock change made after its cursor, follow-up columns and all", async () => {
    const item = generateUuid();
    await seedBackend("inventory", [{ id: item, shop_id: shop, item_name: "Cable", stock_level: 10, cost_price: 1 }]);
    await pullTablesFromServer(shop, "inventory");
    const seen = (await db.inventory.get(item))!;
    // Another till sells one and re-costs the item, sending its own older change time.
    await queueSyncOperation("inventory", "update", item, { stock_delta: -1, cost_price: 3, shop_id: shop, updated_at: seen.updated_at });
    await pushSyncQueue(shop);
    await storeSynced("inventory", seen);
    await pullTablesFromServer(shop, "inventory");
    expect(await db.inventory.get(item)).toMatchObject({ stock_level: 9, cost_price: 3 });
  });
});

describe("a write made while its push is on its way", () => {
  it("stays pending and queued until its newer state is on the back-end", async () => {
    const id = generateUuid();
    const created = nowIso();
    const repair: LocalRow = {
      id,
      shop_id: shop,
      status: "intake",
      created_at: created,
      updated_at: created,
      _syncStatus: "pending",
      _localOnly: true,
      _modifiedAt: created,
    };
    await db.repairs.put(repair);
    await queueSyncOperation("repairs", "insert", id, { id, shop_id: shop, status: "intake" });
    const real = globalThis.fetch;
    let edited = false;
    vi.spyOn(globalThis, "fetch").mockImplementation(async (input, init) => {
      const res = await real(input, init);
      if (!edited && urlOf(input).includes("/rpc/push_changes") && String(init?.body).includes('"p_table":"repairs"')) {
        edited = true;
        // Edited on the till while the insert's answer is still on its way; the network drops just then.
        const online = offline();
        await updateRepairLocal(shop, id, { status: "ready" }, { awaitCloud: false });
        online();
      }
      return res;
    });
    await pushSyncQueue(shop);
    expect(await db.repairs.get(id)).toMatchObject({ status: "ready", _syncStatus: "pending" });
    expect(await db.syncQueue.where("recordId").equals(id).count()).toBe(1);
    await pushSyncQueue(shop);
    expect(await backendRow("repairs", id)).toMatchObject({ status: "ready" });
    expect(await db.repairs.get(id)).toMatchObject({ status: "ready", _syncStatus: "synced" });
    expect(await db.syncQueue.count()).toBe(0);
  });

  it("keeps an edit queued behind its record's insert, although the insert stamped a later change time", async () => {
    const id = generateUuid();
    const edited = new Date(Date.now() - 3600_000).toISOString();
    await db.customers.put({ id, shop_id: shop, name: "Edited offline", _syncStatus: "pending", _localOnly: true, _modifiedAt: edited });
    await queueSyncOperation("customers", "insert", id, { id, shop_id: shop, name: "Created offline" });
    await queueSyncOperation("customers", "update", id, { name: "Edited offline", shop_id: shop, updated_at: edited });
    await pushSyncQueue(shop);
    expect(await backendRow("customers", id)).toMatchObject({ name: "Edited offline" });
    expect(await db.syncQueue.count()).toBe(0);
  });
});
