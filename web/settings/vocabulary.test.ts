import { getRepairStatuses, makeStatusKey, getRepairStatusLabel } from "./repairStatuses";
import { formatCurrency, getCurrencySymbol, downloadCsv, normalizeTicketNumber } from "./formatting";
import { shouldOpenCashDrawer, getEnabledPaymentMethods } from "./paymentMethods";
import { getBusinessVocabulary } from "./businessVocabulary";
import { normalizeCategoryList } from "./categories";

describe("business vocabulary and shared formatting", () => {
  it("completes a shop's status list", () => {
    const list = getRepairStatuses({
      repair_statuses: [
        { key: "intake", label: "Intake", color: "blue" },
        { key: "parts_ordered", label: "Parts Ordered", color: "amber" },
        { key: "ready", label: "Ready", color: "emerald" },
      ],
    });
    expect(list.map((s) => s.key)).toEqual(["intake", "parts_to_order", "awaiting_parts", "ready", "unrepairable"]);
    expect(list[2].label).toBe("Awaiting parts");
    expect(getRepairStatusLabel("on_hold_customer")).toBe("On Hold Customer");
    expect(getRepairStatusLabel("")).toBe("Unknown");
  });

  it.each([
    ["  Waiting / Customer  ", "waiting_customer"],
    ["In Repair!", "in_repair"],
  ])("makes the status key of %j", (label, key) => expect(makeStatusKey(label)).toBe(key));

  it("formats money and symbols in en-GB", () => {
    expect(formatCurrency(12.5)).toBe("£12.50");
    expect(getCurrencySymbol("USD")).toBe("$");
    expect(getCurrencySymbol("EUR")).toBe("€");
  });

  it("decides the cash drawer with the default switches", () => {
    expect(shouldOpenCashDrawer("mixed", undefined, { cash_amount: 0 })).toBe(false);
    expect(shouldOpenCashDrawer("mixed", undefined, { cash_amount: 5 })).toBe(true);
    expect(shouldOpenCashDrawer("cash", "{not json")).toBe(true);
    expect(shouldOpenCashDrawer("terminal", { card: true })).toBe(true);
    expect(getEnabledPaymentMethods({ card: false, cash: false, mixed: false, transfer: false, invoice: false })).toEqual([
      { value: "card", label: "Card" },
    ]);
  });

  it("quotes CSV cells that need it", () => {
    expect(downloadCsv("x.csv", ["a", "b"], [['Smith, "Jo"', null]])).toBe('a,b\n"Smith, ""Jo""",');
  });

  it("rebuilds a long-form ticket number", () => {
    expect(normalizeTicketNumber("TKT-20260305-XY", "ABCD-1234")).toBe("TKT-260305-abcd");
    expect(normalizeTicketNumber("TKT-260305-a1b2", "x")).toBe("TKT-260305-a1b2");
  });

  it("keeps one accessories entry and hides repairs for retail", () => {
    expect(normalizeCategoryList(["accessory", " Part ", "ACCESSORIES", ""])).toEqual(["Accessories", "Part", ""]);
    expect(getBusinessVocabulary("retail").showRepairsModule).toBe(false);
    expect(getBusinessVocabulary("unknown-type").navLabel).toBe("Jobs");
  });
});
