import "fake-indexeddb/auto";
import { db } from "../data/testing/storage";
import { useFakeBackend } from "../data/testing/fakeBackend";
import { findInventoryOnServer } from "./catalogue";

const SHOP = "shop-a";
const env = useFakeBackend((f) => f.table("inventory"));

describe("finding stock items on the back-end while the shop arrives", () => {
  it("stores the shop's items found by name or barcode, keeps a change of this device", async () => {
    env.fake.seed("inventory", [
      { id: "i1", shop_id: SHOP, item_name: "Blue Case 50%", barcode: "111", updated_at: "2026-12-01T10:00:00Z" },
      { id: "i2", shop_id: SHOP, item_name: "Red cable", barcode: "222", updated_at: "2026-12-01T10:00:00Z" },
      { id: "i3", shop_id: "other", item_name: "Blue Case", barcode: "333", updated_at: "2026-12-01T10:00:00Z" },
      { id: "i4", shop_id: SHOP, item_name: "Blue Case mine", barcode: "444", updated_at: "2026-12-01T10:00:00Z" },
      { id: "i5", shop_id: SHOP, item_name: "Blue Case 50 pack", barcode: "555", updated_at: "2026-12-01T10:00:00Z" },
    ]);
    await db.inventory.put({ id: "i4", shop_id: SHOP, item_name: "Blue Case renamed here", _syncStatus: "pending", _localOnly: false });
    expect(await findInventoryOnServer(SHOP, " blue case ")).toBe(2);
    expect((await db.inventory.bulkGet(["i1", "i3", "i5"])).map((r) => r?.item_name)).toEqual([
      "Blue Case 50%",
      undefined,
      "Blue Case 50 pack",
    ]);
    expect((await db.inventory.get("i4"))?.item_name).toBe("Blue Case renamed here");
    expect(await findInventoryOnServer(SHOP, "222")).toBe(1);
    expect((await db.inventory.get("i2"))?._syncStatus).toBe("synced");
  });
});
