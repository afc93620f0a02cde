// Money shown in the shop's currency, for the pages.
import { useCallback } from "react";
import { formatCurrency } from "./formatting";
import { useSettings } from "./SettingsProvider";
import { settingValue } from "./settingsKeys";

export function useShopMoney(): (amount: number) => string {
  const { settings } = useSettings();
  const currency = String(settingValue(settings, "currency_code") || "GBP");
  return useCallback((n: number) => formatCurrency(n, currency), [currency]);
}
