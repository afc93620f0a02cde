import "fake-indexeddb/auto";
import { describe, expect, it } from "vitest";
import { useFakeBackend } from "../data/testing/fakeBackend";
import { gatewayWrite, loadGateways, saveGateway, toggleDrawerMethod, toggleShownMethod } from "./commerceSettings";

const SHOP = "shop-1";
const state = useFakeBackend((fake) => fake.table("payment_gateways"));

describe("checkout methods", () => {
  it("keeps the last shown method and moves the default off a hidden one", () => {
    const onlyCash = {
      pos_enabled_payment_methods: { card: false, cash: true, mixed: false, transfer: false, invoice: false },
      default_pos_payment_method: "cash",
    };
    expect(toggleShownMethod(onlyCash, "cash")).toBe(onlyCash);
    const all = { pos_enabled_payment_methods: {}, default_pos_payment_method: "card" };
    const next = toggleShownMethod(all, "card");
    expect(next).toMatchObject({ pos_enabled_payment_methods: { card: false, cash: true }, default_pos_payment_method: "cash" });
  });

  it("flips the terminal's drawer switch with card", () => {
    expect(toggleDrawerMethod({}, "card").open_drawer_on_payment_methods).toMatchObject({ card: true, terminal: true, cash: true });
  });
});

describe("payment gateway secrets", () => {
  const draft = {
    provider: "worldpay_nexo",
    display_name: " Counter ",
    enabled: true,
    config: { apiKey: "pub", apiSecret: "stale-from-row" },
    secrets: {} as Record<string, string>,
  };

  it("sends a secret field only when typed in this edit", () => {
    expect(gatewayWrite(SHOP, draft).config).toEqual({ apiKey: "pub" });
    expect(gatewayWrite(SHOP, { ...draft, secrets: { apiSecret: " s3cret " } }).config).toEqual({ apiKey: "pub", apiSecret: "s3cret" });
  });

  it("never holds a secret read from the back-end, and refuses a nameless gateway", async () => {
    expect(await saveGateway(SHOP, { ...draft, display_name: " " }, 0)).toEqual({ ok: false, error: "Display name is required" });
    expect(await saveGateway(SHOP, { ...draft, secrets: { apiSecret: "s3cret" } }, 0)).toEqual({ ok: true });
    const [stored] = state.fake.rows("payment_gateways");
    expect(stored).toMatchObject({ shop_id: SHOP, display_name: "Counter", sort_order: 0, config: { apiKey: "pub", apiSecret: "s3cret" } });
    const [loaded] = await loadGateways(SHOP);
    expect(loaded.config).toEqual({ apiKey: "pub" });
  });
});
