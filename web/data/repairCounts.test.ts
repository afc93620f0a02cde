import "fake-indexeddb/auto";
import { addRepairTombstone, db, type LocalRow } from "./db";
import { countRepairs, REPAIR_COUNTS, type RepairCountRow } from "./repairCounts";
import { createRepairLocal, deleteRepairLocal, updateRepairLocal } from "./repairWrites";
import { countShopRepairs } from "./shopReads";
import { mergeServerRows, seedShopData, syncRepairsFromServer } from "./syncPull";
import { useFakeBackend } from "./testing/fakeBackend";

const env = useFakeBackend();
const SHOP = "shop-a";
const T0 = Date.parse("2026-03-05T10:00:00.000Z");
const at = (ms: number) => new Date(T0 + ms).toISOString();
const repair = (id: string, status: unknown, shop = SHOP, more: Record<string, unknown> = {}) =>
  ({ id, shop_id: shop, status, created_at: at(0), updated_at: at(0), _syncStatus: "synced", _localOnly: false, ...more }) as LocalRow;

const byKey = (a: RepairCountRow, b: RepairCountRow) => `${a.shop_id} ${a.status}`.localeCompare(`${b.shop_id} ${b.status}`);
const kept = async () => ((await db.table(REPAIR_COUNTS).toArray()) as RepairCountRow[]).sort(byKey);
const wholeRead = async () => countRepairs(await db.repairs.toArray()).sort(byKey);

/** The shop's counts as a read of every repair finds them, the repairs deleted here left out. */
async function countedWhole(shopId: string): Promise<Record<string, number>> {
  const dead = new Set(JSON.parse(localStorage.getItem("halvorine-repair-tombstones") ?? "[]") as string[]);
  const out: Record<string, number> = {};
  for (const r of await db.repairs.toArray()) {
    if (r.shop_id !== shopId || typeof r.status !== "string" || dead.has(String(r.id))) continue;
    out[r.status] = (out[r.status] ?? 0) + 1;
  }
  return out;
}

async function expectKeptAsRead(): Promise<void> {
  expect(await kept()).toEqual(await wholeRead());
  // A status counted only by deleted repairs reads as nought; a whole read does not list it.
  const counts = Object.fromEntries(Object.entries(await countShopRepairs(SHOP)).filter(([, n]) => n !== 0));
  expect(counts).toEqual(await countedWhole(SHOP));
}

beforeEach(async () => {
  localStorage.clear();
  await db.open();
  await Promise.all(db.tables.map((t) => t.clear()));
});

describe("kept repair counts", () => {
  it("follow every kind of write of the repairs store", async () => {
    const steps: [string, () => Promise<unknown>][] = [
      [
        "bulkPut, with other shops, no status and a status that is not a text",
        () =>
          db.repairs.bulkPut([
            repair("r1", "intake"),
            repair("r2", "intake"),
            repair("r3", "ready"),
            repair("r4", "ready", "shop-b"),
            repair("r5", undefined),
            repair("r6", 7),
          ]),
      ],
      ["put changing a status", () => db.repairs.put(repair("r1", "ready"))],
      ["one key written twice in one request", () => db.repairs.bulkPut([repair("r7", "called"), repair("r7", "collected")])],
      [
        "a big write, some of its rows stored already",
        () => db.repairs.bulkPut(Array.from({ length: 80 }, (_, i) => repair(`r${i + 1}`, i % 2 ? "ready" : "called"))),
      ],
      [
        "a big write among many more stored rows",
        async () => {
          const id = (i: number) => `b${String(i).padStart(3, "0")}`;
          await db.repairs.bulkPut(Array.from({ length: 300 }, (_, i) => repair(id(i), "intake", i % 3 ? SHOP : "shop-b")));
          await db.repairs.bulkPut(Array.from({ length: 64 }, (_, i) => repair(id(i * 4), "ready")));
        },
      ],
      [
        "writes under way at once in one transaction",
        () =>
          db.transaction("rw", db.repairs, () =>
            Promise.all([
              db.repairs.bulkPut(Array.from({ length: 40 }, (_, i) => repair(`w${i}`, "intake"))),
              db.repairs.bulkPut(Array.from({ length: 40 }, (_, i) => repair(`w${i + 40}`, i % 2 ? "intake" : "ready"))),
              db.repairs.put(repair("w0", "ready")),
            ]),
          ),
      ],
      ["update", () => db.repairs.update("r2", { status: "collected" })],
      ["modify over a query", () => db.repairs.where("shop_id").equals(SHOP).modify({ status: "in_progress" })],
      [
        "add refused for a key already there",
        () => db.repairs.bulkAdd([repair("r8", "intake"), repair("r1", "called")]).catch(() => undefined),
      ],
      ["delete", () => db.repairs.bulkDelete(["r3", "r8", "missing"])],
      [
        "delete by a query",
        () =>
          db.repairs
            .where("status")
            .equals("in_progress")
            .and((r) => r.id === "r6")
            .delete(),
      ],
      [
        "a transaction given up after its write",
        () =>
          db
            .transaction("rw", db.repairs, async () => {
              await db.repairs.put(repair("given-up", "intake"));
              throw new Error("given up");
            })
            .catch(() => undefined),
      ],
      [
        "another store written beside the repairs",
        () =>
          db.transaction("rw", db.repairs, db.customers, async () => {
            await db.customers.put({ id: "c1", shop_id: SHOP } as LocalRow);
            await db.repairs.put(repair("r10", "ready"));
          }),
      ],
    ];
    for (const [label, step] of steps) {
      await step();
      await expectKeptAsRead().catch((error: Error) => {
        throw new Error(`after ${label}: ${error.message}`);
      });
    }
    expect(await db.repairs.get("given-up")).toBeUndefined();
    await db.repairs.clear();
    expect(await kept()).toEqual([]);
  });

  it("equal a whole read after local writes, pulls over them and deletes here", async () => {
    env.fake.seed(
      "repairs",
      Array.from({ length: 1200 }, (_, i) => ({
        id: `r${String(i).padStart(4, "0")}`,
        shop_id: SHOP,
        status: ["intake", "ready", "collected"][i % 3],
        created_at: at(i),
        updated_at: at(i),
      })),
    );
    await seedShopData(SHOP, { force: true });
    expect(await db.repairs.count()).toBe(1200);
    await expectKeptAsRead();

    // Written here while the back-end cannot be reached, still to be sent: the pulls after must leave them as they are.
    const onLine = vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    const made = await createRepairLocal(SHOP, { status: "intake", device_make: "Apple" }, "local-1", { awaitCloud: false });
    expect(made.repair?._syncStatus).toBe("pending");
    await updateRepairLocal(SHOP, "r0000", { status: "parts_to_order" }, { awaitCloud: false });
    await deleteRepairLocal(SHOP, "r0001");
    addRepairTombstone("r0002");
    onLine.mockRestore();
    await expectKeptAsRead();

    // Changed on another device, pulled afterwards: one of them the row changed here.
    env.fake.seed("repairs", [
      { id: "r0000", shop_id: SHOP, status: "ready", created_at: at(0), updated_at: at(90_000) },
      { id: "r0003", shop_id: SHOP, status: "called", created_at: at(3), updated_at: at(90_000) },
      { id: "remote-1", shop_id: SHOP, status: "intake", created_at: at(90_000), updated_at: at(90_000) },
    ]);
    await syncRepairsFromServer(SHOP);
    expect((await db.repairs.get("r0000"))?.status).toBe("parts_to_order");
    expect((await db.repairs.get("r0003"))?.status).toBe("called");
    expect((await db.repairs.get("local-1"))?._syncStatus).toBe("pending");
    await mergeServerRows("repairs", [{ id: "remote-2", shop_id: SHOP, status: "ready", updated_at: at(95_000) }]);
    await expectKeptAsRead();
    expect((await countShopRepairs(SHOP, ["collected"])).collected).toBeUndefined();
  });
});
