import { buildCustomerRows, crmCustomerPage, crmIssueShown, loadCrmCustomers, NO_CRM, type CrmState } from "./crm";
import type { Customer } from "./customerData";

const pos: Customer[] = [
  {
    id: "p1",
    shop_id: "s",
    first_name: "Jo",
    last_name: "Bloggs",
    mobile: "07700",
    repair_count: 2,
    total_spend: 50,
    last_visit: "2026-03-01",
  },
  { id: "p2", shop_id: "s", name: "Walk-in", company_name: null },
];
const crm: CrmState = {
  linked: true,
  issue: null,
  customers: [
    { id: "c1", contact_name: "Jo B", business_name: "Bloggs Ltd" },
    { id: "c2", contact_name: null, business_name: "Acme & Sons", landline: "0113", created_at: "2026-01-01" },
  ],
  links: [{ crm_customer_id: "c1", pos_customer_id: "p1" }],
};

describe("the merged customer list", () => {
  it.each([
    [
      "All",
      "",
      [
        ["p1", "both", "Bloggs Ltd"],
        ["p2", "pos", ""],
        ["crm:c2", "crm", "Acme & Sons"],
      ],
    ],
    [
      "POS",
      "",
      [
        ["p1", "both", "Bloggs Ltd"],
        ["p2", "pos", ""],
      ],
    ],
    [
      "CRM",
      "",
      [
        ["p1", "both", "Bloggs Ltd"],
        ["crm:c2", "crm", "Acme & Sons"],
      ],
    ],
    // The shop's own customers are matched in their own names and numbers (not the CRM's
    // business name); the CRM's in their name, number, e-mail and company.
    ["All", "nobody", []],
    ["All", "bloggs 0770", [["p1", "both", "Bloggs Ltd"]]],
    ["All", "acme", [["crm:c2", "crm", "Acme & Sons"]]],
    ["All", "bloggs ltd", []],
  ] as const)("source %s, search %j", (filter, search, expected) => {
    const rows = buildCustomerRows(pos, crm, filter, search);
    expect(rows.map((r) => [r.key, r.source, r.company_name])).toEqual(expected);
  });

  it("names a CRM-only customer from its contact, else its business, with its landline and no spend", () => {
    const [row] = buildCustomerRows([], crm, "CRM", "0113");
    expect(row).toMatchObject({
      key: "crm:c2",
      name: "Acme & Sons",
      mobile: "0113",
      repair_count: 0,
      total_spend: 0,
      last_visit: "2026-01-01",
    });
    expect(buildCustomerRows([], crm, "CRM", "nobody")).toEqual([]);
  });
});

describe("reading the CRM", () => {
  afterEach(() => vi.restoreAllMocks());

  it("sends the shop id encoded and reports a failing answer", async () => {
    const calls: string[] = [];
    vi.spyOn(globalThis, "fetch").mockImplementation(async (url) => {
      calls.push(String(url));
      return new Response(JSON.stringify({ error: "CRM token expired" }), { status: 502 });
    });
    expect(await loadCrmCustomers("a&b=c d")).toEqual({ linked: false, customers: [], links: [], issue: "CRM token expired" });
    expect(calls[0]).toMatch(/\/api\/customers\/crm\?shop_id=a%26b%3Dc\+d$/);
  });

  it("keeps nothing from a shop that is not linked", async () => {
    vi.spyOn(globalThis, "fetch").mockResolvedValue(
      new Response(JSON.stringify({ linked: false, crmCustomers: [{ id: "x" }] }), { status: 200 }),
    );
    expect((await loadCrmCustomers("s")).customers).toEqual([]);
  });
});

describe("the CRM warning", () => {
  it.each([
    ["a shop without a CRM", { ...NO_CRM, issue: "CRM customers unavailable (404)" }, null, false],
    ["a shop whose workspace is set", { ...NO_CRM, issue: "CRM token expired" }, "ws-1", true],
    ["a shop the endpoint calls linked", { ...NO_CRM, linked: true, issue: "CRM token expired" }, null, true],
    ["a linked shop whose list loaded", NO_CRM, "ws-1", false],
  ])("%s: %s", (_, crm, workspace, shown) => {
    expect(crmIssueShown(crm, workspace)).toBe(shown);
  });
});

describe("a customer's CRM page", () => {
  it.each([
    ["https://crm.example.com/", "c-1", "https://crm.example.com/customers/c-1"],
    // The id is one path segment, whatever it holds.
    ["https://crm.example.com/app", "a/../b?x=1#y", "https://crm.example.com/app/customers/a%2F..%2Fb%3Fx%3D1%23y"],
    ["", "c-1", null],
    ["javascript:alert(1)", "c-1", null],
    ["https://crm.example.com", "", null],
  ])("%s and %s: %s", (base, id, expected) => {
    expect(crmCustomerPage(base, id)).toBe(expected);
  });
});
