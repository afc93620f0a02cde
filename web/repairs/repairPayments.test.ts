import "fake-indexeddb/auto";
import { db } from "../data/testing/storage";
import { customerTotalSpend } from "../sale/customerTotalSpend";
import { PENDING_REPAIRS_KEY, REPAIR_HANDOFF_KEY, reconcileRepairAmountPaid, sendRepairsToTill, takePaidHandoff } from "./repairPayments";
import type { Repair } from "./repairRecord";

const SHOP = "5e3d0000-0000-4000-8000-00000000aa01";
const R = "5e3d0000-0000-4000-8000-0000000000a1";

beforeEach(async () => {
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  await db.open();
  await Promise.all(db.tables.map((t) => t.clear()));
  sessionStorage.clear();
});
afterEach(() => vi.restoreAllMocks());

describe("a repair's payments on this device", () => {
  it("offline, raises amount_paid from the receipts with its queued update, but never lowers it without a refund", async () => {
    await db.repairs.put({ id: R, shop_id: SHOP, amount_paid: 10, quoted_price: 90, _syncStatus: "synced" });
    await db.transactions.bulkPut([
      {
        id: "t1",
        shop_id: SHOP,
        type: "repair_payment",
        receipt_number: "RCP-1",
        repair_id: R,
        total_amount: 40,
        items: [],
        _syncStatus: "synced",
      },
      {
        id: "t2",
        shop_id: SHOP,
        type: "repair_payment",
        receipt_number: "RCP-1",
        repair_id: R,
        total_amount: 40,
        items: [],
        _syncStatus: "synced",
      },
    ]);
    expect(await reconcileRepairAmountPaid(SHOP, R)).toMatchObject({ amountPaid: 40 });
    expect(await db.repairs.get(R)).toMatchObject({ amount_paid: 40, _syncStatus: "pending" });
    expect((await db.syncQueue.toArray()).map((e) => e.payload)).toEqual([expect.objectContaining({ amount_paid: 40, shop_id: SHOP })]);

    await db.repairs.update(R, { amount_paid: 90 });
    expect(await reconcileRepairAmountPaid(SHOP, R)).toMatchObject({ amountPaid: null });
    expect((await db.repairs.get(R))?.amount_paid).toBe(90);
  });

  it("counts a customer's repair and the payments towards it once", async () => {
    await db.repairs.put({ id: R, shop_id: SHOP, customer_id: "c1", final_price: 60 });
    await db.transactions.bulkPut([
      {
        id: "p1",
        shop_id: SHOP,
        customer_id: "c1",
        type: "repair_payment",
        receipt_number: "RCP-1",
        repair_id: R,
        total_amount: 60,
        items: [],
      },
      {
        id: "p1b",
        shop_id: SHOP,
        customer_id: "c1",
        type: "repair_payment",
        receipt_number: "RCP-1",
        repair_id: R,
        total_amount: 60,
        items: [],
      },
      {
        id: "s1",
        shop_id: SHOP,
        customer_id: "c1",
        type: "sale",
        receipt_number: "RCP-2",
        total_amount: 25,
        items: [
          { id: "x", repair_id: R, line_total: 5 },
          { id: "y", source: "inventory", line_total: 20 },
        ],
      },
      { id: "f1", shop_id: SHOP, customer_id: "c1", type: "refund", receipt_number: "RCP-3", total_amount: -25, items: [] },
    ]);
    expect(await customerTotalSpend(SHOP, "c1")).toBe(80);
  });
});

describe("the hand-off to the till", () => {
  it("keeps the repairs for the till without the device's unlock secrets, and is taken back once paid", () => {
    const navigate = vi.fn();
    const leavePage = vi.fn();
    const repair = { id: R, shop_id: SHOP, ticket_number: "TKT-260101-5e3d", lock_type: "pin", pin: "4321", lock_pattern: null } as Repair;
    sendRepairsToTill([repair], 0, { navigate, leavePage }, "view_payment");
    expect(leavePage).toHaveBeenCalled();
    expect(navigate).toHaveBeenCalledWith(`/pos?repair_ids=${R}&repair_ticket=TKT-260101-5e3d&repair_payment=balance`);
    expect(sessionStorage.getItem(PENDING_REPAIRS_KEY)).not.toContain("4321");
    expect(JSON.parse(sessionStorage.getItem(PENDING_REPAIRS_KEY)!)).toEqual([
      expect.objectContaining({ id: R, lock_type: "pin", pin: null }),
    ]);

    expect(takePaidHandoff()).toBeNull();
    const handoff = JSON.parse(sessionStorage.getItem(REPAIR_HANDOFF_KEY)!);
    expect(handoff).toEqual({ repairId: R, ticketNumber: "TKT-260101-5e3d", intent: "view_payment" });
    sessionStorage.setItem(REPAIR_HANDOFF_KEY, JSON.stringify({ ...handoff, paymentDone: true }));
    expect(takePaidHandoff()).toMatchObject({ repairId: R, paymentDone: true });
    expect(takePaidHandoff()).toBeNull();
  });
});
