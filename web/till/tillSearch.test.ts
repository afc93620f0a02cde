import { describe, expect, it } from "vitest";
import type { Catalogue } from "../stock/catalogue";
import { buildTillSearch } from "./tillSearch";

const catalogue: Catalogue = {
  items: ["Red Cable", "Red Case", "Blue Cable", "Cable Tie", "Écran Protector"].map((name, i) => ({
    id: `i${i}`,
    shop_id: "s",
    item_name: name,
    barcode: `50${i}`,
    category: "Accessories",
    cost_price: 1,
    retail_price: 2,
    stock_level: 1,
  })),
  tiles: [{ id: "t", shop_id: "s", parent_id: null, type: "item", name: "Red tile", price: 3 }],
  links: [],
};
const names = (hits: ReturnType<ReturnType<typeof buildTillSearch>["search"]>) =>
  hits.map((h) => (h.kind === "item" ? h.item.item_name : h.tile.name));

describe("till search while typing", () => {
  it("finds what a fresh search finds, key by key, through deletions and a new query", () => {
    const typing = buildTillSearch(catalogue);
    const keys = ["r", "re", "red", "red ", "red c", "red ca", "red cab", "red ca", "red c", "", "c", "ca", "cable t", "ecran", "redcase"];
    for (const q of keys) expect(names(typing.search(q)), q).toEqual(names(buildTillSearch(catalogue).search(q)));
    expect(names(typing.search("red ca"))).toEqual(["Red Cable", "Red Case"]);
  });

  it("built again from the last build, finds renamed items by their new texts only", () => {
    const first = buildTillSearch(catalogue);
    const renamed = { ...catalogue, items: catalogue.items.map((i) => (i.id === "i1" ? { ...i, item_name: "Green Case" } : { ...i })) };
    const again = buildTillSearch(renamed, first);
    expect(names(again.search("case"))).toEqual(["Green Case"]);
    expect(names(again.search("red"))).toEqual(names(buildTillSearch(renamed).search("red")));
    expect(again.haystacks.size).toBe(first.haystacks.size);
  });
});
