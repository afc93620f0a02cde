import "fake-indexeddb/auto";
import { db, generateUuid, type LocalRow } from "./db";
import { deleteSaleTransaction } from "./backendActions";
import { applyTransactionChange } from "./shopSync";
import { pullTablesFromServer, seedShopData } from "./syncPull";
import { useFakeBackend } from "./testing/fakeBackend";

const SHOP = "shop-a";
const env = useFakeBackend();

describe("a deleted sale", () => {
  it.each([
    ["the pull", () => pullTablesFromServer(SHOP, "transactions")],
    ["the seed", () => seedShopData(SHOP, { force: true })],
    ["realtime", (row: Record<string, unknown>) => applyTransactionChange(SHOP, { eventType: "UPDATE", new: row })],
  ])("stays deleted when %s brings a copy the back-end still held", async (_reader, read) => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(true);
    vi.spyOn(console, "log").mockImplementation(() => undefined);
    const now = new Date().toISOString();
    const row = {
      id: generateUuid(),
      shop_id: SHOP,
      type: "sale",
      receipt_number: "RCP-261216-05ce23",
      created_at: now,
      updated_at: now,
      total_amount: 10,
      items: [],
    };
    env.fake.seed("transactions", [row]);
    await db.transactions.put({ ...row, _syncStatus: "synced", _localOnly: false, _modifiedAt: now } as LocalRow);
    expect(await deleteSaleTransaction(row.id, SHOP)).toMatchObject({ success: true });
    expect(await db.syncQueue.count()).toBe(0);
    // A copy read before the delete (another reader, a replica behind) comes in afterwards.
    env.fake.seed("transactions", [row]);
    await read(row);
    expect(await db.transactions.get(row.id)).toBeUndefined();
  });
});
