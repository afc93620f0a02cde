import "fake-indexeddb/auto";
import { describe, expect, it, vi } from "vitest";
import { db, supabase } from "../data/testing/storage";
import {
  createInventoryItem,
  generateShopBarcode,
  inventorySaveErrorText,
  indexTiles,
  loadLocalItems,
  withItemsChanged,
  matchesSearch,
  sortTiles,
  tilePopularity,
  parseStockInput,
  shouldIgnoreScan,
  visibleTilesInFolder,
  type ScanFormat,
  type Tile,
} from "./catalogue";

const tile = (id: string, parent: string | null, type: Tile["type"], extra: Partial<Tile> = {}): Tile => ({
  id,
  shop_id: "s",
  parent_id: parent,
  type,
  name: id,
  price: type === "item" ? 5 : null,
  ...extra,
});

describe("tile tree", () => {
  it("shows a tile under a hidden folder in the nearest visible folder and names its paths", () => {
    const index = indexTiles([
      tile("Phones", null, "folder"),
      tile("Old", "Phones", "folder", { is_hidden: true }),
      tile("Case", "Old", "item"),
      tile("Gone", "Phones", "item", { is_active: false }),
    ]);
    expect(visibleTilesInFolder(index, "Phones").map((t) => t.id)).toEqual(["Case"]);
    expect(visibleTilesInFolder(index, null).map((t) => t.id)).toEqual(["Phones"]);
    expect(index.displayName("Case")).toBe("Phones › Old — Case");
    expect(index.fullPath("Case")).toBe("Phones > Old > Case");
  });

  it("orders tiles by units sold, refunds and trade-ins included as the till counts them", () => {
    const index = indexTiles([tile("F", null, "folder"), tile("A", "F", "item"), tile("B", "F", "item"), tile("C", null, "item")]);
    const item = "5e3d0000-0000-4000-8000-0000000000b1";
    const popularity = tilePopularity(
      [
        {
          type: "sale",
          items: [
            { id: `${item}-1700000000000`, source: "inventory", qty: 3 },
            { id: "C", source: "service", qty: 1 },
          ],
        },
        {
          type: "sale",
          items: [
            { id: "x", catalog_service_id: "pos:C", qty: 1 },
            { id: "t", line_kind: "trade_in", catalog_service_id: "A", qty: 9 },
          ],
        },
        { type: "refund", items: [{ id: item, source: "inventory", qty: -1 }] },
      ],
      index,
      new Map([["B", [item]]]),
    );
    expect(Object.fromEntries(popularity)).toEqual({ B: 2, F: 2, C: 2 });
    expect(sortTiles(visibleTilesInFolder(index, "F"), "popular", popularity).map((t) => t.id)).toEqual(["B", "A"]);
  });

  it("walks a parent cycle from the back-end without hanging", () => {
    const index = indexTiles([tile("A", "B", "folder"), tile("B", "A", "folder"), tile("X", "A", "item")]);
    expect(index.fullPath("X")).toBe("B > A > X");
    expect(visibleTilesInFolder(index, "A").map((t) => t.id)).toEqual(["B", "X"]);
  });
});

describe("a change of many stock items taken into the till's list", () => {
  it.each([10, 2500])("keeps the list in name order with %i changed items, none of another shop", async (n) => {
    await db.inventory.clear();
    const name = (i: number) => `Item ${String(n - i).padStart(5, "0")}`;
    const rows = Array.from({ length: n }, (_, i) => ({ id: `n${i}`, shop_id: i % 10 === 3 ? "other" : "s1", item_name: name(i) }));
    await db.inventory.bulkPut(rows);
    // Rows with only the columns the search reads.
    const kept = [{ id: "k1", shop_id: "s1", item_name: "Item 00003x" }] as never[];
    const fresh = await loadLocalItems(
      "s1",
      rows.map((r) => r.id),
    );
    const list = withItemsChanged(
      kept,
      rows.map((r) => r.id),
      fresh,
    );
    const names = list.map((i) => i.item_name);
    expect(names).toEqual([...names].sort());
    expect(list).toHaveLength(rows.filter((r) => r.shop_id === "s1").length + 1);
  });
});

describe("catalogue rules", () => {
  it.each<[string, ScanFormat, boolean]>([
    ["https://example.com/p/1", "barcode", true],
    ["5012345000011", "barcode", false],
    ["5012345000011", "qr", true],
    ["https://example.com/p/1", "both", false],
    ["5012345000011", "both", false],
    ["  ", "both", true],
  ])("scan %s with format %s is ignored: %s", (code, format, ignored) => {
    expect(shouldIgnoreScan(code, format)).toBe(ignored);
  });

  it.each([
    ["", { stock_level: 0, stock_tracking: "untracked" }],
    ["0", { stock_level: 0, stock_tracking: "counted" }],
    ["12 pcs", { stock_level: 12, stock_tracking: "counted" }],
    [-3.5, { stock_level: 0, stock_tracking: "counted" }],
  ])("stock field %j", (input, expected) => {
    expect(parseStockInput(input)).toEqual(expected);
  });

  it("matches every query word, across spaces and accents", () => {
    expect(matchesSearch("usbc cable", ["USB-C Charging Cable 1m"])).toBe(true);
    expect(matchesSearch("café", ["Cafe mug"])).toBe(true);
    expect(matchesSearch("case red", ["Silicone Phone Case"])).toBe(false);
  });

  it("draws shop barcodes that repeat no existing code in any letter case", () => {
    const seen = new Set<string>();
    for (let i = 0; i < 200; i++) {
      const code = generateShopBarcode([...seen].map((c) => c.toLowerCase()));
      expect(code).toMatch(/^HV-[0-9A-HJ-NP-Z]{10}$/);
      expect(seen.has(code)).toBe(false);
      seen.add(code);
    }
  });
});

describe("creating a stock item", () => {
  it("keeps the id of the first attempt when the answer is lost and the item is queued", async () => {
    await db.open();
    await db.syncQueue.clear();
    const sent: string[] = [];
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    vi.spyOn(console, "log").mockImplementation(() => undefined);
    // A stand-in table with only the calls the save makes, which the client's type cannot describe.
    vi.spyOn(supabase, "from").mockImplementation(
      () =>
        ({
          upsert: (row: { id: string }) => {
            sent.push(row.id);
            return { select: () => ({ single: () => Promise.reject(new TypeError("Failed to fetch")) }) };
          },
        }) as never,
    );
    const { item, queuedOffline } = await createInventoryItem("shop-1", { item_name: "Case", retail_price: 5 });
    expect(queuedOffline).toBe(true);
    expect(sent).toEqual([item.id]);
    expect((await db.syncQueue.toArray()).map((e) => [e.operation, e.recordId])).toEqual([["insert", item.id]]);
    vi.restoreAllMocks();
  });

  /** The browser says online; the back-end answers the item's save with `answer` (or the request throws it). */
  const answerSavesWith = (answer: object) => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(true);
    // A stand-in table with only the calls the save makes, which the client's type cannot describe.
    vi.spyOn(supabase, "from").mockImplementation(
      () =>
        ({
          upsert: () => ({
            select: () => ({
              single: () => (answer instanceof Error ? Promise.reject(answer) : Promise.resolve({ data: null, ...answer })),
            }),
          }),
        }) as never,
    );
  };

  it.each([
    ["no answer from the client", { status: 0, error: { message: "TypeError: Load failed", code: "" } }],
    ["a thrown fetch", new TypeError("Failed to fetch")],
  ])("keeps a new item here with its queue entry when the back-end does not answer: %s", async (_name, answer) => {
    answerSavesWith(answer);
    const saved = await createInventoryItem("shop-1", { item_name: "Case" });
    expect(saved).toMatchObject({ queuedOffline: true, item: { item_name: "Case", _syncStatus: "pending" } });
    expect(await db.syncQueue.where("recordId").equals(saved.item.id).toArray()).toMatchObject([
      { table: "inventory", operation: "insert" },
    ]);
    vi.restoreAllMocks();
  });

  it.each([
    [
      "the category check",
      {
        status: 400,
        error: { code: "23514", message: 'new row for relation "inventory" violates check constraint "inventory_category_check"' },
      },
      "category_not_allowed",
      'new row for relation "inventory" violates check constraint "inventory_category_check"',
    ],
    [
      "a refusal without a code",
      { status: 403, error: { message: "permission denied for table inventory" } },
      null,
      "permission denied for table inventory",
    ],
  ])("names a failed online save where it is read: %s", async (_name, answer, code, text) => {
    answerSavesWith(answer);
    const failure = await createInventoryItem("shop-1", { item_name: "Case" }).then(
      () => null,
      (error: unknown) => error,
    );
    expect(failure).toMatchObject({ code });
    expect(inventorySaveErrorText(failure)).toBe(text);
    vi.restoreAllMocks();
  });
});
