import { addAllToTillAddress, chargeItemAddress, depositKeypadState, owingDevices } from "./repairTakePayment";
import type { Repair } from "./repairRecord";

const device = (id: string, quoted: number, paid = 0) =>
  ({
    id,
    shop_id: "s",
    ticket_number: `TKT-${id}`,
    device_make: "Apple",
    device_model: id,
    quoted_price: quoted,
    amount_paid: paid,
  }) as Repair;
const paidOf = (r: Repair) => Number(r.amount_paid) || 0;

describe("taking a repair's money at the till", () => {
  it.each([
    // pence typed, the balance: amount, warning, whether POS confirms
    [0, 40, 0, "", false],
    [500, 40, 5, "", true],
    [4000, 40, 40, "", true],
    [4001, 40, 40.01, "Max £40.00", false],
    [5000, 12.5, 50, "Max £12.50", false],
  ])("a deposit of %i pence against %d owed", (pence, max, amount, warning, confirms) => {
    expect(depositKeypadState(pence, max, "£")).toEqual({ amount, warning, canConfirm: confirms });
  });

  it("lists the devices that still owe, and adds the unpaid ones of an intake (all when every one is paid) to the till", () => {
    const batch = [device("a", 50, 50), device("b", 30, 10), device("c", 0)];
    expect(owingDevices(batch, paidOf).map((d) => [d.repair.id, d.label, d.balance])).toEqual([["b", "Apple b", 20]]);
    expect(addAllToTillAddress(batch, paidOf)).toBe("/pos?repair_ids=b%2Cc&repair_tickets=TKT-b%2CTKT-c&repair_payment=balance");
    const settled = [device("a", 50, 50), device("b", 30, 30)];
    expect(addAllToTillAddress(settled, paidOf)).toBe("/pos?repair_ids=a%2Cb&repair_tickets=TKT-a%2CTKT-b&repair_payment=balance");
    expect(chargeItemAddress(device("a", 50))).toBe("/pos?repair_ids=a&repair_ticket=TKT-a&repair_payment=charge");
  });
});
