import "fake-indexeddb/auto";
import { db, generateUuid, supabase } from "../data/testing/storage";
import { fetchTillGateways } from "./tillData";
import { signedInTillBackend } from "./testing/tillBackendSession";

const SHOP = signedInTillBackend().shopId;

describe("the till's card gateways from the local back-end", () => {
  it("reads the ones not switched off in order, keeps them here as synced, and never sees a gateway's secret", async () => {
    const [counter, back, off] = [generateUuid(), generateUuid(), generateUuid()];
    const { error } = await supabase.from("payment_gateways").insert([
      {
        id: counter,
        shop_id: SHOP,
        provider: "worldpay_nexo",
        display_name: "Counter",
        sort_order: 2,
        config: { terminalIp: "10.0.0.5", apiKey: "relay-key", apiSecret: "owner-only-secret" },
      },
      { id: back, shop_id: SHOP, provider: "zettle", display_name: "Back", sort_order: 1, config: {} },
      { id: off, shop_id: SHOP, provider: "sumup", display_name: "Old", sort_order: 0, enabled: false },
    ]);
    expect(error).toBeNull();

    const rows = await fetchTillGateways(SHOP);
    expect(rows?.map((r) => r.id)).toEqual([back, counter]);
    const kept = await db.paymentGateways.get(counter);
    expect(kept).toMatchObject({ _syncStatus: "synced", config: { terminalIp: "10.0.0.5", apiKey: "relay-key" } });
    expect(JSON.stringify([rows, kept])).not.toContain("owner-only-secret");
    expect(kept).not.toHaveProperty("config_secrets_set");
  });
});
