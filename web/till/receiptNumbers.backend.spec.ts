import "fake-indexeddb/auto";
import { inject } from "vitest";
import { makeReceiptNumber } from "../data/storage";
import { db, generateUuid, supabase } from "../data/testing/storage";
import { uniqueReceiptNumbers } from "../data/receiptNumbers";

const fixture = inject("tillBackend");
const SHOP = fixture.shopId;

beforeAll(async () => {
  const { error } = await supabase.auth.signInWithPassword({ email: fixture.email, password: fixture.password });
  if (error) throw new Error(error.message);
});
beforeEach(async () => {
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(true);
  await Promise.all(db.tables.map((t) => t.clear()));
});
afterEach(() => vi.restoreAllMocks());

describe("receipt numbers against the local back-end", () => {
  it("takes more digits where another till's sale, not yet on this device, has the number", async () => {
    const theirs = generateUuid();
    const number = makeReceiptNumber(theirs);
    const row = { id: theirs, shop_id: SHOP, type: "sale", receipt_number: number, total_amount: 5, subtotal: 5, tax_amount: 0, items: [] };
    expect((await supabase.from("transactions").insert(row)).error).toBeNull();
    // A new id that shares the first four hex digits, but not the next two.
    const ours = theirs.slice(0, 4) + (theirs[4] === "0" ? "1" : "0") + theirs.slice(5);
    const [mine] = await uniqueReceiptNumbers(SHOP, [ours]);
    expect(mine).toBe(makeReceiptNumber(ours, new Date(), 6));
    expect(mine).not.toBe(number);
  });
});
