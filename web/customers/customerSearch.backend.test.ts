import "fake-indexeddb/auto";
import { db, generateUuid } from "../data/testing/storage";
import { backendFixture, seedBackend, signIn } from "../data/testing/backendSession";
import { loadLocalCustomers, refreshCustomersFromBackend, searchBackendCustomers } from "./customerData";

const fixture = backendFixture();
const names = ["50%_off Repairs", "5000 offers", "Back\\slash Ltd", "a,name.eq.x) Corp", "Plain Person"];

beforeAll(async () => {
  await signIn(fixture.owner);
  await seedBackend(
    "customers",
    names.map((name) => ({ id: generateUuid(), shop_id: fixture.owner.shopId, name, email: `${generateUuid()}@x.test` })),
  );
});

beforeEach(async () => {
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(true);
  await Promise.all(db.tables.map((t) => t.clear()));
});
afterEach(() => vi.restoreAllMocks());

describe("searching customers on the back-end with typed text", () => {
  it.each([
    ["50%_off", ["50%_off Repairs"]],
    ["%", ["50%_off Repairs"]],
    ["_", ["50%_off Repairs"]],
    ["\\", ["Back\\slash Ltd"]],
    ["a,name.eq.x)", ["a,name.eq.x) Corp"]],
  ])("%j is taken literally", async (text, expected) => {
    expect(await refreshCustomersFromBackend(fixture.owner.shopId, text)).toBe(expected.length);
    expect((await db.customers.toArray()).map((c) => c.name).sort()).toEqual(expected);
    expect((await loadLocalCustomers(fixture.owner.shopId, text)).map((c) => c.name)).toEqual(expected);
    // The intake form's search reads the same filters without storing anything.
    expect((await searchBackendCustomers(fixture.owner.shopId, text)).map((c) => c.name)).toEqual(expected);
    // Asked again, nothing has changed: the page need not read its list again.
    expect(await refreshCustomersFromBackend(fixture.owner.shopId, text)).toBe(0);
  });

  it("a typed * (which the service cannot escape) stands for one character there, never for everything, and is literal in the list", async () => {
    await refreshCustomersFromBackend(fixture.owner.shopId, "Plain*");
    expect((await db.customers.toArray()).map((c) => c.name)).toEqual(["Plain Person"]);
    expect(await loadLocalCustomers(fixture.owner.shopId, "Plain*")).toEqual([]);
  });
});
