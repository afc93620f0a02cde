import "fake-indexeddb/auto";
import { db } from "../data/testing/storage";
import { editHistoryLines, intakeJobAmount, intakeProblem, intakeRow, offeredMakes, offeredModels, saveIntake } from "./intakeSave";
import type { Repair } from "./repairRecord";

const SHOP = "5e3d0000-0000-4000-8000-00000000aa01";
const staff = { id: "st1", name: "Ann" };
const checks = { staffName: "Ann", staffId: "st1", makes: offeredMakes([]), models: offeredModels("Samsung", []) };

beforeEach(async () => {
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  await db.open();
  await Promise.all(db.tables.map((t) => t.clear()));
  localStorage.clear();
});
afterEach(() => vi.restoreAllMocks());

describe("checking and shaping an intake", () => {
  it.each([
    ["a last name alone saves", { customer_last_name: "Doe" }, checks, null],
    ["the name check comes first", {}, { ...checks, staffName: null, staffId: null }, "Please enter a first name or surname."],
    ["a name given as not given counts as none", { customer_first_name: "Not Given" }, checks, "Please enter a first name or surname."],
    [
      "a staff member is needed",
      { customer_first_name: "Jo" },
      { ...checks, staffName: null, staffId: null },
      "Please select a staff member via PIN.",
    ],
    ["an alias of a listed make saves", { customer_first_name: "Jo", device_make: "galaxy", device_model: "s22 ultra" }, checks, null],
    [
      "a make in no list is refused",
      { customer_first_name: "Jo", device_make: "Zorbo" },
      checks,
      "Select the make from the list, or use + New make and enter the full name.",
    ],
    [
      "a model in no list is refused",
      { customer_first_name: "Jo", device_make: "Samsung", device_model: "S99" },
      checks,
      "Select the model from the list, or use + New model and enter the full name.",
    ],
  ])("%s", (_name, form, c, expected) => {
    expect(intakeProblem(form, c)).toBe(expected);
  });

  it("charges the repair work's total over a typed quote, keeps the lock's own column only, and names the make canonically", () => {
    expect(
      intakeJobAmount(
        [
          { price: 12.5, item_kind: "repair" },
          { price: 5, item_kind: "accessory" },
        ],
        40,
      ),
    ).toBe(12.5);
    expect(intakeJobAmount([], 40)).toBe(40);
    const row = intakeRow(
      {
        customer_first_name: "JANE",
        customer_last_name: "o'neil",
        email: " Jo@X.COM ",
        device_make: "galaxy",
        device_model: "s22 ultra",
        colour: "blk",
        lock_type: "pattern",
        pin: "1234",
        lock_pattern: " 1-2-3-6 ",
        quoted_price: 40,
        amount_paid: 5,
        customer_reported_issue: "Cracked",
      },
      { shopId: SHOP, customerId: null, staffName: "Ann", batch: { id: null, index: null } },
    );
    expect(row).toMatchObject({
      customer_first_name: "Jane",
      customer_last_name: "O'Neil",
      email: "jo@x.com",
      device_make: "Samsung",
      device_model: "Galaxy S22 Ultra",
      colour: "Black",
      lock_type: "pattern",
      pin: null,
      lock_pattern: "1-2-3-6",
      quoted_price: 40,
      final_price: 40,
      warranty_period_days: 90,
    });
    expect(row).not.toHaveProperty("amount_paid");
    expect(String(row.customer_reported_issue)).toMatch(/^\[\d\d\/\d\d\/\d\d \d\d:\d\d:\d\d\] \(Ann\) Cracked$/);
    expect(
      intakeRow({ lock_type: "none", pin: "1" }, { shopId: SHOP, customerId: null, staffName: "Ann", batch: { id: null, index: null } }),
    ).toMatchObject({ lock_type: null, pin: null });
  });

  it("writes an edit's history without the device's unlock secrets", () => {
    const stored = { id: "r", shop_id: SHOP, colour: "Black", pin: "1111", status: "intake", device_in_possession: true } as Repair;
    expect(editHistoryLines(stored, { colour: "Red", pin: "2222", status: "ready", device_in_possession: false, imei: "" })).toEqual([
      "Colour: Black > Red",
      "PIN / passcode: changed",
      "Device in possession: Yes > No",
      "Status: Intake > Ready",
    ]);
  });
});

describe("saving an intake on this device", () => {
  it("books in two devices of one customer under one batch, from the draft, and edits one with a history line", async () => {
    const draftId = "d0000000-0000-4000-8000-000000000001";
    await db.repairDrafts.put({ id: draftId, shop_id: SHOP, draft_data: { customer_last_name: "Doe" } });
    const form = {
      customer_first_name: "jane",
      customer_last_name: "doe",
      mobile: "07700900123",
      device_make: "Apple",
      device_model: "iPhone 13",
      colour: "Black",
      quoted_price: 60,
      // Extra contacts belong to the customer; the primary mobile is not repeated among them.
      repair_contacts: [
        { type: "phone", label: "Work", value: "0207 946 0000" },
        { type: "phone", label: "Mobile", value: "07700900123" },
        { type: "email", label: "", value: "nolabel@x.test" },
      ],
      custom_fields: [
        { key: "Case colour", value: "Blue" },
        { key: "  ", value: "dropped" },
      ],
    };
    const first = await saveIntake({ shopId: SHOP, form, editing: null, draftId, staff, repairs: [], addAnotherDevice: true });
    expect(first.ok).toBe(true);
    if (!first.ok) return;
    expect(first.value.repair).toMatchObject({
      id: draftId,
      intake_batch_index: 0,
      customer_first_name: "Jane",
      staff_member: "Ann",
      _syncStatus: "pending",
    });
    expect(first.value.repair.custom_metadata).toEqual({ "Case colour": "Blue" });
    expect(first.value.repair).not.toHaveProperty("repair_contacts");
    expect(first.value.repair).not.toHaveProperty("custom_fields");
    expect(await db.repairDrafts.get(draftId)).toBeUndefined();
    const customer = await db.customers.get(first.value.customerId!);
    expect(customer?.contacts).toEqual([{ type: "phone", label: "Work", value: "0207 946 0000" }]);
    expect(customer).toMatchObject({ name: "Jane Doe", repair_count: 1, total_spend: 60, _syncStatus: "pending" });
    // The counts travel with a queued write, never as a pending row with nothing queued.
    const queued = await db.syncQueue.where("recordId").equals(customer!.id).toArray();
    expect(queued.map((e) => e.operation).sort()).toEqual(["insert", "update"]);
    expect(queued.find((e) => e.operation === "update")?.payload).toMatchObject({ repair_count: 1, total_spend: 60 });

    const repairs = await db.repairs.toArray();
    const second = await saveIntake({
      shopId: SHOP,
      form: { ...form, customer_id: first.value.customerId, device_model: "iPad" },
      editing: null,
      draftId: null,
      staff,
      repairs: repairs as Repair[],
      batchId: first.value.batchId,
    });
    expect(second.ok && second.value.repair).toMatchObject({
      intake_batch_id: first.value.batchId,
      intake_batch_index: 1,
      customer_id: first.value.customerId,
    });
    expect(await db.customers.count()).toBe(1);

    const stored = (await db.repairs.get(draftId)) as Repair;
    const edit = await saveIntake({
      shopId: SHOP,
      form: { ...stored, colour: "Red" },
      editing: stored,
      draftId: null,
      staff,
      repairs: repairs as Repair[],
    });
    expect(edit.ok).toBe(true);
    const edited = await db.repairs.get(draftId);
    expect(edited).toMatchObject({ colour: "Red", intake_batch_index: 0 });
    expect(String(edited?.technician_notes)).toMatch(/\(Ann\) Colour: Black > Red$/);
  });
});
