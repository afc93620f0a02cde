import { resolveRepairScan, type RepairScanLookups } from "./repairScan";
import type { Repair } from "./repairRecord";

const repair = (id: string, ticket: string, first = "Jane", last = "Doe") =>
  ({ id, shop_id: "s", ticket_number: ticket, customer_first_name: first, customer_last_name: last }) as Repair;

const listed = [
  repair("r1", "TKT-260302-5e3d"),
  repair("r2", "TKT-260303-a1b2", "Sam", "Lee"),
  repair("r3", "TKT-260304-a1b2", "Mo", "Khan"),
];
const away = repair("r9", "TKT-250101-ffff", "Ola", "Berg");
const receipts: Record<string, { receipt_number: string; repair_id?: string | null; items?: unknown[] }> = {
  "RCP-260302-0001": { receipt_number: "RCP-260302-0001", repair_id: null, items: [{ id: "x", source: "service", repair_id: "r2" }] },
  "RCP-260302-0002": { receipt_number: "RCP-260302-0002", repair_id: "r9" },
  "RCP-260302-0003": { receipt_number: "RCP-260302-0003", repair_id: null, items: [{ id: "p", source: "inventory" }] },
  "RCP-260302-0004": { receipt_number: "RCP-260302-0004", repair_id: "gone" },
};

function lookups(over: Partial<RepairScanLookups> = {}): RepairScanLookups {
  return {
    listed,
    localByTicket: async () => [],
    lookupTicket: async (c) => (c.toUpperCase().endsWith("FFFF") ? away : null),
    saleByReceipt: async (c) => receipts[c] ?? null,
    repairById: async (id) => (id === "r9" ? away : null),
    ...over,
  };
}

describe("a code scanned on the repairs page", () => {
  it.each([
    // code, search box before, what follows
    ["TKT-260302-5e3d", "", { kind: "open", id: "r1", message: "Scanned: 260302-5e3d — Jane Doe", search: "TKT-260302-5e3d" }],
    // The last four characters end the stored ticket.
    ["5e3d", "", { kind: "open", id: "r1", search: "TKT-260302-5e3d" }],
    ["a1b2", "", { kind: "several", message: "Found 2 tickets matching a1b2", search: "a1b2" }],
    // Not in the list: the ticket lookup finds it (this device, then the back-end).
    ["250101ffff", "", { kind: "open", id: "r9", message: "Scanned: 250101-ffff — Ola Berg" }],
    // Eight digits are a product barcode: never a ticket by its ending.
    ["26030200", "", { kind: "none", message: "No repair found for ticket: 26030200", search: "26030200" }],
    ["TKT-999999-0000", "", { kind: "none", message: "No repair found for ticket: TKT-999999-0000", search: "TKT-999999-0000" }],
    // A receipt opens the repair paid on it, named on a line or on the sale, from the list or loaded.
    ["RCP-260302-0001", "", { kind: "open", id: "r2", message: "Receipt RCP-260302-0001 → TKT-260303-a1b2", search: null }],
    ["RCP-260302-0002", "", { kind: "open", id: "r9", message: "Receipt RCP-260302-0002 → TKT-250101-ffff" }],
    // A receipt without a repair leaves the box, clearing a receipt code it held.
    ["RCP-260302-0003", "jane", { kind: "none", message: null, search: null }],
    ["RCP-260302-0003", "RCP-1234567", { kind: "none", message: null, search: "" }],
    [
      "RCP-260302-0004",
      "",
      { kind: "none", message: "Receipt RCP-260302-0004 is linked to a repair that could not be loaded.", search: null },
    ],
    // Links and long texts are not codes; a box holding one is cleared.
    ["https://example.com/a", "https://example.com/a", { kind: "none", message: null, search: "" }],
  ] as const)("%s (box %j)", async (code, box, expected) => {
    const outcome = await resolveRepairScan(code, box, lookups());
    const { id, ...rest } = expected as { id?: string } & Record<string, unknown>;
    expect(outcome).toMatchObject(rest);
    if (id) expect(outcome.kind === "open" && outcome.repair.id).toBe(id);
  });

  it("counts a lookup that throws as not found", async () => {
    const broken = lookups({
      localByTicket: () => Promise.reject(new Error("store closed")),
      lookupTicket: () => Promise.reject(new Error("offline")),
      saleByReceipt: () => Promise.reject(new Error("store closed")),
    });
    expect(await resolveRepairScan("TKT-777777-7777", "", broken)).toMatchObject({ kind: "none", search: "TKT-777777-7777" });
    expect(await resolveRepairScan("RCP-260302-0002", "", broken)).toMatchObject({ kind: "none", message: null });
  });
});
