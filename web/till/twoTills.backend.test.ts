// Two tills, one of them offline, where a sale, refund or exchange causes more than its own row:
// the stock it moves and the repair payment it changes reach the back-end only with the record.
import "fake-indexeddb/auto";
import { db, pushSyncQueue, supabase, seedTable } from "../data/testing/storage";
import {
  backendFixture,
  backendRow,
  freshDeviceEachTest,
  removeFromBackend,
  seedBackend,
  whileBackendSilent,
  whileOffline,
} from "../data/testing/backendSession";
import { deleteSaleTransaction } from "../data/backendActions";
import { deleteSaleAndOrders } from "../transactions/saleOrders";
import type { BasketLine } from "../sale/basket";
import { markConflictDealtWith, readMoneyConflicts } from "../data/moneyConflicts";
import { forcePushPendingTransactions } from "../data/saleWrites";
import { claimTillNumber, claimedTillNumber } from "../data/tillNumber";
import { completeSale } from "../sale/sale";
import { saleInput } from "../sale/testing/saleFixtures";
import { serviceLine } from "../sale/testing/serviceLine";
import type { StockItem } from "../stock/catalogue";
import { processRefund } from "../transactions/refundWrites";
import type { StoredTransaction } from "../transactions/transactionLoading";
import { completeExchange } from "./exchangeWrites";
import { repairBalanceLines, repairDepositLines } from "./repairBasket";

const fixture = backendFixture();
const shop = fixture.owner.shopId;
freshDeviceEachTest(fixture.owner);

describe("what a refused or held record causes, two tills, till A offline", () => {
  // Start: 40 cables; one sold (stored, 39 left). Till B refunds that cable online: stored, 40.
  async function shopWithRefundedCable() {
    const cable = { id: crypto.randomUUID(), shop_id: shop, item_name: "Cable", stock_level: 39 };
    const glass = { id: crypto.randomUUID(), shop_id: shop, item_name: "Glass", stock_level: 10 };
    const repair = { id: crypto.randomUUID(), shop_id: shop, ticket_number: `T-${cable.id.slice(0, 5)}`, amount_paid: 50 };
    const cableLine = { id: cable.id, name: "Cable", qty: 1, unit_price: 5, line_total: 5, source: "inventory" };
    const repairLine = {
      id: repair.id,
      repair_id: repair.id,
      name: "Repair: screen",
      qty: 1,
      unit_price: 50,
      line_total: 50,
      source: "repair",
    };
    const saleId = crypto.randomUUID();
    const sale = {
      id: saleId,
      shop_id: shop,
      type: "sale",
      receipt_number: `R-${saleId.slice(0, 6)}`,
      total_amount: 55,
      repair_id: repair.id,
      items: [cableLine, repairLine],
    };
    await seedBackend("inventory", [cable, glass]);
    await seedBackend("repairs", [repair]);
    await seedBackend("transactions", [sale]);
    await seedTable("inventory").bulkPut([cable, glass].map((r) => ({ ...r, _syncStatus: "synced", _localOnly: false })));
    await seedTable("repairs").put({ ...repair, _syncStatus: "synced", _localOnly: false });
    await seedTable("transactions").put({ ...sale, _syncStatus: "synced", _localOnly: false });
    const byB = { id: crypto.randomUUID(), shop_id: shop, type: "refund", original_transaction_id: saleId, total_amount: -5 };
    await seedBackend("transactions", [{ ...byB, items: [{ ...cableLine, line_kind: "refund" }] }]);
    await supabase.rpc("adjust_inventory_stock", { p_id: cable.id, p_shop_id: shop, p_delta: 1, p_transaction_id: byB.id });
    return { cable, glass, repair, sale: sale as StoredTransaction, cableLine, repairLine };
  }
  type Shop = Awaited<ReturnType<typeof shopWithRefundedCable>>;

  const levels = async (s: Shop, read: (table: string, id: string) => Promise<Record<string, unknown> | null | undefined>) => ({
    cable: Number((await read("inventory", s.cable.id))?.stock_level),
    glass: Number((await read("inventory", s.glass.id))?.stock_level),
    paid: Number((await read("repairs", s.repair.id))?.amount_paid),
  });
  const backend = (s: Shop) => levels(s, backendRow);
  const local = (s: Shop) => levels(s, (table, id) => (table === "inventory" ? db.inventory.get(id) : db.repairs.get(id)));

  const RETURNS: {
    name: string;
    act: (s: Shop) => Promise<boolean>;
    type: "refund" | "exchange";
    stock: { name: string; qty: number }[];
    repairs: number;
  }[] = [
    {
      name: "a refund of the cable and the repair",
      act: async (s) =>
        (
          await processRefund({
            originalTx: s.sale,
            shopId: shop,
            staffName: "Sam",
            items: [
              { item: s.cableLine, qty: 1 },
              { item: s.repairLine, qty: 1 },
            ],
            reason: "Changed mind",
            paymentMethod: "cash",
          })
        ).success,
      type: "refund",
      stock: [{ name: "Cable", qty: 1 }],
      repairs: 1,
    },
    {
      name: "an exchange of the cable for a glass",
      act: async (s) =>
        (
          await completeExchange({
            sale: s.sale,
            shopId: shop,
            staff: { id: "st-1", name: "Sam" },
            returns: [{ item: s.cableLine, qty: 1 }],
            basket: [serviceLine(s.glass.id, "Glass", 5, { source: "inventory" })],
            itemsById: new Map([[s.glass.id, s.glass as StockItem]]),
            reason: "Wrong colour",
            isFaulty: false,
            paymentMethod: "cash",
            vatRate: 20,
            money: (n) => `£${n.toFixed(2)}`,
          })
        ).ok,
      type: "exchange",
      stock: [
        { name: "Cable", qty: 1 },
        { name: "Glass", qty: -1 },
      ],
      repairs: 0,
    },
  ];

  const OUTAGES = [
    { outage: "the network gone", away: whileOffline },
    { outage: "the back-end silent", away: whileBackendSilent },
  ];
  it.each(RETURNS.flatMap((c) => OUTAGES.map((o) => ({ ...c, ...o }))))(
    "$name with $outage: refused, it moves nothing on the back-end, and this till follows the back-end",
    async (c) => {
      const s = await shopWithRefundedCable();
      const start = { cable: 40, glass: 10, paid: 50 };
      expect(await backend(s)).toEqual(start);
      expect(await c.away(() => c.act(s))).toBe(true);
      expect((await local(s)).cable).toBe(40);

      await pushSyncQueue(shop);
      await pushSyncQueue(shop);
      expect(await backend(s)).toEqual(start);
      expect(await local(s)).toEqual(start);
      const [conflict] = await readMoneyConflicts();
      expect(conflict).toMatchObject({ kind: "refund", type: c.type, stock: c.stock });
      expect(conflict.kind === "refund" && conflict.repairs).toEqual(c.repairs ? [{ ticket: s.repair.ticket_number, amountPaid: 50 }] : []);

      await markConflictDealtWith(conflict);
      expect(await readMoneyConflicts()).toEqual([]);
      expect(await db.syncQueue.count()).toBe(0);
      expect(await backend(s)).toEqual(start);
      expect(await local(s)).toEqual(start);
      const pending = await Promise.all(db.tables.map((t) => t.filter((r) => r?._syncStatus === "pending").count()));
      expect(pending.reduce((a, b) => a + b, 0)).toBe(0);
    },
  );

  it("a sale held because another sale holds its printed number moves no stock there, and the till keeps its number", async () => {
    const s = await shopWithRefundedCable();
    const number = await claimTillNumber(shop);
    expect(number).toEqual(expect.any(Number));
    const sold = await whileOffline(() =>
      completeSale(
        { running: false },
        saleInput(shop, [serviceLine(s.cable.id, "Cable", 5, { source: "inventory" })]),
        new Map([[s.cable.id, s.cable as StockItem]]),
      ),
    );
    if (!sold.ok) throw new Error(sold.error.message);
    await sold.value.persisted;
    // Another till's sale holds that number on the back-end.
    await seedBackend("transactions", [
      { id: crypto.randomUUID(), shop_id: shop, type: "sale", receipt_number: sold.value.receiptNumber, total_amount: 1, items: [] },
    ]);
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    await forcePushPendingTransactions(shop);
    await pushSyncQueue(shop);
    expect((await backend(s)).cable).toBe(40);
    expect(await backendRow("transactions", sold.value.transactionIds[0])).toBeNull();
    expect(claimedTillNumber(shop)).toBe(number);
    expect(await readMoneyConflicts()).toEqual([
      expect.objectContaining({ kind: "held_sale", id: sold.value.transactionIds[0], receipt: sold.value.receiptNumber }),
    ]);
    // The sale's stock waits with it.
    const waiting = await db.syncQueue.filter((e) => e.effectOf === sold.value.transactionIds[0]).toArray();
    expect(waiting.map((e) => [e.table, e.payload.stock_delta])).toContainEqual(["inventory", -1]);
  });
});

describe("a till whose back-end went silent, then answers again", () => {
  async function stocked(level: number) {
    const item = { id: crypto.randomUUID(), shop_id: shop, item_name: "Screen", stock_level: level };
    await seedBackend("inventory", [item]);
    await seedTable("inventory").put({ ...item, _syncStatus: "synced", _localOnly: false });
    return item;
  }
  const stockOf = async (id: string) => ({
    backend: Number((await backendRow("inventory", id))?.stock_level),
    local: Number((await db.inventory.get(id))?.stock_level),
  });
  async function drain() {
    await forcePushPendingTransactions(shop);
    await pushSyncQueue(shop);
    await pushSyncQueue(shop);
  }
  const sell = (item: { id: string }, line: BasketLine) =>
    completeSale({ running: false }, saleInput(shop, [line]), new Map([[item.id, item as StockItem]])).then(async (sold) => {
      if (!sold.ok) throw new Error(sold.error.message);
      await sold.value.persisted;
      return sold.value;
    });

  it.each([
    ["the item's own line", (id: string) => serviceLine(id, "Screen", 50, { source: "inventory" })],
    ["a line of its own, with the time", (id: string) => serviceLine(`${id}-1734500000000`, "Screen", 50, { source: "inventory" })],
  ])("a sale of %s deleted here before it reached the back-end moves nothing there and leaves nothing queued", async (_what, lineOf) => {
    const item = await stocked(40);
    const sold = await whileBackendSilent(() => sell(item, lineOf(item.id)));
    expect(await stockOf(item.id)).toEqual({ backend: 40, local: 39 });
    const removed = await whileOffline(() => deleteSaleTransaction(sold.transactionIds[0], shop));
    expect(removed.success).toBe(true);
    await drain();
    expect(await stockOf(item.id)).toEqual({ backend: 40, local: 40 });
    expect(await db.syncQueue.toArray()).toEqual([]);
  });

  it.each([
    {
      resolved: "the other sale is gone from the back-end",
      resolve: (other: string) => removeFromBackend("transactions", [other]),
      stored: true,
      level: 39,
    },
    {
      resolved: "the held sale is deleted on this till",
      resolve: async (_other: string, held: StoredTransaction) => {
        // As the records page does: through the back-end's check, then this device's copy.
        expect(await deleteSaleAndOrders(shop, held)).toMatchObject({ success: true });
        await db.transactions.delete(held.id);
      },
      stored: false,
      level: 40,
    },
  ])("a sale held by its number, then $resolved: its stock follows, and nothing stays queued", async ({ resolve, stored, level }) => {
    const item = await stocked(40);
    const sold = await whileBackendSilent(() => sell(item, serviceLine(item.id, "Screen", 50, { source: "inventory" })));
    const other = { id: crypto.randomUUID(), shop_id: shop, type: "sale", receipt_number: sold.receiptNumber, total_amount: 1, items: [] };
    await seedBackend("transactions", [other]);
    await drain();
    expect(await stockOf(item.id)).toEqual({ backend: 40, local: 39 });
    expect(await readMoneyConflicts()).toEqual([expect.objectContaining({ kind: "held_sale" })]);

    await resolve(other.id, (await db.transactions.get(sold.transactionIds[0])) as StoredTransaction);
    await drain();
    const row = await backendRow("transactions", sold.transactionIds[0]);
    expect(row?.receipt_number ?? null).toBe(stored ? sold.receiptNumber : null);
    expect(await stockOf(item.id)).toEqual({ backend: level, local: level });
    expect(await readMoneyConflicts()).toEqual([]);
    expect(await db.syncQueue.toArray()).toEqual([]);
    await removeFromBackend("transactions", [other.id]);
  });
});

describe("a repair's deposit and balance taken at a till whose back-end is silent", () => {
  it("lands both payments on the back-end's amount paid and takes the ticket's part once; a refund of the part puts it back", async () => {
    const screen = { id: crypto.randomUUID(), shop_id: shop, item_name: "Screen", stock_level: 40, cost_price: 20, retail_price: 50 };
    const repair = {
      id: crypto.randomUUID(),
      shop_id: shop,
      ticket_number: `T-${screen.id.slice(0, 5)}`,
      quoted_price: 50,
      amount_paid: 0,
      deposit_amount: 0,
      repair_items: [{ inventory_id: screen.id, name: "Screen", qty: 1, price: 50, list_price: null, item_kind: "repair" }],
    };
    await seedBackend("inventory", [screen]);
    await seedBackend("repairs", [repair]);
    await seedTable("inventory").put({ ...screen, _syncStatus: "synced", _localOnly: false });
    await seedTable("repairs").put({ ...repair, _syncStatus: "synced", _localOnly: false });
    // Only the columns the balance lines read of a stock item.
    const stock = new Map([[screen.id, screen as unknown as StockItem]]);
    const sell = async (lines: BasketLine[]) => {
      const sold = await completeSale({ running: false }, saleInput(shop, lines), stock);
      if (!sold.ok) throw new Error(sold.error.message);
      await sold.value.persisted;
      return sold.value.rows[0] as StoredTransaction;
    };

    await whileBackendSilent(async () => {
      await sell(repairDepositLines([repair], 30, []));
      const txs = await db.transactions.toArray();
      const { lines } = repairBalanceLines((await db.repairs.get(repair.id))!, [], { layout: "itemized", category: "Repair", txs, stock });
      await sell(lines);
    });
    const paid = async () => {
      const [b, l] = [await backendRow("repairs", repair.id), await db.repairs.get(repair.id)];
      return { backend: [b?.amount_paid, b?.deposit_amount].map(Number), local: [l?.amount_paid, l?.deposit_amount].map(Number) };
    };
    const level = async () => [
      Number((await backendRow("inventory", screen.id))?.stock_level),
      Number((await db.inventory.get(screen.id))?.stock_level),
    ];
    expect(await paid()).toEqual({ backend: [0, 0], local: [50, 30] });
    await forcePushPendingTransactions(shop);
    await pushSyncQueue(shop);
    expect(await paid()).toEqual({ backend: [50, 30], local: [50, 30] });
    expect(await level()).toEqual([39, 39]);
    expect(await db.syncQueue.count()).toBe(0);

    const balance = (await db.transactions.toArray()).find((t) =>
      (t.items ?? []).some((l) => l.inventory_id === screen.id),
    ) as StoredTransaction;
    const part = balance.items!.find((l) => l.inventory_id === screen.id)!;
    const refunded = await processRefund({
      originalTx: balance,
      shopId: shop,
      items: [{ item: part, qty: 1 }],
      reason: "Faulty screen",
      paymentMethod: "cash",
    });
    expect(refunded.success).toBe(true);
    await pushSyncQueue(shop);
    expect(await level()).toEqual([40, 40]);
    expect((await paid()).backend[0]).toBe(50 - (part.line_total ?? 0));
    expect(await db.syncQueue.count()).toBe(0);
  });
});
