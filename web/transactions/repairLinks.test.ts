import "fake-indexeddb/auto";
import { describe, expect, it } from "vitest";
import { db, seedTable } from "../data/testing/storage";
import { useFakeBackend } from "../data/testing/fakeBackend";
import { fetchRepairCloudFirst, findSaleForRepair, transactionAmountForRepair } from "./repairLinks";

const SHOP = "shop-a";
const REPAIR = "0b6f0f8e-1c2d-4e5f-8a9b-0c1d2e3f4a5b";
const env = useFakeBackend((f) => f.table("repairs").table("transactions"));

describe("repair links", () => {
  it.each([
    [{ type: "sale", repair_id: REPAIR, total_amount: 40, items: [{ id: "x", name: "Case", line_total: 10, source: "inventory" }] }, 40],
    [
      {
        type: "sale",
        items: [
          { id: `deposit-${REPAIR}-1`, name: "Deposit", line_total: 25 },
          { id: "c", name: "Cable", line_total: 5, source: "inventory" },
        ],
      },
      25,
    ],
    [{ type: "refund", items: [{ id: "l", repair_id: REPAIR, line_total: 12 }] }, -12],
    [{ type: "sale", repair_id: REPAIR, total_amount: 40, items: [{ id: "l", repair_id: "other", line_total: 40 }] }, 0],
  ])("counts %j for the repair as %d", (tx, amount) => {
    expect(transactionAmountForRepair({ id: "t", ...tx }, REPAIR)).toBe(amount);
  });

  it("finds the repair's newest sale, not its refund", async () => {
    await seedTable("transactions").bulkPut([
      {
        id: "s1",
        shop_id: SHOP,
        type: "repair_payment",
        repair_id: REPAIR,
        receipt_number: "R1",
        created_at: "2026-12-10T10:00:00Z",
        total_amount: 20,
        items: [],
      },
      {
        id: "s2",
        shop_id: SHOP,
        type: "repair_payment",
        repair_id: REPAIR,
        receipt_number: "R2",
        created_at: "2026-12-12T10:00:00Z",
        total_amount: 30,
        items: [],
      },
      {
        id: "r1",
        shop_id: SHOP,
        type: "refund",
        repair_id: REPAIR,
        receipt_number: "R3",
        created_at: "2026-12-13T10:00:00Z",
        total_amount: -30,
        items: [],
      },
    ]);
    expect((await findSaleForRepair(REPAIR, SHOP))?.id).toBe("s2");
  });

  it("keeps this device's unpushed repair over the back-end's copy", async () => {
    env.fake.seed("repairs", [{ id: REPAIR, shop_id: SHOP, status: "ready", updated_at: "2026-12-15T10:00:00Z" }]);
    await seedTable("repairs").put({
      id: REPAIR,
      shop_id: SHOP,
      status: "collected",
      updated_at: "2026-12-15T09:00:00Z",
      _syncStatus: "pending",
    });
    expect(await fetchRepairCloudFirst(REPAIR, SHOP)).toMatchObject({ status: "collected" });
    await seedTable("repairs").put({
      id: REPAIR,
      shop_id: SHOP,
      status: "collected",
      updated_at: "2026-12-15T09:00:00Z",
      _syncStatus: "synced",
    });
    expect(await fetchRepairCloudFirst(REPAIR, SHOP)).toMatchObject({ status: "ready" });
    expect(await db.repairs.get(REPAIR)).toMatchObject({ status: "ready", _syncStatus: "synced" });
  });
});
