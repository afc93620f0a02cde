// Saving the shop's settings row when the back-end may lack some of its columns.
import { isUnanswered, missingColumnFromError } from "./backendErrors";
import { generateUuid, isOnline, nowIso, withoutWriteOnly, writeOnlyColumns } from "./db";
import { repositories } from "./repository";
import type { StoreRow } from "./tables";
import { fail, type Result } from "../shared/result";
import { columnsFor, supabase } from "./supabase";
import { localStore } from "../shared/webStorage";
import { sameValue } from "./columnMerge";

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
): Promise<{ error: string | null; strippedColumns: string[]; unanswered?: boolean }> {
  const payload = { ...row };
  const stripped: string[] = [];
  const secret = new Set(writeOnlyColumns("shopSettings"));
  for (let round = 0; round < MAX_ROUNDS; round++) {
    const { error } = await supabase.from("shop_settings").upsert(columnsFor("shop_settings", payload), { onConflict: "shop_id" });
    if (!error) return { error: null, strippedColumns: stripped };
    // No answer at all (the request reached no server) is not a refusal: the caller keeps the row.
    if (isUnanswered(error)) return { error: error.message, strippedColumns: stripped, unanswered: true };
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

/**
 * Settings changes saved while offline wait here, one record per shop, until they can be sent. Write-only
 * columns are never kept: the caller holds a typed secret in memory and asks for it again.
 */
const PENDING_SETTINGS_PREFIX = "halvorine-pos-pending-settings";
const pendingKey = (shopId: string) => `${PENDING_SETTINGS_PREFIX}:${shopId}`;

/**
 * The columns of a settings row to save that differ from the row this device holds (with the
 * shop): what the save changes. Only these go to the back-end, so a save never
 * puts back a setting another till changed since this device read it.
 */
export async function changedShopSettings(shopId: string, row: Record<string, unknown>): Promise<Record<string, unknown>> {
  const [current] = await repositories.shopSettings.shopRows(shopId);
  const out: Record<string, unknown> = {};
  for (const [column, value] of Object.entries(row)) {
    if (column === "id" || column === "updated_at" || column === "created_at") continue;
    if (!current || !sameValue((current as Record<string, unknown>)[column], value)) out[column] = value;
  }
  return { ...out, shop_id: shopId };
}

/** Keeps changes saved offline, laid over any kept earlier, until they can be sent. */
export function storePendingShopSettings(shopId: string, row: Record<string, unknown>): boolean {
  try {
    const merged = { ...(readPendingShopSettings(shopId) ?? {}), ...withoutWriteOnly("shopSettings", row) };
    localStore()?.setItem(pendingKey(shopId), JSON.stringify(merged));
    return true;
  } catch {
    return false;
  }
}

function readPendingShopSettings(shopId: string): Record<string, unknown> | null {
  try {
    const text = localStore()?.getItem(pendingKey(shopId));
    const parsed: unknown = text ? JSON.parse(text) : null;
    return parsed && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

function clearPendingShopSettings(shopId: string): void {
  try {
    localStore()?.removeItem(pendingKey(shopId));
  } catch {
    // Nothing to clear.
  }
}

/**
 * Keeps the shop's settings row on this device, as pending (not yet on the back-end) or synced,
 * without its write-only columns. Nothing is queued: the settings page sends the row itself.
 */
export async function keepShopSettingsOnDevice(row: Record<string, unknown>, status: "pending" | "synced"): Promise<Result<void>> {
  const shopId = String(row.shop_id ?? "");
  if (!shopId) return fail("The settings row has no shop.");
  const [current] = await repositories.shopSettings.shopRows(shopId);
  const id = String(current?.id ?? row.id ?? generateUuid());
  const kept = {
    ...(current ?? {}),
    ...withoutWriteOnly("shopSettings", row),
    id,
    _syncStatus: status,
    _localOnly: false,
    _modifiedAt: nowIso(),
  } as StoreRow<"shopSettings">;
  return repositories.shopSettings.putLocal(kept, { notify: true });
}

/**
 * Sends the changes saved while the back-end did not answer, if any; true when they went. The shop's
 * sync calls it whenever the back-end answers again, and the settings page when it opens.
 */
export async function sendPendingShopSettings(shopId: string): Promise<boolean> {
  const row = readPendingShopSettings(shopId);
  if (!row || !isOnline()) return false;
  const saved = await upsertShopSettingsResilient({ ...row, shop_id: shopId });
  if (saved.error) {
    console.warn("[Settings] Pending sync failed:", saved.error);
    return false;
  }
  // Changes saved while this one was on its way stay for the next round.
  const settled = JSON.stringify(readPendingShopSettings(shopId)) === JSON.stringify(row);
  if (settled) clearPendingShopSettings(shopId);
  await keepShopSettingsOnDevice({ ...row, shop_id: shopId }, settled ? "synced" : "pending");
  return true;
}

/**
 * Saves some settings columns: sent now when the back-end answers, its refusal the answer; kept on this
 * device (pending, sent when the back-end answers again) when it does not. `queued` says which.
 */
export async function saveShopSettingsColumns(
  shopId: string,
  columns: Record<string, unknown>,
): Promise<{ error: string | null; queued: boolean }> {
  const row = { shop_id: shopId, ...columns, updated_at: nowIso() };
  if (isOnline()) {
    const saved = await upsertShopSettingsResilient(row);
    if (!saved.error) return { error: null, queued: false };
    if (!saved.unanswered) return { error: saved.error, queued: false };
  }
  if (!storePendingShopSettings(shopId, columns)) return { error: "Could not keep the change on this device. Try again.", queued: false };
  const kept = await keepShopSettingsOnDevice(row, "pending");
  if (!kept.ok) console.warn("[Settings] IndexedDB save failed:", kept.error);
  return { error: null, queued: true };
}
