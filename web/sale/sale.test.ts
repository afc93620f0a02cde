import "fake-indexeddb/auto";
import { db, DB_NAME, durableDb, HalvorineDatabase } from "../data/testing/storage";
import { makeTradeInLine, type BasketLine } from "./basket";
import type { StockItem } from "../stock/catalogue";
import { NOT_SAVED, completeSale, releaseSaleGuard, type SaleInput } from "./sale";
import { saleInput } from "./testing/saleFixtures";
import { batchCandidates } from "../data/receiptNumbers";

// Ids a case needs to know in advance: each draw takes the next planned one while there are any.
const planned = vi.hoisted(() => [] as string[]);
vi.mock("../shared/ids", async (original) => {
  const ids = await original<typeof import("../shared/ids")>();
  return { ...ids, generateUuid: () => planned.shift() ?? ids.generateUuid() };
});
import { adjustInventoryStockLevel, createStockBatch, recordSaleLineMovement } from "../stock/stockBatches";

const SHOP = "5e3d0000-0000-4000-8000-000000000099";
const ITEM = "5e3d0000-0000-4000-8000-0000000000e1";
const fmt = (n: number) => `£${n.toFixed(2)}`;

function stockLine(price: number, qty = 1, extra: Partial<BasketLine> = {}): BasketLine {
  return {
    id: ITEM,
    name: "Case",
    receipt_name: "Accessories — Case",
    price,
    original_price: price,
    cost_price: 5,
    qty,
    tax_included: true,
    source: "inventory",
    line_discount_type: null,
    line_discount_value: 0,
    category: "Accessories",
    ...extra,
  };
}

function input(basket: BasketLine[], extra: Partial<SaleInput> = {}): SaleInput {
  return saleInput(SHOP, basket, extra);
}

const item: StockItem = {
  id: ITEM,
  shop_id: SHOP,
  item_name: "Case",
  barcode: "123",
  category: "Accessories",
  cost_price: 6,
  retail_price: 12,
  stock_level: 5,
  custom_metadata: { stock_tracking: "counted" },
};

beforeEach(async () => {
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  await db.open();
  await Promise.all(db.tables.map((t) => t.clear()));
  await db.inventory.put({ ...item, _syncStatus: "synced", _localOnly: false });
});
afterEach(() => vi.restoreAllMocks());

async function auditRows() {
  return (await db.stockAuditLog.toArray()).sort((a, b) => String(a.reason).localeCompare(String(b.reason)));
}

describe("completing a sale on this device", () => {
  it("records 2 × 12.00 paid with 30.00 cash, queues it and takes stock batch by batch", async () => {
    await createStockBatch({ shopId: SHOP, inventoryId: ITEM, costPrice: 5, qty: 1 });
    await new Promise((r) => setTimeout(r, 5));
    await createStockBatch({ shopId: SHOP, inventoryId: ITEM, costPrice: 7, qty: 4 });
    const result = await completeSale({ running: false }, input([stockLine(12, 2)], { cashTyped: 30 }), new Map([[ITEM, item]]));
    if (!result.ok) throw new Error(result.error.message);
    await result.value.persisted;
    await result.value.background;
    const [row] = await db.transactions.toArray();
    expect(row).toMatchObject({
      type: "sale",
      total_amount: 24,
      tax_amount: 4,
      subtotal: 24,
      payment_method: "cash",
      payment_details: { cash_received: 30, change_due: 6 },
      _syncStatus: "pending",
      _localOnly: true,
      staff_name: "Alex Morgan",
    });
    expect(row.receipt_number).toBe(result.value.receiptNumber);
    const queued = await db.syncQueue.toArray();
    expect(queued.filter((e) => e.table === "transactions")).toEqual([expect.objectContaining({ operation: "insert", recordId: row.id })]);
    expect(queued.find((e) => e.table === "inventory" && e.operation === "update")?.payload).toMatchObject({ stock_delta: -2 });
    expect(await db.inventory.get(ITEM)).toMatchObject({ stock_level: 3, cost_price: 7 });
    const batches = await db.stockBatches.orderBy("received_at").toArray();
    expect(batches.map((b) => b.qty_remaining)).toEqual([0, 3]);
    // A batch that never reached the back-end is changed behind its queued insert.
    expect(
      queued
        .filter((e) => e.table === "stockBatches")
        .map((e) => e.operation)
        .sort(),
    ).toEqual(["insert", "insert", "update", "update"]);
    expect((await auditRows()).map((a) => [a.reason, a.adjustment])).toEqual([
      ["POS Sale - 1 sold (batch @ £5.00)", -1],
      ["POS Sale - 1 sold (batch @ £7.00)", -1],
    ]);
    expect(result.value.drawer).toBe(true);
  });

  it("records one sale for a double tap", async () => {
    const guard = { running: false };
    const basket = [stockLine(12)];
    const [a, b] = await Promise.all([completeSale(guard, input(basket), new Map()), completeSale(guard, input(basket), new Map())]);
    expect([a.ok, b.ok].sort()).toEqual([false, true]);
    const late = await completeSale(guard, input(basket), new Map());
    expect(late).toMatchObject({ ok: false, error: { code: "ignored" } });
    if (a.ok) await a.value.persisted;
    if (b.ok) await b.value.persisted;
    expect(await db.transactions.count()).toBe(1);
    releaseSaleGuard(guard);
    expect((await completeSale(guard, input(basket), new Map())).ok).toBe(true);
  });

  it.each([
    { name: "no salesperson", extra: { staff: null }, error: "Please select a salesperson first." },
    { name: "empty basket", basket: [], error: "Basket is empty." },
    {
      name: "split off by a penny",
      extra: {
        method: "mixed" as const,
        splitLines: [
          { id: "s1", method: "cash" as const, amount: 5 },
          { id: "s2", method: "card" as const, amount: 6.99 },
        ],
      },
      error: "Split payment must equal £12.00. Entered £11.99",
    },
    { name: "too little cash", extra: { cashTyped: 10 }, error: /less than the amount due/ },
    {
      name: "terminal gateways but none chosen",
      extra: { method: "card" as const, gatewaysConfigured: true },
      error: "Please select a payment terminal.",
    },
    {
      name: "a chosen terminal",
      extra: { method: "card" as const, gatewaysConfigured: true, terminalGatewayId: "gw" },
      error: /no card payment was taken/,
    },
  ])("refuses and writes nothing: $name", async ({ extra, basket, error }) => {
    const result = await completeSale({ running: false }, input(basket ?? [stockLine(12)], extra as Partial<SaleInput>), new Map());
    expect(result.ok).toBe(false);
    if (!result.ok) expect(result.error).toMatchObject({ code: "refused", message: expect.stringMatching(error as string | RegExp) });
    expect(await db.transactions.count()).toBe(0);
  });

  it("takes the next free receipt number when another sale of the shop holds the first, for the row and its queued insert alike", async () => {
    // The first ids drawn are known, and the first choice of each is held by an older sale.
    const known = Array.from(
      { length: 40 },
      (_, i) => `a${String(i).padStart(3, "0")}b${String(i).padStart(3, "0")}-cccc-4ddd-8eee-ffff00000000`,
    );
    const firsts = batchCandidates(SHOP, known).map((c) => c[0]);
    planned.push(...known);
    await db.transactions.bulkPut(
      firsts.map((n, i) => ({ id: `older-${i}`, shop_id: SHOP, receipt_number: n, _syncStatus: "synced", _localOnly: false })),
    );
    const result = await completeSale({ running: false }, input([stockLine(12)]), new Map());
    if (!result.ok) throw new Error(result.error.message);
    const row = (await db.transactions.toArray()).find((r) => !String(r.id).startsWith("older-"))!;
    const second = batchCandidates(SHOP, [row.id])[0][1];
    expect(known).toContain(row.id);
    expect(row.receipt_number).toBe(second);
    expect(result.value.receiptNumber).toBe(second);
    const queued = await db.syncQueue.where("recordId").equals(row.id).toArray();
    expect(queued).toHaveLength(1);
    expect(queued[0]).toMatchObject({ operation: "insert", payload: { receipt_number: second } });
    planned.length = 0;
  });

  it("records a trade-in of 50.00 against 30.00 paid out by card", async () => {
    const trade = makeTradeInLine({ description: "iPhone 11", note: "cracked", amount: 50, now: 1 });
    const result = await completeSale({ running: false }, input([stockLine(30), trade], { method: "card" }), new Map());
    if (!result.ok) throw new Error(result.error.message);
    await result.value.persisted;
    const [row] = await db.transactions.toArray();
    expect(row).toMatchObject({ total_amount: -20, payment_details: { trade_in: true, payout_method: "card", customer_payout: 20 } });
    expect(row.notes).toBe("Trade-in | Paid to customer £20.00 via Card | iPhone 11 — cracked — £50.00");
    expect(result.value.toast).toMatch(/^Paid £20.00 to customer\./);
  });

  it("stores split payments and discounted stock lines by their item", async () => {
    const line = stockLine(12, 1, { id: `${ITEM}-1700000000000`, line_discount_type: "fixed", line_discount_value: 2 });
    const splits = [
      { id: "s1", method: "cash" as const, amount: 4 },
      { id: "s2", method: "card" as const, amount: 6 },
    ];
    const result = await completeSale({ running: false }, input([line], { method: "mixed", splitLines: splits }), new Map([[ITEM, item]]));
    if (!result.ok) throw new Error(result.error.message);
    await result.value.background;
    const [row] = await db.transactions.toArray();
    expect(row.payment_details).toEqual({
      cash_amount: 4,
      card_amount: 6,
      splits: [
        { method: "cash", amount: 4 },
        { method: "card", amount: 6 },
      ],
    });
    expect(await db.inventory.get(ITEM)).toMatchObject({ stock_level: 4 });
  });
});

describe("repair payments", () => {
  const REPAIR_A = "5e3d0000-0000-4000-8000-0000000000a1";
  const REPAIR_B = "5e3d0000-0000-4000-8000-0000000000a2";
  const balance = (repairId: string, price: number, extra: Partial<BasketLine> = {}): BasketLine => ({
    id: `repair-${repairId}`,
    name: `Repair balance ${repairId.slice(-2)}`,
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
    ...extra,
  });

  async function stored(basket: BasketLine[], extra: Partial<SaleInput> = {}) {
    const result = await completeSale({ running: false }, input(basket, extra), new Map());
    if (!result.ok) throw new Error(result.error.message);
    await result.value.persisted;
    const rows = await db.transactions.toArray();
    const byId = new Map(rows.map((r) => [r.id, r]));
    return { sale: result.value, rows: result.value.transactionIds.map((id) => byId.get(id) as Record<string, unknown>) };
  }

  it.each([
    {
      name: "two balances of 60.00 and 40.00 with 10.00 off the order share the discount 6 : 4",
      basket: [balance(REPAIR_A, 60), balance(REPAIR_B, 40)],
      order: { orderDiscountType: "fixed" as const, orderDiscountValue: 10 },
      expected: [
        { repair_id: REPAIR_A, subtotal: 60, total_amount: 54, tax_amount: 9, discount_amount: 6 },
        { repair_id: REPAIR_B, subtotal: 40, total_amount: 36, tax_amount: 6, discount_amount: 4 },
      ],
    },
    {
      name: "two balances taken to nothing share the discount evenly",
      basket: [
        balance(REPAIR_A, 50, { line_discount_type: "percent", line_discount_value: 100 }),
        balance(REPAIR_B, 30, { line_discount_type: "percent", line_discount_value: 100 }),
      ],
      order: {},
      expected: [
        { repair_id: REPAIR_A, subtotal: 50, total_amount: 0, discount_amount: 40 },
        { repair_id: REPAIR_B, subtotal: 30, total_amount: 0, discount_amount: 40 },
      ],
    },
  ])("records one repair payment per repair: $name", async ({ basket, order, expected }) => {
    const { sale, rows } = await stored(basket, order);
    expect(rows).toHaveLength(2);
    rows.forEach((row, i) => {
      expect(row).toMatchObject({
        type: "repair_payment",
        tax_rate: 20,
        payment_method: "cash",
        staff_name: "Alex Morgan",
        ...expected[i],
      });
      expect(row.items).toEqual([expect.objectContaining({ repair_id: expected[i].repair_id })]);
    });
    expect(new Set(rows.map((r) => r.receipt_number)).size).toBe(2);
    // The receipt is the whole sale under the first row's number.
    expect(sale.receiptNumber).toBe(rows[0].receipt_number);
    expect(sale.row).toMatchObject({ receipt_number: rows[0].receipt_number, id: rows[0].id });
    expect(sale.row.items).toHaveLength(2);
    expect(sale.repairIds).toEqual([REPAIR_A, REPAIR_B]);
    expect((await db.syncQueue.toArray()).filter((e) => e.table === "transactions")).toHaveLength(2);
  });

  it.each([
    { name: "a repair balance and a product", basket: [balance(REPAIR_A, 40), stockLine(12)], type: "sale", repairId: REPAIR_A },
    { name: "one repair's balance", basket: [balance(REPAIR_A, 40)], type: "repair_payment", repairId: REPAIR_A },
    {
      name: "an older deposit line keyed by its repair",
      basket: [balance(REPAIR_A, 20, { id: `deposit-${REPAIR_B}-1`, repair_id: null })],
      type: "repair_payment",
      repairId: REPAIR_B,
    },
    {
      name: "two repairs and a product, the till opened for the second",
      basket: [balance(REPAIR_A, 40), balance(REPAIR_B, 10), stockLine(12)],
      linked: REPAIR_B,
      type: "sale",
      repairId: REPAIR_B,
    },
    {
      name: "two repairs and a product, no linked repair",
      basket: [balance(REPAIR_A, 40), balance(REPAIR_B, 10), stockLine(12)],
      type: "sale",
      repairId: null,
    },
  ])("records one row for $name", async ({ basket, linked, type, repairId }) => {
    const { rows } = await stored(basket, { linkedRepairId: linked ?? null });
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({ type, repair_id: repairId, total_amount: basket.reduce((s, l) => s + l.price, 0) });
  });
});

describe("stock movements", () => {
  const ctx = { shopId: SHOP, formatMoney: fmt };

  it("takes 2 at £5 then 2 at £7 for four sold and leaves the cost at 7.00", async () => {
    await createStockBatch({ shopId: SHOP, inventoryId: ITEM, costPrice: 5, qty: 2 });
    await new Promise((r) => setTimeout(r, 5));
    await createStockBatch({ shopId: SHOP, inventoryId: ITEM, costPrice: 7, qty: 3 });
    await recordSaleLineMovement(ctx, item, 4);
    expect(await db.inventory.get(ITEM)).toMatchObject({ stock_level: 1, cost_price: 7 });
    expect((await auditRows()).map((a) => a.reason)).toEqual(["POS Sale - 2 sold (batch @ £5.00)", "POS Sale - 2 sold (batch @ £7.00)"]);
  });

  it("floors the level at 0 on a shortfall and keeps the cost when no batch remains", async () => {
    await createStockBatch({ shopId: SHOP, inventoryId: ITEM, costPrice: 5, qty: 1 });
    await db.inventory.update(ITEM, { stock_level: 2 });
    await recordSaleLineMovement(ctx, { ...item, stock_level: 2 }, 4);
    expect(await db.inventory.get(ITEM)).toMatchObject({ stock_level: 0, cost_price: 6 });
    expect((await auditRows()).map((a) => [a.reason, a.previous_stock, a.new_stock])).toEqual([
      ["POS Sale - 1 sold (batch @ £5.00)", 2, 0],
    ]);
    expect(await adjustInventoryStockLevel(SHOP, ITEM, 0, -3)).toBe(0);
  });

  it("writes one plain audit row for an item without batches", async () => {
    await recordSaleLineMovement(ctx, item, 2);
    expect((await auditRows()).map((a) => a.reason)).toEqual(["POS Sale - 2 sold"]);
    expect(await db.inventory.get(ITEM)).toMatchObject({ stock_level: 3, cost_price: 6 });
  });

  it("a sale and the stock it owes are on this device together once the write settles", async () => {
    await createStockBatch({ shopId: SHOP, inventoryId: ITEM, costPrice: 5, qty: 5 });
    await db.syncQueue.clear();
    const result = await completeSale({ running: false }, input([stockLine(12, 2)]), new Map([[ITEM, item]]));
    if (!result.ok) throw new Error(result.error.message);
    await result.value.persisted;
    // The page goes away here: what another start of the page finds is the whole sale.
    const after = new HalvorineDatabase(DB_NAME);
    const queued = (await after.syncQueue.toArray())
      .map((e) => [e.table, e.operation, e.payload.stock_delta ?? e.payload.qty_delta ?? null])
      .sort();
    expect(queued).toEqual([
      ["inventory", "update", -2],
      ["stockAuditLog", "insert", null],
      ["stockBatches", "update", -2],
      ["transactions", "insert", null],
    ]);
    expect(await after.inventory.get(ITEM)).toMatchObject({ stock_level: 3, _syncStatus: "pending" });
    expect(await after.stockAuditLog.toArray()).toEqual([
      expect.objectContaining({ reason: "POS Sale - 2 sold (batch @ £5.00)", _syncStatus: "pending" }),
    ]);
    after.close();
  });

  it("stores neither the sale nor any movement when the movement cannot be stored", async () => {
    // The sale is written through the database's durable connection.
    const tables = Object.getPrototypeOf(durableDb().stockAuditLog);
    const put = tables.put as (...args: unknown[]) => unknown;
    vi.spyOn(tables, "put").mockImplementation(function (this: { name: string }, ...args: unknown[]) {
      return this.name === "stockAuditLog" ? Promise.reject(new Error("QuotaExceededError")) : put.apply(this, args);
    });
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const result = await completeSale({ running: false }, input([stockLine(12, 1)]), new Map([[ITEM, item]]));
    expect(result).toEqual({ ok: false, error: { code: "not_saved", message: NOT_SAVED } });
    expect(await db.transactions.count()).toBe(0);
    expect(await db.syncQueue.count()).toBe(0);
    expect(await db.inventory.get(ITEM)).toMatchObject({ stock_level: 5, _syncStatus: "synced" });
  });

  it("takes a unit once when a later step of the movement fails: 1 sold of 10 leaves 9", async () => {
    await db.inventory.update(ITEM, { stock_level: 10 });
    await createStockBatch({ shopId: SHOP, inventoryId: ITEM, costPrice: 5, qty: 10 });
    const put = Object.getPrototypeOf(db.stockAuditLog).put as (...args: unknown[]) => unknown;
    let refused = false;
    vi.spyOn(Object.getPrototypeOf(db.stockAuditLog), "put").mockImplementation(function (this: { name: string }, ...args: unknown[]) {
      // The batch's audit row, written after the level moved, is refused once.
      if (this.name === "stockAuditLog" && !refused) {
        refused = true;
        return Promise.reject(new Error("audit row refused"));
      }
      return put.apply(this, args);
    });
    await recordSaleLineMovement(ctx, { ...item, stock_level: 10 }, 1);
    expect(await db.inventory.get(ITEM)).toMatchObject({ stock_level: 9 });
    const delta = (await db.syncQueue.toArray()).find((e) => e.table === "inventory")?.payload.stock_delta;
    expect(delta).toBe(-1);
    expect((await auditRows()).map((a) => [a.reason, a.previous_stock, a.new_stock])).toEqual([["POS Sale - 1 sold", 10, 9]]);
  });
});
