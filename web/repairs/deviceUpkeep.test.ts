import "fake-indexeddb/auto";
import { db } from "../data/testing/storage";
import { displayMake, normalizeShopRepairDevices, rememberMakeDisplay, renameMakeEverywhere, repairTicketNumbers } from "./deviceUpkeep";
import { intakeRow } from "./intakeSave";
import type { Repair } from "./repairRecord";

const SHOP = "5e3d0000-0000-4000-8000-00000000aa01";
const synced = (id: string, fields: Record<string, unknown>) => ({ id, shop_id: SHOP, _syncStatus: "synced" as const, ...fields });

beforeEach(async () => {
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  await db.open();
  await Promise.all(db.tables.map((t) => t.clear()));
  localStorage.clear();
});
afterEach(() => vi.restoreAllMocks());

describe("tidying the shop's stored repairs", () => {
  it("cleans device names once per shop, each change pending with only the names queued", async () => {
    await db.repairs.bulkPut([
      synced("r1", { device_make: "iphone 12", device_model: "", colour: "blk / wht", status: "ready" }),
      synced("r2", { device_make: "Apple", device_model: "iPhone 13", colour: "Black" }),
      synced("r3", { device_make: "galaxy", device_model: "s22 ultra", colour: "" }),
    ]);
    expect(await normalizeShopRepairDevices(SHOP)).toBe(2);
    expect(await db.repairs.get("r1")).toMatchObject({
      device_make: "Apple",
      device_model: "iPhone 12",
      colour: "Black/White",
      _syncStatus: "pending",
    });
    expect(await db.repairs.get("r2")).toMatchObject({ _syncStatus: "synced" });
    expect(await db.repairs.get("r3")).toMatchObject({ device_make: "Samsung", device_model: "Galaxy S22 Ultra", colour: null });
    const queued = (await db.syncQueue.toArray()).sort((a, b) => a.recordId.localeCompare(b.recordId));
    expect(queued.map((e) => [e.recordId, e.operation])).toEqual([
      ["r1", "update"],
      ["r3", "update"],
    ]);
    expect(queued[0].payload).toMatchObject({ device_make: "Apple", device_model: "iPhone 12", colour: "Black/White" });
    expect(queued[0].payload).not.toHaveProperty("status");
    expect(await normalizeShopRepairDevices(SHOP)).toBe(0);
  });

  it("renames a make everywhere after the shop picks its own spelling", async () => {
    await db.repairs.bulkPut([
      synced("r1", { device_make: "OnePlus" }),
      synced("r2", { device_make: "one plus" }),
      synced("r3", { device_make: "Nokia" }),
    ]);
    rememberMakeDisplay(SHOP, "OnePlus", "  One   Plus ");
    expect(displayMake("oneplus", SHOP)).toBe("One Plus");
    expect(await renameMakeEverywhere(SHOP, "OnePlus", "Oneplus")).toBe(2);
    expect((await db.repairs.toArray()).map((r) => r.device_make)).toEqual(["Oneplus", "Oneplus", "Nokia"]);
    expect((await db.syncQueue.toArray()).map((e) => Object.keys(e.payload).sort())).toEqual([
      ["device_make", "shop_id", "updated_at"],
      ["device_make", "shop_id", "updated_at"],
    ]);
  });

  // "+ New make" "SAMSUNG": the shop's spelling goes on the earlier repairs, on the repair saved next, and
  // stays through the clean-up of device names when the repairs page opens again.
  it.each([
    ["the list's own spelling", "Samsung", "5e3d0000-0000-4000-8000-00000000bb01"],
    ["an alias", "galaxy", "5e3d0000-0000-4000-8000-00000000bb02"],
    ["a spelling typed otherwise", "samsung ", "5e3d0000-0000-4000-8000-00000000bb03"],
  ])("keeps the shop's spelling of a make stored as %s", async (_name, stored, shop) => {
    // A shop of its own each time: the clean-up runs once per shop in a page's life.
    const row = (id: string, fields: Record<string, unknown>) => ({ ...synced(id, fields), shop_id: shop });
    await db.repairs.bulkPut([row("r1", { device_make: stored, device_model: "Galaxy S22" }), row("r2", { device_make: "Apple" })]);
    rememberMakeDisplay(shop, "Samsung", "SAMSUNG");
    expect(await renameMakeEverywhere(shop, "Samsung", "SAMSUNG")).toBe(1);
    const saved = intakeRow(
      { customer_first_name: "Ola", device_make: "galaxy", device_model: "s22" },
      { shopId: shop, customerId: null, staffName: "Ann", batch: { id: null, index: null } },
    );
    expect(saved).toMatchObject({ device_make: "SAMSUNG", device_model: "Galaxy S22" });
    expect(await normalizeShopRepairDevices(shop)).toBe(0);
    expect((await db.repairs.toArray()).map((r) => r.device_make)).toEqual(["SAMSUNG", "Apple"]);
    // Another till, which has not kept the spelling, leaves it as the shop wrote it, and still tidies a plain typing.
    localStorage.clear();
    const other = `${shop}-other`;
    await db.repairs.bulkPut([
      { ...row("o1", { device_make: "SAMSUNG" }), shop_id: other },
      { ...row("o2", { device_make: "samsung" }), shop_id: other },
    ]);
    expect(await normalizeShopRepairDevices(other)).toBe(1);
    expect((await db.repairs.where("shop_id").equals(other).sortBy("id")).map((r) => r.device_make)).toEqual(["SAMSUNG", "Samsung"]);
  });

  it("rewrites malformed ticket numbers and queues the number alone", async () => {
    const rows = [
      synced("abcd0000-0000-4000-8000-000000000001", { ticket_number: "TKT-20240315-x", created_at: "2025-01-01T12:00:00Z" }),
      synced("ef010000-0000-4000-8000-000000000002", { ticket_number: "TKT-250101-ef01" }),
    ];
    await db.repairs.bulkPut(rows);
    expect(await repairTicketNumbers(SHOP, rows as Repair[])).toBe(1);
    expect((await db.repairs.get(rows[0].id))?.ticket_number).toBe("TKT-240315-abcd");
    expect((await db.syncQueue.toArray()).map((e) => e.payload)).toEqual([{ ticket_number: "TKT-240315-abcd", shop_id: SHOP }]);
  });

  it("finds a malformed ticket number far down a long list, which is looked through in slices", async () => {
    const bad = synced("abcd0000-0000-4000-8000-000000000001", { ticket_number: "TKT-20240315-x", created_at: "2025-01-01T12:00:00Z" });
    const good = Array.from({ length: 2_500 }, (_, i) => synced(`ef01${i}`, { ticket_number: "TKT-250101-ef01" }));
    await db.repairs.put(bad);
    expect(await repairTicketNumbers(SHOP, [...good.slice(0, 2_100), bad, ...good.slice(2_100)] as Repair[])).toBe(1);
    expect((await db.repairs.get(bad.id))?.ticket_number).toBe("TKT-240315-abcd");
  });
});
