import "fake-indexeddb/auto";
import { db, seedTable } from "../data/testing/storage";
import {
  crmEntries,
  findCustomerByContact,
  linksAutomatically,
  loadKnownContacts,
  localCustomerHits,
  mergeContacts,
  settlePickedCustomer,
} from "./intakeCustomers";

const SHOP = "5e3d0000-0000-4000-8000-00000000cc01";
const OTHER = "5e3d0000-0000-4000-8000-00000000cc02";

beforeEach(async () => {
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  await db.open();
  await Promise.all(db.tables.map((t) => t.clear()));
});
afterEach(() => vi.restoreAllMocks());

describe("the intake's customers", () => {
  it("turns the CRM's answer into entries: linked ones under their own id unless already listed, names from the contact or business", () => {
    const crm = [
      { id: "c1", contact_name: "Mary Ann Lee", business_name: "Lee Fixes", mobile: null, landline: "0161 000", email: "m@x" },
      { id: "c2", contact_name: null, business_name: "Acme Phones", mobile: "0777" },
      { id: "c3", contact_name: "", business_name: "" },
      { id: "c4", contact_name: "Shown Already" },
    ];
    const links = [{ crm_customer_id: "c4", pos_customer_id: "pos-4" }];
    expect(crmEntries(crm, links, SHOP, new Set(["pos-4"]))).toEqual([
      expect.objectContaining({
        id: "crm:c1",
        first_name: "Mary",
        last_name: "Ann Lee",
        name: "Lee Fixes · Mary Ann Lee",
        mobile: "0161 000",
        company_name: "Lee Fixes",
      }),
      expect.objectContaining({ id: "crm:c2", first_name: "Acme", last_name: "Phones", name: "Acme Phones", mobile: "0777" }),
      expect.objectContaining({ id: "crm:c3", first_name: "Customer", last_name: "", name: "Customer", mobile: null }),
    ]);
  });

  it.each([
    ["same names and mobile link by themselves", { customer_first_name: "jo", customer_last_name: "BLOGGS", mobile: "0777" }, true],
    ["same names and e-mail in another case", { customer_first_name: "Jo", customer_last_name: "Bloggs", email: "JO@X.TEST" }, true],
    ["the mobile matches but the surname differs", { customer_first_name: "Jo", customer_last_name: "Smith", mobile: "0777" }, false],
    ["only one name given", { customer_first_name: "Jo", mobile: "0777" }, false],
  ])("%s", (_name, form, expected) => {
    const found = { id: "k", shop_id: SHOP, first_name: "Jo", last_name: "Bloggs", mobile: "0777", email: "jo@x.test" };
    expect(linksAutomatically(form, found)).toBe(expected);
  });

  it("finds a customer here by exact mobile or e-mail within the shop, searches every word by name order, and offers what the customer is known by", async () => {
    await seedTable("customers").bulkPut([
      { id: "a", shop_id: SHOP, first_name: "Zed", last_name: "Adams", name: "Zed Adams", mobile: "07700 1", email: "zed@x.test" },
      {
        id: "b",
        shop_id: SHOP,
        first_name: "amy",
        last_name: "Adams",
        name: "amy Adams",
        mobile: "07700 2",
        contacts: [{ type: "phone", label: "Work", value: "0207" }],
      },
      { id: "c", shop_id: OTHER, first_name: "Amy", last_name: "Adams", name: "Amy Adams", mobile: "07700 3", email: "amy@x.test" },
    ]);
    await seedTable("repairs").bulkPut([
      { id: "r1", shop_id: SHOP, customer_id: "b", mobile: "07700 2", email: "Amy.Old@X.test" },
      { id: "r2", shop_id: SHOP, customer_id: "b", mobile: "07999 9", email: null },
    ]);
    expect((await findCustomerByContact(SHOP, " 07700 2 ", ""))?.id).toBe("b");
    expect((await findCustomerByContact(SHOP, "", "ZED@x.test"))?.id).toBe("a");
    expect(await findCustomerByContact(SHOP, "07700 3", "amy@x.test")).toBeNull();
    expect((await localCustomerHits(SHOP, "adams")).map((c) => c.id)).toEqual(["b", "a"]);
    expect((await localCustomerHits(SHOP, "adams zed")).map((c) => c.id)).toEqual(["a"]);
    const b = await db.customers.get("b");
    expect((await loadKnownContacts(b!)).map((c) => `${c.label}: ${c.value}`)).toEqual([
      "Work: 0207",
      "Email (from repair): amy.old@x.test",
      "Mobile (from repair): 07999 9",
    ]);
  });

  it("merges contacts without duplicates (spacing and case aside) and without the primary mobile or e-mail", () => {
    const have = [{ type: "phone" as const, label: "Home", value: "0161 234" }];
    const more = [
      { type: "phone" as const, label: "Again", value: "0161234" },
      { type: "phone" as const, label: "Mobile", value: "0777" },
      { type: "email" as const, label: "Work", value: "Me@Work.test" },
      { type: "email" as const, label: "Work", value: "me@work.test" },
    ];
    expect(mergeContacts(have, more, "0777", "")).toEqual([...have, { type: "email", label: "Work", value: "Me@Work.test" }]);
  });

  it("links a CRM entry into the shop's customers before it is picked, and tells why when the web service refuses", async () => {
    const answers = [
      new Response(JSON.stringify({ customer: { id: "pos-9", shop_id: SHOP, first_name: "Mary", last_name: "Lee", name: "Mary Lee" } }), {
        status: 200,
      }),
      new Response(JSON.stringify({ error: "CRM is not linked" }), { status: 400 }),
      new Response("not json", { status: 500 }),
    ];
    const fetch = vi.spyOn(globalThis, "fetch").mockImplementation(async () => answers.shift()!);
    const entry = { id: "crm:c1", shop_id: SHOP, first_name: "Mary" };
    const linked = await settlePickedCustomer(SHOP, entry);
    expect(linked).toMatchObject({ ok: true, value: { id: "pos-9" } });
    const [url, init] = fetch.mock.calls[0] as [string, RequestInit];
    expect(url).toMatch(/\/api\/customers\/crm$/);
    expect(JSON.parse(String(init.body))).toEqual({ shop_id: SHOP, crm_customer_id: "c1" });
    expect(init.credentials).toBe("include");
    expect(await db.customers.get("pos-9")).toMatchObject({ name: "Mary Lee", _syncStatus: "synced" });
    expect(await settlePickedCustomer(SHOP, entry)).toEqual({ ok: false, error: "CRM is not linked" });
    expect(await settlePickedCustomer(SHOP, entry)).toEqual({ ok: false, error: "Could not link CRM customer into POS" });
  });
});
