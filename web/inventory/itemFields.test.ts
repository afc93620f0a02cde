import "fake-indexeddb/auto";
import { db } from "../data/testing/storage";
import { useFakeBackend } from "../data/testing/fakeBackend";
import type { StockItem } from "../stock/catalogue";
import { markItemsOrdered, type StockContext } from "./stockMovements";

const SHOP = "shop-a";
const env = useFakeBackend((f) => f.table("inventory"));
const ctx: StockContext = { shopId: SHOP, staff: { id: "st-1", name: "Sam", role: "admin" }, formatMoney: String };
const item: StockItem = {
  id: "inv-1",
  shop_id: SHOP,
  item_name: "Cable",
  barcode: "1",
  category: "Accessories",
  cost_price: 1,
  retail_price: 3,
  stock_level: 1,
  low_stock_threshold: 5,
  custom_metadata: { stock_tracking: "counted" },
};

describe("writing an item's reorder flag", () => {
  it.each([
    {
      name: "reachable: straight to the back-end, stored as synced",
      status: "synced",
      offline: false,
      localStatus: "synced" as const,
      direct: true,
      queued: 0,
    },
    {
      name: "unreachable: stored with its queued update",
      status: "pending",
      offline: true,
      localStatus: "synced" as const,
      direct: false,
      queued: 1,
    },
    {
      name: "item still waiting to be sent: queued after it, never sent around it",
      status: "pending",
      offline: false,
      localStatus: "pending" as const,
      direct: false,
      queued: 1,
    },
  ])("$name", async ({ status, offline, localStatus, direct, queued }) => {
    env.fake.seed("inventory", [{ ...item }]);
    env.fake.offline = offline;
    await db.inventory.put({ ...item, _syncStatus: localStatus, _localOnly: false });
    expect(await markItemsOrdered(ctx, [item])).toEqual({ ok: true, value: "Marked 1 item as on order." });
    const local = (await db.inventory.get(item.id))!;
    expect(local).toMatchObject({
      _syncStatus: status,
      custom_metadata: { stock_tracking: "counted", reorder: { on_order: true, ordered_qty: 4 } },
    });
    expect(Boolean((env.fake.row("inventory", item.id)?.custom_metadata as { reorder?: unknown } | null)?.reorder)).toBe(direct);
    const entries = (await db.syncQueue.toArray()).filter((e) => e.recordId === item.id);
    expect(entries).toHaveLength(queued);
    if (queued) expect(entries[0].payload).toMatchObject({ custom_metadata: { reorder: { on_order: true } } });
  });

  it("shows the back-end's refusal and changes nothing here", async () => {
    env.fake.seed("inventory", [{ ...item }]);
    env.fake.failWhen((r) => r.table === "inventory" && r.method === "PATCH", 403, {
      message: "permission denied for table inventory",
      code: "42501",
    });
    await db.inventory.put({ ...item, _syncStatus: "synced", _localOnly: false });
    expect(await markItemsOrdered(ctx, [item])).toEqual({ ok: false, error: "permission denied for table inventory" });
    expect(await db.inventory.get(item.id)).toMatchObject({ custom_metadata: { stock_tracking: "counted" }, _syncStatus: "synced" });
    expect(await db.syncQueue.count()).toBe(0);
  });
});
