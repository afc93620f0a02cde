import { batchQuoted, deviceLine } from "./intakeBatch";
import { repairHistoryRows } from "./intakeHistory";
import type { Repair } from "./repairRecord";

const settings = {
  repair_extras: [
    { key: "glass", label: "Tempered Glass" },
    { key: "express", label: "Express" },
  ],
};
const base = {
  id: "r1",
  shop_id: "s",
  created_at: "2026-03-01T09:05:00.000Z",
  updated_at: "2026-03-02T10:00:00.000Z",
  staff_member: "Ann Lee",
  quoted_price: 60,
} as Repair;
const tx = (receipt: string, amount: number, method: string) => ({
  id: receipt,
  receipt_number: receipt,
  total_amount: amount,
  payment_method: method,
  repair_id: "r1",
});
const rowsOf = (r: Partial<Repair>, txs: ReturnType<typeof tx>[] = []) =>
  Object.fromEntries(repairHistoryRows({ ...base, ...r } as Repair, txs, settings).map((x) => [x.label, x.text]));

describe("the repair history panel", () => {
  it.each([
    ["unpaid", {}, [], "Unpaid · £60.00"],
    ["a deposit by card", {}, [tx("A", 20, "card")], "Partial · £20.00 / £60.00 Card · £20.00"],
    [
      "paid in two, one receipt seen twice",
      {},
      [tx("A", 20, "cash"), tx("B", 40, "transfer"), tx("B", 40, "transfer")],
      "Paid Cash · £20.00 | Bank · £40.00",
    ],
    ["no quote", { quoted_price: 0 }, [], "Unpaid · £0.00"],
  ])("payment: %s", (_name, r, txs, expected) => {
    expect(rowsOf(r, txs).Payment).toBe(expected);
  });

  it("names who readied and collected a repair, and its extras by the shop's labels", () => {
    const rows = rowsOf({
      status: "collected",
      collected_at: "2026-03-03T15:30:00.000Z",
      collected_by_staff_name: "Sam Patel",
      extras: { glass: { value: true }, express: { value: false } },
    });
    expect(Object.keys(rows)).toEqual(["Booked In", "Completed / Ready", "Last Updated", "Collected", "Extras", "Payment"]);
    expect(rows["Booked In"]).toMatch(/ by Ann Lee$/);
    expect(rows["Completed / Ready"]).toMatch(/ by Sam Patel$/);
    expect(rows.Extras).toBe("Tempered Glass");
    expect(rowsOf({ extras: { express: { value: false } } }).Extras).toBe("None");
    expect(rowsOf({ status: "intake" })).not.toHaveProperty("Completed / Ready");
  });
});

describe("a multi-device intake", () => {
  const saved = [
    { id: "a", device_make: "Apple", device_model: "iPhone 13", colour: "Black", imei: "1", quoted_price: 79 },
    { id: "b", device_make: "Samsung", device_model: "Galaxy S22", imei: "", quoted_price: 49 },
  ] as Repair[];
  it.each([
    [
      "a device not yet saved adds the form's customer total",
      { device_make: "Google", device_model: "Pixel 7", quoted_price: 30, repair_items: [{ price: 5, item_kind: "accessory" }] },
      163,
    ],
    ["the device just saved is not counted twice", { device_make: "apple", device_model: "IPHONE 13", imei: "1", quoted_price: 79 }, 128],
    ["an empty form adds nothing", { quoted_price: 0 }, 128],
  ])("%s", (_name, form, expected) => {
    expect(batchQuoted(saved, form)).toBe(expected);
  });
  it("lists each device with its colour when it has one", () => {
    expect(saved.map(deviceLine)).toEqual(["Device 1: Apple iPhone 13 · Black", "Device 2: Samsung Galaxy S22"]);
  });
});
