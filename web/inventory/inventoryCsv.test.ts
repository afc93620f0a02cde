import "fake-indexeddb/auto";
import { db } from "../data/testing/storage";
import { useFakeBackend } from "../data/testing/fakeBackend";
import { writeCsv } from "../shared/csv";
import type { StockItem } from "../stock/catalogue";
import { EXPORT_COLUMNS, exportInventoryCsv, importInventoryCsv } from "./inventoryCsv";

const SHOP = "shop-a";
const env = useFakeBackend((f) => f.table("inventory"));

/** The outcome of an import whose file was read. */
async function imported(...args: Parameters<typeof importInventoryCsv>) {
  const result = await importInventoryCsv(...args);
  if (!result.ok) throw new Error(result.error);
  return result.value;
}

const item = (id: string, extra: Partial<StockItem> = {}): StockItem => ({
  id,
  shop_id: SHOP,
  item_name: `Item ${id}`,
  barcode: `BC-${id}`,
  category: "Part",
  condition: "New",
  cost_price: 2.5,
  retail_price: 9.99,
  stock_level: 4,
  low_stock_threshold: 2,
  supplier_name: null,
  supplier_sku: null,
  description: null,
  tax_included: true,
  is_variable_price: false,
  custom_metadata: { stock_tracking: "counted", cost_price_includes_vat: true, retail_price_includes_vat: true },
  ...extra,
});

async function storeLocally(items: StockItem[], status: "synced" | "pending" = "synced") {
  await db.inventory.bulkPut(items.map((i) => ({ ...i, _syncStatus: status, _localOnly: false })));
  env.fake.seed("inventory", items);
}

/** Every pending row has its queue entry. */
async function nothingPendingUnqueued() {
  const queue = await db.syncQueue.toArray();
  const pending = (await db.inventory.toArray()).filter((r) => r._syncStatus === "pending");
  expect(pending.filter((r) => !queue.some((e) => e.recordId === r.id)).map((r) => r.item_name)).toEqual([]);
}

const csv = (rows: (string | number)[][]) => writeCsv(["id", "item_name", "barcode", "stock_level", "description"], rows);

describe("inventory CSV", () => {
  it("re-imports its own export unchanged: commas, quotes, line breaks and formula-like cells", async () => {
    const items = [
      item("a", { item_name: 'Case, "Pro" edition', description: "line one\nline two" }),
      item("b", { item_name: '=HYPERLINK("http://x")', supplier_name: "+44 Parts", supplier_sku: "-12", description: "@risk" }),
      item("c", { barcode: "0042", tax_included: false, is_variable_price: true }),
    ];
    await storeLocally(items);
    const exported = exportInventoryCsv(items, new Date("2026-03-05T10:00:00Z"));
    expect(exported.filename).toBe("inventory-export-2026-03-05.csv");
    expect(exported.text.split("\n")[0]).toBe(EXPORT_COLUMNS.join(","));
    expect(exported.text).not.toMatch(/(^|,)[=+\-@]/m);

    const result = await imported(SHOP, exported.text);
    expect(result).toMatchObject({ created: 0, updated: 3, errors: 0, message: "Import complete: 0 created, 3 updated." });
    const columns = [
      "item_name",
      "barcode",
      "supplier_name",
      "supplier_sku",
      "description",
      "tax_included",
      "is_variable_price",
      "stock_level",
      "cost_price",
    ] as const;
    for (const original of items) {
      const back = env.fake.row("inventory", original.id)!;
      for (const c of columns) expect([c, back[c]]).toEqual([c, original[c]]);
    }
    expect(env.fake.rows("inventory")).toHaveLength(3);
    expect(await db.syncQueue.count()).toBe(0);
  });

  it("matches ids against every local item, refuses barcodes already taken row by row, and queues a refused row", async () => {
    // "b" is pending here: its import goes behind its queued changes.
    await storeLocally([item("a"), item("hidden", { category: "Phone" })]);
    await storeLocally([item("b")], "pending");
    env.fake.failWhen(
      (r) => r.method === "POST" && JSON.stringify(r.body).includes("Refused"),
      400,
      { message: "new row violates check", code: "23514" },
      5,
    );
    const result = await imported(
      SHOP,
      csv([
        ["hidden", "Hidden renamed", "BC-hidden", 4, "x"],
        ["", "Taken", "bc-a", 1, ""],
        ["", "New one", "N-1", 3, ""],
        ["", "Twice in file", "n-1", 1, ""],
        ["", "No code", "", 1, ""],
        ["", "", "NO-NAME", 1, ""],
        ["", "Refused", "R-1", 1, ""],
        ["b", "B changed", "BC-b", 7, ""],
      ]),
      { categories: ["Part"], chunkSize: 3 },
    );
    expect(result.report.filter((r) => r.status === "refused").map((r) => r.message)).toEqual([
      "Row 3: barcode bc-a is already used by “Item a”.",
      "Row 5: barcode n-1 is already used by “New one”.",
      "Row 6: no barcode.",
      "Row 7: no item name.",
    ]);
    expect(result.message).toBe("Import complete: 2 created, 2 updated, 4 errors.");
    expect(env.fake.row("inventory", "hidden")).toMatchObject({ item_name: "Hidden renamed", category: "Part" });
    const local = await db.inventory.toArray();
    expect(local.find((r) => r.item_name === "New one")).toMatchObject({ _syncStatus: "synced", stock_level: 3 });
    expect(local.find((r) => r.item_name === "Refused")).toMatchObject({ _syncStatus: "pending", _localOnly: true });
    // A known item's level moves by a delta, queued with its pending change.
    expect(local.find((r) => r.id === "b")).toMatchObject({ item_name: "B changed", stock_level: 7, _syncStatus: "pending" });
    const deltas = (await db.syncQueue.toArray()).filter((e) => e.recordId === "b").map((e) => e.payload?.stock_delta);
    expect(deltas).toContain(3);
    await nothingPendingUnqueued();
  });

  it("looks rows up among this shop's items only, and names every item it wrote", async () => {
    await storeLocally([item("a")]);
    await db.inventory.put({ ...item("theirs", { shop_id: "shop-b", barcode: "BC-THEIRS" }), _syncStatus: "synced", _localOnly: false });
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    const result = await imported(
      SHOP,
      csv([
        ["theirs", "Same id, other shop", "bc-theirs", 1, ""],
        ["", "A again", "Bc-A", 1, ""],
        ["a", "A renamed", "BC-a", 2, ""],
      ]),
    );
    expect(result.report.map((r) => [r.row, r.status]).sort()).toEqual([
      [2, "queued"],
      [3, "refused"],
      [4, "queued"],
    ]);
    expect(await db.inventory.get("theirs")).toMatchObject({ shop_id: "shop-b", item_name: "Item theirs" });
    const created = (await db.inventory.toArray()).find((r) => r.item_name === "Same id, other shop")!;
    expect(created).toMatchObject({ shop_id: SHOP, barcode: "bc-theirs" });
    expect(result.changedIds.sort()).toEqual([created.id, "a"].sort());
  });

  it("offline, stores every row with its queue entry and stops whole between rows when cancelled", async () => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    const controller = new AbortController();
    const progress: number[] = [];
    const result = await imported(
      SHOP,
      csv([
        ["", "One", "1", 1, ""],
        ["", "Two", "2", 1, ""],
        ["", "Three", "3", 1, ""],
      ]),
      {
        chunkSize: 1,
        localChunkSize: 1,
        signal: controller.signal,
        onProgress: (done) => {
          progress.push(done);
          if (done === 2) controller.abort();
        },
      },
    );
    expect(progress).toEqual([0, 1, 2]);
    expect(result).toMatchObject({ created: 2, cancelled: true, message: "Import cancelled after 2 of 3 rows: 2 created, 0 updated." });
    expect((await db.inventory.toArray()).map((r) => [r.item_name, r._syncStatus]).sort()).toEqual([
      ["One", "pending"],
      ["Two", "pending"],
    ]);
    expect(env.fake.requests).toHaveLength(0);
    await nothingPendingUnqueued();
  });

  it("online, cancelled while the next batch is already sent, finishes that batch and sends nothing after it", async () => {
    const controller = new AbortController();
    const rows = Array.from({ length: 5 }, (_, i) => ["", `Row ${i + 1}`, `C-${i + 1}`, 1, ""]);
    const result = await imported(SHOP, csv(rows), {
      chunkSize: 2,
      signal: controller.signal,
      onProgress: (done) => done === 2 && controller.abort(),
    });
    expect(result).toMatchObject({ created: 4, cancelled: true, message: "Import cancelled after 4 of 5 rows: 4 created, 0 updated." });
    expect(env.fake.rows("inventory").map((r) => r.item_name)).toEqual(["Row 1", "Row 2", "Row 3", "Row 4"]);
    expect((await db.inventory.toArray()).map((r) => [r.item_name, r._syncStatus]).sort()).toEqual([
      ["Row 1", "synced"],
      ["Row 2", "synced"],
      ["Row 3", "synced"],
      ["Row 4", "synced"],
    ]);
  });

  it("offline, stores new and known items of one batch together, each with its queue entry", async () => {
    await storeLocally([item("a")]);
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    const result = await imported(
      SHOP,
      csv([
        ["", "New one", "N-1", 2, ""],
        ["a", "A renamed", "BC-a", 9, ""],
        ["", "New two", "N-2", 0, ""],
      ]),
    );
    expect(result.message).toBe("Import complete: 2 created, 1 updated.");
    expect(await db.inventory.get("a")).toMatchObject({ item_name: "A renamed", stock_level: 9, _syncStatus: "pending" });
    const queue = await db.syncQueue.toArray();
    expect(
      queue
        .filter((e) => e.operation === "insert")
        .map((e) => e.payload.item_name)
        .sort(),
    ).toEqual(["New one", "New two"]);
    expect(queue.filter((e) => e.recordId === "a").map((e) => e.payload.stock_delta)).toContain(5);
    await nothingPendingUnqueued();
  });

  it("stores every row here, in larger local batches, once the back-end stops answering part-way", async () => {
    // The first request is answered; the second is not, and nothing is sent after it.
    env.fake.failWhen((r) => r.method === "POST" && JSON.stringify(r.body).includes("Row 3"), 502, { message: "Bad gateway" });
    const progress: number[] = [];
    const rows = Array.from({ length: 7 }, (_, i) => ["", `Row ${i + 1}`, `C-${i + 1}`, 1, ""] as const);
    const result = await imported(SHOP, csv(rows.map((r) => [...r])), {
      chunkSize: 2,
      localChunkSize: 3,
      onProgress: (done) => progress.push(done),
    });
    expect(result.message).toBe("Import complete: 7 created, 0 updated.");
    expect(progress).toEqual([0, 2, 4, 7]);
    expect(env.fake.rows("inventory").map((r) => r.item_name)).toEqual(["Row 1", "Row 2"]);
    expect((await db.inventory.toArray()).map((r) => r.item_name).sort()).toEqual(rows.map((r) => r[1]).sort());
    expect(await db.syncQueue.count()).toBe(5);
    await nothingPendingUnqueued();
  });

  const cellFile = (column: string, cell: string) =>
    writeCsv(
      ["item_name", "barcode", "cost_price", "retail_price", "stock_level", "low_stock_threshold"],
      [["Cable", "C-1", ...["cost_price", "retail_price", "stock_level", "low_stock_threshold"].map((c) => (c === column ? cell : "1"))]],
    );
  it.each([
    ["cost_price", "-5", null, "Row 2: cost_price “-5” cannot be below zero."],
    ["retail_price", "−9.99", null, "Row 2: retail_price “−9.99” cannot be below zero."],
    ["low_stock_threshold", "-2", null, "Row 2: low_stock_threshold “-2” cannot be below zero."],
    ["stock_level", "-1", null, "Row 2: stock_level “-1” cannot be below zero."],
    ["cost_price", "£2.50", 2.5, null],
    ["retail_price", "£ 1,299.00", 1299, null],
    ["retail_price", "1,299.00", 1299, null],
    ["retail_price", "12,50", null, "Row 2: retail_price “12,50” is not a number (write it as 12.50)."],
    ["cost_price", "", 0, null],
    ["low_stock_threshold", "", 5, null],
    ["stock_level", "2.5", null, "Row 2: stock_level “2.5” is not a whole number."],
    ["retail_price", "=A2*2", null, "Row 2: retail_price “=A2*2” is a formula: save the sheet with its values and import again."],
    ["cost_price", "abc", null, "Row 2: cost_price “abc” is not a number (write it as 12.50)."],
    ["retail_price", "100000", 100000, null],
    [
      "retail_price",
      "1000000000",
      null,
      "Row 2: retail_price “1000000000” is over £100,000 for one unit: check the cell and import the row again.",
    ],
    [
      "cost_price",
      "100000.01",
      null,
      "Row 2: cost_price “100000.01” is over £100,000 for one unit: check the cell and import the row again.",
    ],
    ["cost_price", "0.005", null, "Row 2: cost_price “0.005” has a fraction of a penny: write it in whole pence, as 0.01."],
    ["retail_price", "0.001", null, "Row 2: retail_price “0.001” has a fraction of a penny: write it in whole pence, as 0.01."],
    ["retail_price", "4.10", 4.1, null],
    ["cost_price", "2.500", 2.5, null],
    ["cost_price", "9".repeat(40) + "x", null, `Row 2: cost_price “${"9".repeat(24)}…” is not a number (write it as 12.50).`],
  ])("reads the %s cell %j", async (column, cell, stored, refusal) => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    const result = await imported(SHOP, cellFile(column, cell));
    const [row] = await db.inventory.toArray();
    if (refusal === null) {
      expect(result).toMatchObject({ created: 1, errors: 0 });
      expect(row[column as keyof typeof row]).toBe(stored);
    } else {
      expect(result).toMatchObject({ created: 0, errors: 1, message: "Import complete: 0 created, 0 updated, 1 errors." });
      expect(result.report).toEqual([{ row: 2, status: "refused", message: refusal }]);
      expect(row).toBeUndefined();
    }
  });

  const rowFile = (cells: Record<string, string>) =>
    writeCsv(
      ["item_name", "barcode", "description", "supplier_sku"],
      [
        ["Case", "G-1", "", ""],
        ...[cells].map((c) => [c.item_name ?? "Cable", c.barcode ?? "C-1", c.description ?? "", c.supplier_sku ?? ""]),
      ],
    );
  it.each([
    ["a blank name", { item_name: "  " }, "Row 3: no item name."],
    ["a name over its bound", { item_name: "n".repeat(201) }, "Row 3: item_name is longer than 200 characters."],
    ["a barcode of a megabyte", { barcode: "7".repeat(1024 * 1024) }, "Row 3: barcode is longer than 128 characters."],
    ["a description over its bound", { description: "d".repeat(5001) }, "Row 3: description is longer than 5000 characters."],
    ["an SKU over its bound", { supplier_sku: "s".repeat(101) }, "Row 3: supplier_sku is longer than 100 characters."],
  ])("refuses a row with %s by name, and stores the rest", async (_name, cells, refusal) => {
    const result = await imported(SHOP, rowFile(cells));
    expect(result).toMatchObject({ created: 1, errors: 1, message: "Import complete: 1 created, 0 updated, 1 errors." });
    expect(result.report.filter((r) => r.status === "refused")).toEqual([{ row: 3, status: "refused", message: refusal }]);
    expect((await db.inventory.toArray()).map((r) => r.item_name)).toEqual(["Case"]);
    expect(env.fake.rows("inventory").map((r) => r.item_name)).toEqual(["Case"]);
  });

  it("names an encoding a spreadsheet may not have meant", async () => {
    const result = await imported(SHOP, "item_name,barcode\nCafé,C-1\n", { encoding: "Windows-1252" });
    expect(result.message).toBe("Import complete: 1 created, 0 updated. The file was read as Windows-1252 text.");
  });

  it.each([
    ["", "CSV file is empty or invalid."],
    ["item_name\n", "CSV file is empty or invalid."],
    ["name,barcode\nCase,1\n", "CSV must have an item_name column."],
  ])("refuses %j", async (text, message) => {
    expect(await importInventoryCsv(SHOP, text)).toEqual({ ok: false, error: message });
  });
});
