// The active shop's settings for every page: the cached value at once, then the
// local row, then the back-end's row.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { errorMessage, runInBackground, SHOP_DATA_REFRESHED_EVENT } from "../data/storage";
import { fetchShopSettingsRow, readLocalShopSettingsRow } from "./shopSettingsRead";
import { useAuth } from "../auth/AuthContext";
import { readStrippedShopSettings } from "../auth/dataLinks";
import { mergeShopSettings } from "./mergeSettings";
import { readCachedSettings, writeCachedSettings } from "./settingsCache";
import { withoutSecrets } from "./writeOnlySettings";
import { settingValue, type ShopSettings } from "./settingsKeys";
import { runCategoryPass } from "./categoryPass";

export interface SettingsContextValue {
  settings: ShopSettings | null;
  loading: boolean;
  error: string | null;
  refresh: (options?: { silent?: boolean }) => Promise<void>;
  vatRate: number;
}

const SettingsContext = createContext<SettingsContextValue>({
  settings: null,
  loading: false,
  error: null,
  refresh: async () => undefined,
  vatRate: 20,
});

export function SettingsProvider({ children }: { children: ReactNode }) {
  const { activeShop } = useAuth();
  const shopId = activeShop?.id ?? null;
  const shopType = activeShop?.shop_type ?? null;
  const [settings, setSettings] = useState<ShopSettings | null>(null);
  const [loading, setLoading] = useState(true);
  const shownFor = useRef<string | null>(null);
  const generation = useRef(0);

  const refresh = useCallback(
    async (options?: { silent?: boolean }) => {
      if (!shopId) {
        setLoading(false);
        return;
      }
      const run = ++generation.current;
      const current = () => run === generation.current;
      const show = (value: ShopSettings) => {
        if (!current()) return;
        shownFor.current = shopId;
        setSettings(value);
        setLoading(false);
      };
      // Secrets such as the mail server password are written to the back-end but never shown or
      // kept here: whatever a row or an older cache still carries is left out before merging.
      const merge = (row: Record<string, unknown> | null) => ({
        ...mergeShopSettings(shopType, row && withoutSecrets(row), withoutSecrets(readStrippedShopSettings(shopId))),
        shop_id: shopId,
      });

      const cached = readCachedSettings(shopId);
      const immediate = merge(cached);
      if (!options?.silent || shownFor.current !== shopId) show(immediate);

      runInBackground("shop-settings", async () => {
        const local = await readLocalShopSettingsRow(shopId);
        if (local && current()) {
          const merged = merge(local);
          show(merged);
          writeCachedSettings(shopId, merged);
          await runCategoryPass(shopId);
        }
      });

      try {
        const fetched = await fetchShopSettingsRow(shopId);
        if (!fetched.ok) {
          console.warn("[SettingsProvider] Fetch error:", fetched.error);
          return;
        }
        if (!current()) return;
        const merged = merge(fetched.value);
        show(merged);
        writeCachedSettings(shopId, merged);
        // Upkeep that reads whole stores: the settings are shown and a save goes on without waiting for it.
        runInBackground("category-pass", () => runCategoryPass(shopId));
      } catch (error) {
        const message = errorMessage(error);
        if (message === "network_timeout") console.warn("[SettingsProvider] Fetch error:", message);
        else console.warn("[SettingsProvider] Unexpected error:", message);
      }
    },
    [shopId, shopType],
  );

  useEffect(() => {
    if (!shopId) {
      setSettings(null);
      shownFor.current = null;
      setLoading(false);
      return;
    }
    if (shownFor.current !== shopId) setSettings(null);
    void refresh();
  }, [shopId, shopType, refresh]);

  useEffect(() => {
    const silent = () => void refresh({ silent: true });
    window.addEventListener("focus", silent);
    window.addEventListener(SHOP_DATA_REFRESHED_EVENT, silent);
    return () => {
      window.removeEventListener("focus", silent);
      window.removeEventListener(SHOP_DATA_REFRESHED_EVENT, silent);
    };
  }, [refresh]);

  const value = useMemo<SettingsContextValue>(
    () => ({
      // Never hand one shop's settings to another shop's pages.
      settings: settings && settings.shop_id === shopId ? settings : null,
      loading,
      error: null,
      refresh,
      vatRate: settingValue<number>(settings, "vat_rate"),
    }),
    [settings, loading, refresh, shopId],
  );
  return <SettingsContext.Provider value={value}>{children}</SettingsContext.Provider>;
}

export function useSettings(): SettingsContextValue {
  return useContext(SettingsContext);
}
