import {
  dashboardCounters,
  issueText,
  lowStockList,
  newestRepairs,
  partLines,
  partsOrderHtml,
  partsOrderSubject,
  partsToOrderList,
} from "./dashboardRules";

const now = new Date(2026, 11, 16, 15, 0);
const today = (h: number) => new Date(2026, 11, 16, h).toISOString();
const yesterday = new Date(2026, 11, 15, 23, 59).toISOString();

describe("dashboard counters", () => {
  const repairs = [
    { id: "a", status: "intake", created_at: "2026-12-01T10:00:00Z" },
    { id: "b", status: "called", created_at: "2026-12-02T10:00:00Z" },
    { id: "c", status: "ready", created_at: "2026-12-03T10:00:00Z" },
    { id: "d", status: "collected", created_at: "2026-12-04T10:00:00Z" },
    { id: "e", status: "warranty_return", created_at: "2026-12-05T10:00:00Z" },
    { id: "f", status: "parts_to_order", created_at: "2026-12-06T10:00:00Z", updated_at: "2026-12-06T11:00:00Z" },
    { id: "g", status: "parts_to_order", created_at: "2026-12-07T10:00:00Z" },
    { id: "h", status: "unrepairable", created_at: "2026-12-08T10:00:00Z" },
  ];
  const stock = [
    { id: "s1", item_name: "Cable", stock_level: 2, low_stock_threshold: 5, custom_metadata: { stock_tracking: "counted" } },
    { id: "s2", item_name: "Case", stock_level: 5, low_stock_threshold: 5, custom_metadata: { stock_tracking: "counted" } },
    // No threshold set: the default of 5 applies.
    { id: "s3", item_name: "Screen", stock_level: 4, custom_metadata: { stock_tracking: "counted" } },
    { id: "s4", item_name: "Labour", stock_level: 0, custom_metadata: { stock_tracking: "untracked" } },
  ];
  const transactions = [{ created_at: today(0) }, { created_at: today(14) }, { created_at: yesterday }, { created_at: "not a time" }];

  it("counts called repairs as ready and open, closed ones as neither, and only today's sales", () => {
    const byStatus: Record<string, number> = {};
    for (const r of repairs) byStatus[r.status] = (byStatus[r.status] ?? 0) + 1;
    expect(dashboardCounters(byStatus, lowStockList(stock), transactions, now)).toEqual({
      activeRepairs: 6,
      readyToCollect: 2,
      partsToOrder: 2,
      lowStock: 2,
      todayTransactions: 2,
    });
  });

  it("lists parts to order by their last change, the newest repairs by booking, and the low stock", () => {
    expect(partsToOrderList(repairs).map((r) => r.id)).toEqual(["g", "f"]);
    expect(newestRepairs(repairs, 5).map((r) => r.id)).toEqual(["h", "g", "f", "e", "d"]);
    // An item found both below the usual threshold and by a higher one is listed once.
    expect(lowStockList([...stock, stock[0]])).toEqual([
      { id: "s1", barcode: "", name: "Cable", category: "", stockLevel: 2, threshold: 5 },
      { id: "s3", barcode: "", name: "Screen", category: "", stockLevel: 4, threshold: 5 },
    ]);
  });
});

describe("a repair's lines in the parts panel", () => {
  const repair = {
    ticket_number: "TKT-261216-ab12",
    customer_reported_issue: "[Urgent] Screen cracked and " + "x".repeat(100),
    repair_items: [
      { name: "Screen", qty: 1 },
      { name: "Case", qty: 1, item_kind: "accessory" },
      { name: "", qty: 2 },
      { name: "Battery", qty: 1 },
      { name: "Glue", qty: 1 },
      { name: "Tape", qty: 3 },
    ],
  };
  it("drops tags from the issue and cuts it, and lists parts without accessories", () => {
    const issue = issueText(repair, 80);
    expect(issue.startsWith("Screen cracked and x")).toBe(true);
    expect(issue).toHaveLength(81);
    expect(issue.endsWith("…")).toBe(true);
    expect(partLines(repair, 4)).toEqual(["1× Screen", "2× Part", "1× Battery", "1× Glue"]);
  });
});

describe("the parts-to-order e-mail", () => {
  const hostile = {
    ticket_number: "TKT-1<b>",
    customer_first_name: '<img src=x onerror="alert(1)">',
    customer_last_name: "O'Neil & Co",
    device_make: "Apple",
    device_model: "iPhone <script>",
    customer_reported_issue: "Broken </td></tr><script>alert(2)</script>",
    repair_items: [{ name: '"><svg onload=alert(3)>', qty: 1 }],
  };
  it.each([
    [[hostile], "Shop", "Parts to order — 1<b>"],
    [[hostile, hostile], "Fix & Go", "Parts to order — 2 repairs (Fix & Go)"],
    [[hostile, hostile], " ", "Parts to order — 2 repairs"],
  ])("names %# in the subject", (repairs, shop, subject) => expect(partsOrderSubject(repairs, shop)).toBe(subject));

  it("escapes every text it takes from the repairs and the shop", () => {
    const html = partsOrderHtml([hostile, { ticket_number: "TKT-2" }], "<Shop>");
    expect(html).not.toMatch(/<(script|img|svg)/i);
    expect(html).not.toContain("</td></tr><script>");
    expect(html).toContain("&lt;img src=x onerror=&quot;alert(1)&quot;&gt;");
    expect(html).toContain("O'Neil &amp; Co");
    expect(html).toContain("Sent from &lt;Shop&gt;");
    expect(html).toContain("Please place supplier orders for the following repairs.");
    // A repair without customer, device or parts still gets its row.
    expect(html).toContain("Customer</td>");
    expect(html).toContain("No parts listed");
  });
});
