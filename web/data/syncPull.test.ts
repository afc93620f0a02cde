import "fake-indexeddb/auto";
import { addRepairTombstone, db, generateUuid, type LocalRow } from "./db";
import {
  mergeServerRows,
  pullRecentTransactions,
  pullTablesFromServer,
  seedShopData,
  shouldStoreServerRow,
  syncRepairsFromServer,
} from "./syncPull";
import { useFakeBackend } from "./testing/fakeBackend";
import { queueSyncOperation } from "./syncQueue";
import { getSeedProgress, isStillArriving, subscribeSeedProgress } from "./seedProgress";
import { DB_UPDATED_EVENT, type DbUpdatedDetail } from "./storage";

const env = useFakeBackend();
const SHOP = "shop-a";
const T0 = Date.parse("2026-03-05T10:00:00.000Z");
const at = (ms: number) => new Date(T0 + ms).toISOString();

describe("merge rule", () => {
  const server = { id: "r1", shop_id: SHOP, name: "server", updated_at: at(0) };
  it.each<[string, Partial<LocalRow> | null, boolean]>([
    ["no local copy", null, true],
    ["pending edit", { _syncStatus: "pending", updated_at: at(-10_000) }, false],
    ["local-only, back-end copy 1 s older", { _syncStatus: "pending", _localOnly: true, updated_at: at(1000) }, true],
    ["local-only, back-end copy 2 s older", { _syncStatus: "pending", _localOnly: true, updated_at: at(2000) }, false],
    [
      "local-only, edited after its insert was sent",
      { _syncStatus: "pending", _localOnly: true, updated_at: at(1000), name: "edited" },
      false,
    ],
    ["synced, local 2 s newer", { _syncStatus: "synced", updated_at: at(2000) }, false],
    ["synced, local 1 s newer and different", { _syncStatus: "synced", updated_at: at(1000), name: "old" }, true],
    ["synced and identical", { _syncStatus: "synced", _localOnly: false, ...server }, false],
    ["synced, older", { _syncStatus: "synced", updated_at: at(-60_000) }, true],
  ])("%s", (_label, local, store) => {
    const row = local ? ({ id: "r1", shop_id: SHOP, ...local } as LocalRow) : null;
    expect(shouldStoreServerRow(row, server)).toBe(store);
  });

  it("drops tombstoned repairs and writes nothing for identical rows", async () => {
    addRepairTombstone("dead");
    const same = { id: "same", shop_id: SHOP, updated_at: at(0) };
    await db.repairs.put({ ...same, _syncStatus: "synced", _localOnly: false, _modifiedAt: at(0) });
    expect(await mergeServerRows("repairs", [{ id: "dead", shop_id: SHOP }, same, { id: "new", shop_id: SHOP }])).toBe(1);
    expect(await db.repairs.get("dead")).toBeUndefined();
  });
});

describe("incremental pull", () => {
  it.each([
    ["all at once", 1500],
    ["700, then 800 more of a later time", 700],
  ])("receives every one of 1,500 rows that share change times: %s", async (_label, first) => {
    const rows = Array.from({ length: 1500 }, (_, i) => ({
      id: generateUuid(),
      shop_id: SHOP,
      name: "x",
      updated_at: at(i < first ? 0 : 1),
    }));
    env.fake.seed("customers", [{ id: generateUuid(), shop_id: SHOP, updated_at: at(-1) }, ...rows.slice(0, first)]);
    await pullTablesFromServer(SHOP, "customers");
    env.fake.seed("customers", rows.slice(first));
    await pullTablesFromServer(SHOP, "customers");
    expect(await db.customers.count()).toBe(1501);
    const changed = vi.fn();
    window.addEventListener("halvorine-db-updated", changed);
    await pullTablesFromServer(SHOP, "customers");
    window.removeEventListener("halvorine-db-updated", changed);
    expect(changed).not.toHaveBeenCalled();
  });

  it("pages a store without a change time whole, by creation time", async () => {
    env.fake.seed(
      "staff",
      Array.from({ length: 1200 }, (_, i) => ({ id: generateUuid(), shop_id: SHOP, created_at: at(i % 3) })),
    );
    await pullTablesFromServer(SHOP, "staff");
    expect(await db.staff.count()).toBe(1200);
  });

  it.each([
    ["3 s", 3000, true, "Local", "pending"],
    ["6 s", 6000, true, "Server", "pending"],
    // Nothing of it waits to be sent (a push settled it after the pull read it): the back-end's copy is the row.
    ["3 s, with nothing of it queued,", 3000, false, "Server", "synced"],
    ["6 s, with nothing of it queued,", 6000, false, "Server", "synced"],
  ])("a pending customer whose back-end change is %s later", async (_l, ms, queued, name, status) => {
    const local = { id: "c1", shop_id: SHOP, name: "Local" };
    await db.customers.put({ ...local, _syncStatus: "pending", _localOnly: true, _modifiedAt: at(0) });
    if (queued) await queueSyncOperation("customers", "insert", "c1", local);
    env.fake.seed("customers", [{ id: "c1", shop_id: SHOP, name: "Server", updated_at: at(ms) }]);
    await pullTablesFromServer(SHOP, "customers");
    expect(await db.customers.get("c1")).toMatchObject({ name, _syncStatus: status });
  });

  it("keeps the mail server password off the device", async () => {
    env.fake.seed("shop_settings", [{ id: "s1", shop_id: SHOP, smtp_host: "mail", smtp_pass: "secret", updated_at: at(0) }]);
    await pullTablesFromServer(SHOP, "shopSettings");
    const row = await db.shopSettings.get("s1");
    expect(row).toMatchObject({ smtp_host: "mail" });
    expect(row).not.toHaveProperty("smtp_pass");
  });
});

describe("repairs pull", () => {
  it("pulls whole, then only changes, and never brings back a deleted repair", async () => {
    env.fake.seed("repairs", [
      { id: "r1", shop_id: SHOP, status: "intake", created_at: at(0), updated_at: at(0) },
      { id: "r2", shop_id: SHOP, status: "intake", created_at: at(1), updated_at: at(1) },
      { id: "r9", shop_id: "shop-b", status: "intake", created_at: at(1), updated_at: at(1) },
    ]);
    expect(await syncRepairsFromServer(SHOP)).toBe(2);
    addRepairTombstone("r2");
    await db.repairs.delete("r2");
    env.fake.seed("repairs", [
      { id: "r1", shop_id: SHOP, status: "ready", created_at: at(0), updated_at: at(5000) },
      { id: "r2", shop_id: SHOP, status: "ready", created_at: at(1), updated_at: at(5000) },
    ]);
    await syncRepairsFromServer(SHOP);
    expect(await db.repairs.get("r1")).toMatchObject({ status: "ready", _syncStatus: "synced" });
    expect(await db.repairs.get("r2")).toBeUndefined();
    expect(await db.repairs.get("r9")).toBeUndefined();
  });
});

describe("recent transactions", () => {
  it("lays the fetched columns over the local row", async () => {
    const now = new Date().toISOString();
    await db.transactions.put({ id: "t1", shop_id: SHOP, created_at: now, local_note: "keep", total_amount: 1, _syncStatus: "synced" });
    env.fake.seed("transactions", [{ id: "t1", shop_id: SHOP, created_at: now, total_amount: 2, type: "sale" }]);
    expect(await pullRecentTransactions(SHOP, 0)).toBe(1);
    expect(await db.transactions.get("t1")).toMatchObject({ local_note: "keep", total_amount: 2, _syncStatus: "synced" });
  });

  it.each([
    [0, 1],
    [365, 90],
  ])("days %i reads %i day(s)", async (days, span) => {
    await pullRecentTransactions(SHOP, days);
    const req = env.fake.requests.find((r) => r.table === "transactions")!;
    const from = Date.parse(
      req.params
        .getAll("created_at")
        .find((v) => v.startsWith("gte."))!
        .slice(4),
    );
    const midnight = new Date();
    midnight.setHours(0, 0, 0, 0);
    midnight.setDate(midnight.getDate() - (span - 1));
    expect(from).toBe(midnight.getTime());
  });

  it("takes only a supplier order into a pending sale", async () => {
    const now = new Date().toISOString();
    await db.transactions.put({
      id: "t1",
      shop_id: SHOP,
      created_at: now,
      total_amount: 1,
      payment_details: { card: "x" },
      _syncStatus: "pending",
    });
    env.fake.seed("transactions", [
      { id: "t1", shop_id: SHOP, created_at: now, total_amount: 2, payment_details: { supplier_order: { n: 1 } } },
    ]);
    await pullRecentTransactions(SHOP, 1);
    expect(await db.transactions.get("t1")).toMatchObject({
      total_amount: 1,
      payment_details: { card: "x", supplier_order: { n: 1 } },
      _syncStatus: "pending",
    });
  });
});

describe("seed", () => {
  // 5,200: the local keys are looked over in more than one page, a stale code in the last one.
  it.each([2500, 1999, 5200])("with %i promotion codes on the back-end brings all and deletes the stale synced codes", async (count) => {
    env.fake.seed(
      "promo_codes",
      Array.from({ length: count }, (_, i) => ({ id: `p${i}`, shop_id: SHOP, code: `C${i}`, created_at: at(i) })),
    );
    await db.promoCodes.bulkPut([
      { id: "old1", shop_id: SHOP, _syncStatus: "synced", _localOnly: false },
      { id: "old2", shop_id: SHOP, _syncStatus: "synced", _localOnly: false },
      { id: "mine", shop_id: SHOP, _syncStatus: "pending", _localOnly: true },
      { id: "zz-old", shop_id: SHOP, _syncStatus: "synced", _localOnly: false },
      { id: "another-shop", shop_id: "shop-b", _syncStatus: "synced", _localOnly: false },
    ]);
    await seedShopData(SHOP);
    expect(await db.promoCodes.get("mine")).toBeDefined();
    expect(await db.promoCodes.get("another-shop")).toBeDefined();
    expect((await db.promoCodes.bulkGet(["old1", "old2", "zz-old"])).filter(Boolean)).toHaveLength(0);
    expect(await db.promoCodes.where("shop_id").equals(SHOP).count()).toBe(count + 1);
  });

  it("brings a big store whole, tells its progress, and the next pull reads only later changes", async () => {
    const items = Array.from({ length: 2600 }, (_, i) => ({
      id: `i${String(i).padStart(5, "0")}`,
      shop_id: SHOP,
      item_name: `Item ${i}`,
      created_at: at(i),
      updated_at: at(i % 7),
    }));
    env.fake.seed("inventory", items);
    env.fake.seed("customers", [{ id: "c1", shop_id: SHOP, created_at: at(0), updated_at: at(0) }]);
    const seen: string[] = [];
    const stop = subscribeSeedProgress(() => {
      const p = getSeedProgress();
      if (p?.store === "inventory") seen.push(`${p.done}/${p.total} after ${p.complete.join(",")}`);
    });
    const changed: (string[] | undefined)[] = [];
    const onChange = (e: Event) => {
      const d = (e as CustomEvent<DbUpdatedDetail>).detail;
      if (d.table === "inventory") changed.push(d.ids);
    };
    window.addEventListener(DB_UPDATED_EVENT, onChange);
    // Renamed on another till while the seed reads the pages after the one that held it.
    env.fake.beforeAnswer = (r) => {
      if (r.table === "inventory" && r.params.get("id") === "gt.i00999")
        env.fake.seed("inventory", [{ ...items[5], item_name: "Renamed", updated_at: at(60_000) }]);
    };
    try {
      const seeding = seedShopData(SHOP);
      expect(isStillArriving(SHOP, "inventory")).toBe(true);
      await seeding;
    } finally {
      stop();
      window.removeEventListener(DB_UPDATED_EVENT, onChange);
      env.fake.beforeAnswer = null;
    }
    expect(await db.inventory.count()).toBe(2600);
    expect(seen).toEqual([
      "0/2600 after customers,repairs",
      "1000/2600 after customers,repairs",
      "2000/2600 after customers,repairs",
      "2600/2600 after customers,repairs",
    ]);
    expect(getSeedProgress()).toBeNull();
    expect(isStillArriving(SHOP, "inventory")).toBe(false);
    // The pages heard of every row that came, by id.
    expect(new Set(changed.flatMap((ids) => ids ?? [])).size).toBe(2600);

    expect((await db.inventory.get(items[5].id))?.item_name).toBe("Item 5");
    env.fake.requests = [];
    await pullTablesFromServer(SHOP, "inventory");
    expect((await db.inventory.get(items[5].id))?.item_name).toBe("Renamed");
    // The pull goes on from the newest change the back-end held when the seed began.
    const pulled = env.fake.requests.filter((r) => r.table === "inventory").map((r) => r.params.get("updated_at"));
    expect(pulled).toEqual([`eq.${at(6)}`, `gt.${at(6)}`]);
  });

  it("keeps a stock item changed here while its store arrives on an empty device", async () => {
    const items = Array.from({ length: 1500 }, (_, i) => ({
      id: `i${String(i).padStart(5, "0")}`,
      shop_id: SHOP,
      item_name: `Item ${i}`,
      stock_level: 10,
      updated_at: at(i),
    }));
    env.fake.seed("inventory", items);
    // A sale on the till while the first page is merged: the item it sold comes on the second page.
    env.fake.beforeAnswer = (r) => {
      if (r.table !== "inventory" || r.params.get("id") !== "gt.i00999") return;
      void db.inventory
        .put({ ...items[1200], stock_level: 9, _syncStatus: "pending", _localOnly: false, _modifiedAt: at(5000) })
        .then(() => queueSyncOperation("inventory", "update", items[1200].id, { id: items[1200].id, stock_level: 9 }));
    };
    try {
      await seedShopData(SHOP, { force: true });
    } finally {
      env.fake.beforeAnswer = null;
    }
    expect(await db.inventory.count()).toBe(1500);
    expect(await db.inventory.get(items[1200].id)).toMatchObject({ stock_level: 9, _syncStatus: "pending" });
    expect(await db.inventory.get(items[1201].id)).toMatchObject({ stock_level: 10, _syncStatus: "synced" });
  });

  it("merges by the rule the rows a store held when its load began, and stores the rest", async () => {
    const items = Array.from({ length: 1500 }, (_, i) => ({
      id: `i${String(i).padStart(5, "0")}`,
      shop_id: SHOP,
      item_name: `Item ${i}`,
      updated_at: at(i),
    }));
    env.fake.seed("inventory", items);
    // Left by a load cut short (the page left) and by a change that reached this device later.
    const held = (i: number, more: Partial<LocalRow>) =>
      ({ ...items[i], _syncStatus: "synced", _localOnly: false, _modifiedAt: at(i), ...more }) as LocalRow;
    await db.inventory.bulkPut([
      held(3, { item_name: "Older copy" }),
      held(1200, { item_name: "Newer here", updated_at: at(90_000) }),
      held(1300, {}),
    ]);
    await seedShopData(SHOP, { force: true });
    expect(await db.inventory.count()).toBe(1500);
    expect((await db.inventory.bulkGet([items[3].id, items[1200].id, items[1300].id, items[1400].id])).map((r) => r?.item_name)).toEqual([
      "Item 3",
      "Newer here",
      "Item 1300",
      "Item 1400",
    ]);
  });

  /** A shop of `n` customers on the back-end, in id order. */
  const seedCustomers = (n: number) =>
    env.fake.seed(
      "customers",
      Array.from({ length: n }, (_, i) => ({
        id: `c${String(i).padStart(4, "0")}`,
        shop_id: SHOP,
        created_at: at(i),
        updated_at: at(i),
      })),
    );

  it("leaves no cursor for a store whose read failed half way, so the next pull reads it from the start", async () => {
    seedCustomers(1500);
    env.fake.failWhen((r) => r.table === "customers" && r.params.get("id") === "gt.c0999", 500, { message: "down" });
    await seedShopData(SHOP);
    expect(await db.customers.count()).toBe(1000);
    await pullTablesFromServer(SHOP, "customers");
    expect(await db.customers.count()).toBe(1500);
  });

  it("leaves no cursor for a store whose rows could not be stored half way, so the next pull reads it from the start", async () => {
    seedCustomers(3500);
    // The database refuses the second page's rows, as a full or closing database would. The third
    // page's write had begun by then; none after it is read or stored.
    const refuse = (id: string) => {
      if (id >= "c1000" && id < "c2000") throw new Error("disk full");
    };
    db.customers.hook("creating", refuse);
    await seedShopData(SHOP);
    db.customers.hook("creating").unsubscribe(refuse);
    const ids = (await db.customers.toCollection().primaryKeys()).map(String);
    expect(ids.filter((id) => id < "c1000")).toHaveLength(1000);
    expect(ids.filter((id) => (id >= "c1000" && id < "c2000") || id >= "c3000")).toEqual([]);
    await pullTablesFromServer(SHOP, "customers");
    expect(await db.customers.count()).toBe(3500);
  });

  it("runs one load when it is asked for again while it runs", async () => {
    env.fake.seed("customers", [{ id: "c1", shop_id: SHOP, created_at: at(0), updated_at: at(0) }]);
    env.fake.requests = [];
    await Promise.all([seedShopData(SHOP), seedShopData(SHOP)]);
    expect(env.fake.requests.filter((r) => r.table === "customers" && r.params.get("order") === "id.asc")).toHaveLength(1);
  });

  it("runs only the incremental readers the second time in a session", async () => {
    env.fake.seed("customers", [{ id: "c1", shop_id: SHOP, created_at: at(0), updated_at: at(0) }]);
    await seedShopData(SHOP);
    env.fake.requests = [];
    await seedShopData(SHOP);
    expect(env.fake.requests.some((r) => r.params.get("order")?.includes("created_at.desc") && r.table !== "repairs")).toBe(false);
    expect(await db.customers.get("c1")).toBeDefined();
  });
});
