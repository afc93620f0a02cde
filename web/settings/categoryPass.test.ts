import "fake-indexeddb/auto";
import { db } from "../data/testing/storage";
import { readShopNewestFirst, repositories } from "../data/storage";
import { runCategoryPass } from "./categoryPass";

const SHOP = "shop-1";

beforeEach(async () => {
  localStorage.clear();
  await db.open();
  await Promise.all(db.tables.map((t) => t.clear()));
  await db.inventory.bulkPut([
    { id: "i1", shop_id: SHOP, item_name: "Case", category: " accessory " },
    { id: "i2", shop_id: SHOP, item_name: "Screen", category: "Part" },
    { id: "i3", shop_id: "other", item_name: "Cable", category: "ACCESSORIES" },
  ]);
  await db.repairs.put({ id: "r1", shop_id: SHOP, repair_items: [{ name: "Glass", category: "accessories" }] });
});

it("brings the shop's stock and repair lines to the one spelling, and no other shop's", async () => {
  await runCategoryPass(SHOP);
  expect((await db.inventory.get("i1"))?.category).toBe("Accessories");
  expect((await db.inventory.get("i2"))?.category).toBe("Part");
  expect((await db.inventory.get("i3"))?.category).toBe("ACCESSORIES");
  expect((await db.repairs.get("r1"))?.repair_items).toEqual([{ name: "Glass", category: "Accessories" }]);
});

it("waits while a list's read is under way, and passes asked for meanwhile run once more after, never side by side", async () => {
  const shopRows = repositories.inventory.shopRows.bind(repositories.inventory);
  let open = 0;
  let most = 0;
  let runs = 0;
  const spy = vi.spyOn(repositories.inventory, "shopRows").mockImplementation(async (...args) => {
    runs++;
    most = Math.max(most, ++open);
    try {
      return await shopRows(...args);
    } finally {
      open--;
    }
  });
  try {
    let listed = false;
    let fixedWhileListing: unknown;
    const list = readShopNewestFirst("repairs", SHOP, (_rows, done) => {
      if (done) listed = true;
    }).then(async () => {
      fixedWhileListing = (await db.inventory.get("i1"))?.category;
    });
    const passes = [runCategoryPass(SHOP), runCategoryPass(SHOP), runCategoryPass(SHOP)];
    await Promise.all([list, ...passes]);
    expect(listed).toBe(true);
    expect(fixedWhileListing).toBe(" accessory ");
    expect((await db.inventory.get("i1"))?.category).toBe("Accessories");
    expect([runs, most]).toEqual([2, 1]);
  } finally {
    spy.mockRestore();
  }
});
