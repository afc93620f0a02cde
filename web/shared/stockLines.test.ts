import { describe, expect, it } from "vitest";
import { inventoryIdOfLine, stockItemIdOfLine } from "./stockLines";

describe("the stock item of a sold line", () => {
  const ITEM = "7d1c2b3a-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
  it.each<[string, { id: string; source: string; inventory_id?: string }, string | null]>([
    ["a stock item's own line", { id: ITEM, source: "inventory" }, ITEM],
    ["a line of its own with the time", { id: `${ITEM}-1734500000000`, source: "inventory" }, ITEM],
    ["a ticket's part with time and random characters", { id: `${ITEM}-1734500000000-k3x9a`, source: "inventory" }, ITEM],
    ["a ticket's part naming its item", { id: "item-1734500000000-k3x9a", source: "inventory", inventory_id: ITEM }, ITEM],
    ["a ticket's tile", { id: `${ITEM}-1-abcde`, source: "inventory", inventory_id: `pos:${ITEM}` }, ITEM],
    ["an id that is no uuid", { id: "not-a-uuid-3", source: "inventory" }, "not-a-uuid-3"],
    ["a service line", { id: ITEM, source: "service", inventory_id: ITEM }, null],
    ["a stock line without an id", { id: "", source: "inventory" }, null],
  ])("finds the stock item of %s", (_what, line, expected) => {
    expect(stockItemIdOfLine(line)).toBe(expected);
    if (expected && !line.inventory_id) expect(inventoryIdOfLine(line.id)).toBe(expected);
  });
});
