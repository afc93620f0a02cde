import { describe, expect, it } from "vitest";
import type { StoredTransaction } from "../transactions/transactionLoading";
import { deleteSteps } from "./saleDelete";
import {
  addMissing,
  classifyTypedText,
  createLoadGate,
  createRowScanner,
  deepSearch,
  deepSearchApplies,
  enterLooksUp,
  lookupKind,
  matchesQuickFilter,
  nextSort,
  quickFilter,
  rowSearch,
  salesRecordsCsv,
  scanAction,
  sortTransactions,
} from "./salesRecords";

const tx = (extra: Partial<StoredTransaction> & Record<string, unknown>): StoredTransaction =>
  ({ id: "t", type: "sale", created_at: "2026-03-10T10:00:00.000Z", items: [], ...extra }) as StoredTransaction;

describe("what a typed or scanned text is", () => {
  it.each([
    // text, in the search box, on Enter, scanned, looked up as
    ["RCP2603101234AB", "receipt", true, "lookup", "receipt"],
    ["#rcp-2603-1012-34ab", "receipt", true, "lookup", "receipt"],
    ["TKT-260312-ab12", "ticket", false, "lookup", "ticket"],
    ["260312ab12", "ticket", false, "lookup", "ticket"],
    // Barcodes and contacts typed are searched; the lookup's own rule would still take some of them.
    ["5012345678900", "barcode", false, "search", "unknown"],
    ["12345670", "barcode", false, "search", null],
    ["07700 900123", "contact", false, "lookup", "ticket"],
    ["jo@example.com", "contact", false, "lookup", "unknown"],
    ["iPad", "search", false, "search", null],
    ["https://shop.example/r/RCP1", "search", false, "ignore", "unknown"],
  ] as const)("%s", (text, typed, enter, scanned, lookup) => {
    expect(classifyTypedText(text)).toBe(typed);
    expect(enterLooksUp(text)).toBe(enter);
    expect(scanAction(text)).toBe(scanned);
    expect(lookupKind(text)).toBe(lookup);
  });

  it("searches sold items for contacts and barcodes, never for codes the lookup handles", () => {
    expect(["07700 900123", "5012345678900", "iPad", "RCP2603101234AB", "TKT-260312-ab12", "x"].map(deepSearchApplies)).toEqual([
      true,
      true,
      true,
      false,
      false,
      false,
    ]);
  });
});

describe("the search over rows", () => {
  const seller = { first_name: "Jo", last_name: "Bloggs", phone: "07700 900123", email: "jo@example.com" };
  const rows = [
    tx({ id: "a", receipt_number: "RCP-A", staff_name: "Alex", items: [{ name: "Phone Case", barcode: "5012-3456 78900" }] }),
    tx({ id: "b", receipt_number: "RCP-B", notes: "Trade in of an old phone", payment_details: { trade_in_contact: seller } }),
    tx({ id: "c", receipt_number: "RCP-C", items: [{ name: "Cable", note: "Gift wrap" }] }),
  ];
  it.each([
    ["", ["a", "b", "c"]],
    ["trade", ["b"]],
    ["900123", ["b"]],
    ["bloggs", ["b"]],
    ["alex", ["a"]],
    ["501234567 8900", ["a"]],
    ["gift", ["c"]],
    ["rcp-c", ["c"]],
    ["nothing", []],
  ])("%j keeps %j", (query, ids) => {
    expect(rows.filter((r) => matchesQuickFilter(r, query)).map((r) => r.id)).toEqual(ids);
    expect(quickFilter(rows.map(rowSearch), query).map((r) => r.id)).toEqual(ids);
  });

  const searched = [
    ...rows,
    tx({ id: "d", receipt_number: "RCP-D", items: [{ name: "iPhone 11", line_kind: "trade_in" }] }),
    tx({ id: "e", receipt_number: "RCP5", items: [{ name: "Lead", barcode: "5012 999" }] }),
    tx({ id: "f", receipt_number: "RCP6", payment_details: { trade_in_contact: { first_name: "Al", phone: "0770-0900" } } }),
  ].map(rowSearch);
  const ids = (list: StoredTransaction[]) => list.map((r) => r.id);
  it.each([
    ["letters typed", ["p", "ph", "pho", "phone"]],
    ["the letters that bring in every trade-in", ["t", "tr", "tra", "trad", "trade"]],
    ["four digits of a seller's phone after three", ["70 0", "770 09"]],
    ["a barcode after a hyphen", ["-", "-5012"]],
    ["a seller's phone typed", ["0", "07", "0770", "07700 900123"]],
    ["letters taken away and typed again", ["rcp-", "rcp", "rcp-b"]],
    ["another search", ["alex", "", "gift"]],
  ])("%s: each search answers as the whole one, its first rows first and the rest when resumed", (_, typed) => {
    // Whole searches; stopping at the first row or two, the next search narrowing what was not done;
    // and going on a row at a time between searches.
    for (const [firstRows, steps] of [
      [undefined, 0],
      [1, 0],
      [2, 0],
      [1, 1],
      [2, 3],
    ] as const) {
      const scanner = createRowScanner();
      for (const q of typed) {
        const whole = ids(quickFilter(searched, q));
        const found = scanner.search(searched, q, firstRows);
        expect(ids(found.rows)).toEqual(found.done ? whole : whole.slice(0, firstRows));
        if (q && firstRows) expect(found.rows.length).toBeLessThanOrEqual(firstRows);
        for (let i = 0; i < steps; i++) scanner.resume(() => true);
      }
      const q = typed[typed.length - 1];
      expect(scanner.resume(() => false)).toBe(true);
      expect(scanner.search(searched, q, firstRows)).toEqual({ rows: quickFilter(searched, q), done: true });
    }
  });

  it("finds sales across dates by barcode through the stock item, and by a line's name, newest first", () => {
    const stock = [{ id: "inv-1", item_name: "Phone Case", barcode: "5012345678900" }];
    const older = tx({ id: "d", created_at: "2025-01-01T10:00:00.000Z", items: [{ id: "inv-1", name: "Other name" }] });
    expect(deepSearch([older, ...rows], "5012345678900", stock).map((r) => r.id)).toEqual(["a", "d"]);
    expect(deepSearch([older, ...rows], "cable", stock).map((r) => r.id)).toEqual(["c"]);
  });

  it("adds rows only when neither the id nor the receipt number is listed", () => {
    const extra = [tx({ id: "a" }), tx({ id: "z", receipt_number: "RCP-B" }), tx({ id: "y", receipt_number: "RCP-Y" })];
    expect(addMissing(rows, extra).map((r) => r.id)).toEqual(["a", "b", "c", "y"]);
  });
});

describe("the table's order", () => {
  const rows = [
    tx({ id: "1", created_at: "2026-03-10T10:00:00Z", receipt_number: "b", total_amount: 5 }),
    tx({ id: "2", created_at: "2026-03-11T10:00:00Z", receipt_number: "a", total_amount: -2 }),
    tx({ id: "3", created_at: "2026-03-09T10:00:00Z", receipt_number: "c" }),
  ];
  it.each([
    [{ column: "date", dir: "desc" }, ["2", "1", "3"]],
    [{ column: "receipt", dir: "asc" }, ["2", "1", "3"]],
    [{ column: "net", dir: "asc" }, ["2", "3", "1"]],
  ] as const)("%j", (order, ids) => expect(sortTransactions(rows, order).map((r) => r.id)).toEqual(ids));
  it("sorts a new column up first and turns it on the second click", () => {
    const first = nextSort({ column: "date", dir: "desc" }, "staff");
    expect([first, nextSort(first, "staff")]).toEqual([
      { column: "staff", dir: "asc" },
      { column: "staff", dir: "desc" },
    ]);
  });
});

describe("only the newest load shows", () => {
  it("drops a slow first load that answers after a later one", async () => {
    const gate = createLoadGate();
    const shown: string[] = [];
    const load = async (name: string, ms: number) => {
      const n = gate.begin();
      await new Promise((r) => setTimeout(r, ms));
      if (gate.isLatest(n)) shown.push(name);
    };
    await Promise.all([load("slow first", 30), load("quick second", 1)]);
    expect(shown).toEqual(["quick second"]);
  });
});

it("exports formula-like cells harmless", () => {
  const { text, filename } = salesRecordsCsv(
    [tx({ receipt_number: '=HYPERLINK("x")', staff_name: "@Sam", total_amount: -5, notes: "+1 free" })],
    new Date("2026-03-10T12:00:00Z"),
  );
  expect(filename).toBe("HalvorinePOS_SalesRecords_2026-03-10.csv");
  const [header, row] = text.trim().split("\n");
  expect(header).toBe("Date,Receipt,Type,Staff,Payment,Gross,Discounts,VAT,Net,Notes");
  expect(row).toContain(`"'=HYPERLINK(""x"")"`);
  expect(row).toContain("'@Sam");
  expect(row).toContain("'+1 free");
});

describe("who may delete what", () => {
  it.each([
    ["sale", { isOwner: true, isAdmin: false }, { offered: true, directorFirst: true }],
    ["sale", { isOwner: false, isAdmin: true }, { offered: true, directorFirst: false }],
    ["sale", { isOwner: false, isAdmin: false, staffRole: "manager" }, { offered: true, directorFirst: false }],
    ["sale", { isOwner: false, isAdmin: false, staffRole: "technician" }, { offered: false, directorFirst: false }],
    ["repair_payment", { isOwner: true, isAdmin: false }, { offered: true, directorFirst: true }],
    ["repair_payment", { isOwner: false, isAdmin: true }, { offered: false, directorFirst: false }],
    ["refund", { isOwner: true, isAdmin: false }, { offered: false, directorFirst: false }],
  ])("%s by %j", (type, subject, steps) => expect(deleteSteps(type, subject)).toEqual(steps));
});
