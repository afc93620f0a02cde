import "fake-indexeddb/auto";
import { db } from "../data/testing/storage";
import type { StockItem } from "../stock/catalogue";
import { addStock, receiveOrderedStock, removeStock, syncBatchesToCount, type StockContext } from "./stockMovements";

const SHOP = "5e3d0000-0000-4000-8000-000000000099";
const ITEM = "5e3d0000-0000-4000-8000-0000000000e1";
const fmt = (n: number) => `£${n.toFixed(2)}`;
const ctx: StockContext = { shopId: SHOP, staff: { id: "st-1", name: "Alex Morgan", role: "manager" }, formatMoney: fmt };

function item(metadata: Record<string, unknown> = { stock_tracking: "counted" }): StockItem {
  return {
    id: ITEM,
    shop_id: SHOP,
    item_name: "Case",
    barcode: "123",
    category: "Accessories",
    cost_price: 6,
    retail_price: 12,
    stock_level: 5,
    low_stock_threshold: 8,
    supplier_name: "Usual Ltd",
    custom_metadata: metadata,
  };
}

const batch = (id: string, qty: number, cost: number, at: string) => ({
  id,
  shop_id: SHOP,
  inventory_id: ITEM,
  cost_price: cost,
  qty_received: qty,
  qty_remaining: qty,
  received_at: at,
  created_at: at,
  source: "purchase",
  supplier_name: null,
  notes: null,
  _syncStatus: "synced" as const,
  _localOnly: false,
});

async function arrange(row: StockItem) {
  await db.open();
  await Promise.all(db.tables.map((t) => t.clear()));
  await db.inventory.put({ ...row, _syncStatus: "synced", _localOnly: false });
  await db.stockBatches.bulkPut([batch("b-old", 2, 5, "2026-01-01T00:00:00.000Z"), batch("b-new", 3, 7, "2026-02-01T00:00:00.000Z")]);
}

async function state() {
  const stored = (await db.inventory.get(ITEM))!;
  const batches = (await db.stockBatches.where("inventory_id").equals(ITEM).toArray()).sort((a, b) =>
    String(a.received_at).localeCompare(String(b.received_at)),
  );
  const audits = (await db.stockAuditLog.toArray()).sort((a, b) => String(a.reason).localeCompare(String(b.reason)));
  const queue = await db.syncQueue.toArray();
  return { stored, batches, audits, queue };
}

beforeEach(() => {
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe("stock movements on this device (offline)", () => {
  it.each([
    {
      name: "a delivery from a typed supplier, which also clears a dismissal and sets the list price",
      start: item({ stock_tracking: "counted", reorder_dismissed: true, reorder_dismissed_at: "2026-01-05T00:00:00.000Z" }),
      run: (i: StockItem) =>
        addStock(ctx, i, { reason: "Delivery", quantity: "4", batchCost: "10", batchSupplier: " Acme ", newListPrice: "15" }),
      message: "Stock added: Case +4 @ £10.00",
      level: 9,
      cost: 7.89,
      remaining: [2, 3, 4],
      retail: 15,
      audits: [{ previous_stock: 5, new_stock: 9, adjustment: 4, reason: "Delivery (batch @ £10.00 from Acme)", source: "purchase" }],
      metadata: { stock_tracking: "counted" },
    },
    {
      name: "a delivery to an item not counted yet, at the item's cost and supplier, switches counting on",
      start: item({ stock_tracking: "untracked" }),
      run: (i: StockItem) => addStock(ctx, i, { reason: "Count", quantity: "2" }),
      message: "Stock added: Case +2 @ £6.00",
      level: 7,
      cost: 6.14,
      remaining: [2, 3, 2],
      retail: 12,
      audits: [{ previous_stock: 5, new_stock: 7, adjustment: 2, reason: "Count (batch @ £6.00)", source: "purchase" }],
      metadata: { stock_tracking: "counted" },
    },
    {
      name: "a removal takes the oldest batch first, one audit row per batch",
      start: item(),
      run: (i: StockItem) => removeStock(ctx, i, { reason: "Damaged", quantity: 4 }),
      message: "Stock removed: Case -4",
      level: 1,
      cost: 7,
      remaining: [0, 1],
      retail: 12,
      audits: [
        { previous_stock: 5, new_stock: 1, adjustment: -2, reason: "Damaged (batch @ £5.00)", source: "manual", batch_id: "b-old" },
        { previous_stock: 5, new_stock: 1, adjustment: -2, reason: "Damaged (batch @ £7.00)", source: "manual", batch_id: "b-new" },
      ],
      metadata: { stock_tracking: "counted" },
    },
    {
      name: "receiving an ordered item clears its on-order flag",
      start: item({ stock_tracking: "counted", reorder: { on_order: true, ordered_qty: 3 } }),
      run: (i: StockItem) => receiveOrderedStock(ctx, i, { qty: "2.7", batchCost: 9 }),
      message: "Received 2× Case — on-order flag cleared.",
      level: 7,
      cost: 7,
      remaining: [2, 3, 2],
      retail: 12,
      audits: [
        { previous_stock: 5, new_stock: 7, adjustment: 2, reason: "Stock received (was on order) (batch @ £9.00)", source: "purchase" },
      ],
      metadata: { stock_tracking: "counted" },
    },
  ])("$name", async ({ start, run, message, level, cost, remaining, retail, audits, metadata }) => {
    await arrange(start);
    const result = await run(start);
    expect(result).toMatchObject({ ok: true, value: { message, newLevel: level } });
    const s = await state();
    expect(s.stored).toMatchObject({ stock_level: level, cost_price: cost, retail_price: retail, _syncStatus: "pending" });
    expect(s.stored.custom_metadata).toEqual(metadata);
    expect(s.batches.map((b) => b.qty_remaining)).toEqual(remaining);
    expect(s.audits).toMatchObject(audits);
    // The level travels as a delta, and every pending row has its queue entry.
    const deltas = s.queue.filter((e) => e.recordId === ITEM).reduce((sum, e) => sum + (Number(e.payload?.stock_delta) || 0), 0);
    expect(deltas).toBe(level - 5);
    const pending = [s.stored, ...s.batches, ...s.audits].filter((r) => r._syncStatus === "pending").map((r) => r.id);
    expect(pending.every((id) => s.queue.some((e) => e.recordId === id))).toBe(true);
  });

  it.each([
    ["no reason", () => addStock(ctx, item(), { reason: " ", quantity: 2 }), "Please provide a reason for adding stock."],
    ["no quantity", () => addStock(ctx, item(), { reason: "x", quantity: "abc" }), "Enter a quantity before adding stock."],
    ["more than held", () => removeStock(ctx, item(), { reason: "x", quantity: 6 }), "Cannot remove 6 — only 5 in stock."],
    [
      "not an editor",
      () => removeStock({ ...ctx, staff: { role: "staff" } }, item(), { reason: "x", quantity: 1 }),
      "You do not have permission to adjust stock.",
    ],
    [
      "a step failing half-way",
      () =>
        addStock(
          {
            ...ctx,
            formatMoney: () => {
              throw new Error("disk full");
            },
          },
          item(),
          { reason: "x", quantity: 2 },
        ),
      "disk full",
    ],
  ])("refuses %s and writes nothing", async (_label, run, error) => {
    await arrange(item());
    expect(await run()).toEqual({ ok: false, error });
    const s = await state();
    expect(s.stored).toMatchObject({ stock_level: 5, cost_price: 6, _syncStatus: "synced" });
    expect(s.batches.map((b) => b.qty_remaining)).toEqual([2, 3]);
    expect(s.audits).toEqual([]);
    expect(s.queue).toEqual([]);
  });

  it.each([
    ["trims the newest batches of a counted item down to its level", { stock_tracking: "counted" }, 3, [2, 1]],
    ["leaves batches that hold no more than the level", { stock_tracking: "counted" }, 5, [2, 3]],
    ["leaves an item that is not counted alone", { stock_tracking: "untracked" }, 0, [2, 3]],
  ])("the delivery history %s", async (_label, metadata, level, remaining) => {
    const start = { ...item(metadata), stock_level: level };
    await arrange(start);
    // The page's copy may be older than a movement: the stored level decides.
    expect((await syncBatchesToCount(SHOP, start.id)).map((b) => b.qty_remaining)).toEqual(remaining);
    const s = await state();
    expect(s.stored.stock_level).toBe(level);
  });

  it("keeps a new delivery when the page still holds the level from before it", async () => {
    await arrange(item());
    const before = item();
    await addStock(ctx, before, { reason: "Delivery", quantity: 4 });
    expect((await syncBatchesToCount(SHOP, before.id)).map((b) => b.qty_remaining)).toEqual([2, 3, 4]);
  });
});
