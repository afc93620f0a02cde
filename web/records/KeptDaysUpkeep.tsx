// Keeps the shop's closed days' figures on this device in the background while staff work on any
// page (records/closedDaysUpkeep.ts), once the shop's sales are all on the device. Draws nothing.
import { useEffect, useMemo } from "react";
import { useOptionalAuth } from "../auth/AuthContext";
import { createStatsEngine } from "../analytics/statsClient";
import { repositories } from "../data/storage";
import { useSeedProgress } from "../data/seedProgress";
import type { InventoryRow } from "../analytics/salesAnalytics";
import { loadServices } from "../settings/serviceTree";
import { useSettings } from "../settings/SettingsProvider";
import { settingValue } from "../settings/settingsKeys";
import { startKeptDaysUpkeep } from "./closedDaysUpkeep";

export function KeptDaysUpkeep() {
  const auth = useOptionalAuth();
  const shopId = auth?.activeShop?.id ?? null;
  const { settings } = useSettings();
  const categories = useMemo(() => (settingValue(settings, "inventory_categories") as string[] | null) ?? [], [settings]);
  const seed = useSeedProgress();
  // The shop's sales still arriving on this device: days worked out now would only be forgotten again.
  const arriving = !!seed && seed.shopId === shopId && seed.remaining.includes("transactions");
  useEffect(() => {
    if (!shopId || arriving) return;
    return startKeptDaysUpkeep(
      shopId,
      async () => {
        // The repairs name the labour in the days' category trees.
        const [repairs, inventory, posServices] = await Promise.all([
          repositories.repairs.shopRows(shopId).catch(() => []),
          repositories.inventory.shopRows(shopId).catch(() => []),
          loadServices(shopId, false).catch(() => []),
        ]);
        return {
          repairs: repairs as Record<string, unknown>[],
          inventory: inventory as InventoryRow[],
          posServices,
          configuredCategories: categories,
        };
      },
      createStatsEngine,
    );
  }, [shopId, arriving, categories]);
  return null;
}
