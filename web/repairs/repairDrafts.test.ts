import "fake-indexeddb/auto";
import { db, seedTable } from "../data/testing/storage";
import {
  draftAutoSaver,
  filterStaleDrafts,
  hasDraftContent,
  maskDraftSnapshot,
  restoreDraft,
  saveDraft,
  type DraftRow,
} from "./repairDrafts";
import type { Repair } from "./repairRecord";

const at10 = "2026-03-05T10:00:00.000Z";
const at14 = "2026-03-05T14:00:00.000Z";
const jane = {
  customer_first_name: "Jane",
  customer_last_name: "Doe",
  mobile: "07700 900123",
  device_make: "apple",
  device_model: "iPhone 13",
};
const draft = (id: string, data: Record<string, unknown>, updated_at = at10) =>
  ({ id, shop_id: "s", draft_data: data, updated_at, created_at: updated_at }) as DraftRow;
const repair = (fields: Record<string, unknown>) => ({ id: "r1", shop_id: "s", created_at: at14, ...fields }) as Repair;
const janeRepair = repair({
  customer_first_name: " jane ",
  customer_last_name: "DOE",
  mobile: "07700900123",
  device_make: "Apple",
  device_model: "iPhone 13 Pro",
});

describe("what a draft holds", () => {
  it.each([
    ["one checklist item passed", { intake_checklist: { screen: "PASS", touch: "UNTESTED" } }, true],
    ["only untested checklist items", { intake_checklist: { screen: "UNTESTED" }, lock_type: "none" }, false],
    ["blank names and a zero quote", { customer_first_name: "  ", quoted_price: 0 }, false],
    ["an extra that is on", { extras: { glass: { value: true } } }, true],
    ["an extra that is off", { extras: { glass: { value: false } } }, false],
    ["a custom field with a key and a value", { custom_metadata: { colour_code: "X1" } }, true],
    ["a contact without a value", { repair_contacts: [{ type: "phone", value: " " }] }, false],
    ["a custom field row being typed", { custom_fields: [{ key: "Case", value: "Blue" }] }, true],
    ["an empty custom field row", { custom_fields: [{ key: "", value: "" }] }, false],
    ["a masked device PIN", maskDraftSnapshot({ lock_type: "none", pin: "1234" }), true],
  ])("%s → %s", (_name, snapshot, expected) => {
    expect(hasDraftContent(snapshot)).toBe(expected);
  });

  it("never keeps the device's unlock secrets, and restores contacts beside the form", () => {
    expect(maskDraftSnapshot({ lock_type: "pattern", lock_pattern: "1-2-3-6", pin: "" })).toEqual({
      lock_type: "pattern",
      lock_pattern: null,
      pin: null,
      lock_secret_masked: true,
    });
    expect(maskDraftSnapshot({ lock_type: "none", pin: null })).toEqual({ lock_type: "none", pin: null, lock_pattern: null });
    const contacts = [{ label: "Work", type: "phone", value: "0123" }];
    expect(restoreDraft(draft("d", { ...jane, repair_contacts: contacts, repair_contact: "x" }))).toEqual({ fields: jane, contacts });
  });
});

describe("stale drafts", () => {
  it.each([
    ["the same customer and device booked four hours later", [draft("d", jane)], [janeRepair], {}, []],
    ["a different mobile", [draft("d", jane)], [repair({ ...janeRepair, mobile: "07000 000000" })], {}, ["d"]],
    ["a booking more than six hours away", [draft("d", jane, "2026-03-05T07:59:00.000Z")], [janeRepair], {}, ["d"]],
    ["another device", [draft("d", { ...jane, device_model: "Galaxy S22" })], [janeRepair], {}, ["d"]],
    ["a draft that became the repair", [draft("r1", { imei: "1" })], [repair({})], {}, []],
    [
      "a draft whose ticket is taken",
      [draft("d", { imei: "1", ticket_number: "TKT-260305-aaaa" })],
      [repair({ ticket_number: "TKT-260305-aaaa" })],
      {},
      [],
    ],
    ["an empty draft", [draft("d", { intake_checklist: { screen: "UNTESTED" } })], [], {}, []],
    ["a draft without names", [draft("d", { device_make: "Apple", device_model: "iPhone 13" })], [janeRepair], {}, ["d"]],
    ["the open form's own draft", [draft("d", jane)], [janeRepair], { openDraftId: "d" }, ["d"]],
    [
      "a draft of the batch being saved",
      [draft("d", { ...jane, intake_batch_id: "b1" })],
      [repair({ ...janeRepair, intake_batch_id: "b1" })],
      {},
      ["d"],
    ],
    [
      "a draft of another batch",
      [draft("d", { ...jane, intake_batch_id: "b1" })],
      [repair({ ...janeRepair, intake_batch_id: "b2" })],
      {},
      [],
    ],
  ])("%s", (_name, drafts, repairs, guard, kept) => {
    expect(filterStaleDrafts(drafts, repairs, guard).map((d) => d.id)).toEqual(kept);
  });
});

describe("autosave", () => {
  it("saves once, 1,500 ms after the last change", async () => {
    vi.useFakeTimers();
    try {
      const save = vi.fn(async () => undefined);
      const saver = draftAutoSaver(save);
      saver.autoSave("d", { imei: "1" });
      await vi.advanceTimersByTimeAsync(1000);
      saver.autoSave("d", { imei: "12" });
      await vi.advanceTimersByTimeAsync(1499);
      expect(save).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1);
      expect(save).toHaveBeenCalledExactlyOnceWith("d", { imei: "12" });
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("a draft saved after its intake was booked in", () => {
  it("is not written again, so the saved intake never comes back as an unsaved one", async () => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    await db.open();
    await Promise.all([db.repairs.clear(), db.repairDrafts.clear(), db.syncQueue.clear()]);
    const author = { shopId: "s", userId: "u1", staff: { id: "st1", name: "Ann" } };
    // A late autosave of an intake that is already a repair (the repair took the draft's id) …
    await seedTable("repairs").put({ id: "d-booked", shop_id: "s", customer_first_name: "Ola", _syncStatus: "pending" });
    expect(await saveDraft(author, "d-booked", { customer_first_name: "Ola" })).toBeNull();
    // … while a draft still being typed is kept.
    expect(await saveDraft(author, "d-open", { customer_first_name: "Priya" })).toMatchObject({ id: "d-open" });
    expect((await db.repairDrafts.toArray()).map((d) => d.id)).toEqual(["d-open"]);
    expect((await db.syncQueue.toArray()).map((e) => e.recordId)).toEqual(["d-open"]);
    vi.restoreAllMocks();
  });
});
