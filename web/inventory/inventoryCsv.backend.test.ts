import "fake-indexeddb/auto";
import { db, generateUuid, pushSyncQueue, supabase } from "../data/testing/storage";
import { backendFixture, seedBackend, signIn, freshDeviceEachTest } from "../data/testing/backendSession";
import type { StockItem } from "../stock/catalogue";
import { exportInventoryCsv, importInventoryCsv } from "./inventoryCsv";

const fixture = backendFixture();

freshDeviceEachTest(() => fixture.owner);

describe("importing stock on the back-end", () => {
  it("re-imports its export as updates, moves a changed level by a delta, and creates new rows once", async () => {
    const shop = fixture.owner.shopId;
    const item: StockItem = {
      id: generateUuid(),
      shop_id: shop,
      item_name: 'Case, "Pro"',
      barcode: `B-${generateUuid()}`,
      category: "Part",
      cost_price: 2,
      retail_price: 9,
      stock_level: 4,
      low_stock_threshold: 2,
      description: "=1+1\nsecond line",
    };
    await seedBackend("inventory", [item]);
    await db.inventory.put({ ...item, _syncStatus: "synced", _localOnly: false });
    const exported = exportInventoryCsv([item]).text;
    const edited = exported.replace(/,4,2,/, ",6,2,") + `,N-${generateUuid()},"New, one",Part,,1,3,5,2,,,,true,false\n`;
    const result = await importInventoryCsv(shop, edited);
    expect(result.ok && result.value.message).toBe("Import complete: 1 created, 1 updated.");
    await pushSyncQueue(shop);

    const { data } = await supabase.from("inventory").select("*").eq("shop_id", shop).in("item_name", ['Case, "Pro"', "New, one"]);
    const byName = Object.fromEntries((data ?? []).map((r) => [r.item_name, r]));
    expect(byName['Case, "Pro"']).toMatchObject({ id: item.id, description: "=1+1\nsecond line", stock_level: 6 });
    expect(byName["New, one"]).toMatchObject({ stock_level: 5, cost_price: 1 });
    expect(await db.syncQueue.count()).toBe(0);
  });

  it("stores another shop's refusal here with its queue entry instead of losing the row", async () => {
    await signIn(fixture.stranger);
    const result = await importInventoryCsv(fixture.owner.shopId, `item_name,barcode\nNot mine,X-${generateUuid()}\n`);
    expect(result.ok && result.value.report.map((r) => r.status)).toEqual(["queued"]);
    const [row] = await db.inventory.toArray();
    expect(row).toMatchObject({ item_name: "Not mine", _syncStatus: "pending" });
    expect(await db.syncQueue.where("recordId").equals(row.id).count()).toBe(1);
  });
});
