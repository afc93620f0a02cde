import "fake-indexeddb/auto";
import Dexie from "dexie";
import {
  addRepairTombstone,
  backendTableName,
  clearLocalDatabase,
  db,
  declareSchema,
  filterTombstonedRepairs,
  generateUuid,
  isRepairTombstoned,
  makeReceiptNumber,
  makeTicketNumber,
  readLocalShopRows,
  rowsWhereAnyOf,
  valuesIndexed,
  WAITING_FOR_ACCOUNT,
} from "./db";

const TOMBSTONES = "halvorine-repair-tombstones";

beforeEach(async () => {
  localStorage.clear();
  await db.open();
  await Promise.all(db.tables.map((t) => t.clear()));
});

describe("schema", () => {
  it("upgrades a version-10 database keeping every row but the store-only pull cursors", async () => {
    const name = "upgrade-" + generateUuid();
    const old = new Dexie(name);
    declareSchema(old, 10);
    await old.table("customers").put({ id: "c1", shop_id: "s1", name: "Ada", last_visit: "2026-03-01T09:00:00.000Z" });
    await old.table("repairs").bulkPut([
      { id: "r1", shop_id: "s1", status: "intake", created_at: "2026-03-05T10:00:00.000Z" },
      { id: "r2", shop_id: "s1", status: "intake" },
      { id: "r3", shop_id: "s2", status: "ready" },
      { id: "r4", shop_id: "s1" },
    ]);
    await old.table("inventory").bulkPut([
      { id: "i1", shop_id: "s1", stock_level: 9, low_stock_threshold: 12 },
      { id: "i2", shop_id: "s1", stock_level: 9, low_stock_threshold: 5 },
    ]);
    // A waiting entry whose notice an older merge dropped, and a refused one.
    await old.table("syncQueue").put({ id: "q1", table: "customers", operation: "insert", recordId: "c1", waiting: true });
    await old.table("syncQueue").put({ id: "q2", table: "repairs", operation: "update", recordId: "r1", error: "Refused" });
    // A cursor of version 11 names its store only, so it would skip one shop's changes after another's pull.
    await old.table("syncMeta").put({ table: "customers", lastPulledAt: "2026-03-05T10:00:00.000Z", lastPushedAt: null });
    expect(old.verno).toBe(10);
    old.close();

    const current = new Dexie(name);
    declareSchema(current);
    await current.open();
    expect(current.backendDB().version).toBe(180);
    expect(await current.table("customers").get("c1")).toMatchObject({ name: "Ada" });
    expect(await current.table("syncQueue").count()).toBe(2);
    // The queue's error index is built over the entries already there, every waiting one under the waiting notice.
    expect(await current.table("syncQueue").where("error").equals(WAITING_FOR_ACCOUNT).primaryKeys()).toEqual(["q1"]);
    expect(await current.table("syncQueue").where("error").equals("Refused").primaryKeys()).toEqual(["q2"]);
    expect(await current.table("inventoryPosServices").count()).toBe(0);
    expect(await current.table("syncMeta").count()).toBe(0);
    // The booking-time index is built over the rows already there.
    expect(
      await current.table("repairs").where("[shop_id+created_at]").between(["s1", Dexie.minKey], ["s1", Dexie.maxKey]).primaryKeys(),
    ).toEqual(["r1"]);
    // The repair counts are counted from the repairs already there (one without a status is in none).
    expect(await current.table("repairCounts").toArray()).toEqual([
      { shop_id: "s1", status: "intake", count: 2 },
      { shop_id: "s2", status: "ready", count: 1 },
    ]);
    expect(await current.table("saleTombstones").count()).toBe(0);
    expect(await current.table("dayTotals").count()).toBe(0);
    expect(
      await current.table("customers").where("[shop_id+last_visit]").between(["s1", Dexie.minKey], ["s1", Dexie.maxKey]).primaryKeys(),
    ).toEqual(["c1"]);
    expect(await current.table("inventory").where("low_stock_threshold").above(5).primaryKeys()).toEqual(["i1"]);
    current.close();
    await Dexie.delete(name);
  });

  it("opens under the product's name with IndexedDB version 180", async () => {
    expect(db.name).toBe("HalvorinePOSDB");
    expect(db.backendDB().version).toBe(180);
    expect(db.tables.map((t) => t.name).sort()).toHaveLength(22);
  });

  it("finds rows by many index values, in a transaction of its own or the caller's", async () => {
    await db.syncQueue.bulkPut([
      {
        id: "q1",
        table: "customers",
        operation: "insert",
        recordId: "c1",
        createdAt: "2026-03-01T10:00:00.000Z",
        attempts: 0,
        payload: {},
      },
      {
        id: "q2",
        table: "customers",
        operation: "update",
        recordId: "c1",
        createdAt: "2026-03-01T10:00:01.000Z",
        attempts: 0,
        payload: {},
      },
      {
        id: "q3",
        table: "inventory",
        operation: "update",
        recordId: "i1",
        createdAt: "2026-03-01T10:00:02.000Z",
        attempts: 0,
        payload: {},
      },
    ]);
    const ids = (rows: { id: string }[]) => rows.map((r) => r.id).sort();
    expect(ids(await rowsWhereAnyOf(db.syncQueue, "recordId", ["c1", "gone", "i1", "c1"]))).toEqual(["q1", "q2", "q3"]);
    expect(await rowsWhereAnyOf(db.syncQueue, "recordId", [])).toEqual([]);
    expect(await valuesIndexed(db.syncQueue, "recordId", ["i1", "gone", "c1"])).toEqual(new Set(["i1", "c1"]));
    await db.transaction("rw", db.syncQueue, async () => {
      await db.syncQueue.delete("q3");
      expect(await valuesIndexed(db.syncQueue, "recordId", ["i1", "c1"])).toEqual(new Set(["c1"]));
    });
  });

  it("maps store names to back-end tables", () => {
    expect(backendTableName("posServices")).toBe("pos_services");
    expect(backendTableName("inventoryPosServices")).toBe("inventory_pos_services");
    expect(backendTableName("transactions")).toBe("transactions");
  });
});

describe("identifiers", () => {
  it("makes v4 uuids", () => {
    const seen = new Set<string>();
    for (let i = 0; i < 200; i++) {
      const id = generateUuid();
      expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
      seen.add(id);
    }
    expect(seen.size).toBe(200);
  });

  it("builds ticket and receipt numbers from the local date and the id", () => {
    const day = new Date(2026, 2, 5, 14, 30);
    expect(makeTicketNumber("3F2A9c1e-0000-4000-8000-000000000000", day)).toBe("TKT-260305-3f2a");
    expect(makeReceiptNumber("3F2A9c1e-0000-4000-8000-000000000000", day)).toBe("RCP-260305-3f2a");
    expect(makeReceiptNumber(undefined, day)).toMatch(/^RCP-260305-[0-9a-f]{4}$/);
  });
});

describe("clearLocalDatabase", () => {
  it("empties the user's stores but keeps drafts and daily sales", async () => {
    await db.repairs.put({ id: "r1", shop_id: "s1" });
    await db.repairDrafts.put({ id: "d1", shop_id: "s1" });
    await db.dailySales.put({ id: "s1_2026-03-05", shop_id: "s1", sale_date: "2026-03-05" });
    await db.syncQueue.put({
      id: "q1",
      table: "repairs",
      operation: "insert",
      recordId: "r1",
      payload: {},
      createdAt: "",
      attempts: 0,
    });
    await db.emailQueue.put({
      id: "e1",
      to: "a@b.c",
      subject: "",
      html: "",
      shop_id: "s1",
      from_name: null,
      from_address: null,
      purpose: "generic",
      created_at: "",
      attempts: 0,
      error: null,
      sent_at: null,
    });
    await clearLocalDatabase();
    expect(await db.repairs.count()).toBe(0);
    expect(await db.syncQueue.count()).toBe(0);
    expect(await db.emailQueue.count()).toBe(0);
    expect(await db.repairDrafts.count()).toBe(1);
    expect(await db.dailySales.count()).toBe(1);
  });
});

describe("repair tombstones", () => {
  it("keeps the newest 500 and ignores repeats", () => {
    for (let i = 0; i < 500; i++) addRepairTombstone(`r${i}`);
    addRepairTombstone("r10");
    expect(JSON.parse(localStorage.getItem(TOMBSTONES)!)).toHaveLength(500);
    addRepairTombstone("r500");
    expect(isRepairTombstoned("r0")).toBe(false);
    expect(isRepairTombstoned("r1")).toBe(true);
    expect(isRepairTombstoned("r500")).toBe(true);
    addRepairTombstone("");
    expect(JSON.parse(localStorage.getItem(TOMBSTONES)!)).toHaveLength(500);
  });

  it.each([
    ["missing", null],
    ["not json", "{oops"],
    ["not a list", '{"a":1}'],
    ["odd entries", '[1, "", null, "r2"]'],
  ])("reads a %s list safely", (_label, raw) => {
    if (raw !== null) localStorage.setItem(TOMBSTONES, raw);
    const rows = [{ id: "r1" }, { id: "r2" }, { name: "no id" }];
    const expected = raw === '[1, "", null, "r2"]' ? [{ id: "r1" }, { name: "no id" }] : rows;
    expect(filterTombstonedRepairs(rows)).toEqual(expected);
  });

  it("drops tombstoned repairs from local reads of the shop", async () => {
    await db.repairs.bulkPut([
      { id: "r1", shop_id: "s1" },
      { id: "r2", shop_id: "s1" },
      { id: "r3", shop_id: "s2" },
    ]);
    addRepairTombstone("r2");
    expect((await readLocalShopRows("repairs", "s1")).map((r) => r.id)).toEqual(["r1"]);
    expect(await readLocalShopRows("noSuchStore", "s1")).toEqual([]);
  });
});
