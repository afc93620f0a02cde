import "fake-indexeddb/auto";
import { db } from "../data/testing/storage";
import { createWarrantyRepair } from "./repairActions";
import type { Repair } from "./repairRecord";

const SHOP = "5e3d0000-0000-4000-8000-00000000aa01";
const parent = {
  id: "abcd0000-0000-4000-8000-000000000001",
  shop_id: SHOP,
  ticket_number: "TKT-260301-abcd",
  customer_first_name: "Jane",
  customer_last_name: "Doe",
  device_make: "Apple",
  device_model: "iPhone 13",
  lock_type: "pin",
  pin: "2580",
  lock_pattern: null,
  quoted_price: 80,
  amount_paid: 80,
  customer_reported_issue: "Cracked screen",
  staff_member: "Bob",
  staff_id: "st2",
  warranty_period_days: 30,
} as Repair;

beforeEach(async () => {
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  await db.open();
  await Promise.all(db.tables.map((t) => t.clear()));
});
afterEach(() => vi.restoreAllMocks());

describe("a warranty repair", () => {
  it("is made offline at no charge, linked to its parent, without the device's PIN, by the parent's staff when nobody is signed in", async () => {
    const made = await createWarrantyRepair(SHOP, parent, { id: null, name: null });
    expect(made.ok).toBe(true);
    if (!made.ok) return;
    expect(made.value.message).toMatch(/^Warranty repair \d{6}-[0-9a-f]{4} linked to 260301-abcd \(offline — will sync\)\.$/);
    const stored = await db.repairs.get(made.value.repair.id);
    expect(stored).toMatchObject({
      status: "warranty_return",
      parent_repair_id: parent.id,
      is_warranty: true,
      quoted_price: 0,
      amount_paid: 0,
      lock_type: "pin",
      pin: null,
      staff_member: "Bob",
      warranty_period_days: 30,
      customer_reported_issue: "Warranty claim for ticket TKT-260301-abcd. Original issue: Cracked screen",
      technician_notes: "Linked warranty repair for TKT-260301-abcd",
      _syncStatus: "pending",
    });
    expect(JSON.stringify(await db.syncQueue.toArray())).not.toContain(`"2580"`);
    expect(await createWarrantyRepair(SHOP, { ...parent, staff_member: "" } as Repair, { id: null, name: null })).toEqual({
      ok: false,
      error: { code: "no_staff", message: "Select a staff member before creating a warranty repair." },
    });
  });
});
