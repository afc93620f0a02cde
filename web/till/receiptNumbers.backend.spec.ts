import "fake-indexeddb/auto";
import { generateUuid, pushSyncQueue, supabase, seedTable } from "../data/testing/storage";
import { db } from "../data/testing/storage";
import { claimTillNumber, claimedTillNumber, tillCode } from "../data/tillNumber";
import { completeSale } from "../sale/sale";
import { fixedServiceLine } from "../sale/basket";
import { saleInput } from "../sale/testing/saleFixtures";
import { signedInTillBackend } from "./testing/tillBackendSession";

const SHOP = signedInTillBackend().shopId;

describe("receipt numbers against the local back-end", () => {
  it("carry the till number the back-end handed this till, the same again at the next sign-in", async () => {
    localStorage.removeItem(`halvorine-pos-till-${SHOP}`);
    const number = await claimTillNumber(SHOP);
    expect(number).toEqual(expect.any(Number));
    expect(claimedTillNumber(SHOP)).toBe(number);
    expect(await claimTillNumber(SHOP)).toBe(number);
    expect(tillCode(SHOP)).toBe(number!.toString(16).padStart(2, "0"));
    const sold = await completeSale({ running: false }, saleInput(SHOP, [fixedServiceLine("s", "Service", 5)]), new Map());
    if (!sold.ok) throw new Error(sold.error.message);
    expect(sold.value.receiptNumber.slice(11, 13)).toBe(tillCode(SHOP));
  });

  it("a sale whose number another sale of the shop holds there keeps its printed number and stays queued, saying why", async () => {
    const number = `RCP-261216-${generateUuid().slice(0, 6)}`;
    const theirs = { id: generateUuid(), shop_id: SHOP, type: "sale", receipt_number: number, total_amount: 5, items: [] };
    expect((await supabase.from("transactions").insert(theirs)).error).toBeNull();
    const ours = { ...theirs, id: generateUuid(), created_at: new Date().toISOString() };
    await seedTable("transactions").put({ ...ours, _syncStatus: "pending", _localOnly: true, _modifiedAt: ours.created_at });
    await db.syncQueue.add({
      id: generateUuid(),
      table: "transactions",
      operation: "insert",
      recordId: ours.id,
      payload: ours,
      createdAt: ours.created_at,
      attempts: 0,
      shop_id: SHOP,
    });
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    await pushSyncQueue(SHOP);
    expect(await db.transactions.get(ours.id)).toMatchObject({ receipt_number: number, _syncStatus: "pending" });
    const [entry] = await db.syncQueue.where("recordId").equals(ours.id).toArray();
    expect(entry.error).toContain(`Receipt ${number} is already used by another sale of this shop`);
    const { data } = await supabase.from("transactions").select("id").eq("id", ours.id);
    expect(data).toEqual([]);
  });
});
