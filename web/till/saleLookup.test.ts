import "fake-indexeddb/auto";
import { beforeEach, describe, expect, it } from "vitest";
import { db, pushSyncQueue } from "../data/testing/storage";
import { useFakeBackend } from "../data/testing/fakeBackend";
import { findSaleByReceipt } from "./saleLookup";

const SHOP = "shop-a";
const env = useFakeBackend((fake) =>
  fake.seed("transactions", [
    { id: "r1", shop_id: SHOP, receipt_number: "RCP-261215-ab12", created_at: "2026-12-15T10:00:00Z" },
    { id: "r2", shop_id: SHOP, receipt_number: "RCP-261214-ffee", created_at: "2026-12-14T10:00:00Z" },
    { id: "o1", shop_id: "shop-b", receipt_number: "RCP-261213-dd00", created_at: "2026-12-13T10:00:00Z" },
  ]),
);

beforeEach(async () => {
  await db.transactions.clear();
});

describe("finding a sale by its receipt number", () => {
  it("answers every local sale that fits, so that staff choose, and prefers an exact number to a near one", async () => {
    await db.transactions.bulkPut([
      { id: "a", shop_id: SHOP, receipt_number: "RCP-261216-ce23" },
      { id: "b", shop_id: SHOP, receipt_number: "RCP-261216-ce2b" },
      { id: "c", shop_id: "shop-b", receipt_number: "RCP-261216-ce23" },
    ] as never);
    expect(await findSaleByReceipt(SHOP, "RCP261216CE23")).toMatchObject({ kind: "one", match: { id: "a" } });
    // Misread last character: both sales fit, neither is guessed.
    const near = await findSaleByReceipt(SHOP, "261216-CE2X");
    expect(near.kind === "several" && near.matches.map((m) => m.id).sort()).toEqual(["a", "b"]);
  });

  it("asks the back-end for a sale this device lacks, within the shop, and keeps it here", async () => {
    expect(await findSaleByReceipt(SHOP, "261215AB12")).toMatchObject({ kind: "one", match: { id: "r1" } });
    expect(await db.transactions.get("r1")).toMatchObject({ _syncStatus: "synced" });
    expect(await findSaleByReceipt(SHOP, "RCP-261213-DD00")).toEqual({ kind: "none" });
    expect(env.fake.rpcCalls).toEqual([]);
  });

  it("never takes a product barcode for a receipt", async () => {
    expect(await findSaleByReceipt(SHOP, "5012345000011")).toEqual({ kind: "none" });
  });
});

describe("two tills that gave two sales one receipt number while offline", () => {
  const theirs = "ce23aaaa-0000-4000-8000-000000000001";
  const ours = "ce23bbbb-0000-4000-8000-000000000002";
  it("pushes the later sale under a longer form of its number, and the printed number finds both for staff to choose", async () => {
    env.fake.seed("transactions", [
      { id: theirs, shop_id: SHOP, type: "sale", receipt_number: "RCP-261216-ce23", created_at: "2026-12-16T09:00:00.000Z" },
    ]);
    const sale = { id: ours, shop_id: SHOP, type: "sale", receipt_number: "RCP-261216-ce23", created_at: "2026-12-16T09:05:00.000Z" };
    await db.transactions.put({ ...sale, _syncStatus: "pending", _localOnly: true, _modifiedAt: sale.created_at } as never);
    await db.syncQueue.add({
      id: "q1",
      table: "transactions",
      operation: "insert",
      recordId: ours,
      payload: sale,
      createdAt: sale.created_at,
      attempts: 0,
      shop_id: SHOP,
    } as never);
    await pushSyncQueue(SHOP);
    expect(env.fake.row("transactions", ours)).toMatchObject({ receipt_number: "RCP-261216-ce23bb" });
    expect(await db.transactions.get(ours)).toMatchObject({ receipt_number: "RCP-261216-ce23bb", _syncStatus: "synced" });
    // Once the pull has brought the other till's sale, the number on both printed receipts names both sales.
    await db.transactions.put({ ...env.fake.row("transactions", theirs), _syncStatus: "synced", _localOnly: false } as never);
    const found = await findSaleByReceipt(SHOP, "RCP-261216-ce23");
    expect(found.kind === "several" && found.matches.map((m) => m.id).sort()).toEqual([theirs, ours]);
  });
});
