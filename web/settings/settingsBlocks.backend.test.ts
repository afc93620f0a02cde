// The Shop, Commerce, People and Security tabs' blocks saved and read back from the local back-end:
// the form's keys, the blocks that save their own columns, and the rows of their own tables.
import "fake-indexeddb/auto";
import bcrypt from "bcryptjs";
import { repositories } from "../data/storage";
import { backendFixture, backendRow, freshDeviceEachTest, seedBackend } from "../data/testing/backendSession";
import { loadGateways, loadTerminals, saveGateway } from "./commerceSettings";
import { loadStaff, saveStaffMember, setStaffPin } from "./peopleSettings";
import { keepShopTimerOnDevice, saveSettingsColumns } from "./securitySettings";
import { readCachedSettings, writeCachedSettings } from "./settingsCache";
import {
  linkedInventoryOf,
  loadPickerInventory,
  loadServices,
  removeService,
  reorderServices,
  saveService,
  saveServiceOrder,
  setServiceHidden,
  emptyServiceDraft,
} from "./serviceTree";
import { settingsFormFromRow, type SettingsForm } from "./settingsForm";
import { saveShopSettings } from "./settingsSave";
import { fetchShopSettingsRow } from "./shopSettingsRead";
import { storeUploadedLogo } from "./shopLogo";
import type { Result } from "../shared/result";
import {
  deactivateStaffMetricConfig,
  loadStaffMetricConfigs,
  newMetric,
  saveBundleRules,
  saveLeaderboardColumns,
  saveStaffMetricConfig,
  type BundleRule,
} from "./staffPerformance";

const fixture = backendFixture();
const shopId = fixture.owner.shopId;
freshDeviceEachTest(() => fixture.owner);

async function reload(): Promise<Record<string, unknown>> {
  const row = await fetchShopSettingsRow(shopId);
  if (!row.ok) throw new Error(row.error);
  return row.value ?? {};
}

const pick = (row: Record<string, unknown>, keys: string[]) => Object.fromEntries(keys.map((k) => [k, row[k]]));

async function localSettings(): Promise<Record<string, unknown>> {
  const [row] = await repositories.shopSettings.shopRows(shopId);
  return (row ?? {}) as Record<string, unknown>;
}

describe("the settings blocks against the local back-end", () => {
  it.each<[string, SettingsForm]>([
    [
      "Shop: logo, repair pickers, extras, low-stock time and sale attribution",
      {
        logo_url: "https://files.test/logo.png",
        logo_size: 96,
        logo_position: "left",
        receipt_show_logo: true,
        repair_picker_categories: { repair: ["svc-1", "Parts"], accessory: ["svc-2"] },
        repair_extras: [{ key: "glass", label: "Tempered glass", commissionable: true }],
        low_stock_email_time: "07:30",
        sale_staff_reassign_roles: ["director", "manager"],
      },
    ],
    [
      "Commerce: checkout presets and automatic rules",
      {
        promo_checkout_presets: [
          {
            id: "preset-a",
            label: "New preset",
            type: "fixed",
            value: 2.5,
            expiry_days: 14,
            receipt_layout_position: "after_footer",
            receipt_message: "Thanks",
          },
        ],
        promo_auto_rules: [
          {
            id: "rule-a",
            label: "Cases promo",
            enabled: true,
            priority: 0,
            trigger_scope: "category",
            trigger_categories: ["Cases"],
            trigger_product_ids: [],
            trigger_min_qty: 2,
            trigger_min_amount: 0,
            effect: "basket_discount",
            promo_type: "percent",
            promo_value: 10,
            expiry_days: 30,
            receipt_layout_position: "after_totals",
            discount_applies_to_categories: ["Cases"],
            receipt_message: "",
            barcode_format: "QR",
            discount_product_type_filter: "all",
          },
        ],
      },
    ],
  ])("%s", async (_name, values) => {
    const form = { ...settingsFormFromRow(await reload()), ...values };
    const outcome = await saveShopSettings({ shopId, form, smtpPortText: "587", typed: {}, smtpPassSet: false });
    expect(outcome).toMatchObject({ ok: true, value: { message: expect.stringMatching(/^Shop settings saved\./) } });
    const back = settingsFormFromRow(await reload());
    expect(pick(back, Object.keys(values))).toEqual(values);
  });

  const rule: BundleRule = {
    id: "bundle-x-abcde",
    label: "Phone tempered glass + case",
    enabled: true,
    trigger_targets: [{ id: "Tempered Glass", source: "category", label: "Tempered Glass (phone)" }],
    bonus_targets: [{ id: "Cases", source: "category", label: "Cases" }],
    trigger_amount: 1,
    bonus_amount: 0.5,
    commission_per_unit: true,
    trigger_max_units_per_sale: 2,
  };
  const columns = [{ id: "col-1", label: "Glass £", kind: "category" as const, categories: ["Tempered Glass"] }];
  it.each<[string, () => Promise<Result<string | void>>, string, unknown, string | undefined]>([
    [
      "Security: sidebar tabs",
      () => saveSettingsColumns(shopId, { nav_layout: { order: ["/pos", "/repairs"], hidden: ["/stats"] } }),
      "nav_layout",
      { order: ["/pos", "/repairs"], hidden: ["/stats"] },
      undefined,
    ],
    [
      "People: leaderboard columns",
      () => saveLeaderboardColumns(shopId, columns),
      "staff_leaderboard_columns",
      { mode: "line", columns },
      "Leaderboard columns saved",
    ],
    [
      "People: repair accessory commission",
      () => saveBundleRules(shopId, [rule]),
      "commission_bundle_rules",
      [rule],
      "Repair commission rules saved.",
    ],
  ])("%s saved on its own button", async (_name, save, column, stored, message) => {
    await saveShopSettings({ shopId, form: settingsFormFromRow(await reload()), smtpPortText: "587", typed: {}, smtpPassSet: false });
    const r = await save();
    expect(r.ok).toBe(true);
    if (message) expect(r).toEqual({ ok: true, value: message });
    expect((await reload())[column]).toEqual(stored);
    if (message) expect((await localSettings())[column]).toEqual(stored);
  });

  it("the shop's idle timer is written on this device before the back-end", async () => {
    await saveShopSettings({ shopId, form: settingsFormFromRow(await reload()), smtpPortText: "587", typed: {}, smtpPassSet: false });
    writeCachedSettings(shopId, { ...(await reload()), screen_lock_timeout_minutes: 5 });
    await keepShopTimerOnDevice(shopId, 15);
    expect((await localSettings()).screen_lock_timeout_minutes).toBe(15);
    expect(readCachedSettings(shopId)?.screen_lock_timeout_minutes).toBe(15);
  });

  it("a stored logo becomes the receipt logo at once, here and on the back-end", async () => {
    await saveShopSettings({
      shopId,
      form: { ...settingsFormFromRow(await reload()), receipt_show_logo: false, logo_url: "" },
      smtpPortText: "587",
      typed: {},
      smtpPassSet: false,
    });
    expect(await storeUploadedLogo(shopId, "https://files.test/new-logo.png")).toEqual({
      ok: true,
      value: "Logo uploaded. Save shop settings if you change size or position.",
    });
    expect(pick(await reload(), ["logo_url", "receipt_show_logo"])).toEqual({
      logo_url: "https://files.test/new-logo.png",
      receipt_show_logo: true,
    });
    expect((await localSettings()).logo_url).toBe("https://files.test/new-logo.png");
  });

  it("staff metrics are created, updated, listed and deleted", async () => {
    const created = await saveStaffMetricConfig({ ...newMetric(shopId), target_id: "Cases", target_value: 12, period: "weekly" });
    if (!created.ok) throw new Error(created.error);
    expect(created.value).toMatchObject({ target_name: "Cases", target_value: 12, period: "weekly", is_active: true });
    const updated = await saveStaffMetricConfig({ ...created.value, chart_type: "pie", target_value: 20 });
    expect(updated).toMatchObject({ ok: true, value: { id: created.value.id, chart_type: "pie", target_value: 20 } });
    const listed = await loadStaffMetricConfigs(shopId);
    expect(listed.ok && listed.value.filter((m) => m.id === created.value.id)).toHaveLength(1);
    expect(await saveStaffMetricConfig({ ...newMetric(shopId), target_id: " " })).toEqual({ ok: false, error: "Please select a target." });
    expect((await deactivateStaffMetricConfig(shopId, created.value.id!)).ok).toBe(true);
    const after = await loadStaffMetricConfigs(shopId);
    expect(after.ok && after.value.some((m) => m.id === created.value.id)).toBe(false);
  });

  it("a member added without a PIN gets one through Set Staff PIN, stored only as its hash", async () => {
    const added = await saveStaffMember(shopId, { first_name: "Jo", last_name: "", email: "", role: "sales", is_active: true, pin: "" });
    if (!added.ok) throw new Error(added.error);
    const addedId = added.value.id!;
    expect(await setStaffPin(shopId, addedId, "Jo", "12a")).toEqual({ ok: false, error: "Enter a 4-digit PIN." });
    expect(await setStaffPin(shopId, addedId, "Jo", "5093")).toEqual({ ok: true, value: "PIN set for Jo." });
    const member = (await loadStaff(shopId)).find((m) => m.id === addedId)!;
    expect(member.pin_code_hash).not.toContain("5093");
    expect(await bcrypt.compare("5093", member.pin_code_hash!)).toBe(true);
  });

  it("the service tree: an item saved with a blank price and a stock link, reordered, hidden and removed", async () => {
    const itemId = crypto.randomUUID();
    await seedBackend("inventory", [{ id: itemId, shop_id: shopId, item_name: "Glass protector", category: "Tempered Glass" }]);
    const folder = await saveService(shopId, { ...emptyServiceDraft(null, "folder"), name: "Settings test folder", sort_order: "0" });
    expect(folder).toEqual({ ok: true, value: "POS service added." });
    const folderId = (await loadServices(shopId)).find((s) => s.name === "Settings test folder")!.id;
    for (const name of ["First fit", "Second fit"]) {
      expect(
        (
          await saveService(shopId, {
            ...emptyServiceDraft(folderId, "item"),
            name,
            price: "",
            inventory_id: name === "First fit" ? itemId : null,
          })
        ).ok,
      ).toBe(true);
    }
    let services = (await loadServices(shopId)).filter((s) => s.parent_id === folderId);
    const first = services.find((s) => s.name === "First fit")!;
    const second = services.find((s) => s.name === "Second fit")!;
    expect(first).toMatchObject({ type: "item", price: 0, cost_price: 0, is_active: true });
    const { data: links } = await repositories.inventoryPosServices.remote().select("inventory_id").eq("pos_service_id", first.id);
    expect(links).toEqual([{ inventory_id: itemId }]);
    expect((await backendRow("inventory", itemId))?.pos_service_id).toBe(first.id);
    expect(await linkedInventoryOf(shopId, first.id)).toBe(itemId);
    expect((await loadPickerInventory(shopId)).find((i) => i.id === itemId)).toMatchObject({
      item_name: "Glass protector",
      category: "Tempered Glass",
    });

    // The edit replaces the link: none chosen, none kept.
    expect(await saveService(shopId, { ...emptyServiceDraft(folderId, "item"), id: first.id, name: "First fit", price: "12.5" })).toEqual({
      ok: true,
      value: "POS service updated.",
    });
    const { data: gone } = await repositories.inventoryPosServices.remote().select("id").eq("pos_service_id", first.id);
    expect(gone).toEqual([]);

    services = (await loadServices(shopId)).filter((s) => s.parent_id === folderId);
    await saveServiceOrder(shopId, reorderServices(services, second.id, first.id));
    expect(await setServiceHidden(shopId, first.id, true)).toEqual({ ok: true, value: undefined });
    const removeLinks = vi.fn(async () => undefined);
    expect(await removeService(shopId, second.id, removeLinks)).toEqual({ ok: true, value: undefined });
    expect(removeLinks).toHaveBeenCalledWith(shopId, second.id);
    const back = Object.fromEntries((await loadServices(shopId)).filter((s) => s.parent_id === folderId).map((s) => [s.name, s]));
    expect(back["Second fit"]).toMatchObject({ sort_order: 0, is_active: false });
    expect(back["First fit"]).toMatchObject({ sort_order: 1, is_hidden: true, price: 12.5 });
    expect((await repositories.posServices.get(second.id))?.is_active).toBe(false);
  });

  it("lists the shop's registered terminals by name, and never reads a gateway's secret back", async () => {
    expect(
      await saveGateway(
        shopId,
        { provider: "worldpay_nexo", display_name: "Counter", enabled: true, config: { apiKey: "pub" }, secrets: { apiSecret: "s3cret" } },
        0,
      ),
    ).toEqual({ ok: true });
    const [gateway] = (await loadGateways(shopId)).filter((g) => g.display_name === "Counter");
    expect(gateway.config).toEqual({ apiKey: "pub" });
    expect(gateway.config_secrets_set).toEqual(["apiSecret"]);
    expect(JSON.stringify(await loadGateways(shopId))).not.toContain("s3cret");
    // An edit that types no secret keeps the kept one.
    expect(
      await saveGateway(
        shopId,
        { id: gateway.id, provider: "worldpay_nexo", display_name: "Counter 1", enabled: true, config: gateway.config, secrets: {} },
        1,
      ),
    ).toEqual({ ok: true });
    const [edited] = (await loadGateways(shopId)).filter((g) => g.id === gateway.id);
    expect(edited).toMatchObject({ display_name: "Counter 1", config_secrets_set: ["apiSecret"] });
    await seedBackend("payment_terminals", [
      {
        shop_id: shopId,
        gateway_id: gateway.id,
        display_name: "Till 2",
        terminal_id: "T-2",
        status: "offline",
        connection_type: "websocket",
        connection_address: "wss://relay.test",
      },
      {
        shop_id: shopId,
        gateway_id: gateway.id,
        display_name: "Till 1",
        terminal_id: "T-1",
        status: "online",
        connection_type: "ip",
        connection_address: "192.168.0.20:8080",
      },
    ]);
    const terminals = await loadTerminals(shopId);
    expect(terminals.map((t) => [t.display_name, t.connection_type, t.connection_address])).toEqual([
      ["Till 1", "ip", "192.168.0.20:8080"],
      ["Till 2", "websocket", "wss://relay.test"],
    ]);
  });
});
