import "fake-indexeddb/auto";
import { onTestFinished } from "vitest";
import { backendFixture, freshDeviceEachTest, removeFromBackend, seedBackend } from "../data/testing/backendSession";
import { globalSearch } from "./globalSearch";

const fixture = backendFixture();
freshDeviceEachTest(fixture.owner);

describe("global search on the back-end", () => {
  it("matches hostile text literally in every section, and keeps repairs where every word matches", async () => {
    const shop = fixture.owner.shopId;
    const tag = crypto.randomUUID().slice(0, 8);
    const hostile = `${tag} a,b(c)%_d*e`;
    const seeded: Record<string, string[]> = { repairs: [], inventory: [], customers: [] };
    const id = (table: string) => {
      const value = crypto.randomUUID();
      seeded[table].push(value);
      return value;
    };
    // Other test files read the same shop: the hostile rows go again however this test ends.
    onTestFinished(async () => {
      for (const [table, ids] of Object.entries(seeded)) await removeFromBackend(table, ids);
    });
    await seedBackend("repairs", [
      {
        id: id("repairs"),
        shop_id: shop,
        status: "intake",
        customer_first_name: "John",
        customer_last_name: `Smith${tag}`,
        device_model: hostile,
      },
      {
        id: id("repairs"),
        shop_id: shop,
        status: "intake",
        customer_first_name: "Sam",
        customer_last_name: `Smith${tag}`,
        device_model: `${tag} abXcYZdQe`,
      },
    ]);
    await seedBackend("inventory", [
      { id: id("inventory"), shop_id: shop, item_name: hostile, stock_level: 1 },
      { id: id("inventory"), shop_id: shop, item_name: `${tag} a b c d e`, stock_level: 1 },
    ]);
    await seedBackend("customers", [
      { id: id("customers"), shop_id: shop, name: hostile },
      { id: id("customers"), shop_id: shop, name: `${tag} abXcYZdQe` },
    ]);

    const cases: [string, string, number, number, number][] = [
      // term, what it shows, repairs, stock, customers
      ["the whole hostile text", hostile, 1, 1, 1],
      ["a filter list and brackets", `${tag} a,b(c)`, 1, 1, 1],
      ["wildcards", "%_d*", 1, 1, 1],
      ["a star alone", "d*e", 1, 1, 1],
      ["two words, both in the first repair", `jo smith${tag}`, 1, 0, 0],
      ["a word no field holds", `zz smith${tag}`, 0, 0, 0],
    ];
    for (const [name, term, repairs, stock, customers] of cases) {
      const found = await globalSearch(shop, term);
      const mine = <T extends Record<string, unknown>>(rows: T[]) => rows.filter((r) => JSON.stringify(r).includes(tag));
      expect([mine(found.repairs).length, mine(found.stock).length, mine(found.customers).length], name).toEqual([
        repairs,
        stock,
        customers,
      ]);
      if (repairs) expect(mine(found.repairs)[0].customer_first_name, name).toBe("John");
    }
  });
});
