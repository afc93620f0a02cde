import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { beforeEach, describe, expect, it } from "vitest";
import { db, seedTable } from "../data/testing/storage";
import { useFakeBackend } from "../data/testing/fakeBackend";
import { readPeriodRows } from "../data/periodRows";
import {
  canDeleteSale,
  canDeleteTransaction,
  canReassignSaleStaff,
  dedupeTransactionsByReceipt,
  deletedTransactionIds,
  isTransactionDeleted,
  loadTransactionsMerged,
  markTransactionDeleted,
  resetReceiptColumnFlag,
  transactionTypeLabel,
} from "./transactionLoading";

const SHOP = "shop-a";
const range = { start: "2026-12-01T00:00:00.000Z", end: "2026-12-31T23:59:59.999Z" };
const env = useFakeBackend((f) => f.table("transactions"));
beforeEach(() => resetReceiptColumnFlag());

const row = (id: string, at: string, extra: Record<string, unknown> = {}) => ({
  id,
  shop_id: SHOP,
  type: "sale",
  created_at: `2026-12-${at}Z`,
  total_amount: 10,
  items: [],
  ...extra,
});

describe("loading a period", () => {
  it("keeps this device's unpushed copies and counts only sales the back-end lacks", async () => {
    env.fake.seed("transactions", [
      row("s1", "10T10:00:00.000", { receipt_number: "R1", total_amount: 10 }),
      row("s2", "10T11:00:00.000", { receipt_number: "R2", total_amount: 99 }),
    ]);
    // The same sale under another id, a pending edit of s2 and a sale made offline.
    await seedTable("transactions").bulkPut([
      { ...row("p1", "10T10:00:01.000", { receipt_number: "R1" }), _syncStatus: "pending", _localOnly: true },
      { ...row("s2", "10T11:00:00.000", { receipt_number: "R2", total_amount: 20 }), _syncStatus: "pending" },
      { ...row("p3", "10T12:00:00.000", { receipt_number: "R3" }), _syncStatus: "pending", _localOnly: true },
    ]);
    const loaded = await loadTransactionsMerged(SHOP, range, { backgroundFlush: false });
    expect(loaded.source).toBe("server+pending");
    expect(loaded.pendingLocalCount).toBe(1);
    expect(loaded.transactions.map((t) => [t.id, t.total_amount])).toEqual([
      ["p3", 10],
      ["s2", 20],
      ["s1", 10],
    ]);
    expect(loaded.transactions[0]).not.toHaveProperty("_syncStatus");
    expect(await db.transactions.get("s2")).toMatchObject({ total_amount: 20, _syncStatus: "pending" });
    expect(await db.transactions.get("s1")).toMatchObject({ _syncStatus: "synced", _localOnly: false });
  });

  it("asks once with the receipt promo column, then without it for the rest of the page's life", async () => {
    env.fake.seed("transactions", [row("s1", "10T10:00:00.000")]);
    env.fake.failWhen(
      (r) => (r.params.get("select") ?? "").includes("receipt_promo_code_id"),
      400,
      {
        code: "42703",
        message: "column transactions.receipt_promo_code_id does not exist",
      },
      5,
    );
    expect((await loadTransactionsMerged(SHOP, range, { backgroundFlush: false })).transactions).toHaveLength(1);
    expect((await loadTransactionsMerged(SHOP, range, { backgroundFlush: false })).cloudError).toBeUndefined();
    const selects = env.fake.requests
      .filter((r) => r.table === "transactions")
      .map((r) => (r.params.get("select") ?? "").includes("receipt_promo_code_id"));
    expect(selects).toEqual([true, false, false]);
  });

  it("falls back to this device's rows with the error when the back-end read fails, and hides deleted ones", async () => {
    await seedTable("transactions").bulkPut([
      { ...row("a", "10T10:00:00.000"), _syncStatus: "synced" },
      { ...row("b", "10T11:00:00.000"), _syncStatus: "pending", _localOnly: true },
      { ...row("gone", "10T12:00:00.000"), _syncStatus: "synced" },
    ]);
    markTransactionDeleted(SHOP, "gone");
    env.fake.failWhen((r) => r.table === "transactions", 500, { message: "boom" }, 5);
    const loaded = await loadTransactionsMerged(SHOP, range, { backgroundFlush: false });
    expect(loaded).toMatchObject({ source: "local", pendingLocalCount: 1, cloudError: "boom" });
    expect(loaded.transactions.map((t) => t.id)).toEqual(["b", "a"]);
    expect(isTransactionDeleted(SHOP, "gone")).toBe(true);
  });
});

describe("sale operations", () => {
  it("keeps the later of two rows with one receipt number, and rows without one", () => {
    const rows = [
      row("a", "01T10:00:00.000", { receipt_number: " R " }),
      row("b", "01T11:00:00.000", { receipt_number: "R" }),
      row("c", "01T09:00:00.000"),
    ];
    expect(dedupeTransactionsByReceipt(rows).map((r) => r.id)).toEqual(["b", "c"]);
  });

  it.each([
    ["newest first", ["n1", "r1", "n2", "r2", "r1-old", "r3"]],
    ["out of order", ["r1-old", "n1", "r3", "r1", "n2", "r2"]],
  ])("keeps rows %s in the same order: newest first, a receipt before a row without one at the same time", (_, order) => {
    const all: Record<string, ReturnType<typeof row>> = {
      n1: row("n1", "01T12:00:00.000"),
      r1: row("r1", "01T12:00:00.000", { receipt_number: "R1" }),
      n2: row("n2", "01T11:00:00.000"),
      r2: row("r2", "01T11:00:00.000", { receipt_number: "R2" }),
      "r1-old": row("r1-old", "01T10:00:00.000", { receipt_number: "R1" }),
      r3: row("r3", "01T09:00:00.000", { receipt_number: "R3" }),
    };
    expect(dedupeTransactionsByReceipt(order.map((id) => all[id])).map((r) => r.id)).toEqual(["r1", "n1", "r2", "n2", "r3"]);
  });

  it("keeps the same rows in the same order when this device's rows of a period are read", async () => {
    const rows = [
      row("n1", "02T12:00:00.000"),
      row("r1", "02T12:00:00.000", { receipt_number: "R1" }),
      row("n2", "02T11:00:00.000"),
      row("r2", "02T11:00:00.000", { receipt_number: "R2" }),
      row("r1-old", "02T10:00:00.000", { receipt_number: " R1 " }),
      row("r3", "02T09:00:00.000", { receipt_number: "R3" }),
      row("n3", "02T09:00:00.000"),
    ].map((r) => ({ ...r, shop_id: "shop-order", _syncStatus: "synced" as const }));
    await seedTable("transactions").bulkPut(rows);
    const { transactions } = await loadTransactionsMerged("shop-order", range, { localOnly: true });
    expect(transactions.map((r) => r.id)).toEqual(dedupeTransactionsByReceipt(rows).map((r) => r.id));
    expect(transactions.map((r) => r.id)).toEqual(["r1", "n1", "r2", "n2", "r3", "n3"]);
  });

  it("reads a period off the page's database handle with the same rows, order and pending count as the page's read", async () => {
    const shop = "shop-off-page";
    const rows = [
      row("first", "01T00:00:00.000", { receipt_number: "F1" }),
      row("last", "31T23:59:59.999", { _syncStatus: "pending", _localOnly: true }),
      row("before", "01T00:00:00.000", { created_at: "2026-11-30T23:59:59.999Z" }),
      row("after", "01T00:00:00.000", { created_at: "2027-01-01T00:00:00.000Z" }),
      // Where the read's second span begins: read once.
      row("cut", "15T00:00:00.000"),
      row("r1", "02T12:00:00.000", { receipt_number: "R1", _syncStatus: "pending" }),
      row("n1", "02T12:00:00.000"),
      row("r1-old", "02T10:00:00.000", { receipt_number: " R1 " }),
      row("gone", "03T10:00:00.000"),
      row("ledger", "03T11:00:00.000", { payment_details: { order_ledger: true } }),
    ].map((r) => ({ _syncStatus: "synced" as const, ...r, shop_id: shop }));
    await seedTable("transactions").bulkPut([...rows, { ...row("elsewhere", "05T10:00:00.000"), _syncStatus: "synced" }]);
    markTransactionDeleted(shop, "gone");
    const page = await loadTransactionsMerged(shop, range, { localOnly: true });
    const offPage = await readPeriodRows(shop, range.start, range.end, deletedTransactionIds(shop));
    expect(offPage.transactions).toEqual(page.transactions);
    expect(offPage.transactions.map((r) => r.id)).toEqual(["last", "cut", "r1", "n1", "first"]);
    expect(offPage.transactions[0]).not.toHaveProperty("_syncStatus");
    expect([offPage.pendingLocalCount, page.pendingLocalCount]).toEqual([2, 2]);
  });

  it("reads no rows, and makes no database, on a device that has none yet", async () => {
    const factory = new IDBFactory();
    expect(await readPeriodRows("shop", range.start, range.end, new Set(), factory)).toEqual({ transactions: [], pendingLocalCount: 0 });
    expect((await factory.databases()).map((d) => d.name)).toEqual([]);
  });

  it.each([
    [{ type: "sale", items: [{ repair_id: "r" }] }, "Payment"],
    [{ type: "sale", items: "nonsense" }, "Sale"],
    [{ type: "warranty_claim" }, "Warranty"],
    [{ type: "store_credit_top_up" }, "Store Credit Top Up"],
    [{ type: "" }, "Unknown"],
  ])("labels %j as %s", (tx, label) => {
    // Only the columns the label reads.
    expect(transactionTypeLabel({ id: "x", ...tx } as never)).toBe(label);
  });

  it("lets the owner delete a repair payment while sale deletion stays with sales", () => {
    const owner = { isOwner: true, isAdmin: false };
    const manager = { isOwner: false, isAdmin: false, staffRole: "manager" };
    expect(canDeleteTransaction("repair_payment", owner)).toBe(true);
    expect(canDeleteTransaction("repair_payment", manager)).toBe(false);
    expect(canDeleteSale("repair_payment", owner)).toBe(false);
    expect(canDeleteSale("sale", manager)).toBe(true);
    expect(canReassignSaleStaff(manager, { sale_staff_reassign_roles: "manager" })).toBe(false);
    expect(canReassignSaleStaff(manager, { sale_staff_reassign_roles: ["manager", "bogus"] })).toBe(true);
  });
});
