import "fake-indexeddb/auto";
import { db } from "../data/testing/storage";
import { loadDashboard, loadPartsToOrder } from "./dashboardData";
import { lowStockList, newestRepairs, partsToOrderList } from "./dashboardRules";

beforeEach(async () => {
  localStorage.clear();
  await db.open();
  await Promise.all(db.tables.map((t) => t.clear()));
});

const counted = { custom_metadata: { stock_tracking: "counted" } };

describe("the dashboard read by the indexes", () => {
  it("counts and lists what a read of every row would, leaving out other shops and deleted repairs", async () => {
    const statuses = ["intake", "called", "ready", "collected", "warranty_return", "parts_to_order", "unrepairable"];
    const repairs = Array.from({ length: 40 }, (_, i) => ({
      id: `r${String(i).padStart(2, "0")}`,
      shop_id: i % 5 === 4 ? "other" : "s1",
      status: statuses[i % statuses.length],
      created_at: new Date(Date.UTC(2026, 11, 1, i)).toISOString(),
    }));
    await db.repairs.bulkPut(repairs);
    // Deleted here: one waiting for parts, one among the newest.
    localStorage.setItem("halvorine-repair-tombstones", JSON.stringify(["r05", "r38"]));
    await db.inventory.bulkPut([
      { id: "i1", shop_id: "s1", item_name: "Cable", stock_level: 2, low_stock_threshold: 5, ...counted },
      { id: "i2", shop_id: "s1", item_name: "Case", stock_level: 8, low_stock_threshold: 10, ...counted },
      { id: "i3", shop_id: "s1", item_name: "Screen", stock_level: 3, low_stock_threshold: 2, ...counted },
      { id: "i4", shop_id: "s1", item_name: "Labour", stock_level: 0, custom_metadata: { stock_tracking: "untracked" } },
      { id: "i5", shop_id: "s1", item_name: "Glass", stock_level: 4, ...counted },
      { id: "i6", shop_id: "other", item_name: "Other", stock_level: 0, low_stock_threshold: 9, ...counted },
      { id: "i7", shop_id: "s1", item_name: "Plenty", stock_level: 50, low_stock_threshold: 20, ...counted },
    ]);
    const now = new Date(2026, 11, 16, 15);
    await db.transactions.bulkPut([
      { id: "t1", shop_id: "s1", created_at: new Date(2026, 11, 16, 9).toISOString() },
      { id: "t2", shop_id: "s1", created_at: new Date(2026, 11, 15, 9).toISOString() },
    ]);

    const got = await loadDashboard("s1", now);

    const kept = repairs.filter((r) => r.shop_id === "s1" && r.id !== "r05" && r.id !== "r38");
    const status = (...s: string[]) => kept.filter((r) => s.includes(r.status)).length;
    expect(got.counters).toEqual({
      activeRepairs: kept.length - status("collected", "warranty_return"),
      readyToCollect: status("ready", "called"),
      partsToOrder: status("parts_to_order"),
      lowStock: 3,
      todayTransactions: 1,
    });
    expect((await loadPartsToOrder("s1")).map((r) => r.id)).toEqual(partsToOrderList(kept).map((r) => r.id));
    expect(got.recent.map((r) => r.id)).toEqual(newestRepairs(kept, 5).map((r) => r.id));
    expect(got.lowStock).toEqual(lowStockList(await db.inventory.where("shop_id").equals("s1").toArray()));
    expect(got.lowStock.map((l) => l.id)).toEqual(["i1", "i2", "i5"]);
  });
});
