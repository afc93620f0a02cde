import "fake-indexeddb/auto";
import { beforeEach, describe, expect, it } from "vitest";
import { db, seedTable } from "../data/testing/storage";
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
    await seedTable("transactions").bulkPut([
      { id: "a", shop_id: SHOP, receipt_number: "RCP-261216-ce23" },
      { id: "b", shop_id: SHOP, receipt_number: "RCP-261216-ce2b" },
      { id: "c", shop_id: "shop-b", receipt_number: "RCP-261216-ce23" },
    ]);
    expect(await findSaleByReceipt(SHOP, "RCP261216CE23")).toMatchObject({ kind: "one", match: { id: "a" } });
    // Misread last character: no sale has the number, both are close, neither is guessed.
    const near = await findSaleByReceipt(SHOP, "261216-CE2X");
    expect(near.kind === "near" && near.matches.map((m) => m.id).sort()).toEqual(["a", "b"]);
    // Only the neighbour on this device: the back-end's sale with exactly the number wins over it.
    env.fake.seed("transactions", [{ id: "x", shop_id: SHOP, receipt_number: "RCP-261216-ce2f", created_at: "2026-12-16T10:00:00Z" }]);
    expect(await findSaleByReceipt(SHOP, "RCP-261216-CE2F")).toMatchObject({ kind: "one", match: { id: "x" } });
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

describe("two sales that printed one number before receipt numbers carried the till", () => {
  it("are both found by the printed number, the later one stored as a form that begins with it", async () => {
    const theirs = "ce23aaaa-0000-4000-8000-000000000001";
    const ours = "ce23bbbb-0000-4000-8000-000000000002";
    env.fake.seed("transactions", [
      { id: theirs, shop_id: SHOP, type: "sale", receipt_number: "RCP-261216-ce23", created_at: "2026-12-16T09:00:00.000Z" },
      { id: ours, shop_id: SHOP, type: "sale", receipt_number: "RCP-261216-ce23-2", created_at: "2026-12-16T09:05:00.000Z" },
    ]);
    const remote = await findSaleByReceipt(SHOP, "RCP261216CE23");
    expect(remote.kind === "several" && remote.matches.map((m) => m.id).sort()).toEqual([theirs, ours]);
    // The same once both are on this device.
    const local = await findSaleByReceipt(SHOP, "RCP-261216-ce23");
    expect(local.kind === "several" && local.matches.map((m) => m.id).sort()).toEqual([theirs, ours]);
  });
});
