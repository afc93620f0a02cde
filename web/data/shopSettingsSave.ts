// Saving the shop's settings row when the back-end may lack some of its columns.
import { missingColumnFromError } from "./backendErrors";
import { writeOnlyColumns } from "./db";
import { recordClient as supabase } from "./supabase";
import { localStore } from "../shared/webStorage";

/** Settings columns the back-end refused are kept per shop under "{prefix}{shop id}:{column}". */
export const STRIPPED_SETTING_PREFIX = "halvorine-pos-shop-setting-";
const MAX_ROUNDS = 8;

/**
 * Upserts the row by shop; a column the back-end does not know is kept on this
 * device (so the setting still works here) and the save is retried without it.
 * Write-only columns such as the mail server password are never kept on the device.
 */
export async function upsertShopSettingsResilient(
  row: Record<string, unknown>,
): Promise<{ error: string | null; strippedColumns: string[] }> {
  const payload = { ...row };
  const stripped: string[] = [];
  const secret = new Set(writeOnlyColumns("shopSettings"));
  for (let round = 0; round < MAX_ROUNDS; round++) {
    const { error } = await supabase.from("shop_settings").upsert(payload, { onConflict: "shop_id" });
    if (!error) return { error: null, strippedColumns: stripped };
    const column = missingColumnFromError(error.message);
    if (!column || !(column in payload) || column === "shop_id" || column === "id") {
      return { error: error.message, strippedColumns: stripped };
    }
    if (!secret.has(column)) {
      try {
        localStore()?.setItem(`${STRIPPED_SETTING_PREFIX}${String(row.shop_id ?? "")}:${column}`, JSON.stringify(payload[column]));
      } catch {
        // Keeping the value is a convenience; the save goes on without it.
      }
    }
    delete payload[column];
    stripped.push(column);
  }
  return { error: "Too many missing database columns while saving settings.", strippedColumns: stripped };
}

/** The settings columns of one shop kept on this device because the back-end lacked them. */
export function readStrippedShopSettings(shopId: string): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  const store = localStore();
  if (!store) return out;
  const prefix = `${STRIPPED_SETTING_PREFIX}${shopId}:`;
  for (let i = 0; i < store.length; i++) {
    const key = store.key(i);
    if (!key || !key.startsWith(prefix)) continue;
    try {
      out[key.slice(prefix.length)] = JSON.parse(store.getItem(key) ?? "");
    } catch {
      // An unreadable entry is skipped.
    }
  }
  return out;
}
