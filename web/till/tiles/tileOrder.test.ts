import { describe, expect, it } from "vitest";
import { moveTileBefore, tileFolderPath, tileFullPath, tileLabel } from "../../settings/saleLines";
import { applyOrder, inLayoutOrder, moveBefore, normaliseOrder, swapWithNeighbour, type TreeTile } from "../../shared/tileTree";
import { indexTiles, sortTiles, tilePopularity, type Tile } from "../../stock/catalogue";

const t = (id: string, sort_order: number | null, parent_id: string | null = "F"): TreeTile => ({ id, name: id, sort_order, parent_id });
const order = (tiles: TreeTile[]) =>
  inLayoutOrder(tiles)
    .map((x) => `${x.id}${x.sort_order}`)
    .join(" ");

describe("arranging a folder's tiles", () => {
  it.each<[string, TreeTile[], (tiles: TreeTile[]) => ReturnType<typeof moveBefore>, string]>([
    ["all 0: numbered by name first", [t("C", 0), t("A", 0), t("B", 0)], normaliseOrder, "A0 B1 C2"],
    ["a shared value: numbered by order, then name", [t("C", 5), t("A", 9), t("B", 5)], normaliseOrder, "B0 C1 A2"],
    ["distinct values are left alone", [t("A", 3), t("B", 7)], normaliseOrder, "A3 B7"],
    ["drag before a target renumbers 0…n−1", [t("A", 0), t("B", 1), t("C", 2), t("D", 3)], (x) => moveBefore(x, "D", "B"), "A0 D1 B2 C3"],
    ["drag onto the first tile", [t("A", 4), t("B", 8), t("C", 9)], (x) => moveBefore(x, "C", "A"), "C0 A1 B2"],
    ["drag in an unnumbered folder", [t("B", 0), t("A", 0), t("C", 0)], (x) => moveBefore(x, "A", "C"), "B0 A1 C2"],
    ["drag onto itself changes nothing", [t("A", 0), t("B", 1)], (x) => moveBefore(x, "A", "A"), "A0 B1"],
    ["Move Up swaps with the neighbour", [t("A", 0), t("B", 5), t("C", 9)], (x) => swapWithNeighbour(x, "C", -1), "A0 C5 B9"],
    ["Move Down in an unnumbered folder", [t("A", 0), t("B", 0), t("C", 0)], (x) => swapWithNeighbour(x, "A", 1), "B0 A1 C2"],
    ["Move Up of the first tile changes nothing", [t("A", 0), t("B", 1)], (x) => swapWithNeighbour(x, "A", -1), "A0 B1"],
  ])("%s", (_, tiles, change, expected) => {
    const changes = change(tiles);
    expect(order(applyOrder(tiles, changes))).toBe(expected);
    // Only tiles whose number changes are written.
    for (const c of changes) expect(tiles.find((x) => x.id === c.id)?.sort_order).not.toBe(c.sort_order);
  });

  it("keeps the settings helpers on the same paths and moves, cycles included", () => {
    const tiles = [
      { id: "S", name: "Screens", parent_id: null, sort_order: 0 },
      { id: "A", name: "Apple", parent_id: "S", sort_order: 0 },
      { id: "X", name: "iPhone 14", parent_id: "A", sort_order: 0 },
      { id: "Y", name: "iPhone 13", parent_id: "A", sort_order: 0 },
      { id: "L1", name: "Loop 1", parent_id: "L2" },
      { id: "L2", name: "Loop 2", parent_id: "L1" },
    ];
    expect(tileFolderPath("X", tiles)).toBe("Screens › Apple");
    expect(tileLabel("X", tiles, "iPhone 14")).toBe("Screens › Apple — iPhone 14");
    expect(tileFullPath("L1", tiles)).toBe("Loop 2 > Loop 1");
    expect(indexTiles(tiles as Tile[]).fullPath("X")).toBe(tileFullPath("X", tiles));
    const moved = moveTileBefore(tiles, "X", "Y");
    expect(moved.filter((x) => x.parent_id === "A").map((x) => [x.id, x.sort_order])).toEqual([
      ["X", 0],
      ["Y", 1],
    ]);
    expect(moveTileBefore(tiles, "X", "S")).toBe(tiles);
  });
});

describe("popular order", () => {
  const ITEM = "5e3d0000-0000-4000-8000-0000000000b1";
  const TILE = "5e3d0000-0000-4000-8000-0000000000c2";
  const tiles: Tile[] = [
    { id: "F", shop_id: "s", parent_id: null, type: "folder", name: "F", price: null },
    { id: TILE, shop_id: "s", parent_id: "F", type: "item", name: "Screen", price: 0 },
    { id: "K", shop_id: "s", parent_id: "F", type: "item", name: "Cable", price: 5 },
    { id: "R", shop_id: "s", parent_id: "F", type: "item", name: "Returned", price: 5 },
  ];
  const index = indexTiles(tiles);
  const links = new Map([["K", [ITEM]]]);
  type Tx = { type: string; items: Record<string, unknown>[] };

  it.each<[string, Tx[], Record<string, number>]>([
    [
      "sale, repair payment and exchange count up per unit",
      [
        { type: "sale", items: [{ id: "pos:K", qty: 2 }] },
        { type: "repair_payment", items: [{ id: "pos:K", qty: 1 }] },
        { type: "exchange", items: [{ id: "pos:K" }] },
      ],
      { K: 4, F: 4 },
    ],
    [
      "a refund counts down by its absolute quantity",
      [
        { type: "sale", items: [{ id: ITEM, source: "inventory", qty: 3 }] },
        { type: "refund", items: [{ id: ITEM, source: "inventory", qty: -2 }] },
      ],
      { K: 1, F: 1 },
    ],
    [
      "an open-price service line's own id is read as its tile",
      [{ type: "sale", items: [{ id: `${TILE}-1700000000000`, source: "service", qty: 1 }] }],
      { [TILE]: 1, F: 1 },
    ],
    [
      "a stock line with its own id counts for the item's tiles",
      [{ type: "sale", items: [{ id: `${ITEM}-1700000000001`, source: "inventory", qty: 2 }] }],
      { K: 2, F: 2 },
    ],
    [
      "the selling tile wins over the line id",
      [{ type: "sale", items: [{ id: ITEM, source: "inventory", catalog_service_id: `pos:${TILE}`, qty: 1 }] }],
      { [TILE]: 1, F: 1 },
    ],
    [
      "trade-ins never count, by kind or by a negative price",
      [
        {
          type: "sale",
          items: [
            { id: "pos:K", line_kind: "trade_in", qty: 5 },
            { id: "pos:K", price: -20, qty: 5 },
          ],
        },
      ],
      {},
    ],
    [
      "a tile's refunds beyond its sales do not take from its folder",
      [
        { type: "sale", items: [{ id: "pos:K", qty: 2 }] },
        { type: "refund", items: [{ id: "pos:R", qty: 3 }] },
      ],
      { K: 2, F: 2 },
    ],
    [
      "other kinds and unknown tiles are skipped",
      [
        { type: "quote", items: [{ id: "pos:K", qty: 9 }] },
        { type: "sale", items: [{ id: "pos:nowhere", qty: 9 }] },
      ],
      {},
    ],
  ])("%s", (_, txs, expected) => {
    expect(Object.fromEntries(tilePopularity(txs, index, links))).toEqual(expected);
  });

  it("sorts most sold first, then by name, and the shop's own order by number then name", () => {
    const popularity = new Map([["R", 3]]);
    const inFolder = tiles.slice(1);
    expect(sortTiles(inFolder, "popular", popularity).map((x) => x.name)).toEqual(["Returned", "Cable", "Screen"]);
    const numbered = inFolder.map((x, i) => ({ ...x, sort_order: [1, 0, 1][i] }));
    expect(sortTiles(numbered, "custom").map((x) => x.name)).toEqual(["Cable", "Returned", "Screen"]);
  });
});
