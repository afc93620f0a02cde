import "fake-indexeddb/auto";
import { describe, expect, it } from "vitest";
import { db, seedTable } from "../data/testing/storage";
import { useFakeBackend } from "../data/testing/fakeBackend";
import { linkReceiptEmailToCustomer } from "./receiptEmail";

const SHOP = "shop-a";
const env = useFakeBackend((fake) =>
  fake.seed("customers", [
    { id: "c9", shop_id: SHOP, name: "Ana Ruiz", email: "ana@example.com", total_spend: 0 },
    { id: "c8", shop_id: SHOP, name: "Wild Card", email: "anaXexample.com" },
  ]),
);

describe("an e-mailed receipt for a customer this device has not loaded", () => {
  it("finds the customer on the back-end in any case and updates the spend there too", async () => {
    await seedTable("transactions").put({ id: "t1", shop_id: SHOP, type: "sale", total_amount: 30 });
    expect(await linkReceiptEmailToCustomer(SHOP, "ANA@Example.com", ["t1"])).toEqual({ linked: true, customerName: "Ana Ruiz" });
    expect(await db.customers.get("c9")).toMatchObject({ total_spend: 30, _syncStatus: "pending" });
    await expect.poll(() => env.fake.row("customers", "c9")?.total_spend).toBe(30);
  });

  it("treats the back-end's wildcard as an ordinary character", async () => {
    expect(await linkReceiptEmailToCustomer(SHOP, "ana*example.com", [])).toEqual({ linked: false, customerName: null });
  });
});
