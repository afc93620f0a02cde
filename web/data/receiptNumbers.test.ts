import "fake-indexeddb/auto";
import { makeReceiptNumber } from "../shared/ids";
import { db } from "./db";
import { uniqueReceiptNumbers } from "./receiptNumbers";

const SHOP = "shop-a";
const now = new Date(2026, 11, 16, 10, 0);
const id = (head: string) => `${head}-0000-4000-8000-000000000000`.slice(0, 36);

beforeEach(async () => {
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  await db.open();
  await db.transactions.clear();
});
afterEach(() => vi.restoreAllMocks());

describe("receipt numbers", () => {
  it("keeps four digits when no sale of the shop has the number", async () => {
    // Another shop's sale with the same number is no clash.
    await db.transactions.put({ id: id("ce230000"), shop_id: "shop-b", receipt_number: makeReceiptNumber(id("ce230000"), now) });
    expect(await uniqueReceiptNumbers(SHOP, [id("ce23aaaa")], now)).toEqual(["RCP-261216-ce23"]);
  });

  it("takes more digits of the id where a sale of the shop has the number, and never gives two new sales one number", async () => {
    await db.transactions.put({ id: id("ce230000"), shop_id: SHOP, receipt_number: "RCP-261216-ce23" });
    await db.transactions.put({ id: id("ce23aa00"), shop_id: SHOP, receipt_number: "RCP-261216-ce23aa" });
    expect(await uniqueReceiptNumbers(SHOP, [id("ce23aabb"), id("ce23aabc"), id("77770000")], now)).toEqual([
      "RCP-261216-ce23aabb",
      "RCP-261216-ce23aabc",
      "RCP-261216-7777",
    ]);
  });
});
