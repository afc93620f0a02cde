// How a shop's settings are put together: the business type's defaults, then the
// stored row, then the values this device kept for columns the back-end lacks.
import { getBusinessVocabulary } from "./businessVocabulary";
import { normalizeCategoryList } from "./categories";
import { providerDefaults, type ShopSettings } from "./settingsKeys";

function defaultsForBusinessType(type: string | null | undefined): ShopSettings {
  const vocabulary = getBusinessVocabulary(type);
  return {
    ...providerDefaults(),
    inventory_categories: normalizeCategoryList(vocabulary.defaultCategories),
    repair_extras: vocabulary.defaultExtras.map((x) => ({ ...x })),
  };
}

function withoutNulls(row: Record<string, unknown> | null | undefined): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  if (!row) return out;
  for (const [key, value] of Object.entries(row)) {
    if (value === null || value === undefined) continue;
    if (key === "_syncStatus" || key === "_localOnly" || key === "_modifiedAt") continue;
    out[key] = value;
  }
  return out;
}

export function mergeShopSettings(
  type: string | null | undefined,
  row: Record<string, unknown> | null | undefined,
  stripped: Record<string, unknown> = {},
): ShopSettings {
  const merged: ShopSettings = { ...defaultsForBusinessType(type), ...withoutNulls(row), ...withoutNulls(stripped) };
  const categories = normalizeCategoryList(merged.inventory_categories);
  merged.inventory_categories = categories.length > 0 ? categories : ["Accessories"];
  return merged;
}
