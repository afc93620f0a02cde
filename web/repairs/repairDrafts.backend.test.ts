import "fake-indexeddb/auto";
import { db, pushSyncQueue, supabase } from "../data/testing/storage";
import { backendFixture, backendRow, seedBackend, signIn } from "../data/testing/backendSession";
import { deleteDraft, loadDrafts, saveDraft } from "./repairDrafts";

const fixture = backendFixture();
const SHOP = fixture.owner.shopId;
const author = { shopId: SHOP, userId: fixture.owner.userId, userEmail: fixture.owner.email, staff: { id: "st1", name: "Ann" } };
const snapshot = {
  customer_first_name: "Jane",
  customer_last_name: "Doe",
  device_make: "Apple",
  device_model: "iPhone 13",
  lock_type: "pin",
  pin: "4321",
};
const online = (on: boolean) => vi.spyOn(navigator, "onLine", "get").mockReturnValue(on);

beforeEach(async () => {
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  await Promise.all(db.tables.map((t) => t.clear()));
  await signIn(fixture.owner);
});
afterEach(() => vi.restoreAllMocks());

describe("repair drafts against the back-end", () => {
  it("saves a draft for the other tills without the device PIN, and drops it once a matching repair exists", async () => {
    online(true);
    const id = crypto.randomUUID();
    expect(await saveDraft(author, id, snapshot)).toMatchObject({ id, _syncStatus: "synced", _localOnly: false, user_name: "Ann" });
    expect(await db.syncQueue.count()).toBe(0);
    const stored = await backendRow("repair_drafts", id);
    expect(stored).toMatchObject({ user_id: fixture.owner.userId, staff_name: "Ann" });
    expect(stored?.draft_data).toMatchObject({ customer_first_name: "Jane", lock_type: "pin", pin: null, lock_secret_masked: true });
    expect(JSON.stringify(await db.repairDrafts.get(id))).not.toContain("4321");

    // Another till, with nothing local yet, sees it.
    await db.repairDrafts.clear();
    expect((await loadDrafts(SHOP)).map((d) => d.id)).toContain(id);

    // Four hours on, Jane's iPhone 13 Pro is booked in: the draft is cleaned away, unless it is the open form's own.
    const bookedAt = new Date(Date.parse(String(stored?.updated_at)) + 4 * 3_600_000).toISOString();
    await db.repairs.put({
      id: crypto.randomUUID(),
      shop_id: SHOP,
      created_at: bookedAt,
      customer_first_name: "jane",
      customer_last_name: "DOE",
      device_make: "Apple",
      device_model: "iPhone 13 Pro",
    });
    expect((await loadDrafts(SHOP, { openDraftId: id })).map((d) => d.id)).toContain(id);
    expect((await loadDrafts(SHOP)).map((d) => d.id)).not.toContain(id);
    expect(await backendRow("repair_drafts", id)).toBeNull();
    expect(await db.repairDrafts.get(id)).toBeUndefined();
  });

  it("keeps an offline draft on this device with its queued write, pushes it later and deletes it everywhere", async () => {
    online(false);
    const id = crypto.randomUUID();
    expect(await saveDraft(author, id, { ...snapshot, pin: null, intake_checklist: { screen: "PASS" } })).toMatchObject({
      _syncStatus: "pending",
      _localOnly: true,
    });
    expect((await loadDrafts(SHOP)).map((d) => d.id)).toEqual([id]);
    expect(await saveDraft(author, crypto.randomUUID(), { intake_checklist: { screen: "UNTESTED" } })).toBeNull();

    online(true);
    await pushSyncQueue(SHOP);
    expect(await backendRow("repair_drafts", id)).toMatchObject({ shop_id: SHOP, user_id: fixture.owner.userId });
    expect(await deleteDraft(SHOP, id)).toBe(true);
    expect(await backendRow("repair_drafts", id)).toBeNull();
    expect(await db.syncQueue.count()).toBe(0);
  });

  it("refuses a draft written under another user's name, or into another shop", async () => {
    const forged = await supabase
      .from("repair_drafts")
      .insert({ id: crypto.randomUUID(), shop_id: SHOP, user_id: fixture.stranger.userId, draft_data: {} });
    expect(forged.error).not.toBeNull();
    const own = crypto.randomUUID();
    await seedBackend("repair_drafts", [{ id: own, shop_id: SHOP, user_id: fixture.owner.userId, draft_data: {} }]);
    const taken = await supabase.from("repair_drafts").update({ user_id: fixture.stranger.userId }).eq("id", own).select("id");
    expect(taken.error ?? taken.data?.length).toBeTruthy();
    expect(await backendRow("repair_drafts", own)).toMatchObject({ user_id: fixture.owner.userId });
    const elsewhere = await supabase
      .from("repair_drafts")
      .insert({ id: crypto.randomUUID(), shop_id: fixture.stranger.shopId, user_id: fixture.owner.userId });
    expect(elsewhere.error).not.toBeNull();
  });
});
