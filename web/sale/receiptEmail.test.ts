import "fake-indexeddb/auto";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { db, seedTable } from "../data/testing/storage";
import { linkReceiptEmailToCustomer } from "./receiptEmail";

const SHOP = "shop-a";

beforeEach(async () => {
  await Promise.all([db.customers.clear(), db.transactions.clear(), db.repairs.clear(), db.syncQueue.clear()]);
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  await seedTable("customers").bulkPut([
    { id: "c1", shop_id: SHOP, name: "Sam Lee", email: "sam@example.com", total_spend: 0 },
    {
      id: "c2",
      shop_id: SHOP,
      name: "Jo Park",
      email: "jo@example.com",
      contacts: [{ label: "Work", value: "Jo.Park@Work.example", type: "email" }],
    },
    { id: "c3", shop_id: "other", name: "Elsewhere", email: "far@example.com" },
  ]);
  await seedTable("repairs").put({ id: "r1", shop_id: SHOP, customer_id: "c2", final_price: 0, quoted_price: 80 });
  await seedTable("transactions").bulkPut([
    { id: "old", shop_id: SHOP, type: "sale", total_amount: 15, customer_id: "c2" },
    { id: "ref", shop_id: SHOP, type: "refund", total_amount: -15, customer_id: "c2" },
    { id: "t1", shop_id: SHOP, type: "sale", total_amount: 25 },
  ]);
});

describe("linking an e-mailed receipt to a customer", () => {
  it("finds the customer by an e-mail contact in any case, links the sale and moves the spend on", async () => {
    const link = await linkReceiptEmailToCustomer(SHOP, "  JO.PARK@work.example ", ["t1"]);
    expect(link).toEqual({ linked: true, customerName: "Jo Park" });
    expect(await db.transactions.get("t1")).toMatchObject({ customer_id: "c2", _syncStatus: "pending" });
    const customer = await db.customers.get("c2");
    // 80 of the repair, 15 and 25 of the sales; the refund does not count.
    expect(customer).toMatchObject({ total_spend: 120, _syncStatus: "pending" });
    expect(typeof customer?.last_visit).toBe("string");
    const queued = (await db.syncQueue.toArray()).map((e) => [
      e.table,
      e.recordId,
      Object.keys(e.payload ?? {})
        .sort()
        .join(","),
    ]);
    expect(queued).toEqual(
      expect.arrayContaining([
        ["transactions", "t1", "customer_id,shop_id,updated_at"],
        ["customers", "c2", "last_visit,shop_id,total_spend"],
      ]),
    );
  });

  it.each([["nobody@example.com"], ["far@example.com"], ["%@example.com"], ["   "]])("links nothing for %j", async (email) => {
    expect(await linkReceiptEmailToCustomer(SHOP, email, ["t1"])).toEqual({ linked: false, customerName: null });
    expect(await db.syncQueue.count()).toBe(0);
  });
});
