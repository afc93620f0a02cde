import { readTillHandoff, tillAddress, withoutTillHandoff, type TillHandoff } from "./tillHandoff";

describe("till hand-off", () => {
  it.each<TillHandoff>([
    { to: "repairs", repairIds: ["a"], tickets: ["TKT-1"], take: { kind: "deposit", amount: 12.5 } },
    { to: "repairs", repairIds: ["a", "b"], tickets: ["TKT-1", "TKT-2"], take: { kind: "balance" } },
    { to: "repairs", repairIds: [], tickets: ["TKT-1"], take: { kind: "charge" } },
    { to: "repairs", repairIds: ["a"], tickets: ["TKT 1&x=2"], take: { kind: "ask" } },
    { to: "sale", receipt: "RCP-261216-ce23", saleId: null },
    { to: "sale", receipt: "RCP-261216-ce23", saleId: "s1" },
    { to: "exchange", receipt: "RCP-1" },
    { to: "exchange", receipt: null },
  ])("the till reads back what the address carries: %j", (handoff) => {
    const search = tillAddress(handoff).slice("/pos".length);
    expect(readTillHandoff(search, handoff.to)).toEqual(handoff);
  });

  it("reads only the kind asked for, and takes away only that kind's keys", () => {
    const search = "?view_receipt=RCP-1&tab=x";
    expect(readTillHandoff(search, "repairs")).toBeNull();
    expect(readTillHandoff(search, "exchange")).toBeNull();
    expect(withoutTillHandoff(search, "sale").toString()).toBe("tab=x");
    expect(readTillHandoff("?repair_ticket=&deposit_amount=5", "repairs")).toBeNull();
  });
});
