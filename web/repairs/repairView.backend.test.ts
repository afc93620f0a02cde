import "fake-indexeddb/auto";
import { db } from "../data/testing/storage";
import { backendFixture, freshDeviceEachTest, seedBackend } from "../data/testing/backendSession";
import type { Repair } from "./repairRecord";
import { fetchRepairById, loadRepairCustomer, refreshOpenRepair } from "./repairView";

const fixture = backendFixture();
const SHOP = fixture.owner.shopId;
freshDeviceEachTest(fixture.owner);
beforeEach(() => void vi.spyOn(navigator, "onLine", "get").mockReturnValue(true));

const at = (s: number) => new Date(Date.UTC(2026, 2, 1, 10, 0, s)).toISOString();

describe("what the repair detail reads from the back-end", () => {
  it("takes the back-end's newer copy of the open repair, but never over a change of this device still to be sent", async () => {
    const id = crypto.randomUUID();
    await seedBackend("repairs", [{ id, shop_id: SHOP, status: "ready", updated_at: at(30) }]);
    const local = { id, shop_id: SHOP, status: "intake", updated_at: at(0), _syncStatus: "synced" as const };
    await db.repairs.put(local);
    expect(await refreshOpenRepair(SHOP, local as Repair)).toMatchObject({ id, status: "ready" });
    expect(await db.repairs.get(id)).toMatchObject({ status: "ready", _syncStatus: "synced" });

    await db.repairs.put({ ...local, status: "in_repair", _syncStatus: "pending" });
    expect(await refreshOpenRepair(SHOP, { ...local, status: "in_repair" } as Repair)).toBeNull();
    expect(await db.repairs.get(id)).toMatchObject({ status: "in_repair", _syncStatus: "pending" });
  });

  it("loads a repair or customer by id for this shop only", async () => {
    const id = crypto.randomUUID();
    const customer = crypto.randomUUID();
    await seedBackend("repairs", [{ id, shop_id: SHOP, status: "intake", ticket_number: "TKT-260301-aa01" }]);
    await seedBackend("customers", [{ id: customer, shop_id: SHOP, name: "Ida Park" }]);
    expect(await fetchRepairById(SHOP, id)).toMatchObject({ id, ticket_number: "TKT-260301-aa01" });
    expect(await db.repairs.get(id)).toMatchObject({ _syncStatus: "synced" });
    expect(await fetchRepairById(fixture.stranger.shopId, id)).toBeNull();
    expect(await loadRepairCustomer(SHOP, customer)).toMatchObject({ name: "Ida Park" });
    expect(await loadRepairCustomer(fixture.stranger.shopId, customer)).toBeNull();
  });
});
