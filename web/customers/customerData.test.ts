import "fake-indexeddb/auto";
import { db, seedTable } from "../data/testing/storage";
import { useFakeBackend } from "../data/testing/fakeBackend";
import { readTextFile } from "../shared/textFile";
import {
  alsoUsedOnRepairs,
  appendNote,
  exportCustomers,
  importCustomers,
  loadLocalCustomers,
  loadLocalCustomersFirst,
  matchesCustomer,
  saveCustomerEdits,
  searchWords,
  validateCustomerImport,
  type Customer,
} from "./customerData";

const SHOP = "shop-a";
const env = useFakeBackend((f) => f.table("customers"));
const jo: Customer = {
  id: "c-1",
  shop_id: SHOP,
  name: "Jo Bloggs",
  first_name: "Jo",
  last_name: "Bloggs",
  mobile: "07700",
  email: "jo@x.com",
  contacts: [],
  repair_count: 2,
};

describe("customer import and export", () => {
  it("keeps commas, quotes and line breaks inside values, and its export reads back the same", async () => {
    const text =
      'first_name,last_name,mobile,email,address,city,postcode\n"O\'Brien, Jr","Smith ""The Fixer""",07700,,"1 High St,\nFlat 2",Leeds,LS1\nAnn,,,,,,\n';
    const check = validateCustomerImport("list.csv", text);
    expect(check.records[0]).toEqual({
      first_name: "O'Brien, Jr",
      last_name: 'Smith "The Fixer"',
      mobile: "07700",
      email: null,
      address: "1 High St,\nFlat 2",
      city: "Leeds",
      postcode: "LS1",
    });
    expect(check.errors).toEqual(["Row 2: last_name is required"]);

    expect(await importCustomers(SHOP, check.records)).toEqual({ ok: true, value: { count: 1, queued: false } });
    const stored = (await db.customers.toArray()) as Customer[];
    expect(stored).toMatchObject([{ name: 'O\'Brien, Jr Smith "The Fixer"', _syncStatus: "synced" }]);
    const again = validateCustomerImport("again.csv", exportCustomers(stored, "csv", SHOP).text);
    expect(again).toEqual({ records: [check.records[0]], errors: [] });
  });

  it.each([
    ["", "list.csv", ["Empty file"]],
    ["first_name,mobile\nJo,1\n", "list.csv", ["Missing required columns: last_name"]],
    ["{not json", "list.json", [expect.stringMatching(/^Parse error: /)]],
    [
      '[{"first_name":"Jo","last_name":"Bloggs"},null,"Ann",[1]]',
      "list.json",
      ["Row 2: not a customer record", "Row 3: not a customer record", "Row 4: not a customer record"],
    ],
    ["null", "list.json", ["Row 1: not a customer record"]],
    ["[]", "list.json", ["Empty file"]],
  ])("refuses %j", (text, name, errors) => {
    expect(validateCustomerImport(name, text).errors).toEqual(errors);
  });

  // The same list as each program saves it: bytes made here, never a file read from elsewhere.
  const LIST = "first_name,last_name,city\nRenée,Müller,Köln\nZoë,O’Brien,€ Street\n";
  const utf16 = (text: string, bigEndian: boolean) => {
    const out = [bigEndian ? 0xfe : 0xff, bigEndian ? 0xff : 0xfe];
    for (const c of text) {
      const unit = c.charCodeAt(0);
      out.push(...(bigEndian ? [unit >> 8, unit & 0xff] : [unit & 0xff, unit >> 8]));
    }
    return new Uint8Array(out);
  };
  const WINDOWS_1252: Record<string, number> = { é: 0xe9, ü: 0xfc, ö: 0xf6, ë: 0xeb, "’": 0x92, "€": 0x80 };
  const cp1252 = (text: string) => new Uint8Array([...text].map((c) => WINDOWS_1252[c] ?? c.charCodeAt(0)));
  it.each([
    ["UTF-8", new TextEncoder().encode(LIST), "UTF-8"],
    ["UTF-8 with its mark", new Uint8Array([0xef, 0xbb, 0xbf, ...new TextEncoder().encode(LIST)]), "UTF-8"],
    ["UTF-16 little-endian with its mark", utf16(LIST, false), "UTF-16"],
    ["UTF-16 big-endian with its mark", utf16(LIST, true), "UTF-16"],
    ["Windows-1252", cp1252(LIST), "Windows-1252"],
  ])("reads a list saved as %s", async (_name, bytes, encoding) => {
    const read = await readTextFile(new Blob([bytes]));
    if (!read.ok) throw new Error(read.error);
    expect(read.value.encoding).toBe(encoding);
    const check = validateCustomerImport("list.csv", read.value.text);
    expect(check.errors).toEqual([]);
    expect(check.records.map((r) => [r.first_name, r.last_name, r.city])).toEqual([
      ["Renée", "Müller", "Köln"],
      ["Zoë", "O’Brien", "€ Street"],
    ]);
  });

  it.each([
    ["first_name", "f".repeat(101), "Row 1: first_name is longer than 100 characters"],
    ["email", `${"e".repeat(250)}@x.test`, "Row 1: email is longer than 254 characters"],
    ["postcode", "LS1 1AA".repeat(3), "Row 1: postcode is longer than 20 characters"],
    ["address", "a".repeat(1024 * 1024), "Row 1: address is longer than 500 characters"],
  ])("refuses a %s over its bound by name", (column, value, error) => {
    const check = validateCustomerImport("list.json", JSON.stringify([{ first_name: "Jo", last_name: "Bloggs", [column]: value }]));
    expect(check.errors).toEqual([error]);
  });

  it("sends a long list in batches with its progress, and stores the rest here when the back-end stops answering", async () => {
    const records = validateCustomerImport(
      "big.json",
      JSON.stringify(Array.from({ length: 1200 }, (_, i) => ({ first_name: `F${i}`, last_name: "L" }))),
    ).records;
    env.fake.failWhen((r) => r.method === "POST" && JSON.stringify(r.body).includes('"F1000"'), 503, { message: "unavailable" }, 1000);
    const progress: number[] = [];
    const result = await importCustomers(SHOP, records, (done) => progress.push(done));
    expect(result).toEqual({ ok: true, value: { count: 1200, queued: true } });
    expect(progress).toEqual([0, 500, 1000, 1200]);
    expect(env.fake.rows("customers")).toHaveLength(1000);
    const stored = await db.customers.toArray();
    expect(stored).toHaveLength(1200);
    expect(stored.filter((r) => r._syncStatus === "pending")).toHaveLength(200);
    expect(await db.syncQueue.count()).toBe(200);
  });

  it("offline, stores imported customers with their queued inserts", async () => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    expect(await importCustomers(SHOP, validateCustomerImport("a.csv", "first_name,last_name\nA,B\n").records)).toEqual({
      ok: true,
      value: { count: 1, queued: true },
    });
    const [row] = await db.customers.toArray();
    expect(row).toMatchObject({ name: "A B", _syncStatus: "pending" });
    expect(await db.syncQueue.where("recordId").equals(row.id).count()).toBe(1);
  });
});

describe("editing a customer", () => {
  beforeEach(async () => {
    env.fake.seed("customers", [jo]);
    await seedTable("customers").put({ ...jo, _syncStatus: "synced", _localOnly: false });
  });

  it.each([
    ["reachable: written there and stored here as synced", false, "synced", 0],
    ["unreachable: stored here with its queued update", true, "pending", 1],
  ])("%s", async (_label, offline, status, queued) => {
    env.fake.offline = offline;
    const edited = {
      ...jo,
      first_name: "Joanna",
      email: "JO@NEW.COM",
      contacts: [
        { label: "Work", value: "0113", type: "phone" as const },
        { label: "", value: "x", type: "phone" as const },
      ],
    };
    expect((await saveCustomerEdits(SHOP, edited)).ok).toBe(true);
    expect(await db.customers.get("c-1")).toMatchObject({
      name: "Joanna Bloggs",
      email: "jo@new.com",
      contacts: [{ label: "Work" }],
      repair_count: 2,
      _syncStatus: status,
    });
    expect(await db.syncQueue.count()).toBe(queued);
  });

  it("shows the back-end's refusal and keeps the stored customer", async () => {
    env.fake.failWhen((r) => r.method === "PATCH", 403, { message: "permission denied", code: "42501" });
    expect(await saveCustomerEdits(SHOP, { ...jo, first_name: "X" })).toEqual({
      ok: false,
      error: "Failed to update customer: permission denied",
    });
    expect(await db.customers.get("c-1")).toMatchObject({ first_name: "Jo", _syncStatus: "synced" });
  });
});

describe("customer notes and search", () => {
  it("appends a note under a time and author line", () => {
    const at = new Date(2026, 2, 5, 14, 7);
    expect(appendNote("", " Called back ", "Sam", at)).toBe("[05 Mar 2026, 14:07 — Sam]\nCalled back");
    expect(appendNote("Old", "New", null, at)).toBe("Old\n\n[05 Mar 2026, 14:07]\nNew");
  });

  it.each([
    ["jo blo", true],
    ["07700 jo@x", true],
    ["work 0113", true],
    ["jo smith", false],
  ])("%j matches: %s", (text, expected) => {
    expect(matchesCustomer({ ...jo, contacts: [{ label: "Work", value: "0113", type: "phone" }] }, searchWords(text))).toBe(expected);
  });

  it("lists the other numbers and addresses the customer's repairs were booked with, each once", () => {
    const c = { ...jo, contacts: [{ label: "Work", value: "0113", type: "phone" as const }] };
    const repairs = [
      { id: "r1", mobile: "07700", email: "JO@X.COM" },
      { id: "r2", mobile: "0113", email: "partner@y.test" },
      { id: "r3", mobile: "07999", email: "Partner@y.test" },
    ];
    expect(alsoUsedOnRepairs(c, repairs)).toEqual(["partner@y.test", "07999"]);
  });
});

it("shows a first screen of the latest visits by index, in the order of the whole list", async () => {
  const visits = ["2026-03-02", "2026-03-09", "", "2026-03-05", "2026-03-07", "2026-03-01"];
  await db.customers.bulkPut(
    visits.map((day, i) => ({ ...jo, id: `c-${i}`, name: `C ${i}`, ...(day ? { last_visit: `${day}T10:00:00.000Z` } : {}) })),
  );
  const whole = (await loadLocalCustomers(SHOP, "")).map((c) => c.id);
  const handed: { ids: string[]; done: boolean }[] = [];
  await loadLocalCustomersFirst(SHOP, (rows, done) => handed.push({ ids: rows.map((c) => c.id), done }), 3);
  expect(handed).toEqual([
    { ids: whole.slice(0, 3), done: false },
    { ids: whole, done: true },
  ]);
  expect(whole.slice(0, 3)).toEqual(["c-1", "c-4", "c-3"]);
});
