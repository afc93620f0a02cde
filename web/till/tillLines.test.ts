import "fake-indexeddb/auto";
import { db, durableDb, seedTable } from "../data/testing/storage";
import { afterSaleTransactionDeletedForOrders } from "../transactions/saleOrders";
import { getOrderRequests } from "../orders/orderRequests";
import { computeBasketTotals, fixedServiceLine, type BasketLine } from "../sale/basket";
import { receiptChoiceForSale } from "./pendingReceipt";
import { saleInput } from "../sale/testing/saleFixtures";
import { recordAfterSale, removeRepairPart } from "../sale/afterSaleRecords";
import { allocateOrderDeposit, canOrderLine, newSupplierOrderFromBasket, orderBalanceLine } from "../sale/orderBasket";
import { partLeavingBasket, repairBalanceLines, repairDepositLines, type RepairLayout, type TillRepair } from "./repairBasket";
import { completeSale, type SaleInput } from "../sale/sale";
import { processRefund } from "../transactions/refundWrites";
import type { StoredTransaction } from "../transactions/transactionLoading";
import type { StockItem } from "../stock/catalogue";

const SHOP = "5e3d0000-0000-4000-8000-000000000077";
const REPAIR = "7a11e000-0000-4000-8000-000000000001";
const line = (id: string, price: number, extra: Partial<BasketLine> = {}) => fixedServiceLine(id, id, price, extra);

async function sell(basket: BasketLine[], extra: Partial<SaleInput> = {}) {
  const result = await completeSale({ running: false }, saleInput(SHOP, basket, { method: "card", ...extra }), new Map());
  if (!result.ok) throw new Error(result.error.message);
  const outcome = await recordAfterSale(SHOP, basket, result.value);
  return { sale: result.value, outcome };
}

const repair = (extra: Partial<TillRepair> = {}): TillRepair => ({
  id: REPAIR,
  shop_id: SHOP,
  ticket_number: "TKT-0042",
  device_make: "Apple",
  device_model: "iPhone 12",
  quoted_price: 80,
  amount_paid: 0,
  deposit_amount: 0,
  ...extra,
});

const part = (price: number, kind: "repair" | "accessory", name: string = kind) => ({
  inventory_id: `pos:${name}`,
  name,
  qty: 1,
  price,
  list_price: null,
  category: kind === "repair" ? "Repair" : "Accessories",
  item_kind: kind,
});

beforeEach(async () => {
  // This device is offline: the sales stay queued here.
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  localStorage.clear();
  await Promise.all(db.tables.map((t) => t.clear()));
});
afterEach(() => vi.restoreAllMocks());

describe("a repair's balance as basket lines", () => {
  const ctx = (layout: RepairLayout, txs: Record<string, unknown>[] = []) => ({
    layout,
    category: "Repair",
    txs,
    stock: new Map(),
    now: 1,
    random: () => "abcde",
  });
  const paid = (amount: number) => [{ id: "t1", type: "repair_payment", items: [{ id: "d", repair_id: REPAIR, line_total: amount }] }];
  const shape = (lines: BasketLine[]) => lines.map((l) => [l.name, l.price, l.line_role ?? null, l.display_amount ?? null]);

  it.each([
    {
      name: "no items: one job line of the balance",
      repair: repair(),
      layout: "grouped_breakdown" as const,
      txs: paid(30),
      lines: [["Repair: Apple iPhone 12 (0042)", 50, "repair_job", null]],
    },
    {
      name: "job, components and accessory exceed the balance: one balance line",
      repair: repair({ repair_items: [part(50, "repair", "Screen"), part(10, "accessory", "Case")] }),
      layout: "grouped_breakdown" as const,
      txs: [],
      lines: [["Repair balance: Apple iPhone 12 (0042)", 60, "repair_labour", null]],
    },
    {
      name: "job total only: the job line and the parts by name",
      repair: repair({ quoted_price: 50, repair_items: [part(50, "repair", "Screen")] }),
      layout: "grouped_total" as const,
      txs: [],
      lines: [
        ["Repair: Apple iPhone 12 (0042)", 50, "repair_job", null],
        ["Screen", 0, "repair_component", null],
      ],
    },
    {
      name: "itemised, part paid: the paid part is left out and the rest charged",
      repair: repair({ quoted_price: 0, repair_items: [part(30, "repair", "Battery"), part(40, "repair", "Screen")] }),
      layout: "itemized" as const,
      txs: paid(50),
      lines: [["Screen", 20, null, null]],
    },
  ])("$name", ({ repair: r, layout, txs, lines }) => {
    const out = repairBalanceLines(r, [], ctx(layout, txs));
    expect(out.status).toBe("added");
    expect(shape(out.lines)).toEqual(lines);
    expect(out.lines.every((l) => l.repair_id === REPAIR)).toBe(true);
  });

  it("adds nothing for a repair paid in full or already in the basket", () => {
    expect(repairBalanceLines(repair(), [], ctx("grouped_breakdown", paid(80))).status).toBe("zero_balance");
    const inBasket = [line(`deposit-${REPAIR}-1-0`, 10)];
    expect(repairBalanceLines(repair(), inBasket, ctx("grouped_breakdown")).status).toBe("skipped");
  });

  it("splits a deposit over three repairs in whole pence, the odd penny last", () => {
    const repairs = ["a", "b", "c"].map((id) => repair({ id, ticket_number: `TKT-${id}` }));
    const lines = repairDepositLines(repairs, 10, [], 5);
    expect(lines.map((l) => [l.id, l.name, l.price])).toEqual([
      ["deposit-a-5-0", "Deposit for Repair #a", 3.33],
      ["deposit-b-5-1", "Deposit for Repair #b", 3.33],
      ["deposit-c-5-2", "Deposit for Repair #c", 3.34],
    ]);
    expect(repairDepositLines(repairs, 10, lines, 6)).toEqual([]);
  });
});

describe("a repair's part taken out of the basket", () => {
  it("leaves the repair only when its line goes, not when one of several is taken off", async () => {
    await seedTable("repairs").put({
      ...repair({ repair_items: [part(50, "repair", "Screen"), part(10, "accessory", "Case")] }),
      _syncStatus: "synced",
    });
    const screen = line("screen-1", 50, { repair_id: REPAIR, repair_inventory_id: "pos:Screen", qty: 2 });
    const basket = [screen, line("cable", 12)];
    expect(partLeavingBasket(basket, { type: "qty", id: "screen-1", delta: -1 })).toBeNull();
    expect(partLeavingBasket(basket, { type: "remove", id: "cable" })).toBeNull();
    const leaving = partLeavingBasket(basket, { type: "qty", id: "screen-1", delta: -2 });
    expect(leaving).toEqual({ repairId: REPAIR, key: "pos:Screen" });
    expect(await removeRepairPart(leaving!.repairId, leaving!.key)).toBe(true);
    const stored = (await db.repairs.get(REPAIR)) as { repair_items: { name: string }[]; _syncStatus: string };
    expect([stored.repair_items.map((i) => i.name), stored._syncStatus]).toEqual([["Case"], "pending"]);
  });
});

describe("a repair paid by a deposit, then its balance, at the till", () => {
  it("lands each payment on the repair's amount paid, and the deposit on its deposit", async () => {
    await seedTable("repairs").put({ ...repair(), _syncStatus: "synced" });
    const deposit = await sell(repairDepositLines([repair()], 30, []));
    expect(deposit.sale.rows[0]).toMatchObject({ type: "repair_payment", repair_id: REPAIR, total_amount: 30 });
    expect(await db.repairs.get(REPAIR)).toMatchObject({ amount_paid: 30, deposit_amount: 30, _syncStatus: "pending" });

    const txs = await db.transactions.toArray();
    const stored = (await db.repairs.get(REPAIR))!;
    const balance = repairBalanceLines(stored, [], { layout: "grouped_breakdown", category: "Repair", txs, stock: new Map() });
    expect(balance.lines.map((l) => l.price)).toEqual([50]);
    await sell(balance.lines);
    expect(await db.repairs.get(REPAIR)).toMatchObject({ amount_paid: 80, deposit_amount: 30 });
    const after = repairBalanceLines((await db.repairs.get(REPAIR))!, [], {
      layout: "grouped_breakdown",
      category: "Repair",
      txs: await db.transactions.toArray(),
      stock: new Map(),
    });
    expect(after.status).toBe("zero_balance");
  });
});

describe("a ticket's stock part sold at the till and refunded", () => {
  const SCREEN = "5c4ee000-0000-4000-8000-000000000009";
  const screen = { id: SCREEN, shop_id: SHOP, item_name: "Screen", stock_level: 5, cost_price: 20, retail_price: 50 };
  const stockPart = { inventory_id: SCREEN, name: "Screen", qty: 1, price: 50, list_price: null, category: "Repair", item_kind: "repair" };

  it.each(["itemized", "grouped_total"] as const)(
    "%s: the sale takes the unit from the item, a refund of its line puts it back",
    async (layout) => {
      await seedTable("inventory").put({ ...screen, _syncStatus: "synced" });
      const r = repair({ quoted_price: 50, repair_items: [stockPart] });
      await seedTable("repairs").put({ ...r, _syncStatus: "synced" });
      // Only the columns the balance lines read of a stock item.
      const stock = new Map([[SCREEN, screen as unknown as StockItem]]);
      const { lines } = repairBalanceLines(r, [], { layout, category: "Repair", txs: [], stock });
      const sold = await completeSale({ running: false }, saleInput(SHOP, lines, { method: "card" }), stock);
      if (!sold.ok) throw new Error(sold.error.message);
      expect(await db.inventory.get(SCREEN)).toMatchObject({ stock_level: 4 });

      const tx = sold.value.rows[0] as StoredTransaction;
      const partLine = tx.items!.find((l) => l.inventory_id === SCREEN)!;
      const refundable = tx.items!.filter((l) => (l.line_total ?? 0) > 0);
      const refunded = await processRefund({
        originalTx: tx,
        shopId: SHOP,
        items: refundable.map((item) => ({ item, qty: 1 })),
        reason: "Changed mind",
        paymentMethod: "card",
      });
      expect(refunded.success).toBe(true);
      // Itemised, the part is a line of its own and comes back; in a job total it went into the device with the job.
      expect(await db.inventory.get(SCREEN)).toMatchObject({ stock_level: refundable.includes(partLine) ? 5 : 4 });
      expect(await db.inventory.count()).toBe(1);
      const moved = (await db.syncQueue.toArray()).filter((q) => q.table === "inventory").map((q) => q.recordId);
      expect(new Set(moved)).toEqual(new Set([SCREEN]));
    },
  );
});

describe("supplier orders at the till", () => {
  it.each([
    { payNow: "30", deposit: 30, balance: 70, status: "open" },
    { payNow: "", deposit: 100, balance: 0, status: "settled" },
    { payNow: "0", deposit: 0, balance: 100, status: "open" },
    { payNow: "250", deposit: 100, balance: 0, status: "settled" },
    { payNow: "abc", deposit: 0, balance: 100, status: "open" },
  ])("pay now $payNow: deposit $deposit, balance $balance", ({ payNow, deposit, balance, status }) => {
    const order = newSupplierOrderFromBasket([line("phone", 100, { to_order: true, name: " Pixel 9 " }), line("cable", 12)], payNow);
    expect(order).toMatchObject({
      lines: [{ name: "Pixel 9", qty: 1, full_total: 100 }],
      order_total: 100,
      deposit_paid: deposit,
      balance_due: balance,
      status,
    });
  });

  it.each([
    ["a product", true, line("cable", 12, { source: "inventory" })],
    ["a trade-in", false, line("trade-in-1", -20, { line_kind: "trade_in" })],
    ["an order's balance", false, line("order-balance-x", 70, { balance_of_transaction_id: "x" })],
    ["a repair's deposit", false, line(`deposit-${REPAIR}-1-0`, 20, { repair_id: REPAIR })],
  ])("%s can be ordered in: %s", (_name, orderable, l) => {
    expect(canOrderLine(l)).toBe(orderable);
  });

  it("shares a deposit over the ordered lines so that the shares add up to it", () => {
    const shares = allocateOrderDeposit(
      [
        { id: "a", lineTotal: 10, toOrder: true },
        { id: "x", lineTotal: 50, toOrder: false },
        { id: "b", lineTotal: 10, toOrder: true },
        { id: "c", lineTotal: 10, toOrder: true },
      ],
      10,
    );
    expect([...shares]).toEqual([
      ["a", 3.33],
      ["b", 3.33],
      ["c", 3.34],
    ]);
  });

  it("takes a deposit, settles on the balance, and reopens when the balance sale is deleted", async () => {
    const ordered = line("phone", 100, { to_order: true, name: "Pixel 9" });
    const first = await sell([ordered, line("cable", 12)], {
      order: { payNow: "30", customer: { first_name: " Sam ", last_name: "Lee", email: "" } },
    });
    const row = first.sale.rows[0] as Record<string, unknown>;
    expect(row.total_amount).toBe(42);
    expect((row.items as Record<string, unknown>[])[0]).toMatchObject({ line_total: 30, to_order: true, order_full: 100 });
    expect(row.payment_details).toMatchObject({
      supplier_order: {
        order_total: 100,
        deposit_paid: 30,
        balance_due: 70,
        status: "open",
        customer: { first_name: "Sam", last_name: "Lee" },
      },
    });
    // The receipt shows what was taken now and what is left to pay on collection.
    const basket = [ordered, line("cable", 12)];
    const totals = computeBasketTotals(basket, null, 0, null, 20);
    const till = { shopId: SHOP, basket, totals, method: "card", cashTyped: null, splitLines: [], staffName: null, vatRate: 20 };
    const receipt = receiptChoiceForSale(first.sale, { ...till, supplierOrder: { depositPaid: 30, balance: 70 } }, null, String);
    expect(receipt.receiptData.totals?.slice(-3).map((t) => [t.label, t.value])).toEqual([
      ["PAID NOW", "£42.00"],
      ["Deposit paid", "£30.00"],
      ["Balance to pay", "£70.00"],
    ]);
    expect(first.outcome.request).toMatchObject({ id: expect.stringMatching(/^ord_/), source: "pos", title: "Pixel 9", balanceDue: 70 });
    expect(first.outcome.request?.lines).toEqual(["1× Pixel 9 — £100.00"]);

    const order = {
      transactionId: first.sale.transactionIds[0],
      receiptNumber: first.sale.receiptNumber,
      balance: 70,
      lineNames: ["Pixel 9"],
    };
    const balanceLine = orderBalanceLine(order, []);
    if (!balanceLine.added) throw new Error("no balance line");
    expect(orderBalanceLine(order, [balanceLine.line])).toEqual({ added: false, reason: "in_basket" });
    const second = await sell([balanceLine.line]);
    expect(second.sale.rows[0]).toMatchObject({
      total_amount: 70,
      original_transaction_id: order.transactionId,
      payment_details: { order_balance_of: { transaction_id: order.transactionId, receipt_number: order.receiptNumber } },
    });
    expect(second.outcome.settled).toHaveLength(1);
    const settled = await db.transactions.get(order.transactionId);
    expect(settled?.payment_details).toMatchObject({ supplier_order: { deposit_paid: 100, balance_due: 0, status: "settled" } });

    // The sale's row as the write gave it back, which is the stored transaction that the order hook reads.
    await afterSaleTransactionDeletedForOrders(SHOP, second.sale.rows[0] as never);
    const reopened = await db.transactions.get(order.transactionId);
    expect(reopened?.payment_details).toMatchObject({
      supplier_order: { deposit_paid: 30, balance_due: 70, status: "open", collected_at: null },
    });
    expect(getOrderRequests(SHOP)).toHaveLength(1);

    // Deleting the sale that made the order takes its request off the list.
    // The stored row is the stored transaction that the order hook reads.
    await afterSaleTransactionDeletedForOrders(SHOP, (await db.transactions.get(order.transactionId)) as never);
    expect(getOrderRequests(SHOP)).toEqual([]);
  });
});

describe("what a sale pays towards is written with the sale", () => {
  /** Refuses the `nth` put into `store` inside the sale's own write. */
  function refusePut(store: string, nth: number) {
    const tables = Object.getPrototypeOf(durableDb().transactions);
    const put = tables.put as (...args: unknown[]) => unknown;
    let seen = 0;
    vi.spyOn(tables, "put").mockImplementation(function (this: { name: string }, ...args: unknown[]) {
      if (this.name === store && ++seen === nth) return Promise.reject(new Error("QuotaExceededError"));
      return put.apply(this, args);
    });
  }

  it.each([
    { name: "a repair's payment", store: "repairs", nth: 1 },
    { name: "an order's settled balance", store: "transactions", nth: 2 },
  ])("a write refused at $name stores neither the sale nor that change", async ({ store, nth }) => {
    await seedTable("repairs").put({ ...repair(), _syncStatus: "synced" });
    const first = await sell([line("phone", 100, { to_order: true, name: "Pixel 9" })], { order: { payNow: "30" } });
    const order = {
      transactionId: first.sale.transactionIds[0],
      receiptNumber: first.sale.receiptNumber,
      balance: 70,
      lineNames: ["Pixel 9"],
    };
    const balance = orderBalanceLine(order, []);
    if (!balance.added) throw new Error("no balance line");
    const basket = store === "repairs" ? repairDepositLines([repair()], 30, []) : [balance.line];
    const before = {
      sales: await db.transactions.count(),
      repair: await db.repairs.get(REPAIR),
      order: await db.transactions.get(order.transactionId),
    };
    refusePut(store, nth);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const result = await completeSale({ running: false }, saleInput(SHOP, basket, { method: "card" }), new Map());
    expect(result.ok).toBe(false);
    expect(await db.transactions.count()).toBe(before.sales);
    expect(await db.repairs.get(REPAIR)).toEqual(before.repair);
    expect(await db.transactions.get(order.transactionId)).toEqual(before.order);
  });
});
