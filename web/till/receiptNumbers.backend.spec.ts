import "fake-indexeddb/auto";
import { makeReceiptNumber } from "../data/storage";
import { generateUuid, supabase } from "../data/testing/storage";
import { uniqueReceiptNumbers } from "../data/receiptNumbers";
import { signedInTillBackend } from "./testing/tillBackendSession";

const SHOP = signedInTillBackend().shopId;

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
