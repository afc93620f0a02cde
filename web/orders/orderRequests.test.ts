import "fake-indexeddb/auto";
import { db, seedTable } from "../data/testing/storage";
import {
  ORDER_REQUESTS_CHANGED_EVENT,
  createOrderRequest,
  getOrderRequests,
  recordRepairOrderRequests,
  saveOrderRequests,
  setOrderRequestStatus,
} from "./orderRequests";
import {
  getSupplierOrder,
  listOpenSupplierOrders,
  loadTillOrdersFromLocal,
  markSupplierOrderCollected,
  removeOrderFromInventory,
  resolveSupplierOrder,
} from "./supplierOrders";

const SHOP = "shop-o";
const staff = { id: "st-1", name: " Alex Morgan " };

function orderSale(id: string, balance: number, extra: Record<string, unknown> = {}) {
  return {
    id,
    shop_id: SHOP,
    type: "sale",
    receipt_number: `RCP-${id}`,
    created_at: new Date().toISOString(),
    total_amount: 70,
    items: [],
    payment_details: {
      supplier_order: {
        status: balance > 0 ? "open" : "settled",
        lines: [{ name: "Pixel 9", qty: 1, full_total: 100 }],
        order_total: 100,
        deposit_paid: 100 - balance,
        balance_due: balance,
        customer: { first_name: "Sam", last_name: "Lee", phone: "07700 900123" },
        ...extra,
      },
    },
    _syncStatus: "synced" as const,
    _localOnly: false,
  };
}

async function tillRequest(id: string) {
  const { orderRequests } = await loadTillOrdersFromLocal(SHOP);
  return orderRequests.find((r) => r.transactionId === id);
}

async function setBalance(id: string, balance: number) {
  const sale = (await db.transactions.get(id))!;
  const order = getSupplierOrder(sale)!;
  await seedTable("transactions").put({
    ...sale,
    payment_details: {
      supplier_order: { ...order, balance_due: balance, deposit_paid: 100 - balance, status: balance ? "open" : "settled" },
    },
  });
}

beforeEach(async () => {
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  localStorage.clear();
  await Promise.all(db.tables.map((t) => t.clear()));
});
afterEach(() => vi.restoreAllMocks());

describe("the stored list of order requests", () => {
  it("keeps the newest 200, reads unknown statuses as to order, and tells the pages only of real changes", () => {
    const heard = vi.fn();
    window.addEventListener(ORDER_REQUESTS_CHANGED_EVENT, heard);
    const first = createOrderRequest(SHOP, { title: "Oldest", lines: ["1× Screen", "  "] });
    expect(first).toMatchObject({ id: expect.stringMatching(/^ord_[0-9a-z]+_[0-9a-z]{5}$/), status: "to_order", lines: ["1× Screen"] });
    for (let i = 0; i < 200; i++) createOrderRequest(SHOP, { title: `Request ${i}` });
    const list = getOrderRequests(SHOP);
    expect(list).toHaveLength(200);
    expect(list.some((r) => r.id === first.id)).toBe(false);
    heard.mockClear();
    saveOrderRequests(SHOP, list);
    expect(heard).not.toHaveBeenCalled();
    localStorage.setItem(`halvorine-order-requests:${SHOP}`, JSON.stringify([{ id: "x", status: "lost", title: "T" }]));
    expect(getOrderRequests(SHOP)[0].status).toBe("to_order");
    localStorage.setItem(`halvorine-order-requests:${SHOP}`, "{not json");
    expect(getOrderRequests(SHOP)).toEqual([]);
    window.removeEventListener(ORDER_REQUESTS_CHANGED_EVENT, heard);
  });

  it.each([
    {
      name: "parts but no accessories",
      repair: { repair_items: [{ name: "Screen", qty: 2 }, { name: "Case", item_kind: "accessory" }, {}] },
      lines: ["2× Screen", "1× Part"],
    },
    {
      name: "the issue without its bracketed parts",
      repair: { customer_reported_issue: "[Walk-in] Cracked screen [urgent]" },
      lines: ["Cracked screen"],
    },
    { name: "neither", repair: {}, lines: ["Parts to order"] },
  ])("a repair's request lists $name", ({ repair, lines }) => {
    const [r] = recordRepairOrderRequests(SHOP, [{ ticket_number: "TKT-0042", ...repair }]);
    expect(r).toMatchObject({ source: "repair", title: "Repair 0042", ticketNumber: "0042", lines });
  });

  it("stamps ordered and collected, and clears them going back to to order", () => {
    const r = createOrderRequest(SHOP, { title: "T" });
    expect(setOrderRequestStatus(SHOP, r.id, "ordered")).toMatchObject({ status: "ordered", orderedAt: expect.any(String) });
    expect(setOrderRequestStatus(SHOP, r.id, "collected")).toMatchObject({ collectedAt: expect.any(String) });
    const back = setOrderRequestStatus(SHOP, r.id, "to_order")!;
    expect(back.status).toBe("to_order");
    expect([back.orderedAt, back.collectedAt]).toEqual([undefined, undefined]);
    // A cleared stamp is left out of the request, not kept as an empty field.
    expect(Object.keys(back)).not.toContain("orderedAt");
    expect(Object.keys(getOrderRequests(SHOP)[0])).not.toContain("collectedAt");
  });
});

describe("a till order's request through its life", () => {
  it("to order, ordered once paid, collected at the till, back on Not collected, and removed without deleting the sale", async () => {
    await seedTable("transactions").put(orderSale("s1", 30));
    expect(await tillRequest("s1")).toMatchObject({
      id: "ord_tx_s1",
      status: "to_order",
      title: "Pixel 9",
      lines: ["1× Pixel 9 — £100.00"],
      customerName: "Sam Lee",
      phone: "07700 900123",
      balanceDue: 30,
    });

    await setBalance("s1", 0);
    expect((await tillRequest("s1"))?.status).toBe("ordered");

    expect(await markSupplierOrderCollected(SHOP, "s1", staff)).toMatchObject({ collected_by_staff_name: "Alex Morgan" });
    expect(await tillRequest("s1")).toMatchObject({ status: "collected", collectedByStaffName: "Alex Morgan" });

    await markSupplierOrderCollected(SHOP, "s1", staff, false);
    expect(getSupplierOrder((await db.transactions.get("s1"))!)?.collected_at).toBeNull();
    expect((await tillRequest("s1"))?.status).toBe("ordered");

    await removeOrderFromInventory(SHOP, "ord_tx_s1", "s1", "RCP-s1");
    expect(getSupplierOrder((await db.transactions.get("s1"))!)).toMatchObject({ status: "cancelled", balance_due: 0 });
    expect(await tillRequest("s1")).toBeUndefined();
  });

  it("drops a till request whose sale is gone, and keeps the repair requests", async () => {
    await seedTable("transactions").put(orderSale("s2", 30));
    await loadTillOrdersFromLocal(SHOP);
    recordRepairOrderRequests(SHOP, [{ ticket_number: "TKT-7" }]);
    await db.transactions.delete("s2");
    const { orderRequests } = await loadTillOrdersFromLocal(SHOP);
    expect(orderRequests.map((r) => r.source)).toEqual(["repair"]);
  });

  it("lists open balances from the sales, and from a till request whose sale is not on this device", async () => {
    await seedTable("transactions").bulkPut([
      orderSale("open", 30),
      orderSale("paid", 0),
      orderSale("gone", 30, { cancelled_at: "2026-12-01T00:00:00Z" }),
    ]);
    const request = createOrderRequest(SHOP, {
      source: "pos",
      title: "Case",
      lines: ["2× Clear case — £20.00"],
      transactionId: "elsewhere",
      receiptNumber: "RCP-elsewhere",
      customerName: "Ann Marie Cole",
      orderTotal: 20,
      paidNow: 5,
      balanceDue: 15,
    });
    const sales = await db.transactions.toArray();
    const open = listOpenSupplierOrders(sales, getOrderRequests(SHOP));
    expect(open.map((s) => s.id).sort()).toEqual(["elsewhere", "open"]);
    expect(
      resolveSupplierOrder(
        open.find((s) => s.id === "elsewhere")!,
        request,
      ),
    ).toMatchObject({
      lines: [{ name: "Clear case", qty: 2, full_total: 0 }],
      balance_due: 15,
      customer: { first_name: "Ann", last_name: "Marie Cole" },
    });
  });
});
