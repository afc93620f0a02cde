import "fake-indexeddb/auto";
import { db } from "../data/testing/storage";
import { backendFixture, backendRow, seedBackend, signIn } from "../data/testing/backendSession";
import { markRepairReady } from "./repairActions";
import { markCollectedFromRow, markReadyFromRow } from "./repairListData";
import { reconcileRepairAmountPaid } from "./repairPayments";
import type { Repair } from "./repairRecord";

const fixture = backendFixture();
const SHOP = fixture.owner.shopId;
const staff = { id: "st1", name: "Ann" };

beforeEach(async () => {
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(true);
  await Promise.all(db.tables.map((t) => t.clear()));
  await signIn(fixture.owner);
});
afterEach(() => vi.restoreAllMocks());

describe("repair payments and row actions against the back-end", () => {
  it("lowers amount_paid to the receipts once the back-end's receipts of the repair, by line too, are read", async () => {
    const id = crypto.randomUUID();
    await seedBackend("repairs", [{ id, shop_id: SHOP, status: "intake", quoted_price: 90, amount_paid: 90 }]);
    await db.repairs.put({ id, shop_id: SHOP, status: "intake", quoted_price: 90, amount_paid: 90, _syncStatus: "synced" });
    // A payment for two repairs names this one on a line only; the receipt's own repair is the other one.
    const other = crypto.randomUUID();
    await seedBackend("repairs", [{ id: other, shop_id: SHOP, status: "intake" }]);
    await seedBackend("transactions", [
      {
        id: crypto.randomUUID(),
        shop_id: SHOP,
        type: "repair_payment",
        receipt_number: "RCP-A",
        repair_id: other,
        total_amount: 70,
        items: [
          { id: "l1", repair_id: other, line_total: 10 },
          { id: "l2", repair_id: id, line_total: 60 },
        ],
      },
    ]);
    expect(await reconcileRepairAmountPaid(SHOP, id)).toMatchObject({
      amountPaid: 60,
      transactions: [expect.objectContaining({ receipt_number: "RCP-A" })],
    });
    expect(await db.repairs.get(id)).toMatchObject({ amount_paid: 60, _syncStatus: "pending" });
    expect(await db.transactions.where("receipt_number").equals("RCP-A").count()).toBe(1);
  });

  it("marks a repair ready and collected on the back-end, then here as synced; a copy with its own pending change stays pending", async () => {
    const id = crypto.randomUUID();
    await seedBackend("repairs", [{ id, shop_id: SHOP, status: "in_repair", warranty_period_days: 30 }]);
    const local = { id, shop_id: SHOP, status: "in_repair", warranty_period_days: 30, _syncStatus: "synced" as const };
    await db.repairs.put(local);
    expect(await markReadyFromRow(SHOP, local as Repair, staff)).toEqual({ ok: true, value: undefined });
    expect(await backendRow("repairs", id)).toMatchObject({ status: "ready", ready_by_staff_name: "Ann" });
    expect(await db.repairs.get(id)).toMatchObject({ status: "ready", _syncStatus: "synced" });

    await db.repairs.update(id, { technician_notes: "typed offline", _syncStatus: "pending" });
    const ready = (await db.repairs.get(id)) as Repair;
    expect(await markCollectedFromRow(SHOP, ready, staff)).toMatchObject({ ok: true });
    const back = await backendRow("repairs", id);
    expect(back).toMatchObject({ status: "collected", collected_by_staff_name: "Ann" });
    expect(Date.parse(String(back?.warranty_expiry)) - Date.parse(String(back?.collected_at))).toBe(30 * 86_400_000);
    expect(await db.repairs.get(id)).toMatchObject({ status: "collected", technician_notes: "typed offline", _syncStatus: "pending" });

    expect(await markReadyFromRow(fixture.stranger.shopId, ready, staff)).toMatchObject({ ok: false });
  });

  it("marks a repair ready from its detail view and keeps it here as synced once the back-end took it", async () => {
    const id = crypto.randomUUID();
    await seedBackend("repairs", [{ id, shop_id: SHOP, status: "in_repair" }]);
    const local = { id, shop_id: SHOP, status: "in_repair", created_at: new Date().toISOString(), _syncStatus: "synced" as const };
    await db.repairs.put(local);
    expect(await markRepairReady(SHOP, local as Repair, staff)).toMatchObject({ ok: true, value: { status: "ready" } });
    expect(await backendRow("repairs", id)).toMatchObject({ status: "ready", ready_by_staff_id: "st1", ready_by_staff_name: "Ann" });
    expect(await db.repairs.get(id)).toMatchObject({ status: "ready", _syncStatus: "synced" });
    expect(await db.syncQueue.where("recordId").equals(id).count()).toBe(0);
  });
});
