import "fake-indexeddb/auto";
import { db } from "../data/testing/storage";
import { receiptChoiceForStoredSale } from "./pendingReceipt";

const money = (n: number) => `£${n.toFixed(2)}`;
const open = (ids: string[]) => ({
  receiptNumber: "RCP-261216-ab12",
  transactionIds: ids,
  drawer: true,
  shopId: "shop",
  basket: { basket: [] },
});

beforeEach(async () => {
  await db.open();
  await db.transactions.clear();
});

describe("offering a sale's receipt choice again", () => {
  it("builds it from the stored rows, several repairs as one receipt under the first number", async () => {
    const row = (id: string, total: number) => ({
      id,
      shop_id: "shop",
      type: "repair_payment",
      receipt_number: id === "t1" ? "RCP-261216-ab12" : "RCP-261216-cd34",
      total_amount: total,
      subtotal: total,
      tax_amount: 0,
      items: [{ name: `Repair ${id}`, qty: 1, line_total: total }],
    });
    await db.transactions.bulkPut([row("t1", 40), row("t2", 25)]);
    const pending = await receiptChoiceForStoredSale(open(["t1", "t2"]), { shop_name: "Corner Fix" }, money);
    expect(pending).toMatchObject({ receiptNumber: "RCP-261216-ab12", totalLabel: "£65.00", drawer: true, transactionIds: ["t1", "t2"] });
    expect(pending?.receiptData.items?.map((i) => i.name)).toEqual(["Repair t1", "Repair t2"]);
  });

  it("answers null when a row never reached this device, so the page can give the basket back", async () => {
    await db.transactions.put({ id: "t1", shop_id: "shop", type: "sale", receipt_number: "RCP-261216-ab12", total_amount: 5, items: [] });
    expect(await receiptChoiceForStoredSale(open(["t1", "t2"]), null, money)).toBeNull();
  });
});
