import "fake-indexeddb/auto";
import { db } from "../data/testing/storage";
import { batchCandidates, chooseReceiptNumbers, uniqueReceiptNumbers, type NumberedSale } from "../data/receiptNumbers";
import { tillCode } from "../data/tillNumber";
import { barcodeValue } from "../print/barcodeImage";
import { barcodeModuleDotsFor, planCode128 } from "../print/escPos";

const SHOP = "shop-a";
const now = new Date(2026, 11, 16, 10, 0);
const id = (head: string) => `${head}-0000-4000-8000-000000000000`.slice(0, 36);
const till = (number: number) =>
  localStorage.setItem(`halvorine-pos-till-${SHOP}`, JSON.stringify({ deviceId: `device-${number}`, number }));

beforeEach(async () => {
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  localStorage.clear();
  await db.open();
  await db.transactions.clear();
});
afterEach(() => vi.restoreAllMocks());

/** One till selling offline: each sale's number chosen as the sale's write does, against the till's own sales. */
function sell(count: number): string[] {
  const own: NumberedSale[] = [];
  for (let i = 0; i < count; i++) {
    const ids = [crypto.randomUUID()];
    const [number] = chooseReceiptNumbers(SHOP, batchCandidates(SHOP, ids, now), ids, own);
    own.push({ id: ids[0], shop_id: SHOP, receipt_number: number });
  }
  return own.map((s) => String(s.receipt_number));
}

describe("receipt numbers", () => {
  it("of two tills offline, a thousand sales each, are all different, and every barcode fits 58 mm paper", async () => {
    till(3);
    const first = sell(1000);
    // The second till holds none of the first one's sales.
    till(7);
    const second = sell(1000);
    const all = [...first, ...second];
    expect(new Set(all).size).toBe(2000);
    for (const number of all) {
      expect(number).toMatch(/^RCP-261216-(03|07)[0-9a-f]{4}$/);
      expect(barcodeModuleDotsFor(planCode128(barcodeValue(number))!.modules, "58mm")).not.toBeNull();
    }
  });

  it.each([
    {
      name: "the id's first four digits when no sale of the shop has them",
      others: [],
      ids: [id("ce23aaaa")],
      want: ["RCP-261216-05ce23"],
    },
    {
      name: "another shop's sale is no clash",
      others: [{ shop_id: "shop-b", receipt_number: "RCP-261216-05ce23" }],
      ids: [id("ce23aaaa")],
      want: ["RCP-261216-05ce23"],
    },
    {
      name: "the next four of the id where a sale of the till has them",
      others: [{ shop_id: SHOP, receipt_number: "RCP-261216-05ce23" }],
      ids: [id("ce23aaaa")],
      want: ["RCP-261216-05aaaa"],
    },
    {
      name: "never one number for two sales of a batch",
      others: [],
      ids: [id("ce23aaaa"), id("ce23bbbb")],
      want: ["RCP-261216-05ce23", "RCP-261216-05bbbb"],
    },
  ])("takes $name", async ({ others, ids, want }) => {
    till(5);
    await db.transactions.bulkPut(others.map((o, i) => ({ id: `other-${i}`, ...o })));
    expect(await uniqueReceiptNumbers(SHOP, ids, now)).toEqual(want);
  });

  it("of a till the back-end has not numbered yet use one number of the upper range, the same every time", async () => {
    const code = tillCode(SHOP);
    expect(parseInt(code, 16)).toBeGreaterThanOrEqual(192);
    expect(tillCode(SHOP)).toBe(code);
    expect(await uniqueReceiptNumbers(SHOP, [id("ce23aaaa")], now)).toEqual([`RCP-261216-${code}ce23`]);
  });
});
