import { describe, expect, it, vi } from "vitest";
import { runStepsInSlices } from "../shared/pageTurn";
import { itemsChangedSteps, withItemsChanged, type Catalogue, type StockItem } from "../stock/catalogue";
import { buildTillSearch, buildTillSearchInSlices, type SearchHit } from "./tillSearch";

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

describe("till search taking a change in slices", () => {
  const item = (id: string, name: string, extra: Partial<StockItem> = {}): StockItem => ({
    id,
    shop_id: "s",
    item_name: name,
    barcode: `b-${id}`,
    category: "Accessories",
    cost_price: 1,
    retail_price: 2,
    stock_level: 1,
    ...extra,
  });
  const NAMES = new Intl.Collator();
  const inNameOrder = (items: StockItem[]) => [...items].sort((a, b) => NAMES.compare(a.item_name, b.item_name));
  // Enough items that the build passes many points where it may stop, a tile whose first item changes,
  // and one whose first item is not on the device yet (a shop still arriving).
  const start = inNameOrder(
    Array.from({ length: 700 }, (_, i) => item(`i${i}`, `${["Red", "Blue", "Green"][i % 3]} ${["Cable", "Case"][i % 2]} ${i}`)),
  );
  const base: Catalogue = {
    items: start,
    tiles: [
      { id: "t", shop_id: "s", parent_id: null, type: "item", name: "Bundle", price: 3 },
      { id: "p", shop_id: "s", parent_id: null, type: "item", name: "Pack", price: 4 },
    ],
    links: [
      { id: "l", shop_id: "s", inventory_id: "i5", pos_service_id: "t" },
      { id: "m", shop_id: "s", inventory_id: "n1", pos_service_id: "p" },
      { id: "k", shop_id: "s", inventory_id: "i7", pos_service_id: "p" },
    ],
  };
  const queries = [
    "red",
    "case",
    "blue cable",
    "zebra",
    "bundle",
    "b i5",
    "amber",
    "green case 1",
    "stand",
    "pack",
    "pack amber",
    "b-n1",
    "b-i7",
  ];
  const ids = (hits: SearchHit[]) => hits.map((h) => (h.kind === "item" ? h.item.id : `tile:${h.tile.id}`));

  it.each([
    ["adds", [], [item("n1", "Amber Stand"), item("n2", "Zebra Case"), item("n3", "Red Cable 5")]],
    [
      "edits that keep the name",
      [],
      [
        { ...start[3], stock_level: 9 },
        { ...start[400], barcode: "zebra-code" },
      ],
    ],
    ["adds the first item of a tile", [], [item("n1", "Amber Stand")]],
    ["adds one with a tile of its own", [], [item("n4", "Amber Case", { pos_service_id: "t" }), item("n5", "Zebra Cable")]],
    ["deletes", ["i0", "i5", "i699"], []],
    [
      "renames that move an item in name order",
      [],
      [
        { ...start[0], item_name: "Zebra Stand" },
        { ...start[699], item_name: "Amber Case" },
      ],
    ],
    ["a rename of the tile's first item", [], [{ ...start.find((i) => i.id === "i5")!, item_name: "Amber Bundle Cable" }]],
    ["all at once", ["i1", "i2"], [item("n9", "Green Stand"), { ...start[10], item_name: "Amber Cable" }, { ...start[20], barcode: null }]],
  ] as [string, string[], StockItem[]][])("%s: finds what a full build finds", async (_, gone, fresh) => {
    const first = buildTillSearch(base);
    const typing = first.begin("red");
    const changedIds = [...gone, ...fresh.map((i) => i.id)];
    // Every step past its slice: the build gives the page its turn at each point it may stop.
    let clock = 0;
    const now = vi.spyOn(performance, "now").mockImplementation(() => (clock += 10));
    try {
      const items = await runStepsInSlices(itemsChangedSteps(base.items, changedIds, fresh));
      const changed = { ...base, items: items! };
      const sliced = (await buildTillSearchInSlices(changed, first))!;
      const whole: Catalogue = {
        ...base,
        items: inNameOrder([...start.filter((i) => !changedIds.includes(i.id)), ...fresh].map((i) => ({ ...i }))),
      };
      const full = buildTillSearch(whole);
      expect(changed.items.map((i) => i.id)).toEqual(whole.items.map((i) => i.id));
      for (const q of queries) expect(ids(sliced.search(q)), q).toEqual(ids(full.search(q)));
      expect(ids(sliced.begin("re").hits)).toEqual(ids(full.begin("re").hits));
      expect([...sliced.itemsById.keys()].sort()).toEqual([...full.itemsById.keys()].sort());
      expect(sliced.haystacks.size).toBe(full.haystacks.size);
      // The search the till showed meanwhile is left as it was.
      expect(ids(typing.hits)).toEqual(ids(buildTillSearch(base).begin("red").hits));
      for (const q of queries) expect(ids(first.search(q)), `shown: ${q}`).toEqual(ids(buildTillSearch(base).search(q)));
    } finally {
      now.mockRestore();
    }
  });

  it("gives up once its answer is no longer wanted", async () => {
    let clock = 0;
    const now = vi.spyOn(performance, "now").mockImplementation(() => (clock += 10));
    try {
      let turns = 0;
      expect(await buildTillSearchInSlices(base, undefined, () => ++turns < 3)).toBeNull();
      expect(turns).toBe(3);
    } finally {
      now.mockRestore();
    }
  });
});
