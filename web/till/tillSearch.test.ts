import { describe, expect, it } from "vitest";
import { withItemsChanged, type Catalogue } from "../stock/catalogue";
import { buildTillSearch, type SearchHit } from "./tillSearch";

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

  it("hands over the first results at once and the rest in chunks, and a newer keystroke stops the older one's", async () => {
    const many: Catalogue = {
      ...catalogue,
      items: Array.from({ length: 50 }, (_, i) => ({
        ...catalogue.items[i % 5],
        id: `m${String(i).padStart(2, "0")}`,
        item_name: `Red ${i}`,
      })),
    };
    const search = buildTillSearch(many);
    const whole = names(search.search("red"));
    const started = search.begin("red", 3);
    expect(started.done).toBe(false);
    expect(names(started.hits)).toEqual(whole.slice(0, 3));
    const rest = await new Promise<SearchHit[]>((done) => started.resume((hits, finished) => finished && done(hits)));
    expect(names(rest)).toEqual(whole);

    const old = search.begin("re", 2);
    const heardOld: SearchHit[][] = [];
    old.resume((hits) => heardOld.push(hits));
    const newer = search.begin("red 4", 1);
    const fromNewer = newer.done ? newer.hits : await new Promise<SearchHit[]>((done) => newer.resume((hits, f) => f && done(hits)));
    expect(names(fromNewer)).toEqual(names(search.search("red 4")));
    expect(heardOld).toEqual([]);
  });

  it("after a change of a few items, finds them by their new texts and keeps the others' entries", () => {
    const byName = { ...catalogue, items: [...catalogue.items].sort((a, b) => a.item_name.localeCompare(b.item_name)) };
    const first = buildTillSearch(byName);
    const renamed = { ...catalogue.items[1], item_name: "Green Case" };
    const added = { ...catalogue.items[0], id: "i9", item_name: "Amber Cable" };
    const items = withItemsChanged(byName.items, ["i1", "i4", "i9"], [renamed, added]);
    expect(items.map((i) => i.item_name)).toEqual(["Amber Cable", "Blue Cable", "Cable Tie", "Green Case", "Red Cable"]);
    const again = buildTillSearch({ ...byName, items }, first);
    expect(names(again.search("case"))).toEqual(["Green Case"]);
    expect(names(again.search("cable"))).toEqual(["Amber Cable", "Blue Cable", "Cable Tie", "Red Cable"]);
    expect(again.itemEntries.get(catalogue.items[0])).toBe(first.itemEntries.get(catalogue.items[0]));
  });
});
