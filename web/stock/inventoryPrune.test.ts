import "fake-indexeddb/auto";
import { db } from "../data/testing/storage";
import { useFakeBackend } from "../data/testing/fakeBackend";
import { noteSeedEnd, noteSeedStart, noteSeedStoreDone } from "../data/seedProgress";
import { pruneDeletedInventory, resetPruneClock } from "./inventoryPrune";
import { refreshInventoryFromServer } from "./catalogue";

const SHOP = "shop-a";
const env = useFakeBackend((f) => f.table("inventory"));
/** Requests that list the shop's stock ids on the back-end. */
const listings = () => env.fake.requests.filter((r) => r.table === "inventory" && r.params.get("select") === "id").length;

describe("the stock clean-up while the shop's stock arrives", () => {
  beforeEach(async () => {
    resetPruneClock();
    env.fake.seed("inventory", [{ id: "kept", shop_id: SHOP, item_name: "Case" }]);
    await db.inventory.bulkPut([
      { id: "kept", shop_id: SHOP, item_name: "Case", _syncStatus: "synced", _localOnly: false },
      { id: "gone", shop_id: SHOP, item_name: "Cable", _syncStatus: "synced", _localOnly: false },
    ]);
  });
  afterEach(() => noteSeedEnd(SHOP));

  it("lists nothing until the stock is down, then lists at the very next refresh", async () => {
    noteSeedStart(SHOP, ["customers", "inventory", "transactions"]);
    noteSeedStoreDone(SHOP, "customers");
    expect(await pruneDeletedInventory(SHOP)).toBe(0);
    expect(await pruneDeletedInventory(SHOP, { force: true })).toBe(0);
    expect(listings()).toBe(0);
    // The rest of the load still runs, but the stock is complete: the clean-up may list again,
    // and the runs skipped meanwhile do not hold it back.
    noteSeedStoreDone(SHOP, "inventory");
    await pruneDeletedInventory(SHOP);
    expect(listings()).toBe(1);
  });

  it("lists as before on a device whose stock is not arriving", async () => {
    await pruneDeletedInventory(SHOP);
    expect(listings()).toBe(1);
    // Within its interval the next refresh does not list again.
    await pruneDeletedInventory(SHOP);
    expect(listings()).toBe(1);
  });
});

describe("the stock refresh while the shop's stock arrives", () => {
  const pulls = () => env.fake.requests.filter((r) => r.table === "inventory" && r.params.get("select") === "*").length;
  afterEach(() => noteSeedEnd(SHOP));

  it("reads nothing until the stock is down, then brings what changed meanwhile", async () => {
    env.fake.seed("inventory", [{ id: "new", shop_id: SHOP, item_name: "Stand", updated_at: "2026-12-18T05:00:00Z" }]);
    noteSeedStart(SHOP, ["inventory", "transactions"]);
    await refreshInventoryFromServer(SHOP);
    expect(pulls()).toBe(0);
    noteSeedStoreDone(SHOP, "inventory");
    await refreshInventoryFromServer(SHOP);
    expect(pulls()).toBeGreaterThan(0);
    expect((await db.inventory.get("new"))?.item_name).toBe("Stand");
  });
});
