import "fake-indexeddb/auto";
import { addRepairTombstone, db } from "./db";
import { readShopNewestFirst, readShopRepairsNewestFirst, readShopRows } from "./shopReads";

beforeEach(async () => {
  localStorage.clear();
  await db.open();
  await Promise.all(db.tables.map((t) => t.clear()));
});

describe("a shop's rows read a chunk at a time", () => {
  // Ids of two shops interleaved, so that a run of neighbouring ids holds the other shop's rows too.
  const ids = Array.from({ length: 23 }, (_, i) => `id-${String(i).padStart(2, "0")}`);
  beforeEach(async () => {
    await db.customers.bulkPut(ids.map((id, i) => ({ id, shop_id: i % 3 === 2 ? "s2" : "s1", name: id })));
  });

  it.each([
    ["smaller than a chunk", 100],
    ["exactly a chunk", 16],
    ["many chunks", 4],
    ["one row a chunk", 1],
  ])("gives every row of the shop once, in id order, none of another shop's (%s)", async (_label, chunk) => {
    // s1 holds most of the rows read by id; s2's rows are a third of them, so its keys are read too.
    for (const shop of ["s1", "s2"]) {
      const rows = await readShopRows("customers", shop, chunk);
      expect(rows.map((r) => r.id)).toEqual(ids.filter((_, i) => (i % 3 === 2) === (shop === "s2")));
    }
  });

  it("reads the same rows in the background, each chunk once a page's read under way is done", async () => {
    const order: string[] = [];
    const page = readShopRows("customers", "s2", 1).then(() => order.push("page"));
    const upkeep = readShopRows("customers", "s1", 4, true).then((rows) => {
      order.push("upkeep");
      return rows;
    });
    expect((await upkeep).map((r) => r.id)).toEqual(ids.filter((_, i) => i % 3 !== 2));
    await page;
    expect(order).toEqual(["page", "upkeep"]);
  });

  it.each([true, false])(
    "gives up a read once its signal is aborted (in the background: %s), leaving a page's read beside it whole",
    async (background) => {
      const reader = new AbortController();
      const page = readShopRows("customers", "s1", 2);
      const given = readShopRows("customers", "s1", 2, { background, signal: reader.signal });
      reader.abort();
      await expect(given).rejects.toMatchObject({ name: "AbortError" });
      expect((await page).map((r) => r.id)).toEqual(ids.filter((_, i) => i % 3 !== 2));
    },
  );

  it("fails when a chunk's read fails, whether it was asked for ahead or not", async () => {
    const table = db.table("customers");
    const where = table.where.bind(table);
    let reads = 0;
    // The second and later reads by id fail: the first of them is the one asked for ahead.
    const failed = { toArray: () => Promise.reject(new Error("read failed")) };
    // A stand-in for Dexie's where clause with only the two ranges the read takes.
    const spy = vi.spyOn(table, "where").mockImplementation(((index: string) => {
      const clause = where(index);
      if (index !== ":id") return clause;
      const once = <T>(range: T) => (++reads === 1 ? range : { ...failed, limit: () => failed });
      return {
        between: (...args: Parameters<typeof clause.between>) => once(clause.between(...args)),
        above: (...args: Parameters<typeof clause.above>) => once(clause.above(...args)),
      };
    }) as unknown as typeof table.where);
    try {
      // s1 is read on by id, s2 by its keys' runs.
      for (const shop of ["s1", "s2"]) {
        reads = 0;
        await expect(readShopRows("customers", shop, 3)).rejects.toThrow("read failed");
      }
    } finally {
      spy.mockRestore();
    }
  });

  it("reads in one request inside a local transaction, which must not wait on the page", async () => {
    const rows = await db.transaction("rw", db.customers, async () => {
      const found = await readShopRows("customers", "s2", 2);
      await db.customers.put({ id: "id-99", shop_id: "s2", name: "written after" });
      return found;
    });
    expect(rows.map((r) => r.id)).toEqual(ids.filter((_, i) => i % 3 === 2));
    expect(await db.customers.get("id-99")).toBeTruthy();
  });
});

it("hands over a shop's newest repairs first, then the whole list newest first, those without a booking time last, tombstoned ones left out", async () => {
  const at = (day: number) => `2026-03-0${day}T10:00:00.000Z`;
  await db.repairs.bulkPut([
    { id: "a", shop_id: "s1", created_at: at(1) },
    { id: "b", shop_id: "s1", created_at: at(4) },
    { id: "c", shop_id: "s1", created_at: at(3) },
    { id: "d", shop_id: "s1", created_at: at(2) },
    { id: "e", shop_id: "s1", created_at: at(5) },
    { id: "f", shop_id: "s1" },
    { id: "other", shop_id: "s2", created_at: at(9) },
  ]);
  addRepairTombstone("c");
  const chunks: { ids: string[]; done: boolean }[] = [];
  const count = await readShopRepairsNewestFirst("s1", (rows, done) => chunks.push({ ids: rows.map((r) => String(r.id)), done }), {
    first: 2,
    chunk: 2,
  });
  expect(chunks).toEqual([
    { ids: ["e", "b"], done: false },
    { ids: ["e", "b", "d", "a", "f"], done: true },
  ]);
  expect(count).toBe(6);
});

it("reads a first screen in ascending index order, then the whole list in that order", async () => {
  const names = ["Delta", "Alpha", "Echo", "Charlie", "Bravo"];
  await db.inventory.bulkPut([
    ...names.map((item_name, i) => ({ id: `i${i}`, shop_id: "s1", item_name })),
    { id: "i9", shop_id: "s1" },
    { id: "other", shop_id: "s2", item_name: "Aardvark" },
  ]);
  const chunks: string[][] = [];
  await readShopNewestFirst("inventory", "s1", (rows) => chunks.push(rows.map((r) => String(r.item_name ?? r.id))), {
    first: 2,
    chunk: 2,
    index: "[shop_id+item_name]",
    ascending: true,
  });
  expect(chunks).toEqual([
    ["Alpha", "Bravo"],
    ["Alpha", "Bravo", "Charlie", "Delta", "Echo", "i9"],
  ]);
});
