// Two tills on one shop, one of them offline for a while: what each did must
// survive the other. This device is till A; till B writes to the back-end as
// its own push would.
import "fake-indexeddb/auto";
import { db, generateUuid } from "./db";
import { pushPendingRepairs, updateRepairLocal } from "./repairWrites";
import { syncRepairsFromServer } from "./syncPull";
import { pushSyncQueue } from "./syncPush";
import { backendFixture, backendRow, freshDeviceEachTest, seedBackend, whileOffline } from "./testing/backendSession";
import { supabase } from "./testing/storage";

const fixture = backendFixture();
const shop = fixture.owner.shopId;
freshDeviceEachTest(fixture.owner);

const BOOKED = "[16/12/26 09:00] (Sam) Booked in";
const B_NOTE = "[16/12/26 09:15] (Alex) Status changed from Intake to Diagnosing";
const A_NOTE = "[16/12/26 09:30] (Sam) Screen ordered";

/** Till B's write of a repair, as its push sends it. */
async function tillBWrites(id: string, columns: Record<string, unknown>): Promise<void> {
  const { error } = await supabase.from("repairs").update(columns).eq("id", id).eq("shop_id", shop);
  if (error) throw new Error(error.message);
}

const ROUTES = {
  "the queue push": () => pushSyncQueue(shop),
  "the repairs page's push of pending repairs": () => pushPendingRepairs(shop).then(() => undefined),
  "a pull first, then the queue push": async () => {
    await syncRepairsFromServer(shop);
    await pushSyncQueue(shop);
  },
};

describe("two tills editing one repair, till A offline", () => {
  it.each([
    [
      "A adds a note, B changes the status and adds its own: both kept, notes in time order",
      { technician_notes: `${BOOKED}\n${A_NOTE}` },
      { status: "diagnosing", technician_notes: `${BOOKED}\n${B_NOTE}` },
      { status: "diagnosing", technician_notes: `${BOOKED}\n${B_NOTE}\n${A_NOTE}` },
    ],
    [
      "A and B change different fields: both kept",
      { device_model: "Phone 12" },
      { status: "diagnosing" },
      { status: "diagnosing", device_model: "Phone 12" },
    ],
    [
      "A's older change of the field B changed since does not overwrite it",
      { status: "ready" },
      { status: "diagnosing" },
      { status: "diagnosing" },
    ],
  ] as const)("%s", async (_name, aChange, bChange, expected) => {
    for (const [route, push] of Object.entries(ROUTES)) {
      await Promise.all(db.tables.map((t) => t.clear()));
      const id = generateUuid();
      await seedBackend("repairs", [
        {
          id,
          shop_id: shop,
          status: "intake",
          customer_first_name: "Priya",
          customer_last_name: "Shah",
          device_make: "Pear",
          device_model: "Phone 11",
          technician_notes: BOOKED,
        },
      ]);
      await syncRepairsFromServer(shop);
      const written = await whileOffline(() => updateRepairLocal(shop, id, { ...aChange }));
      expect(written.cloudSynced).toBe(false);
      await tillBWrites(id, bChange);
      await push();
      // What neither till changed stays as it was.
      const untouched = { customer_first_name: "Priya", customer_last_name: "Shah", device_make: "Pear" };
      expect({ route, row: await backendRow("repairs", id) }).toMatchObject({ route, row: { ...untouched, ...expected } });
      await syncRepairsFromServer(shop);
      expect({ route, row: await db.repairs.get(id) }).toMatchObject({ route, row: { ...expected, _syncStatus: "synced" } });
      expect(await db.syncQueue.count()).toBe(0);
    }
  });

  it("A's push reads no repair alone and still joins B's writes, made before it and while its batch is on its way", async () => {
    const ids = [generateUuid(), generateUuid(), generateUuid()];
    await seedBackend(
      "repairs",
      ids.map((id) => ({ id, shop_id: shop, status: "intake", technician_notes: BOOKED })),
    );
    await syncRepairsFromServer(shop);
    await whileOffline(async () => {
      for (const id of ids) await updateRepairLocal(shop, id, { technician_notes: `${BOOKED}\n${A_NOTE}` });
    });
    const bChange = { status: "diagnosing", technician_notes: `${BOOKED}\n${B_NOTE}` };
    await tillBWrites(ids[0], bChange);
    // B writes the third repair while A's batch is on its way to the back-end.
    let reads = 0;
    let batches = 0;
    const realFetch = globalThis.fetch;
    vi.spyOn(globalThis, "fetch").mockImplementation(async (input, init) => {
      const url = decodeURIComponent(String(input instanceof Request ? input.url : input));
      // Rows read one by one (the reading of pending repairs before a push asks for them together).
      if (url.includes("/rest/v1/repairs") && /[?&]id=eq\./.test(url) && (init?.method ?? "GET") === "GET") reads++;
      if (url.includes("/rpc/push_changes") && String(init?.body).includes('"p_table":"repairs"') && batches++ === 0) {
        await tillBWrites(ids[2], bChange);
      }
      return realFetch(input, init);
    });
    await pushSyncQueue(shop);
    vi.mocked(globalThis.fetch).mockRestore();
    // One batch, and one more for the two rows B changed, joined with B's writes.
    expect({ reads, batches }).toEqual({ reads: 0, batches: 2 });
    const joined = { status: "diagnosing", technician_notes: `${BOOKED}\n${B_NOTE}\n${A_NOTE}` };
    const expected = [joined, { status: "intake", technician_notes: `${BOOKED}\n${A_NOTE}` }, joined];
    expect(await Promise.all(ids.map((id) => backendRow("repairs", id)))).toMatchObject(expected);
    await syncRepairsFromServer(shop);
    expect(await Promise.all(ids.map((id) => db.repairs.get(id)))).toMatchObject(
      expected.map((row) => ({ ...row, _syncStatus: "synced" })),
    );
    expect(await db.syncQueue.count()).toBe(0);
  });

  it("a pull while A's note waits shows B's change at once and keeps A's note pending", async () => {
    const id = generateUuid();
    await seedBackend("repairs", [{ id, shop_id: shop, status: "intake", technician_notes: BOOKED }]);
    await syncRepairsFromServer(shop);
    await whileOffline(() => updateRepairLocal(shop, id, { technician_notes: `${BOOKED}\n${A_NOTE}` }));
    await tillBWrites(id, { status: "diagnosing", technician_notes: `${BOOKED}\n${B_NOTE}` });
    await syncRepairsFromServer(shop);
    expect(await db.repairs.get(id)).toMatchObject({
      status: "diagnosing",
      technician_notes: `${BOOKED}\n${B_NOTE}\n${A_NOTE}`,
      _syncStatus: "pending",
    });
    expect(await backendRow("repairs", id)).toMatchObject({ technician_notes: `${BOOKED}\n${B_NOTE}` });
  });
});
