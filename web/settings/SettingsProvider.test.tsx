import "fake-indexeddb/auto";
import { render, screen, waitFor } from "@testing-library/react";
import { seedTable } from "../data/testing/storage";
import { useFakeBackend } from "../data/testing/fakeBackend";
import { STRIPPED_SETTING_PREFIX } from "../auth/dataLinks";
import { SettingsProvider, useSettings } from "./SettingsProvider";
import { SETTINGS_CACHE_KEY, shopSettingsCacheKey } from "./settingsCache";

const SHOP = "5e3d0000-0000-4000-8000-00000000000a";

vi.mock("../auth/AuthContext", () => ({
  useAuth: () => ({ activeShop: { id: SHOP, name: "Fix It", slug: null, shop_type: "general", crm_workspace_id: null } }),
}));

const env = useFakeBackend();

function Shown() {
  const { settings } = useSettings();
  return <pre data-testid="settings">{JSON.stringify(settings)}</pre>;
}

const SECRETS = ["from-the-back-end", "from-the-local-row", "from-an-older-cache", "kept-when-refused"];

describe("SettingsProvider", () => {
  it("never shows or caches a write-only column, wherever a copy of it comes from", async () => {
    // A back-end that still answers the password, a local row and caches written by an older
    // version, and a value kept when an older back-end refused the column.
    env.fake.seed("shop_settings", [
      { id: "set-1", shop_id: SHOP, shop_name: "From the back-end", smtp_host: "mail", smtp_pass: SECRETS[0], smtp_pass_set: true },
    ]);
    await seedTable("shopSettings").put({
      id: "set-1",
      shop_id: SHOP,
      shop_name: "From the local row",
      smtp_host: "mail",
      smtp_pass: SECRETS[1],
      smtp_pass_set: true,
    });
    const older = JSON.stringify({ shop_id: SHOP, shop_name: "Cached", smtp_pass: SECRETS[2] });
    localStorage.setItem(SETTINGS_CACHE_KEY, older);
    localStorage.setItem(shopSettingsCacheKey(SHOP), older);
    localStorage.setItem(`${STRIPPED_SETTING_PREFIX}${SHOP}:smtp_pass`, JSON.stringify(SECRETS[3]));

    render(
      <SettingsProvider>
        <Shown />
      </SettingsProvider>,
    );
    const shown = () => JSON.parse(screen.getByTestId("settings").textContent ?? "null") as Record<string, unknown> | null;
    // Both later sources (the local row in the background, the back-end's row) have been shown and cached.
    const cachedName = () => JSON.parse(localStorage.getItem(SETTINGS_CACHE_KEY) ?? "{}").shop_name;
    await waitFor(() => expect(env.fake.requests.some((r) => r.table === "shop_settings")).toBe(true));
    await waitFor(() => expect(cachedName()).not.toBe("Cached"));
    await waitFor(() => expect(shown()?.shop_name).toBe(cachedName()));

    expect(shown()).toMatchObject({ smtp_host: "mail", smtp_pass_set: true });
    expect(shown()).not.toHaveProperty("smtp_pass");
    for (const key of [SETTINGS_CACHE_KEY, shopSettingsCacheKey(SHOP)]) {
      const cached = localStorage.getItem(key) ?? "";
      expect(JSON.parse(cached)).toMatchObject({ shop_id: SHOP, smtp_pass_set: true });
      for (const secret of SECRETS) expect(cached, key).not.toContain(secret);
    }
  });
});
