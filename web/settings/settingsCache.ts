// The device's copy of the last merged settings, kept per shop so that switching
// shops never shows another shop's values.
import type { ShopSettings } from "./settingsKeys";
import { readStored, writeStored } from "../shared/storage";
import { withoutSecrets } from "./writeOnlySettings";

/** The last merged settings of the device (read by the formatters for the currency). */
export const SETTINGS_CACHE_KEY = "halvorine-pos-settings";
export const shopSettingsCacheKey = (shopId: string) => `${SETTINGS_CACHE_KEY}:${shopId}`;

function parse(raw: string | null | undefined): ShopSettings | null {
  if (!raw) return null;
  try {
    const value: unknown = JSON.parse(raw);
    return value && typeof value === "object" && !Array.isArray(value) ? withoutSecrets(value as ShopSettings) : null;
  } catch {
    return null;
  }
}

/** The cached settings of one shop; the device-wide copy only when it carries that shop's id. */
export function readCachedSettings(shopId: string): ShopSettings | null {
  const own = parse(readStored("local", shopSettingsCacheKey(shopId)));
  if (own) return own;
  const last = parse(readStored("local", SETTINGS_CACHE_KEY));
  return last && last.shop_id === shopId ? last : null;
}

export function writeCachedSettings(shopId: string, settings: ShopSettings): void {
  // When storage is full the next start reads the defaults and the local row instead.
  const text = JSON.stringify({ ...withoutSecrets(settings), shop_id: shopId });
  writeStored("local", shopSettingsCacheKey(shopId), text);
  writeStored("local", SETTINGS_CACHE_KEY, text);
}

/** The device-wide last settings, whichever shop they belong to. */
export function readLastSettings(): ShopSettings | null {
  return parse(readStored("local", SETTINGS_CACHE_KEY));
}
