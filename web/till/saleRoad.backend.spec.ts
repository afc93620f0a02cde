import "fake-indexeddb/auto";
import { inject } from "vitest";
import { db, generateUuid, supabase, pushSyncQueue, pullTablesFromServer } from "../data/testing/storage";
import type { BasketLine } from "../sale/basket";
import type { StockItem } from "../stock/catalogue";
import { completeSale, type SaleInput } from "../sale/sale";

const fixture = inject("tillBackend");
const SHOP = fixture.shopId;
const fmt = (n: number) => `£${n.toFixed(2)}`;
let online = true;

async function rows(table: string, column: string, value: string): Promise<Record<string, unknown>[]> {
  const { data, error } = await supabase.from(table).select("*").eq(column, value);
  if (error) throw new Error(error.message);
  return (data ?? []) as Record<string, unknown>[];
}

/** A counted item on the back-end with batches 2 at £5 (older) and 3 at £7, pulled to this device. */
async function seedItem(stock = 5): Promise<StockItem> {
  const id = generateUuid();
  const item = {
    id,
    shop_id: SHOP,
    item_name: `Cable ${id.slice(0, 4)}`,
    barcode: id.slice(0, 8),
    category: "Accessories",
    cost_price: 6,
    retail_price: 12,
    stock_level: stock,
    custom_metadata: { stock_tracking: "counted" },
  };
  expect((await supabase.from("inventory").insert(item)).error).toBeNull();
  const batch = (cost: number, qty: number, daysAgo: number) => {
    const at = new Date(Date.now() - daysAgo * 86_400_000).toISOString();
    return {
      id: generateUuid(),
      shop_id: SHOP,
      inventory_id: id,
      cost_price: cost,
      qty_received: qty,
      qty_remaining: qty,
      received_at: at,
      created_at: at,
    };
  };
  expect((await supabase.from("stock_batches").insert([batch(5, 2, 20), batch(7, 3, 10)])).error).toBeNull();
  await db.syncMeta.clear();
  await pullTablesFromServer(SHOP, "inventory");
  await pullTablesFromServer(SHOP, "stockBatches");
  return item as StockItem;
}

function sale(item: StockItem, qty: number, extra: Partial<SaleInput> = {}): SaleInput {
  const line: BasketLine = {
    id: item.id,
    name: item.item_name,
    price: 12,
    original_price: 12,
    cost_price: 6,
    qty,
    tax_included: true,
    source: "inventory",
    line_discount_type: null,
    line_discount_value: 0,
    barcode: item.barcode,
    category: "Accessories",
  };
  return {
    shopId: SHOP,
    staff: { id: "staff-1", name: "Alex Morgan" },
    basket: [line],
    orderDiscountType: null,
    orderDiscountValue: 0,
    promo: null,
    vatRate: 20,
    method: "cash",
    splitLines: [],
    cashTyped: null,
    gatewaysConfigured: false,
    terminalGatewayId: null,
    drawerSwitches: undefined,
    formatMoney: fmt,
    ...extra,
  };
}

async function sell(item: StockItem, qty: number, extra: Partial<SaleInput> = {}) {
  const local = (await db.inventory.get(item.id)) as StockItem;
  const result = await completeSale({ running: false }, sale(item, qty, extra), new Map([[item.id, local]]));
  if (!result.ok) throw new Error(result.error.message);
  await result.value.persisted;
  await result.value.background;
  return result.value;
}

async function backendState(item: StockItem) {
  const [inv] = await rows("inventory", "id", item.id);
  const batches = (await rows("stock_batches", "inventory_id", item.id)).sort((a, b) =>
    String(a.received_at).localeCompare(String(b.received_at)),
  );
  const audits = await rows("stock_audit_log", "inventory_id", item.id);
  return { level: inv.stock_level, remaining: batches.map((b) => b.qty_remaining), audits: audits.map((a) => a.reason).sort() };
}

beforeAll(async () => {
  const { error } = await supabase.auth.signInWithPassword({ email: fixture.email, password: fixture.password });
  if (error) throw new Error(error.message);
});
beforeEach(async () => {
  online = true;
  vi.spyOn(navigator, "onLine", "get").mockImplementation(() => online);
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  await Promise.all(db.tables.map((t) => t.clear()));
});
afterEach(() => vi.restoreAllMocks());

describe("the sale road against the local back-end", () => {
  it("online: the sale is pushed and stock leaves the oldest batch first", async () => {
    const item = await seedItem();
    const done = await sell(item, 3, {
      method: "mixed",
      splitLines: [
        { id: "a", method: "cash", amount: 20 },
        { id: "b", method: "card", amount: 16 },
      ],
    });
    expect(await db.inventory.get(item.id)).toMatchObject({ stock_level: 2, cost_price: 7 });
    await pushSyncQueue(SHOP);
    const [tx] = await rows("transactions", "id", done.transactionIds[0]);
    expect(tx).toMatchObject({ receipt_number: done.receiptNumber, type: "sale", payment_method: "mixed", staff_name: "Alex Morgan" });
    expect(Number(tx.total_amount)).toBe(36);
    expect(tx.payment_details).toMatchObject({ cash_amount: 20, card_amount: 16 });
    expect(await backendState(item)).toEqual({
      level: 2,
      remaining: [0, 2],
      audits: ["POS Sale - 1 sold (batch @ £7.00)", "POS Sale - 2 sold (batch @ £5.00)"],
    });
    expect(await db.transactions.get(done.transactionIds[0])).toMatchObject({ _syncStatus: "synced" });
    expect(await db.syncQueue.count()).toBe(0);
  });

  it("offline: the sale and its stock changes wait in the queue and land once pushed", async () => {
    const item = await seedItem();
    online = false;
    const done = await sell(item, 3);
    expect(await db.inventory.get(item.id)).toMatchObject({ stock_level: 2 });
    const queued = await db.syncQueue.toArray();
    expect(queued.find((e) => e.table === "transactions")).toMatchObject({ operation: "insert", recordId: done.transactionIds[0] });
    expect(queued.find((e) => e.table === "inventory")?.payload).toMatchObject({ stock_delta: -3 });
    expect(
      queued
        .filter((e) => e.table === "stockBatches")
        .map((e) => Number(e.payload.qty_delta))
        .sort((a, b) => a - b),
    ).toEqual([-2, -1]);
    expect(await rows("transactions", "id", done.transactionIds[0])).toEqual([]);
    expect((await backendState(item)).level).toBe(5);
    online = true;
    await pushSyncQueue(SHOP);
    expect(await rows("transactions", "id", done.transactionIds[0])).toHaveLength(1);
    expect(await backendState(item)).toEqual({
      level: 2,
      remaining: [0, 2],
      audits: ["POS Sale - 1 sold (batch @ £7.00)", "POS Sale - 2 sold (batch @ £5.00)"],
    });
  });

  it("a page that goes away as the receipt shows leaves the sale and its stock to land once pushed", async () => {
    const item = await seedItem();
    const local = (await db.inventory.get(item.id)) as StockItem;
    const result = await completeSale({ running: false }, sale(item, 3), new Map([[item.id, local]]));
    if (!result.ok) throw new Error(result.error.message);
    await result.value.persisted;
    // The page is gone: nothing after the local write runs against this database.
    db.close();
    await result.value.background;
    await db.open();
    await pushSyncQueue(SHOP);
    expect(await rows("transactions", "id", result.value.transactionIds[0])).toHaveLength(1);
    expect(await backendState(item)).toEqual({
      level: 2,
      remaining: [0, 2],
      audits: ["POS Sale - 1 sold (batch @ £7.00)", "POS Sale - 2 sold (batch @ £5.00)"],
    });
    expect(await db.syncQueue.count()).toBe(0);
  });

  it.each([true, false])("selling more than is left stops at 0 on both sides (online: %s)", async (isOnline) => {
    const item = await seedItem(2);
    online = isOnline;
    await sell(item, 7);
    online = true;
    await pushSyncQueue(SHOP);
    expect((await db.inventory.get(item.id))?.stock_level).toBe(0);
    expect((await backendState(item)).level).toBe(0);
  });

  it("a basket paying two repairs lands as two repair payments, each under its repair and its own receipt", async () => {
    const repairs = [generateUuid(), generateUuid()];
    for (const id of repairs) {
      expect(
        (await supabase.from("repairs").insert({ id, shop_id: SHOP, ticket_number: `TKT-${id.slice(0, 6)}`, status: "ready" })).error,
      ).toBeNull();
    }
    const balance = (repairId: string, price: number): BasketLine => ({
      id: `repair-${repairId}`,
      name: "Repair balance",
      price,
      original_price: price,
      cost_price: 0,
      qty: 1,
      tax_included: true,
      source: "service",
      line_discount_type: null,
      line_discount_value: 0,
      category: "Repairs",
      repair_id: repairId,
    });
    const item = { id: "unused" } as StockItem;
    const basket = [balance(repairs[0], 45), balance(repairs[1], 30)];
    const done = await sell(item, 1, { basket, method: "card" });
    await pushSyncQueue(SHOP);
    const landed = await Promise.all(done.transactionIds.map(async (id) => (await rows("transactions", "id", id))[0]));
    expect(landed.map((tx) => [tx.type, tx.repair_id, Number(tx.total_amount)])).toEqual([
      ["repair_payment", repairs[0], 45],
      ["repair_payment", repairs[1], 30],
    ]);
    expect(landed[0].receipt_number).toBe(done.receiptNumber);
    expect(landed[1].receipt_number).not.toBe(done.receiptNumber);
    expect(await db.syncQueue.count()).toBe(0);
  });

  it("a batch received on this device and not yet pushed is changed after its insert lands", async () => {
    const item = await seedItem(0);
    await supabase.from("stock_batches").delete().eq("inventory_id", item.id);
    await db.stockBatches.clear();
    const { createStockBatch } = await import("../stock/stockBatches");
    await createStockBatch({ shopId: SHOP, inventoryId: item.id, costPrice: 4, qty: 3 });
    await db.inventory.update(item.id, { stock_level: 3 });
    await sell(item, 1);
    await pushSyncQueue(SHOP);
    expect((await backendState(item)).remaining).toEqual([2]);
  });
});
