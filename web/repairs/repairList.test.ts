import {
  filterOptions,
  filterRepairs,
  matchesSearch,
  NO_FILTERS,
  nextSort,
  paymentCell,
  sortRepairs,
  staffNameShown,
  ticketCodesMatch,
  DEFAULT_SORT,
} from "./repairList";
import type { Repair } from "./repairRecord";

const r = (id: string, fields: Record<string, unknown>) => ({ id, shop_id: "s", ...fields }) as Repair;
const jane = r("a", {
  ticket_number: "TKT-260305-ab12",
  customer_first_name: "Jane",
  customer_last_name: "Doe",
  mobile: "07700 900123",
  device_make: "Apple",
  device_model: "iPhone 13",
  colour: "white/black",
  status: "parts_ordered",
  created_at: "2026-03-05T09:00:00",
  final_price: 80,
  amount_paid: 20,
});
const sam = r("b", {
  ticket_number: "TKT-260306-cd34",
  customer_first_name: "Sam",
  customer_last_name: "Lee",
  device_make: "Samsung",
  device_model: "Galaxy S22",
  colour: "",
  status: "ready",
  created_at: "2026-03-06T23:30:00",
  quoted_price: 50,
});
const mo = r("c", {
  ticket_number: "TKT-260307-ef56",
  customer_first_name: "Mo",
  customer_last_name: "Janes",
  device_make: "Apple",
  device_model: "iPad",
  status: "intake",
  created_at: "2026-03-07T00:10:00",
});
const all = [jane, sam, mo];

describe("finding repairs", () => {
  it.each([
    ["TKT-260305-ab12", "TKT-260305-ab12", true],
    ["TKT-260305-ab12", "#260305 ab12", true],
    ["TKT-260305-ab12", "ab12", true],
    ["TKT-260305-ab12", "b12", false],
    ["TKT-260305-ab12", "00260305ab12", true],
    ["TKT-123456789012", "3456789012", true],
    ["TKT-9123456789012", "123456789012", false],
    ["TKT-260305-ab12", "XX-TKT-260305-ab12", true],
    ["TKT-12345678", "12345678", true],
    ["TKT-9912345678", "12345678", false],
  ])("ticket %s and code %s match: %s", (stored, code, expected) => {
    expect(ticketCodesMatch(stored, code)).toBe(expected);
  });

  it.each([
    ["jane", ["a", "c"]],
    ["900123", ["a"]],
    ["ab12", ["a"]],
    ["jane doe", ["a"]],
    ["ja apple", ["a", "c"]],
    ["apple lee", []],
    ["", ["a", "b", "c"]],
  ])("search %j finds %j", (query, ids) => {
    expect(all.filter((x) => matchesSearch(x, query)).map((x) => x.id)).toEqual(ids);
  });

  it.each([
    ["Awaiting parts also lists parts ordered", { status: "awaiting_parts" }, ["a"]],
    ["a make filter", { values: { device_make: ["Apple"] } }, ["a", "c"]],
    ["a blank colour", { values: { colour: ["(blank)"] } }, ["b", "c"]],
    ["a colour in either order", { values: { colour: ["Black/White"] } }, ["a"]],
    ["a status label", { values: { status: ["Ready"] } }, ["b"]],
    ["whole calendar days", { from: "2026-03-06", to: "2026-03-06" }, ["b"]],
    ["a day range and a search", { from: "2026-03-05", search: "apple" }, ["a", "c"]],
  ])("%s", (_name, filters, ids) => {
    expect(filterRepairs(all, { ...NO_FILTERS, ...filters }).map((x) => x.id)).toEqual(ids);
  });

  it("lists each column's values sorted, with blanks named", () => {
    expect(filterOptions(all, "colour")).toEqual(["(blank)", "Black/White"]);
    expect(filterOptions(all, "status")).toEqual(["Awaiting parts", "Intake", "Ready"]);
  });
});

describe("sorting and cells", () => {
  it("sorts by a heading ascending, then flips; prices and dates as numbers", () => {
    const byPrice = nextSort(DEFAULT_SORT, "price");
    expect(sortRepairs(all, byPrice).map((x) => x.id)).toEqual(["c", "b", "a"]);
    expect(sortRepairs(all, nextSort(byPrice, "price")).map((x) => x.id)).toEqual(["a", "b", "c"]);
    expect(sortRepairs(all, DEFAULT_SORT).map((x) => x.id)).toEqual(["c", "b", "a"]);
    expect(sortRepairs(all, { key: "payment", direction: "asc" }).map((x) => x.id)).toEqual(["c", "b", "a"]);
  });

  it("shows paid, part paid, unpaid and no charge, and never believes a drop without a receipt", () => {
    const remembered = new Map<string, number>();
    expect(paymentCell(jane, [], remembered)).toMatchObject({ state: "part", shown: 20, title: "Part paid" });
    expect(paymentCell({ ...jane, amount_paid: 0 } as Repair, [], remembered)).toMatchObject({ paid: 20 });
    const refund = { id: "t", type: "refund", repair_id: "a", total_amount: -20 };
    const payment = { id: "p", type: "repair_payment", repair_id: "a", total_amount: 20 };
    expect(paymentCell(jane, [payment, refund], remembered)).toMatchObject({ state: "unpaid", paid: 0, shown: 80, title: "Unpaid" });
    expect(paymentCell(sam, [{ id: "q", repair_id: "b", total_amount: 50 }], remembered)).toMatchObject({
      state: "paid",
      title: "Paid in full",
    });
    expect(paymentCell(r("z", { quoted_price: 30, custom_metadata: { balance_closed: true } }), [], remembered)).toMatchObject({
      shown: 0,
      title: "No charge",
    });
    expect([staffNameShown("Ann Lee", "first"), staffNameShown("Ann Lee", "none"), staffNameShown("", "full")]).toEqual([
      "Ann",
      "Staff",
      "—",
    ]);
  });
});
