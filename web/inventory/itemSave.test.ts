import "fake-indexeddb/auto";
import { db } from "../data/testing/storage";
import { useFakeBackend } from "../data/testing/fakeBackend";
import type { StockItem } from "../stock/catalogue";
import { newItemForm, formOfItem, saveInventoryItem, type SaveContext } from "./itemSave";
import type { StaffMember } from "./stockMovements";

const SHOP = "shop-a";
const env = useFakeBackend((f) => f.table("inventory").table("inventory_audit_log"));
const existing: StockItem = {
  id: "inv-1",
  shop_id: SHOP,
  item_name: "Cable",
  barcode: "AbC-1",
  category: "Part",
  condition: "New",
  cost_price: 1,
  retail_price: 3,
  stock_level: 7,
  low_stock_threshold: 2,
  custom_metadata: { stock_tracking: "counted", reorder: { on_order: true } },
};
const ctx: SaveContext = {
  shopId: SHOP,
  staff: { id: "st", name: "Sam", role: "director" },
  items: [existing],
  categories: ["Part", "Phone"],
};
const form = (extra = {}) => ({
  ...newItemForm(),
  item_name: "Screen",
  condition: "New",
  cost_price: "2.50",
  folders: ["f-1", "f-2"],
  ...extra,
});

beforeEach(async () => {
  env.fake.seed("inventory", [existing]);
  await db.inventory.put({ ...existing, _syncStatus: "synced", _localOnly: false });
});

describe("saving the item form", () => {
  it.each([
    [
      "starting stock 3 at 2.50 gets its first batch",
      form({ stock: "3" }),
      3,
      [{ qty_received: 3, cost_price: 2.5, notes: "Initial stock" }],
      "counted",
    ],
    ["not tracked yet: no batch and stock 0", form({ stock: "3", untracked: true }), 0, [], "untracked"],
  ])("a new item: %s", async (_label, f, level, batches, tracking) => {
    expect(await saveInventoryItem(ctx, f, null)).toEqual({ ok: true, value: "Item added to inventory." });
    const saved = env.fake.rows("inventory").find((r) => r.item_name === "Screen")!;
    expect(saved).toMatchObject({ stock_level: level, category: "Part", custom_metadata: { stock_tracking: tracking } });
    expect(await db.stockBatches.toArray()).toMatchObject(batches);
    expect(saved.pos_service_id).toBe("f-1");
    expect((await db.inventoryPosServices.toArray()).map((l) => l.pos_service_id).sort()).toEqual(["f-1", "f-2"]);
  });

  it("offline, a new item still gets its first batch and its till links, each queued", async () => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    env.fake.offline = true;
    expect(await saveInventoryItem(ctx, form({ stock: "2" }), null)).toEqual({
      ok: true,
      value: "Item saved on this device — will sync when you are back online.",
    });
    const [created] = (await db.inventory.toArray()).filter((r) => r.item_name === "Screen");
    const queue = await db.syncQueue.toArray();
    const batches = await db.stockBatches.toArray();
    const links = await db.inventoryPosServices.toArray();
    expect(batches).toMatchObject([{ inventory_id: created.id, qty_remaining: 2, notes: "Initial stock" }]);
    expect(links).toHaveLength(2);
    for (const id of [created.id, batches[0].id, ...links.map((l) => l.id)]) expect(queue.some((e) => e.recordId === id)).toBe(true);
  });

  it.each([
    ["keeps the level and the reorder flag", {}, 7, "counted"],
    ["sets the level to 0 only when counting is switched off", { untracked: true }, 0, "untracked"],
  ])("an edit %s", async (_label, change, level, tracking) => {
    const f = { ...formOfItem(existing, ["f-1"]), stock: "999", retail_price: "4", ...change };
    expect(await saveInventoryItem(ctx, f, existing)).toEqual({ ok: true, value: "Item updated." });
    expect(env.fake.row("inventory", "inv-1")).toMatchObject({
      stock_level: level,
      retail_price: 4,
      custom_metadata: { stock_tracking: tracking, reorder: { on_order: true } },
    });
    expect(await db.inventory.get("inv-1")).toMatchObject({ stock_level: level, retail_price: 4, _syncStatus: "synced" });
  });

  it.each([
    ["a barcode another item holds, whatever its case", form({ barcode: " abc-1 " }), "Barcode abc-1 is already used by “Cable”."],
    ["no name", form({ item_name: " " }), "Item name is required."],
    ["no condition", form({ condition: "" }), "Choose a condition."],
    ["no till folder", form({ folders: [] }), "Link the item to at least one POS category so it appears in the POS browser."],
    ["a member without editing rights", form(), "You do not have permission to edit inventory.", { role: "staff" }],
  ])("refuses %s", async (_label, f, error, staff?: StaffMember) => {
    expect(await saveInventoryItem({ ...ctx, staff: staff ?? ctx.staff }, f, null)).toEqual({ ok: false, error });
    expect(env.fake.rows("inventory")).toHaveLength(1);
  });
});
